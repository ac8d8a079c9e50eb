// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoding/gbk_text.h"

#include <cstdint>

#include "encoding/utf8_text.h"
#include "platform/text_conversion.h"

namespace quarvel {

std::string Utf8ToGbk(std::string_view utf8) { return Utf8ToCodePage936(utf8); }

std::string GbkToUtf8(std::string_view gbk) { return CodePage936ToUtf8(gbk); }

namespace {

template <typename UnitAt>
std::string Utf16UnitsToUtf8(size_t count, UnitAt unitAt) {
  std::string out;
  out.reserve(count + count / 2);
  for (size_t i = 0; i < count; ++i) {
    const char32_t unit = unitAt(i);
    // A high surrogate that is last or has no low one after it falls through and becomes U+FFFD;
    // the next unit is then read on its own.
    if (unit >= 0xD800 && unit < 0xDC00 && i + 1 < count) {
      const char32_t next = unitAt(i + 1);
      if (next >= 0xDC00 && next < 0xE000) {
        // D83D DE00 gives 0x10000 + 0xF400 + 0x200, which is U+1F600.
        AppendUtf8(out, 0x10000 + ((unit - 0xD800) << 10) + (next - 0xDC00));
        ++i;
        continue;
      }
    }
    AppendUtf8(out, unit >= 0xD800 && unit < 0xE000 ? char32_t{0xFFFD} : unit);
  }
  return out;
}

}  // namespace

std::string Utf16ToUtf8(std::u16string_view utf16) {
  return Utf16UnitsToUtf8(utf16.size(), [utf16](size_t i) { return char32_t{utf16[i]}; });
}

std::string Utf16LeBytesToUtf8(std::string_view bytes) {
  // Halving drops an odd last byte, so the index 2 * i + 1 stays in range.
  return Utf16UnitsToUtf8(bytes.size() / 2, [bytes](size_t i) {
    return static_cast<char32_t>(static_cast<uint8_t>(bytes[2 * i]) |
                                 (static_cast<uint8_t>(bytes[2 * i + 1]) << 8));
  });
}

std::u16string Utf8ToUtf16(std::string_view utf8) { return Utf8ToUtf16Units(utf8); }

std::string LimitToGbk(std::string_view utf8) { return GbkToUtf8(Utf8ToGbk(utf8)); }

}  // namespace quarvel
