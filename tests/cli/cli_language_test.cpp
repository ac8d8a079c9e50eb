// SPDX-License-Identifier: GPL-3.0-or-later
// The language quarvel-cli speaks, from the environment: English for an
// English locale or QUARVEL_LANG=en, Chinese otherwise (QUARVEL_LANG=zh
// forces it). Messages and list headers follow; the files other programs
// read (report, .Cfg, JSON) are the same in both.

#include <cstdlib>
#include <map>
#include <regex>

#include "cli_test_support.h"

namespace {

const char* const kLanguageVariables[] = {"QUARVEL_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};

// The environment the next runs see: each variable set as given, or unset.
void UseEnvironment(const std::vector<const char*>& values) {
  for (size_t i = 0; i < std::size(kLanguageVariables); ++i) {
    if (values[i])
      ::setenv(kLanguageVariables[i], values[i], 1);
    else
      ::unsetenv(kLanguageVariables[i]);
  }
}

bool HasChinese(const std::string& text) {
  // UTF-8 lead bytes of U+4E00..U+9FFF and of the full-width punctuation.
  for (size_t i = 0; i + 2 < text.size(); ++i) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0xE4 && c <= 0xE9) return true;
    if (c == 0xEF && static_cast<unsigned char>(text[i + 1]) >= 0xBC) return true;
  }
  return false;
}

class CliLanguageTest : public CliTest {
 protected:
  void TearDown() override {
    UseEnvironment({nullptr, nullptr, nullptr, nullptr});
    CliTest::TearDown();
  }
};

TEST_F(CliLanguageTest, TheEnvironmentChoosesTheLanguage) {
  struct Case {
    const char* what;
    std::vector<const char*> values;  // QUARVEL_LANG, LC_ALL, LC_MESSAGES, LANG
    bool english;
  };
  const Case cases[] = {
      {"nothing set", {nullptr, nullptr, nullptr, nullptr}, false},
      {"C locale", {nullptr, nullptr, nullptr, "C.UTF-8"}, false},
      {"English LANG", {nullptr, nullptr, nullptr, "en_US.UTF-8"}, true},
      {"Chinese LANG", {nullptr, nullptr, nullptr, "zh_CN.UTF-8"}, false},
      {"another language", {nullptr, nullptr, nullptr, "de_DE.UTF-8"}, false},
      {"LC_MESSAGES before LANG", {nullptr, nullptr, "en_GB.UTF-8", "zh_CN.UTF-8"}, true},
      {"LC_ALL before both", {nullptr, "C", "en_GB.UTF-8", "en_US.UTF-8"}, false},
      {"QUARVEL_LANG=en", {"en", nullptr, nullptr, "zh_CN.UTF-8"}, true},
      {"QUARVEL_LANG=zh", {"zh", "en_US.UTF-8", nullptr, "en_US.UTF-8"}, false},
  };
  const std::string config = Path("项目.Cfg");
  const std::string file = MakeFile("固件.bin", 16);
  ASSERT_EQ(Cli({"add", config, "--lock", file}).exitCode, 0);
  const std::string missing = Path("没有.Cfg");

  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    UseEnvironment(c.values);
    const CliRun list = Cli({"list", config});
    EXPECT_EQ(list.exitCode, 0);
    const std::string header = list.out.substr(0, list.out.find('\n'));
    const std::string row = list.out.substr(list.out.find('\n') + 1);
    const CliRun failed = Cli({"merge", missing, "-o", Path("flash.bin")});
    EXPECT_EQ(failed.exitCode, 1);
    if (c.english) {
      EXPECT_TRUE(std::regex_match(header, std::regex("Row +No\\. +Size +Offset +Lock +File name"))) << header;
      EXPECT_NE(row.find("  yes  "), std::string::npos) << row;
      EXPECT_EQ(failed.err, "quarvel-cli: Cannot open the configuration file!\nquarvel-cli: \"" + missing +
                                "\": the file does not exist.\n");
      // Nothing Chinese is left but the names.
      EXPECT_FALSE(HasChinese(header + row.substr(0, row.find(file))));
    } else {
      EXPECT_TRUE(std::regex_match(header, std::regex("行 +索引 +大小 +偏移地址 +锁定 +文件名"))) << header;
      EXPECT_NE(row.find("  是  "), std::string::npos) << row;
      EXPECT_EQ(failed.err, "quarvel-cli: 无法打开配置文件！\nquarvel-cli: \"" + missing + "\"：文件不存在。\n");
    }
  }
}

