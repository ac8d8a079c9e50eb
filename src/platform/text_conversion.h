// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The system's text conversions: code page 936 (GBK) to and from UTF-8, and
// UTF-8 to UTF-16. Whatever cannot be converted is replaced unit by unit, so
// one bad character never costs the rest of the text.

#include <string>
#include <string_view>

namespace quarvel {

// UTF-8 to code page 936 bytes; a character it lacks (or a malformed UTF-8
// sequence) becomes "?".
std::string Utf8ToCodePage936(std::string_view utf8);

// Code page 936 bytes to UTF-8; a lead byte with its trail byte that maps to
// nothing, or a lone byte that is not a character, becomes "?". 0x80 is the
// euro sign.
std::string CodePage936ToUtf8(std::string_view bytes);

// UTF-8 to UTF-16 code units; a malformed sequence becomes U+FFFD.
std::u16string Utf8ToUtf16Units(std::string_view utf8);

}  // namespace quarvel
