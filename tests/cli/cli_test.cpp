// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "config/cfg_file.h"
#include "table/add_file.h"
#include "table/file_table.h"

#include "cli_test_support.h"

namespace fs = std::filesystem;

namespace {

TEST_F(CliTest, UsageErrorsExitTwoWithOneLine) {
  const std::string cfg = Path("p.Cfg");
  // Neither p.Cfg nor f.bin exists here, so each of these lists has to be refused on its wording
  // alone. Exit code 2 marks that kind of refusal; failures met while working on files give 1 in
  // the tests below.
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"frobnicate"},
      {"add", cfg},
      {"add"},
      {"merge", cfg},
      {"add", cfg, "--offset", "zz", "f.bin"},
      {"add", cfg, "--offset", "0x1_000", "f.bin"},
      {"add", cfg, "--offset"},
      {"merge", cfg, "-o", Path("t.bin"), "--fill", "100000000"},
      {"list", cfg, "--insert"},
      {"list", cfg, "extra"},
      {"rebuild", cfg, "--json"},
  };
  for (const auto& args : cases) {
    CliRun r = Cli(args);
    // The loop runs every case through the same expectations, so the arguments are joined again to
    // show in a failure which command line it was.
    std::string joined;
    for (const auto& a : args) joined += a + ' ';
    EXPECT_EQ(r.exitCode, 2) << joined;
    // rfind with position 0 can match only at the very start, so a result of 0 means that the text
    // begins with this prefix.
    EXPECT_EQ(r.err.rfind("quarvel-cli: ", 0), 0u) << joined << r.err;
    EXPECT_TRUE(r.out.empty()) << joined;
  }
  // Several cases are add commands on this path, and add creates a missing configuration when it
  // succeeds. A file here would mean that something was saved before the arguments were fully
  // checked.
  EXPECT_FALSE(fs::exists(cfg));
}

TEST_F(CliTest, VersionAndHelp) {
  CliRun v = Cli({"--version"});
  EXPECT_EQ(v.exitCode, 0);
  EXPECT_EQ(v.out, "Quarvel V1.1\n");
  // Every text fits a terminal of 80 columns (help2man keeps the lines of
  // the manual page as they are, too).
  const auto fitsEightyColumns = [](const std::string& text) {
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
      size_t columns = 0;
      // Counts code points rather than bytes: UTF-8 continuation bytes have 10 as their top two
      // bits and are skipped. An é, stored as C3 A9, therefore adds one column, not two.
      for (unsigned char c : line) columns += (c & 0xC0) != 0x80;
      EXPECT_LE(columns, 80u) << line;
    }
  };
  for (std::string command : {"add", "rebuild", "merge", "list", "map"}) {
    CliRun h = Cli({command, "--help"});
    EXPECT_EQ(h.exitCode, 0) << command;
    EXPECT_EQ(h.out.rfind("usage: quarvel-cli " + command, 0), 0u) << h.out;
    EXPECT_NE(h.out.find("\noptions:\n"), std::string::npos) << h.out;
    // Both spellings have to give the same text, so the checks on h.out hold for "help add" as
    // well as for "add --help".
    EXPECT_EQ(Cli({"help", command}).out, h.out);
    fitsEightyColumns(h.out);
  }
  CliRun overview = Cli({"--help"});
  EXPECT_EQ(overview.exitCode, 0);
  fitsEightyColumns(overview.out);
}

