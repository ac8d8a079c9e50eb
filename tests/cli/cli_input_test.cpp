// SPDX-License-Identifier: GPL-3.0-or-later
// What quarvel-cli makes of what a user types, with habits from other image
// tools: numbers, relative paths, offset/file pairs, lists of files to add,
// overlapping and missing files. Each case holds the bytes written (or that
// nothing was), the exit status and the message.

#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

#include "cli_test_support.h"

namespace {

std::string Joined(const std::vector<std::string>& words) {
  std::string text;
  for (const std::string& w : words) text += w + " ";
  return text;
}

// 0x for hexadecimal, decimal otherwise, and the size suffixes other image
// tools and data sheets write (64k, 4M, 2m, 4MB, 512KiB), in every option
// and operand that takes an address or size; what does not fit is a usage
// error naming the option, with nothing written.
TEST_F(CliTest, NumbersReadAsOtherImageToolsReadThem) {
  constexpr int64_t kNotANumber = -1, kTooLarge = -2;
  const struct {
    std::string text;
    int64_t value;
  } forms[] = {
      {"4096", 0x1000},      {"0x1000", 0x1000},     {"0X1000", 0x1000},     {"4k", 0x1000},
      {"4K", 0x1000},        {"4kB", 0x1000},        {"4KB", 0x1000},        {"4KiB", 0x1000},
      {"0x10k", 0x4000},     {"1M", 0x100000},       {"1m", 0x100000},       {"1MB", 0x100000},
      {"1MiB", 0x100000},    {"2m", 0x200000},       {"0", 0},               {"010", 10},
      {"4294967295", 0xFFFFFFFF}, {"4095M", 0xFFF00000},
      {"4294967296", kTooLarge},  {"4194304k", kTooLarge}, {"4096MB", kTooLarge}, {"0x100000000", kTooLarge},
      {"4G", kNotANumber},   {"zz", kNotANumber},    {"-1", kNotANumber},    {"1.5k", kNotANumber},
      {"0x", kNotANumber},   {"", kNotANumber},      {" 16", kNotANumber},   {"16 ", kNotANumber},
      {"4Mb", kNotANumber},  {"4kb", kNotANumber},   {"4mB", kNotANumber},   {"k", kNotANumber},
      {"MB", kNotANumber},   {"4 MB", kNotANumber},  {"0x1_000", kNotANumber},
  };
  const std::string a = MakeFile("a.bin", 0x10, 'A');
  // Data at 0x10000000: added with --base N it is locked at 0x10000000 - N.
  const std::string hex = Path("high.hex");
  std::ofstream(hex, std::ios::binary) << ":020000041000EA\n:04000000DEADBEEFC4\n:00000001FF\n";
  const auto listedOffset = [&](const std::string& cfg) {
    const std::string json = Cli({"list", cfg, "--json"}).out;
    const size_t at = json.find("\"offset\": \"0x");
    return at == std::string::npos ? std::string("none") : json.substr(at + 13, 8);
  };
  const auto hex8 = [](uint64_t v) {
    char text[9];
    std::snprintf(text, sizeof text, "%08llX", static_cast<unsigned long long>(v));
    return std::string(text);
  };
  const auto refused = [&](const CliRun& r, const std::string& text, const std::string& what, int64_t value) {
    EXPECT_EQ(r.exitCode, 2) << r.err;
    EXPECT_EQ(r.err.rfind("quarvel-cli: “" + text + "”" +
                              (value == kTooLarge ? "超出了 " + what + " 的范围" : "不是 " + what + " 可用的数字"),
                          0),
              0u)
        << r.err;
  };
  for (const auto& form : forms) {
    SCOPED_TRACE("'" + form.text + "'");
    const std::string cfg = Path("p.Cfg");
    fs::remove(cfg);
    CliRun offset = Cli({"add", cfg, "--offset", form.text, a});
    if (form.value < 0) {
      refused(offset, form.text, "--offset", form.value);
      EXPECT_FALSE(fs::exists(cfg));
    } else {
      ASSERT_EQ(offset.exitCode, 0) << offset.err;
      EXPECT_EQ(listedOffset(cfg), hex8(form.value));
    }

    fs::remove(cfg);
    CliRun base = Cli({"add", cfg, "--base", form.text, hex});
    if (form.value < 0) {
      refused(base, form.text, "--base", form.value);
    } else if (form.value <= 0x10000000) {
      ASSERT_EQ(base.exitCode, 0) << base.err;
      EXPECT_EQ(listedOffset(cfg), hex8(0x10000000 - form.value));
    } else {
      EXPECT_EQ(base.exitCode, 1) << base.err;  // its data lies below the base
      EXPECT_NE(base.err.find("低于基地址 0x" + hex8(form.value)), std::string::npos) << base.err;
    }

    // The OFFSET of a merge of files, and --pad-to as the image's size;
    // images kept small.
    fs::remove(Path("t.bin"));
    CliRun pair = Cli({"merge", "-o", Path("t.bin"), form.text, a});
    if (form.value < 0 && !form.text.empty()) {
      // Not a number: the word is a file's name, and no such file exists.
      EXPECT_EQ(pair.exitCode, form.value == kTooLarge || form.text[0] == '-' ? 2 : 1) << pair.err;
    } else if (form.value >= 0 && form.value <= 0x400000) {
      ASSERT_EQ(pair.exitCode, 0) << pair.err;
      EXPECT_EQ(fs::file_size(Path("t.bin")), static_cast<uintmax_t>(form.value) + 0x10);
    }
    fs::remove(Path("t.bin"));
    if (form.value == kTooLarge) {
      // --pad-to reaches the end of the address space, 4 GiB; --max-size
      // keeps an image that large from being written here.
      CliRun top = Cli({"merge", "-o", Path("t.bin"), "--pad-to", form.text, "--max-size", "16", a});
      EXPECT_EQ(top.exitCode, 1) << top.err;
      EXPECT_NE(top.err.find("映像大小为 0x100000000 字节"), std::string::npos) << top.err;
      EXPECT_FALSE(fs::exists(Path("t.bin")));
      continue;
    }
    CliRun pad = Cli({"merge", "-o", Path("t.bin"), "--pad-to", form.text, a});
    if (form.value < 0) {
      refused(pad, form.text, "--pad-to", form.value);
      EXPECT_FALSE(fs::exists(Path("t.bin")));
    } else if (form.value >= 0x10 && form.value <= 0x400000) {
      ASSERT_EQ(pad.exitCode, 0) << pad.err;
      EXPECT_EQ(fs::file_size(Path("t.bin")), static_cast<uintmax_t>(form.value));
    }
  }

  const struct {
    std::string fill;
    int byte;  // -1: a usage error naming --fill
  } fills[] = {
      {"255", 0xFF}, {"0xFF", 0xFF}, {"0", 0}, {"0x5a", 0x5A}, {"90", 0x5A},
      {"256", -1},   {"0x100", -1},  {"1k", -1}, {"0x1EE", -1}, {"ff", -1},
  };
  const std::string cfg = Path("fill.Cfg");
  ASSERT_EQ(Cli({"add", cfg, a}).exitCode, 0);
  ASSERT_EQ(Cli({"add", cfg, "--offset", "0x20", MakeFile("b.bin", 0x10, 'B')}).exitCode, 0);
  for (const auto& c : fills) {
    SCOPED_TRACE("--fill " + c.fill);
    fs::remove(Path("t.bin"));
    CliRun r = Cli({"merge", cfg, "-o", Path("t.bin"), "--fill", c.fill});
    if (c.byte < 0) {
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err.rfind("quarvel-cli: “" + c.fill + "”" +
                                (c.fill == "1k" || c.fill == "ff" ? "不是 --fill 可用的数字" : "超出了 --fill 的范围"),
                            0),
                0u)
          << r.err;
      EXPECT_FALSE(fs::exists(Path("t.bin")));
      continue;
    }
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(ReadAll(Path("t.bin")),
              std::string(0x10, 'A') + std::string(0x10, static_cast<char>(c.byte)) + std::string(0x10, 'B'));
  }
}

