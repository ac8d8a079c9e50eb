// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Output files written where nobody sees them and put in place only once
// they are complete: unnamed where the file system allows it, a hidden
// temporary name otherwise, which the catchable signals remove. Two files
// can be replaced as a pair: both new, or on failure both old. The name a
// file replaces is the one found when it was created, in the folder held
// since then; the replacement keeps the old file's owner, mode, access list
// and user attributes where the system lets us set them.

#include <cstdint>
#include <functional>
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
  // final name is followed, so the file it points to is the one replaced,
  // but only a link of the running user's, or of the owner of the folder it
  // leads into (who could replace that file anyway): another's is refused
  // with kErrorForeignLink. So is anything at the name that is not a
  // regular file (EISDIR for a folder, kErrorNotRegular otherwise). False
  // with errno set.
  bool Create(const std::string& finalPath);

  FileHandle handle() const { return handle_; }
  // Appends the bytes; false with errno set (ENOSPC when nothing more fits).
  bool WriteAll(std::string_view bytes);
  // The name the file will replace, links resolved.
  const std::string& finalPath() const { return finalPath_; }

  // Puts the finished file in place. False with errno set; the old file
  // then stays. kErrorNameChanged: the name given to Create now leads
  // elsewhere (a link made meanwhile), and nothing was replaced.
  bool Commit();
  // After a failed CommitPair: this file took its name and the old one
  // could not be put back.
  bool replacedAnyway() const { return committed_; }

  // Names are handed out unnamed where the file system can; tests turn this
  // off to exercise the named temporary files other file systems get.
  static void UseUnnamedFiles(bool enabled);
  // Tests: run once the first file of a pair has taken its name, before the
  // second does, to make that second step fail.
  static void OnPairHalfPlaced(std::function<void()> hook);

 private:
  friend bool CommitPair(PendingFile& first, PendingFile& second, const PendingFile** failed);

  // Where the old file went while a pair is put in place, so that it can
  // come back.
  struct Placement {
    bool created = false;  // there was no old file
    bool swapped = false;  // the old file now has this file's hidden name
    std::string backup;    // a second name of the old file, or where it was moved
  };

  // Holds back what would end the program from outside (the catchable
  // signals; Ctrl+C and a closed console on Windows) while names change, so
  // that it ends before or after, never between two steps that belong
  // together. Keeps errno.
  class EndsHeldBack {
   public:
    EndsHeldBack();
    ~EndsHeldBack();
    EndsHeldBack(const EndsHeldBack&) = delete;
    EndsHeldBack& operator=(const EndsHeldBack&) = delete;

   private:
    unsigned held_ = 0;  // the signals this one blocked, one bit each
  };

  // The steps of a commit, one implementation per system; pending_file.cpp
  // puts them in order for one file and for a pair. False with errno set.
  bool StillNamedSo();
  // Removes hidden files of this name that a merge or save killed half-way
  // left, last written before `before`; never this file's or `alsoKept`'s.
  void SweepLeftovers(int64_t before, const PendingFile& alsoKept);
  // A name of its own and, where the system does not carry them over, the
  // old file's owner, mode and attributes.
  bool ReadyToPlace();
  // Alone: over the old file in one step.
  bool TakeName();
  // In a pair: the old file is kept where `placement` says.
  bool Place(Placement& placement);
  // Undoes Place; false when the old file could not come back.
  bool PutBack(const Placement& placement);
  // Removes the old file kept by Place.
  void ForgetOld(const Placement& placement);
  bool GiveTemporaryName();
  void Discard();

  std::string givenPath_;
  std::string finalPath_;
  // Where there are folder handles: the final name's folder, held since
  // Create, and tempPath_ is a name in it.
  FileHandle folder_ = kNoFile;
  std::string tempPath_;  // empty while the file has no name
  FileHandle handle_ = kNoFile;
  int64_t createdAt_ = 0;  // nanoseconds of the system clock
  // How the new file is removed if the program ends before the commit (a
  // slot for the signal handler, or a mark to delete it on close); -1: none.
  int cleanup_ = -1;
  bool committed_ = false;
};

// Replaces `first`, then `second`, right one after the other: nothing
// between the two waits on the disk, and catchable signals wait until both
// names have changed. If `second` cannot be put in place, the old `first` is
// put back (or the new one removed when there was none), so a failure
// leaves both old files as they were (unless `first.replacedAnyway()`). On
// failure `*failed` says which file failed and errno why. The caller holds
// a FolderLock on both folders: a hidden file of either name left by a
// merge killed half-way is removed.
bool CommitPair(PendingFile& first, PendingFile& second, const PendingFile** failed);

// Failures of our own, beside the system's errno values.
inline constexpr int kErrorForeignLink = 1201;  // a link of another user's at the name
inline constexpr int kErrorNotRegular = 1202;   // the name holds something other than a file
inline constexpr int kErrorNameChanged = 1203;  // the name leads elsewhere than when checked

// Why a new file could not replace `path` (errno value), checked before
// anything is written: a link of another user's (kErrorForeignLink), a
// name longer than the folder allows, an existing file marked immutable or
// append-only, or a sticky folder where another user owns it. 0 when
// nothing is in the way as far as can be told.
int ReplaceObstacle(const std::string& path);

// Told what the lock is wanted for (the file about to be written) when the
// lock is busy, then about every 100 ms while it stays busy; false stops
// waiting.
using LockWait = std::function<bool(const std::string& heldFor)>;

// Holds exclusive locks on the folders holding `paths` (links resolved),
// so that processes replacing or rewriting files there take turns. Each
// folder is locked once, in a fixed order. Without `wait` a busy lock is
// waited for silently.
class FolderLock {
 public:
  enum class Outcome { Held, Cancelled, Failed };

  explicit FolderLock(const std::vector<std::string>& paths, const std::string& heldFor = {},
                      const LockWait& wait = {});
  ~FolderLock();
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

  // Failed: a folder could not be locked; `error()` says why and
  // `failedFolder()` which one. Nothing is held then.
  Outcome outcome() const { return outcome_; }
  int error() const { return error_; }
  const std::string& failedFolder() const { return failedFolder_; }

 private:
  void Release();

  std::vector<FileHandle> folders_;
  Outcome outcome_ = Outcome::Held;
  int error_ = 0;
  std::string failedFolder_;
};

}  // namespace quarvel