// Each option once: a script that gives one twice (two -o, -o and --output)
// has a mistake that taking the last would hide.
TEST_F(CliTest, RepeatedOptionsAreUsageErrors) {
  const std::string cfg = Path("p.Cfg"), a = MakeFile("a.bin", 4);
  // The configuration has to exist and be valid first, so that the repeated option is the one
  // thing wrong with the commands below.
  ASSERT_EQ(Cli({"add", cfg, a}).exitCode, 0);
  // The message names the option as it was spelled the second time: -o followed by --output=... is
  // reported as --output. Repeating the same value, as in --fill 0 twice, is refused too, so it is
  // the count that matters and not a conflict between values.
  const struct {
    std::vector<std::string> args;
    std::string err;
  } cases[] = {
      {{"merge", cfg, "-o", Path("t.bin"), "-o", Path("u.bin")}, "选项 -o 只能给出一次。"},
      {{"merge", cfg, "-o", Path("t.bin"), "--output=" + Path("u.bin")}, "选项 --output 只能给出一次。"},
      {{"merge", cfg, "-o", Path("t.bin"), "--fill", "0", "--fill", "0"}, "选项 --fill 只能给出一次。"},
      {{"merge", cfg, "-o", Path("t.bin"), "--insert", "--insert"}, "选项 --insert 只能给出一次。"},
      {{"add", cfg, "--offset", "0", "--offset=16", a}, "选项 --offset 只能给出一次。"},
      {{"map", cfg, "-o", Path("m.svg"), "--output", Path("n.svg")}, "选项 --output 只能给出一次。"},
      {{"list", cfg, "--json", "--json"}, "选项 --json 只能给出一次。"},
  };
  const std::string before = ReadAll(cfg);
  for (const auto& c : cases) {
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 2) << c.err;
    EXPECT_EQ(r.err, "quarvel-cli: " + c.err + "\n请用 'quarvel-cli --help' 查看用法。\n");
    EXPECT_EQ(r.out, "");
  }
  EXPECT_EQ(ReadAll(cfg), before);
  // Both the first and the second target of each pair are looked for, since honouring either one
  // would leave a file behind.
  for (const char* name : {"t.bin", "u.bin", "m.svg", "n.svg"}) EXPECT_FALSE(fs::exists(Path(name))) << name;
}

TEST_F(CliTest, AddThenListAsJson) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x1000);
  const std::string b = MakeFile("b \"q\".bin", 0x10);
  // One add with two files: --lock takes effect on the first alone, while both rows get the offset
  // 0x2000. The second row is not moved behind the first, which would put it at 0x2000 + 0x1000 =
  // 0x3000.
  CliRun r = Cli({"add", cfg, "--offset", "0x2000", "--lock", a, b});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // With the file gone, list can take the size 0x10 only from the configuration, and it has to
  // report the row as missing instead of failing.
  fs::remove(b);
  CliRun l = Cli({"list", cfg, "--json"});
  ASSERT_EQ(l.exitCode, 0) << l.err;
  // The file's name holds double quotes, which JSON needs as \". This is the path as it must
  // appear in the output.
  const std::string bJson = (dir_ / "b \\\"q\\\".bin").string();
  EXPECT_EQ(l.out,
            "[\n"
            "  {\"row\": 1, \"index\": \"1\", \"path\": \"" + a +
                "\", \"size\": \"0x00001000\", \"offset\": \"0x00002000\", \"locked\": true, "
                "\"exists\": true},\n"
                "  {\"row\": 2, \"index\": \"2\", \"path\": \"" + bJson +
                "\", \"size\": \"0x00000010\", \"offset\": \"0x00002000\", \"locked\": false, "
                "\"exists\": false}\n"
                "]\n");
  CliRun t = Cli({"list", cfg});
  EXPECT_EQ(t.exitCode, 0);
  EXPECT_NE(t.out.find("偏移地址"), std::string::npos);
  EXPECT_NE(t.out.find("0x00002000"), std::string::npos);
}

TEST_F(CliTest, AddRefusesPassingTheLimit) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 4);
  ASSERT_EQ(Cli({"add", cfg, a}).exitCode, 0);
  const std::string before = ReadAll(cfg);
  std::vector<std::string> args = {"add", cfg};
  // The same path is used a hundred times: duplicates are accepted and each one counts as a row of
  // its own.
  for (int i = 0; i < 100; ++i) args.push_back(a);  // 1 listed + 100 > 100
  CliRun over = Cli(args);
  EXPECT_EQ(over.exitCode, 1);
  EXPECT_NE(over.err.find("请不要添加超过100个文件。"), std::string::npos);
  // The batch is refused as a whole. The 99 files that would still have fitted are not added
  // either.
  EXPECT_EQ(ReadAll(cfg), before);
  args.pop_back();  // 1 + 99 = 100 fits
  EXPECT_EQ(Cli(args).exitCode, 0);
}