// An operand that reads as a number is an offset; beside a file of that
// name it could be either, and is refused until written as one or the other.
TEST_F(CliTest, AnOperandLikeANumberIsAnOffset) {
  MakeFile("a.bin", 0x10, 'A');
  MakeFile("2m", 0x8, 'M');
  workingDir = dir_;
  CliRun both = Cli({"merge", "-o", "t.bin", "2m", "a.bin"});
  EXPECT_EQ(both.exitCode, 2);
  EXPECT_EQ(both.err, "quarvel-cli: “2m”在这里是偏移量，但此文件夹中有同名文件：文件请写成 ./2m，"
                      "偏移量请换一种写法（0x200000）。\n请用 'quarvel-cli --help' 查看用法。\n");
  EXPECT_FALSE(fs::exists(Path("t.bin")));
  ASSERT_EQ(Cli({"merge", "-o", "t.bin", "./2m", "a.bin"}).exitCode, 0);
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(8, 'M') + std::string(0x10, 'A'));
  ASSERT_EQ(Cli({"merge", "-o", "t.bin", "2M", "a.bin"}).exitCode, 0);
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(0x200000, '\xFF') + std::string(0x10, 'A'));
  ASSERT_EQ(Cli({"merge", "-o", "t.bin", "0x200000", "./2m"}).exitCode, 0);
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(0x200000, '\xFF') + std::string(8, 'M'));
}

