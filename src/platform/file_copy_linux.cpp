#include "platform/file_copy.h"

#include <unistd.h>

#include <cerrno>

namespace quarvel {

ptrdiff_t CopySomeInSystem(FileHandle source, FileHandle target, size_t size, uint64_t pos) {
  loff_t to = static_cast<loff_t>(pos);
  ssize_t n;
  while ((n = ::copy_file_range(static_cast<int>(source), nullptr, static_cast<int>(target), &to, size, 0)) <
             0 &&
         errno == EINTR) {
  }
  if (n >= 0) return n;
  switch (errno) {
    case EXDEV:       // another file system (every kernel since 5.19)
    case EINVAL:      // a file kind or flags the kernel does not copy
    case ENOSYS:      // kernels before 4.5
    case EOPNOTSUPP:  // file systems that do not copy themselves
    case EBADF:       // some FUSE file systems on older kernels
      return kCopyRefused;
    default:
      return -1;
  }
}

}  // namespace quarvel