// Usage errors and the hint after them are in the user's language; the
// values typed, and the parts that are lists of names, are shown as typed.
TEST_F(CliLanguageTest, UsageErrorsSpeakTheUsersLanguage) {
  const std::string config = Path("p.Cfg"), target = Path("t.bin");
  const struct {
    std::vector<std::string> args;
    std::string zh, en;
  } cases[] = {
      {{"list", config, "--insert"}, "命令 list 没有选项 --insert。", "'list' does not take the option '--insert'"},
      {{"merge", config, "-o", target, "--fill", "0x1EE"},
       "“0x1EE”超出了 --fill 的范围（一个字节：0 到 255，0x00 到 0xFF）。",
       "'0x1EE' is out of range for --fill (a byte: 0 to 255, 0x00 to 0xFF)"},
      {{"merge", config, "-o", target, "--format", "elf"}, "“elf”不是 --format 可用的格式（bin、ihex 或 srec）。",
       "'elf' is not a format (bin, ihex or srec) for --format"},
      {{"merge", config, "-o", target, "--sparse"},
       "--sparse 需要十六进制记录：目标文件为 .hex 或 .srec，或给出 --format ihex 或 srec。",
       "'--sparse' needs hex records: a .hex or .srec target, or --format ihex or srec"},
      {{"frobnicate"}, "未知命令“frobnicate”。", "unknown command 'frobnicate'"},
  };
  for (const char* language : {"zh", "en"}) {
    UseEnvironment({language, nullptr, nullptr, nullptr});
    const bool english = language == std::string("en");
    for (const auto& c : cases) {
      SCOPED_TRACE(std::string(language) + " " + c.args[0]);
      const CliRun r = Cli(c.args);
      EXPECT_EQ(r.exitCode, 2);
      EXPECT_EQ(r.err, "quarvel-cli: " + (english ? c.en : c.zh) + "\n" +
                           (english ? "Try 'quarvel-cli --help'.\n" : "请用 'quarvel-cli --help' 查看用法。\n"));
      if (english) {
        EXPECT_FALSE(HasChinese(r.err)) << r.err;
      }
    }
  }
  EXPECT_FALSE(fs::exists(config));
  EXPECT_FALSE(fs::exists(target));
}

// What other programs read does not change with the language: the report,
// the .Cfg a command saves and the JSON summary.
TEST_F(CliLanguageTest, FilesAndJsonAreTheSameInEveryLanguage) {
  const std::string file = MakeFile("固件.bin", 40);
  const std::string config = Path("项目.Cfg"), target = Path("flash.bin"), report = Path("flash.txt");
  std::map<std::string, std::vector<std::string>> written;
  for (const char* language : {"zh", "en"}) {
    UseEnvironment({language, nullptr, nullptr, nullptr});
    fs::remove(config);
    ASSERT_EQ(Cli({"add", config, "--lock", "--offset", "0x10", file}).exitCode, 0);
    const CliRun merge = Cli({"merge", config, "-o", target, "--json"});
    ASSERT_EQ(merge.exitCode, 0) << merge.err;
    written[language] = {ReadAll(config), ReadAll(target), ReadAll(report), merge.out};
  }
  EXPECT_EQ(written["zh"], written["en"]);
}