TEST_F(CliTest, NamesBeyondGbkAreListedAndMerged) {
  const std::string cfg = Path("p.Cfg");
  const std::vector<std::string> names = {"März.bin", "한글.bin", "é_ñ_ø.bin", "🔧 tool.bin",
                                          "固件_März.bin"};
  std::vector<std::string> args = {"add", cfg};
  std::string image;
  for (size_t i = 0; i < names.size(); ++i) {
    args.push_back(MakeFile(names[i], 0x10, static_cast<char>('A' + i)));
    // Each file is filled with a letter of its own, and the expected image is built in the same
    // order: 16 bytes of A, 16 of B and so on, 0x50 bytes for the five. A lost, swapped or wrongly
    // opened file would change it.
    image += std::string(0x10, static_cast<char>('A' + i));
  }
  CliRun add = Cli(args);
  ASSERT_EQ(add.exitCode, 0) << add.err;

  CliRun text = Cli({"list", cfg});
  CliRun json = Cli({"list", cfg, "--json"});
  for (const std::string& name : names) {
    // The newline after the path matters: a row for a missing file has a mark after its path, so
    // this match also shows that the name read back from the configuration still finds the file.
    EXPECT_NE(text.out.find(Path(name) + "\n"), std::string::npos) << text.out;
    EXPECT_NE(json.out.find("\"path\": \"" + Path(name) + "\""), std::string::npos) << json.out;
  }
  EXPECT_EQ(text.out.find("(不存在)"), std::string::npos) << text.out;
  EXPECT_EQ(json.out.find("\"exists\": false"), std::string::npos) << json.out;

  CliRun merge = Cli({"merge", cfg, "-o", Path("out.bin")});
  ASSERT_EQ(merge.exitCode, 0) << merge.err;
  EXPECT_EQ(ReadAll(Path("out.bin")), image);
}

TEST_F(CliTest, AddRefusesNamesThatAreNotUtf8OrHoldControlCharacters) {
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, MakeFile("a.bin", 4)}).exitCode, 0);
  const std::string before = ReadAll(cfg);
  // name holds the raw bytes on disk and shown the escaped form the message must print. A raw
  // newline would let the first name pose as a second row of the list. In the last one, E4 opens a
  // three-byte UTF-8 sequence but a plain r follows, so the name is not valid UTF-8.
  const struct {
    std::string name;
    std::string message;
    std::string shown;
  } cases[] = {
      {"evil\n2  x.bin", quarvel::kMsgNameHasControl, "evil\\n2  x.bin"},
      {"\x1B[2Jtab\t.bin", quarvel::kMsgNameHasControl, "\\x1B[2Jtab\\t.bin"},
      {"M\xE4rz.bin", quarvel::kMsgNameNotUtf8, "M\\xE4rz.bin"},
  };
  for (const auto& c : cases) {
    // The file is really created under the odd name, so the refusal is about the name and not
    // about a missing file.
    CliRun r = Cli({"add", cfg, MakeFile(c.name, 4)});
    EXPECT_EQ(r.exitCode, 1) << c.shown;
    EXPECT_EQ(r.err, "quarvel-cli: " + quarvel::Worded(quarvel::Message(c.message, Path(c.shown)), quarvel::Language::Chinese) + "\n");
    EXPECT_EQ(ReadAll(cfg), before) << c.shown;
  }
}

// A configuration made by hand (or by an older version) may hold any text:
// each row stays one line, without raw control characters.
TEST_F(CliTest, ListEscapesControlCharacters) {
  // The table is filled and saved directly because add refuses such a name, as the test above
  // shows.
  quarvel::FileTable table;
  quarvel::SetUpTable(table);
  table.SetCell(quarvel::colIndex, 1, "1");
  // The name carries a newline followed by text laid out like a second row, an escape sequence,
  // and C2 85, the UTF-8 form of the control character U+0085.
  table.SetCell(quarvel::colFileName, 1, "/fw/a.bin\n2      2      0x00000010  \x1B[0m\xC2\x85.bin");
  table.SetCell(quarvel::colSize, 1, "0x00000010");
  table.SetCell(quarvel::colOffset, 1, "0x00000000");
  const std::string cfg = Path("hand.Cfg");
  ASSERT_TRUE(quarvel::SaveCfgFile(table, cfg));

  CliRun text = Cli({"list", cfg});
  ASSERT_EQ(text.exitCode, 0) << text.err;
  // One newline ends the heading and one the single row. If the newline in the name came through
  // raw, there would be three.
  EXPECT_EQ(std::count(text.out.begin(), text.out.end(), '\n'), 2) << text.out;
  EXPECT_NE(text.out.find("/fw/a.bin\\n2      2      0x00000010  \\x1B[0m\\u0085.bin  (不存在)\n"),
            std::string::npos)
      << text.out;
  EXPECT_EQ(text.out.find('\x1B'), std::string::npos);

  CliRun json = Cli({"list", cfg, "--json"});
  // JSON demands escapes for control characters below U+0020, so the newline and the escape
  // character are escaped, while U+0085 may stay as its two raw bytes. The text list above escapes
  // that one as well.
  EXPECT_NE(json.out.find("\"path\": \"/fw/a.bin\\n2      2      0x00000010  \\u001b[0m\xC2\x85.bin\""),
            std::string::npos)
      << json.out;
}

