// SPDX-License-Identifier: GPL-3.0-or-later
// Messages worded from their id and parts: the catalogue's English or the
// Chinese id, parts put in where each language puts them, names shown as
// they are whatever words they hold, reasons worded in turn.

#include <gtest/gtest.h>

#include "language/message.h"

using namespace quarvel;

namespace {

// Builds messages from a Chinese id and its parts and compares what Worded makes of them with
// exact text. An id has to match the catalogue to the character, or the English falls back to the
// id. The first test names the language in each call, the second also switches the shared choice
// with UseLanguage, and the third looks at the stored parts without wording them.
struct Case {
  const char* what;
  Message message;
  std::string chinese, english;
};

TEST(MessageTest, WordedInEachLanguage) {
  // Used below as a part of another message, where it is worded in the language of the whole:
  // 没有访问权限 in one, "access denied" in the other.
  const Message denied("没有访问权限");
  const Case cases[] = {
      {"a fixed text", Message("合并已取消。"), "合并已取消。", "The merge was cancelled."},
      {"a name and a reason worded in turn", Message("无法替换目标文件{}：{}。", "\"/tmp/固件.bin\"", denied),
       "无法替换目标文件\"/tmp/固件.bin\"：没有访问权限。", "Cannot replace the target file \"/tmp/固件.bin\": access denied."},
      {"English orders the parts differently", Message("第 {} 行的源文件{}不存在或无法读取。", 3, "\"a.bin\""),
       "第 3 行的源文件\"a.bin\"不存在或无法读取。", "The source file \"a.bin\" in row 3 does not exist or cannot be read."},
      {"a name holding a message's words", Message("第 {} 行的源文件{}不存在或无法读取。", 12, "\"a 与 b.bin\""),
       "第 12 行的源文件\"a 与 b.bin\"不存在或无法读取。",
       "The source file \"a 与 b.bin\" in row 12 does not exist or cannot be read."},
      {"a name that is itself a message", Message("无法创建目标文件{}：{}。", "合并已取消。", Message("磁盘空间不足")),
       "无法创建目标文件合并已取消。：磁盘空间不足。", "Cannot create the target file 合并已取消。: the disk is full."},
      {"a name holding holes", Message("无法创建目标文件{}：{}。", "{2}{}.bin", Message("磁盘空间不足")),
       "无法创建目标文件{2}{}.bin：磁盘空间不足。", "Cannot create the target file {2}{}.bin: the disk is full."},
      {"three levels", Message("{}：{}。", "\"p.Cfg\"", Message("不是有效的配置文件（{}）", Message("偏移 {} 处：{}", 12, Message("记录带有名称")))),
       "\"p.Cfg\"：不是有效的配置文件（偏移 12 处：记录带有名称）。",
       "\"p.Cfg\": not a valid configuration file (at offset 12: the record has a name)."},
      {"nothing to say", Message(), "", ""},
  };
  // The language goes in as an argument, so the result does not depend on what UseLanguage chose
  // last.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    EXPECT_EQ(Worded(c.message, Language::Chinese), c.chinese);
    EXPECT_EQ(Worded(c.message, Language::English), c.english);
  }
}

TEST(MessageTest, TheChosenLanguageWordsAndAMissingEnglishStaysChinese) {
  const Message cancelled("合并已取消。");
  UseLanguage(Language::English);
  EXPECT_EQ(Worded(cancelled), "The merge was cancelled.");
  // The hole is still filled when the catalogue has no English: the id keeps its Chinese words and
  // takes the 7.
  EXPECT_EQ(Worded(Message("没有这条消息{}", 7), Language::English), "没有这条消息7");
  EXPECT_FALSE(HasEnglish("没有这条消息{}"));
  // The choice outlives this test, so it ends on Chinese. The checks above do not return on
  // failure, so this line is reached even then.
  UseLanguage(Language::Chinese);
  EXPECT_EQ(Worded(cancelled), "合并已取消。");
  EXPECT_TRUE(HasEnglish("合并已取消。"));
}

TEST(MessageTest, PartsAreKeptAsData) {
  const Message m("第 {} 行的源文件{}不存在或无法读取。", 3u, std::string("\"a.bin\""));
  ASSERT_EQ(m.parts.size(), 2u);
  EXPECT_EQ(m.parts[0].text, "3");
  EXPECT_EQ(m.parts[1].text, "\"a.bin\"");
  // An int and a literal here, an unsigned and a std::string above: the two are equal because a
  // number is kept as its decimal text.
  EXPECT_EQ(m, Message("第 {} 行的源文件{}不存在或无法读取。", 3, "\"a.bin\""));
  EXPECT_NE(m, Message("第 {} 行的源文件{}不存在或无法读取。", 4, "\"a.bin\""));
  EXPECT_FALSE(Message());
}

}  // namespace
