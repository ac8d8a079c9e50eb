#pragma once
// Output files written where nobody sees them and put in place only once
// they are complete: unnamed where the file system allows it, a hidden
// temporary name otherwise, which the catchable signals remove. Two files
// can be replaced as a pair: both new, or on failure both old.

#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"

namespace quarvel {

class PendingFile {
 public:
  PendingFile() = default;
  ~PendingFile();  // discards the new file unless it was committed
  PendingFile(const PendingFile&) = delete;
  PendingFile& operator=(const PendingFile&) = delete;

  // Creates the new file in the final name's folder. A symbolic link as the
  // final name is followed, so the file it points to is the one replaced.
  // False with errno set when the folder cannot take a new file.
  bool Create(const std::string& finalPath);

  FileHandle handle() const { return handle_; }
  // Appends the bytes; false with errno set (ENOSPC when nothing more fits).
  bool WriteAll(std::string_view bytes);
  // The name the file will replace, links resolved.
  const std::string& finalPath() const { return finalPath_; }

  // Puts the finished file in place. False with errno set; the old file
  // then stays.
  bool Commit();

  // Names are handed out unnamed where the file system can; tests turn this
  // off to exercise the named temporary files other file systems get.
  static void UseUnnamedFiles(bool enabled);

 private:
  friend bool CommitPair(PendingFile& first, PendingFile& second, const PendingFile** failed);

  bool GiveTemporaryName();
  void Discard();

  std::string finalPath_;
  std::string tempPath_;  // empty while the file has no name
  FileHandle handle_ = kNoFile;
  // How the new file is removed if the program ends before the commit (a
  // slot for the signal handler, or a mark to delete it on close); -1: none.
  int cleanup_ = -1;
  bool committed_ = false;
};

// Replaces `first`, then `second`, right one after the other: nothing
// between the two waits on the disk, and catchable signals wait until both
// names have changed. If `second` cannot be put in place, the old `first` is
// put back (or the new one removed when there was none), so a failure
// leaves both old files as they were. On failure `*failed` says which file
// failed and errno why. The caller holds a FolderLock on both folders: a
// hidden file of either name left by a commit killed half-way is removed.
bool CommitPair(PendingFile& first, PendingFile& second, const PendingFile** failed);

// Why a new file could not replace `path` (errno value), checked before
// anything is written: a name longer than the folder allows, an existing
// file marked immutable or append-only, or a sticky folder where another
// user owns it. 0 when nothing is in the way as far as can be told.
int ReplaceObstacle(const std::string& path);

// Holds exclusive locks on the folders holding `paths` (links resolved),
// so that processes replacing or rewriting files there take turns. Each
// folder is locked once, in a fixed order. A folder that cannot be opened
// or locked is left without a lock.
class FolderLock {
 public:
  explicit FolderLock(const std::vector<std::string>& paths);
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  std::vector<FileHandle> folders_;
};

}  // namespace quarvel