TEST_F(CliTest, BadConfigIsNeverOverwritten) {
  const std::string cfg = MakeFile("bad.Cfg", 10, 'z');
  const std::string a = MakeFile("a.bin", 4);
  // Every command that reads a configuration is tried. add matters most, since it writes its
  // configuration: it must not take an unreadable one for an empty list and save over it.
  for (const std::vector<std::string>& args :
       std::vector<std::vector<std::string>>{{"add", cfg, a},
                                             {"rebuild", cfg},
                                             {"list", cfg},
                                             {"merge", cfg, "-o", Path("t.bin")}}) {
    CliRun r = Cli(args);
    EXPECT_EQ(r.exitCode, 1) << args[0];
    EXPECT_EQ(r.err, "quarvel-cli: 无法打开配置文件！\nquarvel-cli: \"" + cfg +
                         "\"：不是有效的配置文件（偏移 0 处：记录不以 TPF0 开头）。\n")
        << args[0];
  }
  EXPECT_EQ(ReadAll(cfg), std::string(10, 'z'));
  EXPECT_FALSE(fs::exists(Path("t.bin")));
}

// The fixed first line, then which file and why, as the window's box shows
// them.
TEST_F(CliTest, ConfigurationFailuresSayWhichFileAndWhy) {
  const std::string a = MakeFile("a.bin", 4);
  const std::string tooLarge = Path("disk.img");
  std::ofstream(tooLarge).close();
  // One byte past the limit is the smallest size that must be refused, 671088641 against
  // 671088640. Growing the empty file this way spares the test from writing that much data.
  fs::resize_file(tooLarge, quarvel::kCfgMaxFileSize + 1);  // sparse
  fs::create_directory(Path("folder.Cfg"));
  const std::string notAFolder = MakeFile("file", 1);
  const std::string open = "无法打开配置文件！", save = "无法保存配置文件！";
  // The first line depends on the command as well as on the file: the same folder.Cfg is a failure
  // to open for rebuild and a failure to save for add.
  const struct {
    std::vector<std::string> args;
    std::string message, file, reason;
    uint64_t sizeLimit = 0;  // for the run's files, when set
  } cases[] = {
      {{"list", Path("none.Cfg")}, open, Path("none.Cfg"), "文件不存在"},
      {{"map", tooLarge, "-o", Path("m.svg")}, open, tooLarge,
       "文件有 671088641 字节，超过了配置文件的上限 671088640 字节"},
      {{"rebuild", Path("folder.Cfg")}, open, Path("folder.Cfg"), "这是一个文件夹"},
      {{"merge", "/dev/null", "-o", Path("t.bin")}, open, "/dev/null", "不是普通文件"},
      {{"add", Path("folder.Cfg"), a}, save, Path("folder.Cfg"), "这是一个文件夹"},
      {{"add", notAFolder + "/p.Cfg", a}, save, notAFolder + "/p.Cfg", "路径中有一段不是文件夹"},
      {{"add", Path("none/p.Cfg"), a}, save, Path("none/p.Cfg"), "文件夹不存在"},
      {{"add", Path("big.Cfg"), a}, save, Path("big.Cfg"), "文件超过允许的大小", 1000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1]);
    struct rlimit old {};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    struct rlimit limited = old;
    // Only the soft limit is lowered, because a process may raise that again up to the hard limit
    // without privileges. Cases that leave sizeLimit at 0 set the old values again, which changes
    // nothing.
    if (c.sizeLimit) limited.rlim_cur = c.sizeLimit;
    const auto oldHandler = ::signal(SIGXFSZ, SIG_IGN);  // the write fails instead
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &limited), 0);
    // The child inherits both the limit and the ignored signal, so it has to be started between
    // setting and restoring them. They are put back before waiting because they bind the test
    // process too.
    const pid_t pid = Start(c.args);
    ::setrlimit(RLIMIT_FSIZE, &old);
    ::signal(SIGXFSZ, oldHandler);
    CliRun r = Wait(pid);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, "quarvel-cli: " + c.message + "\nquarvel-cli: \"" + c.file + "\"：" + c.reason + "。\n");
  }
  EXPECT_FALSE(fs::exists(Path("big.Cfg")));
  EXPECT_FALSE(fs::exists(Path("m.svg")));
  // add was given this folder as its configuration, so an entry inside it would be a leftover of
  // the failed save.
  EXPECT_TRUE(fs::is_empty(Path("folder.Cfg")));
}

