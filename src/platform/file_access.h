// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The operating system's file services the core reads and writes through:
// sources opened shared for reading, lengths and kinds of files, reads and
// writes at positions. Paths are UTF-8; failures leave an errno value in
// errno, whatever the system reported.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace quarvel {

// An open file: a descriptor here, a handle where the system has those.
// Both fit the integer; kNoFile is the value of no file.
using FileHandle = intptr_t;
inline constexpr FileHandle kNoFile = -1;

// "Disk quota exceeded": EDQUOT where the system has it, otherwise a value
// of our own that no other error takes.
#ifdef EDQUOT
inline constexpr int kErrorQuotaExceeded = EDQUOT;
#else
inline constexpr int kErrorQuotaExceeded = 1122;
#endif

// What a name leads to, links followed; Missing also when it cannot be
// looked at.
enum class FileKind { Missing, Regular, Folder, Device, Pipe, Socket, Other };
FileKind KindOf(const std::string& path);

// Which file an open file or a name is, whatever name led to it: device and
// inode, or volume and file index.
struct FileIdentity {
  uint64_t device = 0;
  uint64_t file = 0;
  bool operator==(const FileIdentity&) const = default;
};

// Which file, and which state of it: a file written, truncated, renamed
// over or replaced since gives another version. The times are the system's
// own counts (nanoseconds on Linux, 100 ns on Windows); the change time
// moves with every write and rename and cannot be set back by a program.
struct FileVersion {
  FileIdentity identity;
  uint64_t length = 0;
  int64_t modified = 0;
  int64_t changed = 0;
  bool operator==(const FileVersion&) const = default;
};

// The kind, length and identity of an open file.
struct OpenFileStatus {
  FileKind kind = FileKind::Other;
  uint64_t length = 0;
  FileIdentity identity;
  int64_t modified = 0;
  int64_t changed = 0;
  FileVersion version() const { return {identity, length, modified, changed}; }
};

// A source opened for reading only, sharing it with other readers and
// writers, never created; a FIFO or device does not block the call. kNoFile
// when it cannot be opened or is a folder. With `status`, the file's status
// too, taken with the look that refuses a folder (kNoFile when it cannot be
// told).
FileHandle OpenSourceFile(const std::string& path, OpenFileStatus* status = nullptr);

// A file opened for reading only. Opening a FIFO or device does not wait
// for a writer: the caller looks at the kind before reading.
FileHandle OpenFileToRead(const std::string& path);

void CloseFile(FileHandle file);

// The status of an open file; false when it cannot be told.
bool StatusOf(FileHandle file, OpenFileStatus& status);

// One read from the file's current position or from `pos`, as the system
// gives it: the bytes read, 0 at the end, -1 on failure. Interrupted calls
// are repeated. A read at `pos` moves the current position past its bytes
// on Windows and leaves it elsewhere, so a file is read one way or the other.
ptrdiff_t ReadSome(FileHandle file, void* buffer, size_t size);
ptrdiff_t ReadSomeAt(FileHandle file, void* buffer, size_t size, uint64_t pos);
// Moves the file's current position to `pos`; false with errno on failure.
bool SeekTo(FileHandle file, uint64_t pos);
// All `size` bytes from `pos`, in as many reads as it takes; false on
// failure, errno EIO when the file ends before.
bool ReadAllAt(FileHandle file, void* buffer, size_t size, uint64_t pos);

// One write at `pos`: the bytes written or -1; interrupted calls repeated.
ptrdiff_t WriteSomeAt(FileHandle file, const void* data, size_t size, uint64_t pos);

// Waits until what was written to the file is on the disk.
bool FlushFile(FileHandle file);

// A source's full length, opened as OpenSourceFile does; nullopt when it
// cannot be opened.
std::optional<uint64_t> SourceFileLength(const std::string& path);

// Whether this process may create files in `folder`, asked as the
// identity that will write.
bool CanCreateFilesIn(const std::string& folder);

// Closes the file when it goes.
class OpenedFile {
 public:
  explicit OpenedFile(FileHandle file) : file_(file) {}
  ~OpenedFile() {
    if (file_ != kNoFile) CloseFile(file_);
  }
  OpenedFile(const OpenedFile&) = delete;
  OpenedFile& operator=(const OpenedFile&) = delete;
  FileHandle handle() const { return file_; }

 private:
  FileHandle file_;
};

// A write past the process's file-size limit (ulimit -f) fails with EFBIG
// and is told like any other failed write, instead of the system ending the
// program with SIGXFSZ half-way through; called once at program start.
void FileSizeLimitFailsWrites();

}  // namespace quarvel
