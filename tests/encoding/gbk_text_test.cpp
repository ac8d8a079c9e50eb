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