TEST_F(CliTest, RebuildPutsTheListIntoAddressOrder) {
  const std::string cfg = Path("p.Cfg");
  const std::string u1 = MakeFile("u1.bin", 0x10), u2 = MakeFile("u2.bin", 0x10);
  const std::string l = MakeFile("l.bin", 4);
  ASSERT_EQ(Cli({"add", cfg, u1, u2}).exitCode, 0);
  ASSERT_EQ(Cli({"add", cfg, "--lock", "--offset", "0", l}).exitCode, 0);
  CliRun r = Cli({"rebuild", cfg});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  CliRun j = Cli({"list", cfg, "--json"});
  // Rows are printed in list order, so the position of each path in the output gives the order of
  // the rows. The locked file was added last and has to come out first.
  const size_t pl = j.out.find(l), p1 = j.out.find(u1), p2 = j.out.find(u2);
  EXPECT_LT(pl, p1);
  EXPECT_LT(p1, p2);
  // The locked file takes 0 to 3, u1.bin follows at 4 and ends at 0x13, so u2.bin starts at 4 +
  // 0x10 = 0x14.
  EXPECT_NE(j.out.find("\"path\": \"" + u2 + "\", \"size\": \"0x00000010\", \"offset\": \"0x00000014\""),
            std::string::npos)
      << j.out;
}

TEST_F(CliTest, MergeWritesImageAndReportAndLeavesConfigAlone) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x100, 'A');
  const std::string b = MakeFile("b.bin", 0x10, 'B');
  ASSERT_EQ(Cli({"add", cfg, a}).exitCode, 0);
  ASSERT_EQ(Cli({"add", cfg, "--lock", "--offset", "0x80", b}).exitCode, 0);
  const std::string before = ReadAll(cfg);
  // b.bin cuts a.bin: the window's image, once the loss is accepted.
  CliRun r = Cli({"merge", cfg, "-o", Path("out.bin"), "--allow-loss"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  // b.bin is locked at 0x80 and covers 0x80 to 0x8F. a.bin is cut at 0x80 and its bytes from 0x90
  // on are dropped too, so the image ends at 0x90 and not at 0x100.
  EXPECT_EQ(ReadAll(Path("out.bin")), std::string(0x80, 'A') + std::string(0x10, 'B'));
  EXPECT_TRUE(fs::exists(Path("out.txt")));
  EXPECT_EQ(ReadAll(cfg), before);

  // Insert mode with a gap and another fill byte.
  const std::string c = MakeFile("c.bin", 0x10, 'C');
  ASSERT_EQ(Cli({"add", cfg, c}).exitCode, 0);
  ASSERT_EQ(Cli({"merge", cfg, "-o", Path("ins.bin"), "--insert", "--fill", "0xEE", "--allow-loss"}).exitCode, 0);
  // c.bin starts at 0x110, the 0x100 bytes of a.bin plus the 0x10 of b.bin. The second half of
  // a.bin is still absent from the image, so 0x90 to 0x10F, 0x80 bytes, is fill, and --allow-loss
  // is passed here as well.
  EXPECT_EQ(ReadAll(Path("ins.bin")), std::string(0x80, 'A') + std::string(0x10, 'B') +
                                          std::string(0x110 - 0x90, '\xEE') + std::string(0x10, 'C'));
}

TEST_F(CliTest, MergeRefusesATargetThatIsASource) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x10, 'A'), b = MakeFile("b.bin", 0x10, 'B');
  ASSERT_EQ(Cli({"add", cfg, a, b}).exitCode, 0);
  // The command line is well formed, so the refusal comes from comparing the target with the
  // listed files and exits with 1, not 2.
  CliRun r = Cli({"merge", cfg, "-o", a});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find(a), std::string::npos) << r.err;
  // The contents are compared, not just the file's existence: opening the target for writing
  // before the check would already have emptied it.
  EXPECT_EQ(ReadAll(a), std::string(0x10, 'A'));
}

}  // namespace
