// SPDX-License-Identifier: GPL-3.0-or-later
// Output files on Linux: unnamed until complete (O_TMPFILE), a pair swapped
// into place without waiting on the disk (renameat2), and folder locks.
#include "platform/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/random.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/xattr.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <optional>
#include <random>
#include <thread>
#include <vector>

#include "platform/end_gate.h"

namespace quarvel {

namespace {

bool gUnnamedFiles = true;

// The signals that end a program by default and can be caught.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Named temporary files to remove when a signal ends the program: a folder
// handle and a name in it. Plain arrays, since the handler may only make
// async-signal-safe calls.
struct SignalSlot {
  volatile sig_atomic_t used;
  int folder;
  char name[NAME_MAX + 1];
};
SignalSlot gSlots[16];
struct sigaction gPrevious[std::size(kCleanupSignals)];
volatile sig_atomic_t gInstalled[std::size(kCleanupSignals)];

void RemoveOnSignal(int sig) {
  // A program that goes on to its end needs its files.
  if (!EndGoesAhead()) return;
  for (SignalSlot& slot : gSlots) {
    if (slot.used) ::unlinkat(slot.folder, slot.name, 0);
  }
  // The program ends the way it would have without us: the previous action
  // runs once the handler returns.
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (kCleanupSignals[i] == sig) {
      ::sigaction(sig, &gPrevious[i], nullptr);
      gInstalled[i] = 0;
    }
  }
  ::raise(sig);
}

void InstallHandlers() {
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (gInstalled[i]) continue;
    struct sigaction previous {};
    if (::sigaction(kCleanupSignals[i], nullptr, &previous) != 0) continue;
    // A signal the program ignores (nohup) does not end it: nothing to do.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = RemoveOnSignal;
    sigemptyset(&action.sa_mask);
    for (int s : kCleanupSignals) sigaddset(&action.sa_mask, s);
    gPrevious[i] = previous;
    gInstalled[i] = 1;
    ::sigaction(kCleanupSignals[i], &action, nullptr);
  }
}

int ReserveSlot(int folder, const std::string& name) {
  if (name.size() > NAME_MAX) return -1;
  for (size_t i = 0; i < std::size(gSlots); ++i) {
    if (gSlots[i].used) continue;
    gSlots[i].folder = folder;
    std::memcpy(gSlots[i].name, name.c_str(), name.size() + 1);
    gSlots[i].used = 1;
    InstallHandlers();
    return static_cast<int>(i);
  }
  return -1;
}

void ReleaseSlot(int& slot) {
  if (slot >= 0) gSlots[slot].used = 0;
  slot = -1;
}

// The process umask without changing it (umask() itself would briefly
// change it for every thread).
mode_t CurrentUmask() {
  std::ifstream status("/proc/self/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("Umask:", 0) == 0) return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
  }
  return 022;
}

