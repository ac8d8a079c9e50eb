// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The running state of one address walk down the table, shared by the walk
// over the table's cells and the rebuild's walk over row records, so both
// place files by the same arithmetic.

#include <cstdint>

namespace quarvel {

struct AddressWalk {
  uint32_t nextOffset = 0;
  uint32_t totalSize = 0;
  uint32_t lockedMax = 0;
  uint32_t prevLockedOffset = 0;
  uint32_t prevLockedSize = 0;

  // Where an unlocked file goes when the walk reaches it.
  uint32_t UnlockedOffset(bool insertMode) const {
    return insertMode && totalSize > nextOffset ? totalSize : nextOffset;
  }

  // Whether a locked file at `own` overlaps the locked file before it. Reads
  // only what locked files leave behind, so the answer depends on the
  // sequence of locked files alone, never on the unlocked ones between them.
  bool Overlaps(uint32_t own) const {
    const uint32_t start = own > lockedMax ? own : lockedMax;
    // The end of the previous locked file is taken without wrapping: a file
    // that runs past 4 GiB would otherwise seem to end near 0 and slip past.
    return uint64_t{prevLockedOffset} + prevLockedSize > start;
  }

  void PassUnlocked(uint32_t size) {
    totalSize += size;
    nextOffset += size;
  }

  void PassLocked(uint32_t own, uint32_t size) {
    if (own > lockedMax) lockedMax = own;
    nextOffset = lockedMax;
    prevLockedOffset = own;
    prevLockedSize = size;
    PassUnlocked(size);
  }
};

}  // namespace quarvel