// --offset places the first file there (it is locked there, not replaced by
// the next automatic offset); the other files follow it.
TEST_F(CliTest, OffsetAlonePlacesTheFile) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x10, 'A'), b = MakeFile("b.bin", 0x8, 'B');
  ASSERT_EQ(Cli({"add", cfg, "--offset", "256", a, b}).exitCode, 0);
  CliRun r = Cli({"merge", cfg, "-o", Path("t.bin")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(0x100, '\xFF') + std::string(0x10, 'A') + std::string(8, 'B'));
  CliRun l = Cli({"list", cfg, "--json"});
  EXPECT_NE(l.out.find("\"offset\": \"0x00000100\", \"locked\": true"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("\"locked\": false"), std::string::npos) << l.out;
}

// Overlapping locked files stop a merge with nothing written, naming both
// files and their addresses; --allow-overlap warns and writes what the
// window writes. --strict, once needed for the failure, is still taken.
TEST_F(CliTest, OverlapFailsUnlessAllowed) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x10, 'A'), b = MakeFile("b.bin", 0x10, 'B');
  ASSERT_EQ(Cli({"add", cfg, "--offset", "0", a}).exitCode, 0);
  ASSERT_EQ(Cli({"add", cfg, "--offset", "8", b}).exitCode, 0);
  const std::string pair = "相邻两个锁定文件地址空间不允许重叠。 \"" + a + "\" 0x00000000-0x0000000F 与 \"" + b +
                           "\" 0x00000008-0x00000017\n";
  const struct {
    std::vector<std::string> options;
    int exitCode;
    std::string err;
  } cases[] = {
      {{}, 1, "quarvel-cli: " + pair},
      {{"--strict"}, 1, "quarvel-cli: " + pair},
      {{"--allow-overlap"}, 0, "quarvel-cli: 警告：" + pair},
      {{"--allow-overlap", "--strict"}, 2, "quarvel-cli: --strict 与 --allow-overlap 互相矛盾。\n"
                                           "请用 'quarvel-cli --help' 查看用法。\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(Joined(c.options));
    std::vector<std::string> args = {"merge", cfg, "-o", Path("t.bin")};
    args.insert(args.end(), c.options.begin(), c.options.end());
    CliRun r = Cli(args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_EQ(r.err, c.err);
    // Truncate mode: a is cut where b begins.
    EXPECT_EQ(ReadAll(Path("t.bin")), c.exitCode == 0 ? std::string(8, 'A') + std::string(0x10, 'B') : "");
    EXPECT_EQ(fs::exists(Path("t.txt")), c.exitCode == 0);
    fs::remove(Path("t.bin"));
    fs::remove(Path("t.txt"));
  }
  const std::string before = ReadAll(cfg);
  CliRun rebuild = Cli({"rebuild", cfg});
  EXPECT_EQ(rebuild.exitCode, 1);
  EXPECT_EQ(rebuild.err, "quarvel-cli: " + pair);
  EXPECT_EQ(ReadAll(cfg), before);
}

// A project made in one folder merges the same from any other, and after its
// folder moved: relative names lead from the .Cfg's folder.
TEST_F(CliTest, RelativePathsLeadFromTheConfigurationsFolder) {
  fs::create_directories(dir_ / "fw");
  fs::create_directories(dir_ / "ci");
  MakeFile("fw/boot.bin", 0x10, 'B');
  MakeFile("fw/app.bin", 0x20, 'P');
  MakeFile("lib.bin", 0x8, 'L');
  workingDir = dir_;
  ASSERT_EQ(Cli({"add", "fw/flash.Cfg", "--offset", "0x40", "fw/boot.bin"}).exitCode, 0);
  ASSERT_EQ(Cli({"add", "fw/flash.Cfg", "fw/app.bin", "lib.bin", Path("fw/boot.bin")}).exitCode, 0);
  CliRun l = Cli({"list", "fw/flash.Cfg", "--json"});
  for (const std::string& stored : std::vector<std::string>{"boot.bin", "app.bin", "../lib.bin", Path("fw/boot.bin")}) {
    EXPECT_NE(l.out.find("\"path\": \"" + stored + "\""), std::string::npos) << stored << l.out;
  }
  EXPECT_EQ(l.out.find("\"exists\": false"), std::string::npos) << l.out;
  const std::string image = std::string(0x40, '\xFF') + std::string(0x10, 'B') + std::string(0x20, 'P') +
                            std::string(8, 'L') + std::string(0x10, 'B');

  const struct {
    fs::path from;
    std::string config;
  } runs[] = {{dir_ / "ci", "../fw/flash.Cfg"}, {dir_ / "fw", "flash.Cfg"}, {"/", Path("fw/flash.Cfg")}};
  for (const auto& run : runs) {
    SCOPED_TRACE(run.from.string());
    workingDir = run.from;
    CliRun r = Cli({"merge", run.config, "-o", Path("t.bin")});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(ReadAll(Path("t.bin")), image);
    CliRun map = Cli({"map", run.config, "-o", Path("t.svg")});
    EXPECT_EQ(map.exitCode, 0);
    EXPECT_EQ(map.err, "");  // no file missing
  }
  workingDir = dir_ / "ci";
  EXPECT_EQ(Cli({"rebuild", "../fw/flash.Cfg"}).err, "");

  // The checkout moved: the relative rows follow it.
  fs::create_directories(dir_ / "moved");
  fs::rename(dir_ / "fw", dir_ / "moved" / "fw");
  fs::rename(dir_ / "lib.bin", dir_ / "moved" / "lib.bin");
  fs::create_directories(dir_ / "fw");
  MakeFile("fw/boot.bin", 0x10, 'B');  // the one rooted row
  workingDir = dir_;
  CliRun moved = Cli({"merge", "moved/fw/flash.Cfg", "-o", Path("m.bin")});
  ASSERT_EQ(moved.exitCode, 0) << moved.err;
  EXPECT_EQ(ReadAll(Path("m.bin")), image);
}

// A project written on Windows by an older version holds relative names with
// "\"; here, where "\" is a character of a name, such a name that leads
// nowhere is read with "/", and one that names a file is kept as it is.
TEST_F(CliTest, RelativeNamesWrittenWithBackslashesAreFound) {
  fs::create_directories(dir_ / "fw" / "sub");
  MakeFile("fw/sub\\cal.bin", 0x8, 'C');  // a file of that name lets add store it
  MakeFile("fw/sub\\keep.bin", 0x4, 'K');
  MakeFile("fw/sub/keep.bin", 0x4, 'X');
  workingDir = dir_;
  ASSERT_EQ(Cli({"add", "fw/p.Cfg", "fw/sub\\cal.bin", "fw/sub\\keep.bin"}).exitCode, 0);
  fs::rename(dir_ / "fw" / "sub\\cal.bin", dir_ / "fw" / "sub" / "cal.bin");
  const CliRun l = Cli({"list", "fw/p.Cfg", "--json"});
  EXPECT_NE(l.out.find("\"path\": \"sub\\\\cal.bin\", \"size\": \"0x00000008\", \"offset\": \"0x00000000\", "
                       "\"locked\": false, \"exists\": true"),
            std::string::npos)
      << l.out;
  const CliRun r = Cli({"merge", "fw/p.Cfg", "-o", "t.bin"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(8, 'C') + std::string(4, 'K'));
}

// Offset/file pairs merge exactly as a project of those rows does; a file
// without an offset follows the one above it; --save-config writes that
// project.
TEST_F(CliTest, FilesMergeWithoutAProjectFile) {
  MakeFile("boot.bin", 0x100, 'B');
  MakeFile("part.bin", 0x30, 'P');
  MakeFile("app.bin", 0x200, 'A');
  MakeFile("tail.bin", 0x10, 'T');
  workingDir = dir_;
  ASSERT_EQ(Cli({"add", "p.Cfg", "--offset", "0x1000", "boot.bin"}).exitCode, 0);
  ASSERT_EQ(Cli({"add", "p.Cfg", "--offset", "32768", "part.bin"}).exitCode, 0);
  ASSERT_EQ(Cli({"add", "p.Cfg", "--offset", "64k", "app.bin"}).exitCode, 0);
  ASSERT_EQ(Cli({"add", "p.Cfg", "tail.bin"}).exitCode, 0);
  CliRun project = Cli({"merge", "p.Cfg", "-o", "project.hex", "--fill", "0", "--json"});
  ASSERT_EQ(project.exitCode, 0) << project.err;
  CliRun pairs = Cli({"merge", "-o", "pairs.hex", "--fill", "0", "--json", "--save-config", "saved.Cfg", "0x1000",
                      "boot.bin", "32768", "part.bin", "64k", "app.bin", "tail.bin"});
  ASSERT_EQ(pairs.exitCode, 0) << pairs.err;
  EXPECT_EQ(ReadAll(Path("pairs.hex")), ReadAll(Path("project.hex")));
  EXPECT_EQ(ReadAll(Path("pairs.txt")).substr(ReadAll(Path("pairs.txt")).find("\r\n")),
            ReadAll(Path("project.txt")).substr(ReadAll(Path("project.txt")).find("\r\n")));
  const auto withoutNames = [](std::string json) { return json.substr(json.find("\"format\"")); };
  EXPECT_EQ(withoutNames(pairs.out), withoutNames(project.out));
  ASSERT_EQ(Cli({"merge", "saved.Cfg", "-o", "saved.hex", "--fill", "0"}).exitCode, 0);
  EXPECT_EQ(ReadAll(Path("saved.hex")), ReadAll(Path("project.hex")));

  // One file without an offset: converted, as objcopy would.
  CliRun lone = Cli({"merge", "-o", "boot.srec", "boot.bin"});
  ASSERT_EQ(lone.exitCode, 0) << lone.err;
  EXPECT_EQ(ReadAll(Path("boot.srec")).rfind("S0", 0), 0u);

  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
  } refused[] = {
      {{"merge", "-o", "x.bin", "0x10", "boot.bin", "0x20"}, 2, "偏移量“0x20”后面没有文件。"},
      {{"merge", "-o", "x.bin", "0x10", "0x20", "boot.bin"}, 2, "连续两个偏移量：“0x20”前面是另一个偏移量"},
      {{"merge", "-o", "x.bin", "4294967296", "boot.bin"}, 2, "偏移量“4294967296”超出范围（最多 0xFFFFFFFF）。"},
      {{"merge", "p.Cfg", "-o", "x.bin", "--save-config", "y.Cfg"}, 2, "--save-config 只能与要合并的文件一起使用"},
      {{"merge", "-o", "x.bin", "0", "boot.bin", "0x40", "gone.bin", "/dev/zero"}, 1,
       "添加的文件不存在！ gone.bin\nquarvel-cli: 添加的文件\"/dev/zero\"是设备"},
      {{"merge", "-o", "x.bin", "--save-config", "boot.bin", "0", "boot.bin"}, 1, "是源文件之一"},
  };
  for (const auto& c : refused) {
    SCOPED_TRACE(Joined(c.args));
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.exitCode, c.exitCode);
    EXPECT_NE(r.err.find(c.err), std::string::npos) << r.err;
    EXPECT_FALSE(fs::exists(Path("x.bin")));
    EXPECT_FALSE(fs::exists(Path("y.Cfg")));
  }
  EXPECT_EQ(ReadAll(Path("boot.bin")), std::string(0x100, 'B'));
}