// Names that hold a message's words, or are a message, are shown as they
// are in both languages: the words around them are the message's own, in
// the user's language, and nothing Chinese is left in English but the names.
TEST_F(CliLanguageTest, NamesHoldingAMessagesWordsPassThrough) {
  const std::string joined = MakeFile("a 与 b.bin", 0x20);
  const std::string shares = MakeFile("x 同占 y.bin", 0x20);
  const std::string message = MakeFile("合并已取消。", 4);  // a name that is a message, gone once listed
  const std::string config = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", config, "--lock", "--offset", "0", joined}).exitCode, 0);
  ASSERT_EQ(Cli({"add", config, "--lock", "--offset", "0x10", shares}).exitCode, 0);
  ASSERT_EQ(Cli({"add", config, message}).exitCode, 0);
  fs::remove(message);
  const std::string overlapZh = "相邻两个锁定文件地址空间不允许重叠。 \"" + joined + "\" 0x00000000-0x0000001F 与 \"" +
                                shares + "\" 0x00000010-0x0000002F";
  const std::string overlapEn = "Adjacent locked files must not overlap: \"" + joined + "\" 0x00000000-0x0000001F and \"" +
                                shares + "\" 0x00000010-0x0000002F";
  // A one-row list whose file is gone has nothing to merge.
  const std::string lone = Path("lone.Cfg");
  ASSERT_EQ(Cli({"add", lone, MakeFile("lone.bin", 4)}).exitCode, 0);
  fs::remove(Path("lone.bin"));
  const struct {
    const char* language;
    std::string missingSource, mergeWarnings, mapOverlap, nothing;
  } cases[] = {
      {"zh", "quarvel-cli: 添加的文件不存在！ " + message + "\n",
       "quarvel-cli: 警告：" + overlapZh + "\nquarvel-cli: 警告：第 3 行的源文件\"" + message +
           "\"不存在或无法读取，已按空文件合并。\n",
       "重叠：“a 与 b.bin” 与 “x 同占 y.bin” 同占 0x00000010–0x0000001F",
       "quarvel-cli: 没有可合并的文件：列表中的文件都不存在：" + lone + "\n"},
      {"en", "quarvel-cli: The file to add does not exist! " + message + "\n",
       "quarvel-cli: warning: " + overlapEn + "\nquarvel-cli: warning: The source file \"" + message +
           "\" in row 3 does not exist or cannot be read; it was merged as an empty file.\n",
       "Overlap: “a 与 b.bin” and “x 同占 y.bin” both take 0x00000010–0x0000001F",
       "quarvel-cli: nothing to merge: the list names no existing file: " + lone + "\n"},
  };
  const auto withoutNames = [&](std::string text) {
    for (const std::string& name : {joined, shares, message, std::string("a 与 b.bin"), std::string("x 同占 y.bin"),
                                     std::string("合并已取消。")}) {
      for (size_t at; (at = text.find(name)) != std::string::npos;) text.erase(at, name.size());
    }
    return text;
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    UseEnvironment({c.language, nullptr, nullptr, nullptr});
    const bool english = std::string(c.language) == "en";

    const CliRun missing = Cli({"merge", "-o", Path("o.bin"), message});
    EXPECT_EQ(missing.exitCode, 1);
    EXPECT_EQ(missing.err, c.missingSource);

    const CliRun merged = Cli({"merge", config, "-o", Path("o.bin"), "--allow-overlap", "--allow-missing"});
    EXPECT_EQ(merged.exitCode, 0) << merged.err;
    EXPECT_EQ(merged.err, c.mergeWarnings);

    const CliRun map = Cli({"map", config, "-o", Path("m.svg")});
    EXPECT_EQ(map.exitCode, 0) << map.err;
    const std::string svg = ReadAll(Path("m.svg"));
    EXPECT_NE(svg.find(c.mapOverlap), std::string::npos) << svg;

    const CliRun nothing = Cli({"merge", lone, "-o", Path("o.bin")});
    EXPECT_EQ(nothing.exitCode, 1);
    EXPECT_EQ(nothing.err, c.nothing);

    const CliRun list = Cli({"list", config});
    EXPECT_NE(list.out.find(english ? "  (missing)" : "  (不存在)"), std::string::npos) << list.out;
    if (english) {
      EXPECT_FALSE(HasChinese(withoutNames(missing.err + merged.err + map.err + list.out)))
          << missing.err + merged.err + map.err + list.out;
      EXPECT_FALSE(HasChinese(withoutNames(svg))) << svg;
    }
  }
}

}  // namespace
