// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Code page 936 (GBK) at the edges where bytes are fixed: the allocation
// report and 8-bit texts of configuration files. In memory every text is
// UTF-8.

#include <string>
#include <string_view>

namespace quarvel {

// UTF-8 to GBK bytes; a character GBK lacks (or a malformed UTF-8 sequence)
// becomes "?".
std::string Utf8ToGbk(std::string_view utf8);

// GBK bytes to UTF-8; a byte sequence that is not GBK becomes "?": a lead
// byte with its trail byte, or a lone byte; no other byte is lost. 0x80 is
// read as the euro sign, as code page 936 has it.
std::string GbkToUtf8(std::string_view gbk);

// UTF-16 code units to UTF-8; unpaired surrogates become U+FFFD.
std::string Utf16ToUtf8(std::u16string_view utf16);
// The same from little-endian bytes (an odd last byte is ignored), without
// an intermediate copy.
std::string Utf16LeBytesToUtf8(std::string_view bytes);
std::u16string Utf8ToUtf16(std::string_view utf8);

// Keeps only what the code page can hold: characters GBK lacks become "?".
std::string LimitToGbk(std::string_view utf8);

}  // namespace quarvel
