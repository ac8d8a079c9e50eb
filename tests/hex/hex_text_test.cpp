// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string_view>

#include "hex/hex_text.h"

using namespace quarvel;

namespace {

// Checks how hexadecimal text is read, written and tidied, and which keys a number box accepts.
// HexStrToInt gives 0 both for zero and for unreadable text, so ParseHex, which returns an empty
// optional for the latter, is tested apart. Texts made by FormatHex are read back through
// HexStrToInt, which ties the two directions together.
struct ReadCase {
  const char* text;
  uint32_t value;
};

TEST(HexStrToInt, ReadsTheOneRule) {
  // The limit of eight digits counts from the first digit that is not zero, so twelve digits
  // ending in 1 still read as 1. One lower-case prefix is taken off; in 0x0x10 the second x makes
  // the text unreadable.
  const ReadCase cases[] = {
      {"", 0},
      {"0x", 0},
      {"0x1f", 31},
      {"1F", 31},
      {"0x0", 0},
      {"0", 0},
      {"0X10", 0},  // upper-case X is no prefix
      {"x10", 0},
      {"0x0x10", 0},
      {"$10", 0},
      {"FFFFFFFF", 0xFFFFFFFFu},
      {"0xFFFFFFFF", 0xFFFFFFFFu},
      {"100000000", 0},  // a ninth significant digit is unreadable, not wrapped
      {"000000000001", 1},
      {" 10", 0},
      {"10 ", 0},
      {"-10", 0},
      {"0x00001000", 0x1000},
      {"80000000", 0x80000000u},
      {"1x0", 0},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(HexStrToInt(c.text), c.value) << '"' << c.text << '"';
  }
}

TEST(ParseHex, TellsUnreadableFromZero) {
  EXPECT_EQ(ParseHex("0"), 0u);
  EXPECT_EQ(ParseHex("0x0"), 0u);
  EXPECT_FALSE(ParseHex("").has_value());
  EXPECT_FALSE(ParseHex("0X10").has_value());
  EXPECT_FALSE(ParseHex("100000000").has_value());
}

struct WriteCase {
  uint32_t value;
  int digits;
  const char* text;
};

TEST(FormatHex, PadsButNeverCuts) {
  // The digit count is a minimum: 511 asked for in two digits gives 1FF, and zero in no digits
  // still gives one.
  const WriteCase cases[] = {
      {31, 8, "0000001F"},      {0, 8, "00000000"}, {0xFFFFFFFFu, 8, "FFFFFFFF"},
      {5, 2, "05"},             {511, 2, "1FF"},    {0, 0, "0"},
      {0xFFFFFFFFu, 2, "FFFFFFFF"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FormatHex(c.value, c.digits), c.text) << c.value << '/' << c.digits;
    EXPECT_EQ(HexStrToInt(FormatHex(c.value, c.digits)), c.value);
  }
}

TEST(NumberBoxes, NormaliseOnLeaving) {
  EXPECT_EQ(NormaliseOffsetText("1234"), "0x00001234");
  EXPECT_EQ(NormaliseOffsetText(""), "0x00000000");
  EXPECT_EQ(NormaliseFillText("ff"), "0xFF");
  EXPECT_EQ(NormaliseFillText("1ff"), "0x1FF");
  EXPECT_EQ(NormaliseFillText(""), "0x00");
  EXPECT_EQ(NormaliseFillText("xx"), "0x00");
}

TEST(NumberBoxes, KeyFilter) {
  for (char32_t c : std::u32string_view(U"0123456789ABCDEFabcdefx\b")) EXPECT_TRUE(IsHexKeyChar(c)) << int(c);
  // The length 14 is given so that the closing NUL is tested too; without it the view would stop
  // in front of it.
  for (char32_t c : std::u32string_view(U"X gG-+$\r\n\t.zZ\0", 14)) EXPECT_FALSE(IsHexKeyChar(c)) << int(c);
  EXPECT_FALSE(IsHexKeyChar(U'文'));
}

}  // namespace
