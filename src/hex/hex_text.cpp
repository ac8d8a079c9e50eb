// SPDX-License-Identifier: GPL-3.0-or-later
#include "hex/hex_text.h"

namespace quarvel {

namespace {
int HexDigitValue(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}
}  // namespace

std::optional<uint32_t> ParseHex(std::string_view text) {
  // Only a lower-case x forms a prefix; "0X10" stays unreadable.
  if (text.size() >= 2 && text[0] == '0' && text[1] == 'x') text.remove_prefix(2);
  // Catches a bare "0x" as well as empty text.
  if (text.empty()) return std::nullopt;
  uint32_t value = 0;
  int significant = 0;
  for (char c : text) {
    int digit = HexDigitValue(c);
    if (digit < 0) return std::nullopt;
    // Leading zeros do not count towards the limit, so "0000000012" reads as 0x12.
    if (significant == 0 && digit == 0) continue;
    // A ninth significant digit would need more than 32 bits: unreadable,
    // never silently wrapped.
    if (++significant > 8) return std::nullopt;
    value = (value << 4) | static_cast<uint32_t>(digit);
  }
  return value;
}

uint32_t HexStrToInt(std::string_view text) { return ParseHex(text).value_or(0); }

std::string FormatHex(uint32_t value, int digits) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  char text[8];
  int n = 0;
  do {
    text[7 - n++] = kDigits[value & 0xF];
    value >>= 4;
  } while (value != 0);
  std::string out;
  if (n < digits) out.assign(static_cast<size_t>(digits - n), '0');
  out.append(text + 8 - n, static_cast<size_t>(n));
  return out;
}

bool IsHexKeyChar(char32_t c) {
  return c == 8 || (c >= '0' && c <= '9') || (c >= 'A' && c <= 'F') ||
         (c >= 'a' && c <= 'f') || c == 'x';
}

std::string NormaliseOffsetText(std::string_view text) {
  return "0x" + FormatHex(HexStrToInt(text), 8);
}

std::string NormaliseFillText(std::string_view text) {
  // Two digits are a minimum: "5" becomes "0x05", "1ff" becomes "0x1FF" and unreadable text
  // "0x00".
  return "0x" + FormatHex(HexStrToInt(text), 2);
}

}  // namespace quarvel
