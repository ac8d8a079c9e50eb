// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The common CRC-32 (zlib, Ethernet, gzip) of bytes as they stream past:
// folded with carry-less multiplication where the processor has it, since
// the byte-at-a-time tables alone would take a core of their own.

#include <cstddef>
#include <cstdint>

namespace quarvel {

// `crc` continued over `bytes`, as zlib's crc32() continues it: 0 to begin.
uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t size);

}  // namespace quarvel
