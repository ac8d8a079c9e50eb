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

}  // namespace
