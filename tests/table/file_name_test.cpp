// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/file_name.h"

#include <gtest/gtest.h>

using namespace quarvel;

namespace {

TEST(FileName, CheckAndPrintableForm) {
  // Bad bytes are escaped one by one and valid sequences among them kept: in CE C4 BC FE, CE lacks
  // a continuation byte, C4 BC is a valid pair and FE never occurs in UTF-8. When a name has both
  // faults, NotUtf8 wins.
  const struct {
    const char* what;
    std::string name;
    std::optional<NameFault> fault;
    std::string printable;
  } cases[] = {
      {"plain", "/fw/a b.bin", std::nullopt, "/fw/a b.bin"},
      {"beyond GBK", "/fw/März_한글_é_ñ_ø_🔧 tool.bin", std::nullopt,
       "/fw/März_한글_é_ñ_ø_🔧 tool.bin"},
      {"Windows path", "C:\\fw\\固件.bin", std::nullopt, "C:\\fw\\固件.bin"},
      {"highest code point and U+FFFF", "\xF4\x8F\xBF\xBF\xEF\xBF\xBF", std::nullopt,
       "\xF4\x8F\xBF\xBF\xEF\xBF\xBF"},
      {"line separator is shown escaped", "a\xE2\x80\xA8" "b", std::nullopt, "a\\u2028b"},
      {"LF", "a\nb.bin", NameFault::ControlCharacter, "a\\nb.bin"},
      {"CR and TAB", "a\r\tb", NameFault::ControlCharacter, "a\\r\\tb"},
      {"ESC and DEL", "\x1B[31m\x7F", NameFault::ControlCharacter, "\\x1B[31m\\x7F"},
      {"C1 next line", "a\xC2\x85" "b", NameFault::ControlCharacter, "a\\u0085b"},
      {"latin-1 byte", "M\xE4rz.bin", NameFault::NotUtf8, "M\\xE4rz.bin"},
      {"0xFF", "\xFF.bin", NameFault::NotUtf8, "\\xFF.bin"},
      {"GBK bytes, C4 BC happen to be UTF-8", "\xCE\xC4\xBC\xFE", NameFault::NotUtf8,
       "\\xCE\xC4\xBC\\xFE"},
      {"cut sequence", "a\xE4\xB8", NameFault::NotUtf8, "a\\xE4\\xB8"},
      {"overlong slash", "\xC0\xAF", NameFault::NotUtf8, "\\xC0\\xAF"},
      {"encoded surrogate", "\xED\xA0\x80", NameFault::NotUtf8, "\\xED\\xA0\\x80"},
      {"above U+10FFFF", "\xF4\x90\x80\x80", NameFault::NotUtf8, "\\xF4\\x90\\x80\\x80"},
      {"invalid before control", "\xFF\n", NameFault::NotUtf8, "\\xFF\\n"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckFileName(c.name), c.fault) << c.what;
    EXPECT_EQ(PrintableName(c.name), c.printable) << c.what;
  }
}

}  // namespace
