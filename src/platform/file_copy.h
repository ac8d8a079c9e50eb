#pragma once
// Copies between two open files made by the system itself, without the
// bytes passing through this process, and sharing the blocks where the file
// system can (copy-on-write file systems, aligned ranges).

#include <cstddef>
#include <cstdint>

#include "platform/file_access.h"

namespace quarvel {

// What one in-system copy gave: the bytes copied, 0 at the source's end, or
// -1 with errno on failure. kCopyRefused: the system does not copy between
// these two files (other file systems, no support); nothing was copied and
// the caller reads and writes the bytes itself.
inline constexpr ptrdiff_t kCopyRefused = -2;

// Up to `size` bytes from the source's current position, which moves on by
// what was copied, to `pos` in the target. Interrupted calls are repeated.
// A 0 can also come from a file system that copies nothing where bytes are
// left: the caller confirms the end with a read.
ptrdiff_t CopySomeInSystem(FileHandle source, FileHandle target, size_t size, uint64_t pos);

}  // namespace quarvel
