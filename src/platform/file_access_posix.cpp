// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/file_access.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>

namespace quarvel {

namespace {

// Carries out the file services with POSIX calls on descriptors, which travel inside FileHandle
// and are narrowed back to int here. Names are looked up or opened first; what stat or fstat then
// tells goes through KindOfMode and Fill, so a name and an open file are classed alike. Reads and
// writes pass on the system's count, which may be short, and leave errno as the failed call set
// it.
int Fd(FileHandle file) { return static_cast<int>(file); }

FileKind KindOfMode(mode_t mode) {
  if (S_ISREG(mode)) return FileKind::Regular;
  if (S_ISDIR(mode)) return FileKind::Folder;
  if (S_ISCHR(mode) || S_ISBLK(mode)) return FileKind::Device;
  if (S_ISFIFO(mode)) return FileKind::Pipe;
  if (S_ISSOCK(mode)) return FileKind::Socket;
  return FileKind::Other;
}

void Fill(const struct stat& st, OpenFileStatus& status) {
  status.kind = KindOfMode(st.st_mode);
  status.length = static_cast<uint64_t>(st.st_size);
  status.identity = {static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
  // Widened to 64 bits before multiplying, so a narrower time_t cannot overflow: 2 s and 5 ns
  // become 2000000005.
  status.modified = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
  status.changed = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
}

}  // namespace

FileKind KindOf(const std::string& path) {
  struct stat st {};
  // stat follows links, so a link whose target is gone counts as Missing.
  if (::stat(path.c_str(), &st) != 0) return FileKind::Missing;
  return KindOfMode(st.st_mode);
}

FileHandle OpenSourceFile(const std::string& path, OpenFileStatus* status) {
  // O_NONBLOCK lets a FIFO without a writer open at once, and O_NOCTTY keeps a terminal from
  // becoming the controlling one.
  int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (fd < 0) return kNoFile;
  struct stat st {};
  const bool told = ::fstat(fd, &st) == 0;
  // A read-only open succeeds on a folder, so it is refused here. A failed fstat matters only to a
  // caller who asked for the status.
  if ((told && S_ISDIR(st.st_mode)) || (status && !told)) {
    // Kept before the close, which may change errno.
    const int why = told ? EISDIR : errno;
    ::close(fd);
    errno = why;
    return kNoFile;
  }
  if (status) Fill(st, *status);
  return fd;
}

// Unlike OpenSourceFile, this lets a folder through.
FileHandle OpenFileToRead(const std::string& path) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  return fd < 0 ? kNoFile : fd;
}

void CloseFile(FileHandle file) {
  if (file != kNoFile) ::close(Fd(file));
}

bool StatusOf(FileHandle file, OpenFileStatus& status) {
  struct stat st {};
  if (::fstat(Fd(file), &st) != 0) return false;
  Fill(st, status);
  return true;
}

bool SeekTo(FileHandle file, uint64_t pos) { return ::lseek(Fd(file), static_cast<off_t>(pos), SEEK_SET) >= 0; }

ptrdiff_t ReadSome(FileHandle file, void* buffer, size_t size) {
  ssize_t n;
  while ((n = ::read(Fd(file), buffer, size)) < 0 && errno == EINTR) {
  }
  return n;
}

ptrdiff_t ReadSomeAt(FileHandle file, void* buffer, size_t size, uint64_t pos) {
  ssize_t n;
  // pread leaves the descriptor's current position alone, so ReadSome is not disturbed.
  while ((n = ::pread(Fd(file), buffer, size, static_cast<off_t>(pos))) < 0 && errno == EINTR) {
  }
  return n;
}

ptrdiff_t WriteSomeAt(FileHandle file, const void* data, size_t size, uint64_t pos) {
  ssize_t n;
  while ((n = ::pwrite(Fd(file), data, size, static_cast<off_t>(pos))) < 0 && errno == EINTR) {
  }
  return n;
}

bool FlushFile(FileHandle file) { return ::fsync(Fd(file)) == 0; }

bool CanCreateFilesIn(const std::string& folder) {
  // A new entry needs both write and search permission on the folder; AT_EACCESS checks the
  // effective user and group instead of the real ones.
  return ::faccessat(AT_FDCWD, folder.c_str(), W_OK | X_OK, AT_EACCESS) == 0;
}

void FileSizeLimitFailsWrites() { ::signal(SIGXFSZ, SIG_IGN); }

}  // namespace quarvel
