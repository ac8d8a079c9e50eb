// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_access.h"

namespace quarvel {

// Builds whole reads and a length lookup by name on top of the per-system calls.
bool ReadAllAt(FileHandle file, void* buffer, size_t size, uint64_t pos) {
  for (size_t got = 0; got < size;) {
    const ptrdiff_t n = ReadSomeAt(file, static_cast<uint8_t*>(buffer) + got, size - got, pos + got);
    if (n <= 0) {
      // A read of 0 is no error to the system and sets no errno, so one is given here; after -1
      // the errno of ReadSomeAt stands.
      if (n == 0) errno = EIO;
      return false;
    }
    got += static_cast<size_t>(n);
  }
  return true;
}

std::optional<uint64_t> SourceFileLength(const std::string& path) {
  if (path.empty()) return std::nullopt;
  // Closes the file on each return below.
  OpenedFile file(OpenSourceFile(path));
  if (file.handle() == kNoFile) return std::nullopt;
  OpenFileStatus status;
  if (!StatusOf(file.handle(), status)) return std::nullopt;
  return status.length;
}

}  // namespace quarvel