std::string FolderOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  if (slash == std::string::npos) return ".";
  return slash == 0 ? "/" : path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
  const size_t slash = path.rfind('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

// Follows links at the last part of `path`, each only when its owner is
// the running user, the administrator, or the owner of the folder holding
// what it leads to (who could replace that file anyway). 0 and the path
// reached, or kErrorForeignLink.
int ResolveFinalName(const std::string& path, std::string& resolved) {
  std::string at = path;
  for (int hops = 0; hops < 40; ++hops) {
    struct stat link {};
    char target[PATH_MAX];
    ssize_t n = -1;
    if (::lstat(at.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
      n = ::readlink(at.c_str(), target, sizeof target);
    }
    if (n <= 0 || n >= static_cast<ssize_t>(sizeof target)) {
      resolved = at;
      return 0;
    }
    std::string next(target, static_cast<size_t>(n));
    if (next[0] != '/') next = (FolderOf(at) == "/" ? "/" : FolderOf(at) + "/") + next;
    if (link.st_uid != ::geteuid() && link.st_uid != 0) {
      struct stat folder {};
      if (::stat(FolderOf(next).c_str(), &folder) != 0 || folder.st_uid != link.st_uid) {
        return kErrorForeignLink;
      }
    }
    at = std::move(next);
  }
  return ELOOP;
}

// What FolderLock locks: the folder of the file a name leads to.
std::string ResolveLink(const std::string& path) {
  std::string resolved;
  return ResolveFinalName(path, resolved) == 0 ? resolved : path;
}

// Temporary names carry this word, which no user picks, so that a clean-up
// of what a killed merge left never touches a file of the user's.
constexpr const char kMarker[] = ".quarvel-tmp-";

std::string HiddenPrefix(const std::string& name) { return "." + name.substr(0, 200) + kMarker; }

// A hidden name beside `name` in the same folder: the prefix and six random
// characters.
std::string HiddenNameFor(const std::string& name) {
  // Drawn afresh each time: a forked child must not repeat its parent's.
  // From the kernel in one call; std::random_device first asks the
  // processor what it has, which is slow in a virtual machine.
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  unsigned char drawn[6] = {};
  if (::getrandom(drawn, sizeof drawn, GRND_NONBLOCK) != static_cast<ssize_t>(sizeof drawn)) {
    std::random_device random;
    for (unsigned char& c : drawn) c = static_cast<unsigned char>(random());
  }
  std::string hidden = HiddenPrefix(name);
  for (const unsigned char c : drawn) hidden += kChars[c % (sizeof kChars - 1)];
  return hidden;
}

int64_t Nanoseconds(const timespec& t) { return int64_t{t.tv_sec} * 1000000000 + t.tv_nsec; }

// The start of a run as leftovers are compared with it: file times are
// taken from a coarse clock and some file systems keep them in steps of up
// to two seconds, so two seconds earlier.
int64_t StartForLeftovers() {
  timespec t{};
  ::clock_gettime(CLOCK_REALTIME_COARSE, &t);
  return Nanoseconds(t) - int64_t{2} * 1000000000;
}

int Fd(FileHandle h) { return static_cast<int>(h); }

// What the kernel says of a file's pages in memory (cachestat, Linux 6.5);
// declared here since older system headers lack it.
constexpr long kCachestatCall = 451;
struct CachedRange {
  uint64_t offset, length;  // length 0: to the end
};
struct CachedPages {
  uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};
// Below this an old file's pages are not worth the calls.
constexpr off_t kWorthReleasing = off_t{1} << 20;

// The file a new one replaces gives back the memory its pages hold before
// the new one is written, so the replacement reuses it rather than growing
// the cache by a whole image, and dropping the old file at the end is
// quick. Only when none of its pages wait to be written: asking the kernel
// to drop those would first write out data about to be deleted. Where the
// kernel cannot tell, nothing is dropped.
void ReleaseCleanPages(int folder, const std::string& name) {
  const int fd = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
  if (fd < 0) return;
  struct stat st {};
  CachedRange all{0, 0};
  CachedPages pages{};
  if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && ::syscall(kCachestatCall, fd, &all, &pages, 0) == 0 &&
      pages.cache > 0 && pages.dirty == 0 && pages.writeback == 0) {
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
  }
  ::close(fd);
}

bool Exchange(int folder, const std::string& a, const std::string& b) {
  return ::renameat2(folder, a.c_str(), folder, b.c_str(), RENAME_EXCHANGE) == 0;
}

// The old file's owner, group, mode, access list and user attributes onto
// the new one, as far as the running user may set them.
void KeepWhatWasTheUsers(int folder, const std::string& name, int fd) {
  struct stat old {};
  if (::fstatat(folder, name.c_str(), &old, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(old.st_mode)) return;
  struct stat now {};
  if (::fstat(fd, &now) == 0 && (now.st_uid != old.st_uid || now.st_gid != old.st_gid)) {
    // Another owner needs the administrator; a group of one's own does not.
    if (::fchown(fd, old.st_uid, old.st_gid) != 0 && ::fchown(fd, static_cast<uid_t>(-1), old.st_gid) != 0) {
      // Neither may be set by this user: the new file stays the user's own.
    }
  }
  ::fchmod(fd, old.st_mode & 07777);  // a change of owner clears set-id bits
  const int from = ::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
  if (from < 0) return;
  std::vector<char> names(4096);
  ssize_t n;
  while ((n = ::flistxattr(from, names.data(), names.size())) < 0 && errno == ERANGE) names.resize(names.size() * 4);
  std::vector<char> value(4096);
  for (ssize_t at = 0; at < n; at += static_cast<ssize_t>(std::strlen(names.data() + at)) + 1) {
    const std::string attribute(names.data() + at);
    if (attribute.rfind("user.", 0) != 0 && attribute != "system.posix_acl_access") continue;
    ssize_t length;
    while ((length = ::fgetxattr(from, attribute.c_str(), value.data(), value.size())) < 0 && errno == ERANGE) {
      value.resize(value.size() * 4);
    }
    if (length >= 0) ::fsetxattr(fd, attribute.c_str(), value.data(), static_cast<size_t>(length), 0);
  }
  ::close(from);
}

// A hidden file of ours that a merge or save killed half-way left behind:
// named with our word after `name`, last written before `before` (the start
// of the run cleaning up) and held by no live process (each holds its
// temporary files locked until it ends). Found in any folder, on any file
// system.
void RemoveLeftovers(int folder, const std::string& name, int64_t before) {
  const int listing = ::openat(folder, ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (listing < 0) return;
  DIR* dir = ::fdopendir(listing);
  if (dir == nullptr) {
    ::close(listing);
    return;
  }
  const std::string prefix = HiddenPrefix(name);
  std::vector<std::string> candidates;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view found(entry->d_name);
    if (found.size() != prefix.size() + 6 || found.substr(0, prefix.size()) != prefix) continue;
    const std::string_view suffix = found.substr(prefix.size());
    if (std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      candidates.emplace_back(found);
    }
  }
  ::closedir(dir);
  for (const std::string& candidate : candidates) {
    const int fd = ::openat(folder, candidate.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) continue;
    struct stat st {};
    if (::fstat(fd, &st) == 0 && S_ISREG(st.st_mode) && Nanoseconds(st.st_mtim) < before &&
        ::flock(fd, LOCK_EX | LOCK_NB) == 0) {
      ::unlinkat(folder, candidate.c_str(), 0);
    }
    ::close(fd);
  }
}

}  // namespace

void PendingFile::UseUnnamedFiles(bool enabled) { gUnnamedFiles = enabled; }

PendingFile::EndsHeldBack::EndsHeldBack() {
  sigset_t set, previous;
  sigemptyset(&set);
  for (int s : kCleanupSignals) sigaddset(&set, s);
  ::pthread_sigmask(SIG_BLOCK, &set, &previous);
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (!sigismember(&previous, kCleanupSignals[i])) held_ |= 1u << i;
  }
}

