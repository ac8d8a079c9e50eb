// SPDX-License-Identifier: GPL-3.0-or-later
// Widths estimated from characters, and texts shortened in the middle to a
// width: what fits stays as it is, what does not keeps its start and end,
// fits, and stays whole UTF-8.

#include "encoding/text_width.h"

#include <gtest/gtest.h>

#include <string>

#include "encoding/utf8_text.h"

using namespace quarvel;

TEST(TextWidth, WideCharactersTakeAWholeEmAndLatinLess) {
  EXPECT_DOUBLE_EQ(TextWidth("固件", 10), 20);
  EXPECT_DOUBLE_EQ(TextWidth("“–…”", 10), 40);
  EXPECT_DOUBLE_EQ(TextWidth("", 10), 0);
  EXPECT_LT(TextWidth("il.", 10), TextWidth("abc", 10));
  EXPECT_LT(TextWidth("abc", 10), TextWidth("ABC", 10));
  EXPECT_LT(TextWidth("ABC", 10), TextWidth("mwM", 10));
  // A byte that is not UTF-8 counts as one replacement character.
  EXPECT_DOUBLE_EQ(TextWidth("a\xFF", 10), TextWidth("a\xEF\xBF\xBD", 10));
}

TEST(TextWidth, ElidedKeepsStartAndEndWithinTheWidth) {
  const struct Case {
    const char* what;
    std::string text;
    double maxWidth;
    std::string head, tail;  // what the shortened text starts and ends with
  } cases[] = {
      {"Latin name", "firmware_" + std::string(100, 'w') + "_end.bin", 200, "firmware_", ".bin"},
      {"Chinese name", "应用程序固件" + std::string(40, 'x') + "显示结尾.bin", 160, "应用程序", ".bin"},
      {"all wide", std::string("很长的名字") + "很长的名字很长的名字很长的名字", 80, "很长", "名字"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const std::string shown = Elided(c.text, 12, c.maxWidth);
    EXPECT_LE(TextWidth(shown, 12), c.maxWidth) << shown;
    EXPECT_GT(TextWidth(shown, 12), c.maxWidth - 2 * 12) << shown;  // no room wasted
    EXPECT_TRUE(IsValidUtf8(shown)) << shown;
    ASSERT_NE(shown.find("…"), std::string::npos) << shown;
    EXPECT_EQ(shown.rfind(c.head, 0), 0u) << shown;
    EXPECT_EQ(shown.substr(shown.size() - c.tail.size()), c.tail) << shown;
  }
}

TEST(TextWidth, ElidedLeavesWhatFitsAsItStands) {
  for (const std::string text : {"boot.bin", "引导程序.bin", "bad\xFF.bin", ""}) {
    EXPECT_EQ(Elided(text, 12, TextWidth(text, 12)), text);
  }
  // Shortened, a byte that is not UTF-8 becomes U+FFFD.
  const std::string shown = Elided("\xFF" + std::string(50, 'a') + ".bin", 12, 100);
  EXPECT_EQ(shown.rfind("\xEF\xBF\xBD", 0), 0u) << shown;
  EXPECT_TRUE(IsValidUtf8(shown));
  // No room for anything but the ellipsis.
  EXPECT_EQ(Elided("firmware.bin", 12, 12), "…");
}

// Fits() is the test Elided() makes, at the width itself and just below it,
// also where the quick bound of an em per byte does not decide.
TEST(TextWidth, FitsDecidesAsElidedDoes) {
  for (const std::string text : {"boot.bin", "iiiiiiii", "引导程序.bin", "bad\xFF\xFE.bin", "mmmm", ""}) {
    SCOPED_TRACE(text);
    const double width = TextWidth(text, 12);
    for (const double maxWidth : {width, width - 0.01, width + 0.01, 12.0 * text.size()}) {
      EXPECT_EQ(Fits(text, 12, maxWidth), Elided(text, 12, maxWidth) == text) << maxWidth;
      EXPECT_EQ(Fits(text, 12, maxWidth), width <= maxWidth) << maxWidth;
    }
  }
}
