// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Blocks shared between two open files by the file system itself (a
// reflink on XFS and btrfs): the image then holds the source's bytes without
// their being copied or taking more disk.

#include <cstddef>
#include <cstdint>

#include "platform/file_access.h"

namespace quarvel {

// The unit the file systems share: offsets in both files and the length
// must be multiples of it.
inline constexpr uint64_t kSharedBlock = 4096;

// The system shares nothing between these two files (no copy-on-write file
// system, other file systems, offsets it does not take): the caller copies
// the bytes itself.
inline constexpr ptrdiff_t kShareRefused = -2;

// Makes the `length` bytes at `pos` in the target the same blocks as those
// at `from` in the source; all three multiples of kSharedBlock. `length`
// on success, kShareRefused, or -1 with errno on another failure.
ptrdiff_t ShareBlocks(FileHandle source, uint64_t from, FileHandle target, uint64_t pos, uint64_t length);

}  // namespace quarvel
