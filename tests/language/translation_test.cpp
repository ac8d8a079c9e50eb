// Messages as an English user reads them: found whole or through a pattern
// of the built-in catalogue, inserted parts carried over (reasons translated
// in turn, names never), and nothing changed in Chinese.

#include <gtest/gtest.h>

#include "language/language.h"

using namespace quarvel;

namespace {

class TranslationTest : public ::testing::Test {
 protected:
  void TearDown() override { UseLanguage(Language::Chinese); }
};

TEST_F(TranslationTest, EnglishMessagesFromTheCatalogue) {
  UseLanguage(Language::English);
  const std::pair<const char*, const char*> cases[] = {
      {"合并已取消。", "The merge was cancelled."},
      // A reason inside a message, translated in turn.
      {"无法替换目标文件\"/tmp/固件.bin\"：没有访问权限。",
       "Cannot replace the target file \"/tmp/固件.bin\": access denied."},
      // English puts the parts in another order.
      {"第 3 行的源文件\"a.bin\"不存在或无法读取。", "The source file \"a.bin\" in row 3 does not exist or cannot be read."},
      // The more particular pattern wins: one file, not "1 files".
      {"文件截断 · 1 个文件 · 映像 0x00000010 字节（16 B） · 地址按重建后计算",
       "Truncate · 1 file · image 0x00000010 bytes (16 B) · addresses as after a rebuild"},
      // Three levels: the file, the format fault, where it lies.
      {"\"p.Cfg\"：不是有效的配置文件（偏移 12 处：记录带有名称）。",
       "\"p.Cfg\": not a valid configuration file (at offset 12: the record has a name)."},
      // A quoted name that reads like a text of the program stays a name.
      {"目标文件\"设备\"是源文件之一，不能覆盖。", "The target file \"设备\" is one of the source files; it is not overwritten."},
      // What the catalogue does not know stays as it is.
      {"nothing to merge", "nothing to merge"},
      {"未知的消息", "未知的消息"},
  };
  for (const auto& [chinese, english] : cases) EXPECT_EQ(Translated(chinese), english) << chinese;
}

TEST_F(TranslationTest, ChineseIsLeftAsItIs) {
  UseLanguage(Language::Chinese);
  EXPECT_EQ(Translated("合并已取消。"), "合并已取消。");
  EXPECT_EQ(Translated("索引"), "索引");
}

}  // namespace