PendingFile::EndsHeldBack::~EndsHeldBack() {
  const int saved = errno;
  sigset_t set;
  sigemptyset(&set);
  for (size_t i = 0; i < std::size(kCleanupSignals); ++i) {
    if (held_ & (1u << i)) sigaddset(&set, kCleanupSignals[i]);
  }
  ::pthread_sigmask(SIG_UNBLOCK, &set, nullptr);
  errno = saved;
}

PendingFile::~PendingFile() {
  Discard();
  if (folder_ != kNoFile) ::close(Fd(folder_));
}

void PendingFile::Discard() {
  if (handle_ != kNoFile) ::close(Fd(handle_));
  handle_ = kNoFile;
  if (!tempPath_.empty() && !committed_) ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
  tempPath_.clear();
  ReleaseSlot(cleanup_);
}

bool PendingFile::Create(const std::string& finalPath) {
  if (finalPath.empty() || finalPath.back() == '/') {
    errno = EISDIR;
    return false;
  }
  givenPath_ = finalPath;
  if (const int refused = ResolveFinalName(finalPath, finalPath_)) {
    errno = refused;
    return false;
  }
  const std::string name = NameOf(finalPath_);
  if (name.empty() || name == "." || name == "..") {
    errno = EISDIR;
    return false;
  }
  const int folder = ::open(FolderOf(finalPath_).c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC);
  if (folder < 0) return false;
  folder_ = folder;
  createdAt_ = StartForLeftovers();
  struct stat existing {};
  const bool exists = ::fstatat(folder, name.c_str(), &existing, AT_SYMLINK_NOFOLLOW) == 0;
  if (exists && !S_ISREG(existing.st_mode)) {
    errno = S_ISDIR(existing.st_mode) ? EISDIR : kErrorNotRegular;
    return false;
  }
  // The replacement keeps the mode of the file it replaces; a new file gets
  // the mode any newly created file would get.
  const mode_t mode = exists ? existing.st_mode & 07777 : 0666 & ~CurrentUmask();

  int fd = -1;
  if (gUnnamedFiles) {
    fd = ::openat(folder, ".", O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    // Older kernels answer EISDIR, file systems without support EOPNOTSUPP.
    if (fd < 0 && errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }
  if (fd < 0) {
    const EndsHeldBack held;
    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt) {
      const std::string hidden = HiddenNameFor(name);
      fd = ::openat(folder, hidden.c_str(), O_CREAT | O_EXCL | O_RDWR | O_NOFOLLOW | O_CLOEXEC, 0600);
      if (fd >= 0) {
        tempPath_ = hidden;
        cleanup_ = ReserveSlot(folder, hidden);
      } else if (errno != EEXIST) {
        return false;
      }
    }
    if (fd < 0) return false;
  }
  handle_ = fd;
  // Held while we live: a clean-up of leftovers passes over it.
  ::flock(fd, LOCK_SH | LOCK_NB);
  ::fchmod(fd, mode);
  if (exists && existing.st_size >= kWorthReleasing) ReleaseCleanPages(folder, name);
  return true;
}

bool PendingFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(Fd(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

// Links an unnamed file to a new hidden name. EEXIST means the name was
// taken meanwhile: another is tried.
bool PendingFile::GiveTemporaryName() {
  if (!tempPath_.empty()) return true;
  const std::string procPath = "/proc/self/fd/" + std::to_string(handle_);
  const std::string name = NameOf(finalPath_);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string hidden = HiddenNameFor(name);
    int rc = ::linkat(AT_FDCWD, procPath.c_str(), Fd(folder_), hidden.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
      rc = ::linkat(Fd(handle_), "", Fd(folder_), hidden.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
      tempPath_ = hidden;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

// Whether the name given to Create still leads to the folder and name held
// since then; kErrorNameChanged or kErrorForeignLink when not.
bool PendingFile::StillNamedSo() {
  std::string again;
  if (const int refused = ResolveFinalName(givenPath_, again)) {
    errno = refused;
    return false;
  }
  struct stat held {}, now {};
  if (NameOf(again) != NameOf(finalPath_) || ::fstat(Fd(folder_), &held) != 0 ||
      ::stat(FolderOf(again).c_str(), &now) != 0 || held.st_dev != now.st_dev || held.st_ino != now.st_ino) {
    errno = kErrorNameChanged;
    return false;
  }
  return true;
}

void PendingFile::SweepLeftovers(int64_t before, const PendingFile&) {
  // Files still being written are locked: the sweep passes over them.
  RemoveLeftovers(Fd(folder_), NameOf(finalPath_), before);
}

bool PendingFile::ReadyToPlace() {
  if (!GiveTemporaryName()) return false;
  KeepWhatWasTheUsers(Fd(folder_), NameOf(finalPath_), Fd(handle_));
  return true;
}

bool PendingFile::TakeName() {
  return ::renameat(Fd(folder_), tempPath_.c_str(), Fd(folder_), NameOf(finalPath_).c_str()) == 0;
}

// Swapping names with the old file is one step that waits on nothing: unlike
// a rename over it, it does not make the file system write the new data
// out first, so both files of a pair change names within microseconds.
// Where the file system cannot swap, the old file keeps a second name (a
// hard link) or, without hard links, is moved to a hidden name of ours
// first, so that it can come back.
bool PendingFile::Place(Placement& placement) {
  const int folder = Fd(folder_);
  const std::string name = NameOf(finalPath_);
  struct stat st {};
  if (::fstatat(folder, name.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0) {
    placement.created = true;
    return ::renameat(folder, tempPath_.c_str(), folder, name.c_str()) == 0;
  }
  // Only a file is replaced, whatever came to the name since the checks.
  if (!S_ISREG(st.st_mode)) {
    errno = S_ISDIR(st.st_mode) ? EISDIR : kErrorNotRegular;
    return false;
  }
  if (Exchange(folder, tempPath_, name)) {
    placement.swapped = true;
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  const std::string backup = HiddenNameFor(name);
  bool movedAside = false;  // the old file has only the backup name
  if (::linkat(folder, name.c_str(), folder, backup.c_str(), 0) != 0) {
    if (::renameat(folder, name.c_str(), folder, backup.c_str()) != 0) return false;
    movedAside = true;
  }
  if (::renameat(folder, tempPath_.c_str(), folder, name.c_str()) == 0) {
    placement.backup = backup;
    return true;
  }
  const int error = errno;
  if (movedAside) {
    ::renameat(folder, backup.c_str(), folder, name.c_str());
  } else {
    ::unlinkat(folder, backup.c_str(), 0);
  }
  errno = error;
  return false;
}

bool PendingFile::PutBack(const Placement& placement) {
  const int folder = Fd(folder_);
  const std::string name = NameOf(finalPath_);
  if (placement.swapped) return Exchange(folder, tempPath_, name);
  if (!placement.backup.empty()) return ::renameat(folder, placement.backup.c_str(), folder, name.c_str()) == 0;
  if (placement.created) return ::unlinkat(folder, name.c_str(), 0) == 0;
  return true;
}

void PendingFile::ForgetOld(const Placement& placement) {
  if (placement.swapped) ::unlinkat(Fd(folder_), tempPath_.c_str(), 0);
  if (!placement.backup.empty()) ::unlinkat(Fd(folder_), placement.backup.c_str(), 0);
}

int ReplaceObstacle(const std::string& path) {
  std::string resolved;
  if (const int refused = ResolveFinalName(path, resolved)) return refused;
  const std::string folder = FolderOf(resolved);
  const long nameMax = ::pathconf(folder.c_str(), _PC_NAME_MAX);
  if (NameOf(resolved).size() > static_cast<size_t>(nameMax > 0 ? nameMax : NAME_MAX)) {
    return ENAMETOOLONG;
  }
  struct stat st {};
  if (::lstat(resolved.c_str(), &st) != 0) return 0;
  if (S_ISREG(st.st_mode)) {
    const int fd = ::open(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd >= 0) {
      int flags = 0;
      const bool known = ::ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
      ::close(fd);
      if (known && (flags & (FS_IMMUTABLE_FL | FS_APPEND_FL))) return EPERM;
    }
  }
  struct stat dir {};
  const uid_t me = ::geteuid();
  if (me != 0 && ::stat(folder.c_str(), &dir) == 0 && (dir.st_mode & S_ISVTX) && st.st_uid != me &&
      dir.st_uid != me) {
    return EACCES;
  }
  return 0;
}

namespace {

// Takes the lock on one open folder. With `wait`, the lock is tried every
// 10 ms and `wait` told about every 100 ms; false from it gives up.
FolderLock::Outcome LockFolder(int fd, const std::string& heldFor, const LockWait& wait) {
  if (!wait) {
    int rc;
    while ((rc = ::flock(fd, LOCK_EX)) != 0 && errno == EINTR) {
    }
    return rc == 0 ? FolderLock::Outcome::Held : FolderLock::Outcome::Failed;
  }
  using Clock = std::chrono::steady_clock;
  std::optional<Clock::time_point> told;
  for (;;) {
    if (::flock(fd, LOCK_EX | LOCK_NB) == 0) return FolderLock::Outcome::Held;
    if (errno == EINTR) continue;
    if (errno != EWOULDBLOCK) return FolderLock::Outcome::Failed;
    const Clock::time_point now = Clock::now();
    if (!told || now - *told >= std::chrono::milliseconds(100)) {
      told = now;
      if (!wait(heldFor)) return FolderLock::Outcome::Cancelled;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
}

}  // namespace

FolderLock::FolderLock(const std::vector<std::string>& paths, const std::string& heldFor,
                       const LockWait& wait) {
  struct Folder {
    dev_t dev;
    ino_t ino;
    int fd;
    std::string path;
  };
  std::vector<Folder> folders;
  const auto fail = [&](int error, const std::string& folder) {
    error_ = error;
    failedFolder_ = folder;
    outcome_ = Outcome::Failed;
    for (const Folder& f : folders) ::close(f.fd);
  };
  for (const std::string& path : paths) {
    const std::string folder = FolderOf(ResolveLink(path));
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
      // Nothing can be written in a folder that is not there; a folder that
      // is there but cannot be locked (one the user may write in but not
      // read) is not written to without the lock.
      if (errno == ENOENT || errno == ENOTDIR) continue;
      fail(errno, folder);
      return;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0) {
      const int error = errno;
      ::close(fd);
      fail(error, folder);
      return;
    }
    // A second lock on a folder already held would wait for ourselves.
    bool seen = false;
    for (const Folder& f : folders) seen = seen || (f.dev == st.st_dev && f.ino == st.st_ino);
    if (seen) {
      ::close(fd);
      continue;
    }
    folders.push_back({st.st_dev, st.st_ino, fd, folder});
  }
  std::sort(folders.begin(), folders.end(), [](const Folder& a, const Folder& b) {
    return a.dev != b.dev ? a.dev < b.dev : a.ino < b.ino;
  });
  for (size_t i = 0; i < folders.size(); ++i) {
    const Outcome got = LockFolder(folders[i].fd, heldFor, wait);
    if (got == Outcome::Held) {
      folders_.push_back(folders[i].fd);
      continue;
    }
    const int error = errno;
    for (size_t j = i; j < folders.size(); ++j) ::close(folders[j].fd);
    Release();
    outcome_ = got;
    if (got == Outcome::Failed) {
      error_ = error;
      failedFolder_ = folders[i].path;
    }
    return;
  }
}

void FolderLock::Release() {
  for (FileHandle fd : folders_) ::close(static_cast<int>(fd));
  folders_.clear();
}

FolderLock::~FolderLock() { Release(); }

}  // namespace quarvel
