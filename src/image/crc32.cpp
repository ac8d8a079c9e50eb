// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/crc32.h"

#include <zlib.h>

#include <algorithm>

#include "image/crc32_fold.h"

namespace quarvel {

uint32_t Crc32(uint32_t crc, const uint8_t* bytes, size_t size) {
  const size_t folded = FoldCrc32(crc, bytes, size);
  bytes += folded;
  size -= folded;
  // The rest by zlib's tables, which take 32-bit lengths.
  while (size > 0) {
    const size_t part = std::min<size_t>(size, 1u << 30);
    crc = static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(part)));
    bytes += part;
    size -= part;
  }
  return crc;
}

}  // namespace quarvel
