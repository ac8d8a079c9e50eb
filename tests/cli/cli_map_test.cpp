// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-cli map as a user runs it: the SVG it writes read back as a
// document, the configuration left alone, and targets refused or failing
// without a byte of the user's files changed or anything left beside them.

#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>

#include <map>
#include <string>
#include <vector>

#include "../memory_map/svg_test_reader.h"
#include "cli_test_support.h"

namespace {

// Every entry of a folder but the runs' own output files; a FIFO or device
// by its kind alone, never opened.
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const std::string name = e.path().filename().string();
    if (name.rfind(".stdout", 0) == 0 || name.rfind(".stderr", 0) == 0) continue;
    const fs::file_status st = e.symlink_status();
    entries[e.path().filename().string()] =
        fs::is_regular_file(st) ? "file " + ReadAll(e.path()) : "kind " + std::to_string(int(st.type()));
  }
  return entries;
}

class CliMapTest : public CliTest {
 protected:
  svgtest::Node ParsedMap(const std::string& path) {
    std::string error;
    std::optional<svgtest::Node> doc = svgtest::Parse(ReadAll(path), error);
    EXPECT_TRUE(doc) << error;
    return doc ? *doc : svgtest::Node{};
  }
};

TEST_F(CliMapTest, WritesTheMapAndLeavesTheConfigurationAlone) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("引导.bin", 0x100), b = MakeFile("b&c.bin", 0x10), c = MakeFile("c.bin", 0x20);
  ASSERT_EQ(Cli({"add", cfg, "--lock", "--offset", "0", a}).exitCode, 0);
  ASSERT_EQ(Cli({"add", cfg, "--lock", "--offset", "0x80", b}).exitCode, 0);
  ASSERT_EQ(Cli({"add", cfg, c}).exitCode, 0);
  const std::string before = ReadAll(cfg);

  // The overlap of the locked files is drawn and warned about, not refused.
  CliRun r = Cli({"map", cfg, "-o", Path("map.svg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(r.out, "");
  EXPECT_EQ(r.err, "quarvel-cli: 警告：相邻两个锁定文件地址空间不允许重叠。 \"" + a + "\" 0x00000000-0x000000FF 与 \"" +
                      b + "\" 0x00000080-0x0000008F\n");
  EXPECT_EQ(ReadAll(cfg), before);
  const svgtest::Node doc = ParsedMap(Path("map.svg"));
  ASSERT_EQ(doc.name, "svg");
  std::vector<std::string> titles;
  for (const svgtest::Node* g : doc.Find("g", "file")) titles.push_back(g->First("title")->text);
  EXPECT_EQ(titles, (std::vector<std::string>{a, b, c}));
  ASSERT_EQ(doc.Find("g", "overlap").size(), 1u);
  EXPECT_EQ(doc.Find("g", "overlap").front()->First("title")->text,
            "重叠：“引导.bin” 与 “b&c.bin” 同占 0x00000080–0x0000008F");
  EXPECT_NE(doc.Find("g", "summary").front()->AllText().find("文件截断"), std::string::npos);

  // Written again over the old map, in insert mode; nothing else appears.
  const auto entries = Snapshot(dir_);
  r = Cli({"map", cfg, "--insert", "-o", Path("map.svg")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(ParsedMap(Path("map.svg")).Find("g", "summary").front()->AllText().find("文件插入"),
            std::string::npos);
  auto after = Snapshot(dir_);
  EXPECT_NE(after["map.svg"], entries.at("map.svg"));
  after["map.svg"] = entries.at("map.svg");
  EXPECT_EQ(after, entries);
}

TEST_F(CliMapTest, UsageAndHelp) {
  EXPECT_EQ(Cli({"map", Path("p.Cfg")}).exitCode, 2);
  EXPECT_EQ(Cli({"map", Path("p.Cfg"), "-o", Path("m.svg"), "--fill", "0"}).exitCode, 2);
  EXPECT_EQ(Cli({"map", "-o", Path("m.svg")}).exitCode, 2);
  CliRun help = Cli({"map", "--help"});
  EXPECT_EQ(help.exitCode, 0);
  EXPECT_EQ(help.out.rfind("usage: quarvel-cli map CONFIG -o MAP.svg [--insert] [--allow-missing]\n", 0), 0u);
  EXPECT_NE(help.out.find("drawn, not a failure"), std::string::npos);
  EXPECT_NE(Cli({"--help"}).out.find("map CONFIG -o MAP.svg [--insert]"), std::string::npos);
}

TEST_F(CliMapTest, RefusedTargetsLeaveEverythingAsItWas) {
  const std::string longName(256, 'm');
  const struct {
    std::string folder, target;
    void (*arrange)(const std::string& target);
    std::string message;  // the quoted target follows the first part
    std::string rest;
  } cases[] = {
      {"source", "a.bin", nullptr, "目标文件", "是源文件之一，不能覆盖。"},
      {"config", "p.Cfg", nullptr, "目标文件", "是配置文件，不能覆盖。"},
      {"device", "m.svg",
       [](const std::string& t) { ASSERT_EQ(::mknod(t.c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
       "目标文件", "是设备，不是普通文件，不能覆盖。"},
      {"fifo", "m.svg", [](const std::string& t) { ASSERT_EQ(::mkfifo(t.c_str(), 0600), 0); }, "目标文件",
       "是管道，不是普通文件，不能覆盖。"},
      {"folder", "m.svg", [](const std::string& t) { fs::create_directory(t); }, "无法创建目标文件",
       "：这是一个文件夹。"},
      {"long", longName, nullptr, "无法替换目标文件", "：路径过长。"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.folder);
    const std::string folder = Path(c.folder);
    fs::create_directory(folder);
    std::ofstream(folder + "/a.bin", std::ios::binary) << std::string(16, 'A');
    ASSERT_EQ(Cli({"add", folder + "/p.Cfg", folder + "/a.bin"}).exitCode, 0);
    const std::string target = folder + "/" + c.target;
    if (c.arrange) c.arrange(target);
    const auto before = Snapshot(folder);
    CliRun r = Cli({"map", folder + "/p.Cfg", "-o", target});
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quarvel-cli: " + c.message + "\"" + target + "\"" + c.rest + "\n");
    EXPECT_EQ(Snapshot(folder), before);
  }

  CliRun missing = Cli({"map", Path("none.Cfg"), "-o", Path("m.svg")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "quarvel-cli: 无法打开配置文件！\nquarvel-cli: \"" + Path("none.Cfg") + "\"：文件不存在。\n");
  EXPECT_FALSE(fs::exists(Path("m.svg")));
}

TEST_F(CliMapTest, AWriteThatFailsLeavesTheOldMap) {
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, MakeFile("a.bin", 0x10)}).exitCode, 0);
  std::ofstream(Path("m.svg"), std::ios::binary) << "old map";
  const auto before = Snapshot(dir_);

  // Files of the run may not grow past 1000 bytes; the map is longer. The
  // signal is ignored so the write fails instead of ending the program.
  struct rlimit old {};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  struct rlimit small = old;
  small.rlim_cur = 1000;
  const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const pid_t pid = Start({"map", cfg, "-o", Path("m.svg")});
  ::setrlimit(RLIMIT_FSIZE, &old);
  ::signal(SIGXFSZ, oldHandler);
  CliRun r = Wait(pid);

  EXPECT_EQ(r.exitCode, 1);
  EXPECT_EQ(r.err, "quarvel-cli: 写入目标文件\"" + Path("m.svg") + "\"失败：文件超过允许的大小。\n");
  EXPECT_EQ(Snapshot(dir_), before);
}

}  // namespace
