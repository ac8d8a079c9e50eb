// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "encoding/gbk_text.h"

using namespace quarvel;

TEST(GbkText, ConvertsBothWaysAndMarksWhatIsMissing) {
  EXPECT_EQ(Utf8ToGbk("索引"), "\xCB\xF7\xD2\xFD");
  EXPECT_EQ(GbkToUtf8("\xCB\xF7\xD2\xFD"), "索引");
  EXPECT_EQ(Utf8ToGbk("a/b.bin"), "a/b.bin");
  // An emoji and a malformed byte each become one "?"; the rest survives.
  EXPECT_EQ(Utf8ToGbk("x\xF0\x9F\x98\x80y\xFFz"), "x?y?z");
  EXPECT_EQ(LimitToGbk("文件\xF0\x9F\x98\x80"), "文件?");
  EXPECT_EQ(GbkToUtf8("a\x81"), "a?");
}

TEST(GbkText, Utf16RoundTrip) {
  const std::u16string w = u"文件名 x";
  EXPECT_EQ(Utf16ToUtf8(w), "文件名 x");
  EXPECT_EQ(Utf8ToUtf16("文件名 x"), w);
  EXPECT_EQ(Utf8ToUtf16("\xF0\x9F\x98\x80").size(), 2u);
}

// The system's converters (iconv here, the code page functions on Windows)
// must give the configuration files and reports the same bytes everywhere.
TEST(GbkText, EverySystemConvertsAlike) {
  const std::pair<std::string, std::string> toGbk[] = {
      {"文件 a.bin", "\xCE\xC4\xBC\xFE a.bin"},
      {"€", "\x80"},
      {"März", "M?rz"},             // GBK has no ä
      {"a\xE6\x96", "a?"},          // a cut-off character
      {"\xED\xA0\x80x", "?x"},      // an encoded surrogate is not a character
  };
  for (const auto& [utf8, gbk] : toGbk) EXPECT_EQ(Utf8ToGbk(utf8), gbk) << utf8;
  const std::pair<std::string, std::string> fromGbk[] = {
      {"\xCE\xC4\xBC\xFE", "文件"},
      {"\x80", "€"},
      {"\x81 a", "? a"},            // a lead byte without its trail keeps what follows
      {"\xFF" "b", "?b"},           // not a lead byte
  };
  for (const auto& [gbk, utf8] : fromGbk) EXPECT_EQ(GbkToUtf8(gbk), utf8) << utf8;
  EXPECT_EQ(Utf8ToUtf16("a\xFF" "b"), u"a\uFFFDb");
  EXPECT_EQ(Utf8ToUtf16("🔧"), u"🔧");
}
