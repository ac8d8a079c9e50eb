// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_copy.h"

#include <linux/fs.h>
#include <sys/ioctl.h>

#include <cerrno>

namespace quarvel {

ptrdiff_t ShareBlocks(FileHandle source, uint64_t from, FileHandle target, uint64_t pos, uint64_t length) {
  file_clone_range range{};
  range.src_fd = static_cast<int64_t>(source);
  range.src_offset = from;
  range.src_length = length;
  range.dest_offset = pos;
  int result;
  while ((result = ::ioctl(static_cast<int>(target), FICLONERANGE, &range)) < 0 && errno == EINTR) {
  }
  if (result == 0) return static_cast<ptrdiff_t>(length);
  switch (errno) {
    case EXDEV:       // another file system
    case EINVAL:      // offsets or a file kind it does not take
    case EOPNOTSUPP:  // no shared blocks on this file system (ext4, tmpfs, FUSE)
    case ENOTTY:      // the same, from older kernels
    case EBADF:
    case EPERM:
      return kShareRefused;
    default:
      return -1;
  }
}

}  // namespace quarvel