// add checks every file before it lists any: one refused file leaves the
// list as it was (or uncreated), and every refused file is named.
TEST_F(CliTest, AddIsAllOrNothing) {
  const std::string a = MakeFile("a.bin", 4, 'A'), b = MakeFile("b.bin", 4, 'B');
  fs::create_directories(dir_ / "folder");
  const std::string cfg = Path("p.Cfg");
  const struct {
    std::vector<std::string> files;
    std::string err;
  } cases[] = {
      {{a, Path("missing.bin"), b}, "quarvel-cli: 添加的文件不存在！ " + Path("missing.bin") + "\n"},
      {{Path("missing.bin"), a, Path("folder"), b},
       "quarvel-cli: 添加的文件不存在！ " + Path("missing.bin") + "\nquarvel-cli: 添加的文件不存在！ " + Path("folder") + "\n"},
      {{a, "/dev/zero", b, "/dev/null"},
       "quarvel-cli: 添加的文件\"/dev/zero\"是设备，不是普通文件，不能添加。\n"
       "quarvel-cli: 添加的文件\"/dev/null\"是设备，不是普通文件，不能添加。\n"},
  };
  for (const bool existing : {false, true}) {
    fs::remove(cfg);
    if (existing) {
      ASSERT_EQ(Cli({"add", cfg, a}).exitCode, 0);
    }
    const std::string before = existing ? ReadAll(cfg) : "";
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(existing ? "existing list: " : "new list: ") + Joined(c.files));
      std::vector<std::string> args = {"add", cfg};
      args.insert(args.end(), c.files.begin(), c.files.end());
      CliRun r = Cli(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.err, c.err);
      EXPECT_EQ(fs::exists(cfg), existing);
      if (existing) {
        EXPECT_EQ(ReadAll(cfg), before);
      }
    }
  }
  // Run again once fixed: each file listed once.
  MakeFile("missing.bin", 4, 'M');
  ASSERT_EQ(Cli({"add", cfg, b, Path("missing.bin")}).exitCode, 0);
  CliRun l = Cli({"list", cfg, "--json"});
  EXPECT_EQ(l.out.find("\"row\": 4"), std::string::npos) << l.out;
  EXPECT_NE(l.out.find("\"row\": 3, \"index\": \"3\", \"path\": \"" + Path("missing.bin")), std::string::npos) << l.out;
}

