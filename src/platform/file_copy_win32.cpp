#include "platform/file_copy.h"

namespace quarvel {

// Windows copies through the caller's buffer. Block cloning on ReFS
// (FSCTL_DUPLICATE_EXTENTS_TO_FILE, cluster-aligned ranges only) would share
// blocks the way reflinks do; it is not done yet.
ptrdiff_t CopySomeInSystem(FileHandle, FileHandle, size_t, uint64_t) { return kCopyRefused; }

}  // namespace quarvel
