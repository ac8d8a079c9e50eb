// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The processor's fast part of the CRC-32, one implementation per processor
// family: folds what it can of the bytes' start into `crc` and says how
// many bytes that was (0 where the processor cannot).

#include <cstddef>
#include <cstdint>

namespace quarvel {

size_t FoldCrc32(uint32_t& crc, const uint8_t* bytes, size_t size);

}  // namespace quarvel
