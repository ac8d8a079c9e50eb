// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_copy.h"

namespace quarvel {

// Windows copies through the caller's buffer. Block cloning on ReFS
// (FSCTL_DUPLICATE_EXTENTS_TO_FILE, cluster-aligned ranges only) would share
// blocks the way reflinks do; it is not done yet.
ptrdiff_t ShareBlocks(FileHandle, uint64_t, FileHandle, uint64_t, uint64_t) { return kShareRefused; }

}  // namespace quarvel
