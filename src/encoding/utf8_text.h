// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Well-formed UTF-8 as Unicode defines it (no overlong forms, no surrogates,
// nothing above U+10FFFF): stepping through bytes that may not be UTF-8,
// checking them and repairing them.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// One step through the bytes at `pos`: a well-formed sequence gives its code
// point and length; ill-formed bytes give valid == false and the length of
// the maximal ill-formed part (at least 1), which counts as one character.
struct Utf8Step {
  bool valid = false;
  char32_t code = 0;
  size_t length = 0;
};
Utf8Step Utf8StepAt(std::string_view bytes, size_t pos);

bool IsValidUtf8(std::string_view bytes);

// Appends a code point's UTF-8 bytes.
void AppendUtf8(std::string& out, char32_t code);

// Every maximal ill-formed part becomes U+FFFD; well-formed text is returned
// unchanged.
std::string RepairUtf8(std::string_view bytes);

}  // namespace quarvel
