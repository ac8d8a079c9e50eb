// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How far one character reaches in UTF-8 and in code page 936 bytes, for the
// conversions that replace what they cannot convert one character at a time.

#include <cstddef>

namespace quarvel {

// The length of the UTF-8 sequence at `p` (of `n` bytes left), stopping early
// at the first byte that does not continue it.
inline size_t Utf8UnitLength(const char* p, size_t n) {
  const auto lead = static_cast<unsigned char>(p[0]);
  const size_t len = lead < 0xC0 ? 1 : lead < 0xE0 ? 2 : lead < 0xF0 ? 3 : 4;
  for (size_t i = 1; i < len; ++i) {
    if (i >= n || (static_cast<unsigned char>(p[i]) & 0xC0) != 0x80) return i;
  }
  return len;
}

// A lead byte and a trail byte make one character even when it has no
// mapping; any other byte stands alone, so the byte after a bad lead byte
// (a space, a letter) is read on its own and kept.
inline size_t GbkUnitLength(const char* p, size_t n) {
  const auto lead = static_cast<unsigned char>(p[0]);
  if (lead < 0x81 || lead > 0xFE || n < 2) return 1;
  const auto trail = static_cast<unsigned char>(p[1]);
  const bool isTrail = (trail >= 0x40 && trail <= 0x7E) || (trail >= 0x80 && trail <= 0xFE);
  return isTrail ? 2 : 1;
}

}  // namespace quarvel