// Every listed file that is missing is named: rebuild and map go on, merge
// fails unless --allow-missing, which then names what it merged as empty.
TEST_F(CliTest, MissingSourcesAreNamed) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x10, 'A'), b = MakeFile("b.bin", 0x10, 'B'),
                    c = MakeFile("c.bin", 0x10, 'C');
  ASSERT_EQ(Cli({"add", cfg, a, b, c}).exitCode, 0);
  fs::remove(a);
  fs::remove(c);
  const auto named = [&](const std::string& prefix, const std::string& ending) {
    return prefix + "第 1 行的源文件\"" + a + "\"不存在或无法读取" + ending + "\n" + prefix + "第 3 行的源文件\"" +
           c + "\"不存在或无法读取" + ending + "\n";
  };
  const struct {
    std::vector<std::string> args;
    int exitCode;
    std::string err;
    std::string written;  // the file the command writes; empty: none
  } cases[] = {
      {{"map", cfg, "-o", Path("m.svg")}, 0, named("quarvel-cli: 警告：", "，按空文件计。"), "m.svg"},
      {{"merge", cfg, "-o", Path("t.bin")}, 1, named("quarvel-cli: ", "。"), ""},
      {{"merge", cfg, "-o", Path("t.bin"), "--allow-missing"}, 0, named("quarvel-cli: 警告：", "，已按空文件合并。"),
       "t.bin"},
      {{"rebuild", cfg}, 0, named("quarvel-cli: 警告：", "，按空文件计。"), ""},
      {{"rebuild", cfg, "--allow-missing"}, 0, named("quarvel-cli: 警告：", "，按空文件计。"), ""},
      {{"map", cfg, "-o", Path("m.svg"), "--allow-missing"}, 0, named("quarvel-cli: 警告：", "，按空文件计。"),
       "m.svg"},
      // The same files merged without a project file.
      {{"merge", "-o", Path("t.bin"), a, b, c}, 1,
       "quarvel-cli: 添加的文件不存在！ " + a + "\nquarvel-cli: 添加的文件不存在！ " + c + "\n", ""},
      {{"merge", "-o", Path("t.bin"), "--allow-missing", a, b, c}, 0,
       named("quarvel-cli: 警告：", "，已按空文件合并。"), "t.bin"},
  };
  for (const auto& cs : cases) {
    SCOPED_TRACE(Joined(cs.args));
    CliRun r = Cli(cs.args);
    EXPECT_EQ(r.exitCode, cs.exitCode);
    EXPECT_EQ(r.err, cs.err);
    EXPECT_EQ(fs::exists(Path("t.bin")), cs.written == "t.bin");
    if (cs.written == "t.bin") {
      EXPECT_EQ(ReadAll(Path("t.bin")), std::string(0x10, 'B'));
    }
    fs::remove(Path("t.bin"));
  }
}

}  // namespace
