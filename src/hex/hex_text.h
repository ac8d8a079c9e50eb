// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The one rule by which offsets, sizes and the fill value are read from text
// and written as text.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace quarvel {

// Reads a hexadecimal number text: an optional lower-case "0x" prefix, then
// one or more hex digits of which at most 8 follow the leading zeros.
// Anything else is unreadable; the caller gets nullopt.
std::optional<uint32_t> ParseHex(std::string_view text);

// The same rule, with unreadable text giving 0. Never fails.
uint32_t HexStrToInt(std::string_view text);

// Upper-case hex digits, zero-padded to at least `digits`, never cut.
std::string FormatHex(uint32_t value, int digits);

// Key filter of the number boxes: backspace, 0-9, A-F, a-f and lower-case x.
bool IsHexKeyChar(char32_t c);

// Text of the offset box after it loses focus: "0x" + 8 digits.
std::string NormaliseOffsetText(std::string_view text);
// Text of the fill box after it loses focus: "0x" + at least 2 digits.
std::string NormaliseFillText(std::string_view text);

}  // namespace quarvel
