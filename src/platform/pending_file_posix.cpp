#include "platform/pending_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <signal.h>
#include <stdio.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <optional>
#include <thread>
#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <random>
#include <vector>

namespace quarvel {

namespace {

bool gUnnamedFiles = true;

// The signals that end a program by default and can be caught.
constexpr int kCleanupSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

// Named temporary files to remove when a signal ends the program. Plain
// arrays, since the handler may only make async-signal-safe calls.
struct SignalSlot {
  volatile sig_atomic_t used;
  char path[PATH_MAX];
};
SignalSlot gSlots[16];
struct sigaction gPrevious[std::size(kCleanupSignals)];
volatile sig_atomic_t gInstalled[std::size(kCleanupSignals)];

void RemoveOnSignal(int sig) {
  for (SignalSlot& slot : gSlots) {
    if (slot.used) ::unlink(slot.path);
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

// Holds the catchable signals back while names change, so none of them can
// end the program between two steps that belong together.
class SignalBlock {
 public:
  SignalBlock() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kCleanupSignals) sigaddset(&set, s);
    ::pthread_sigmask(SIG_BLOCK, &set, &previous_);
  }
  ~SignalBlock() {
    const int saved = errno;
    ::pthread_sigmask(SIG_SETMASK, &previous_, nullptr);
    errno = saved;
  }
  SignalBlock(const SignalBlock&) = delete;
  SignalBlock& operator=(const SignalBlock&) = delete;

 private:
  sigset_t previous_;
};

int ReserveSlot(const std::string& path) {
  if (path.size() >= PATH_MAX) return -1;
  for (size_t i = 0; i < std::size(gSlots); ++i) {
    if (gSlots[i].used) continue;
    std::memcpy(gSlots[i].path, path.c_str(), path.size() + 1);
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

std::string ResolveLink(const std::string& path) {
  struct stat st {};
  if (::lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return path;
  char resolved[PATH_MAX];
  if (::realpath(path.c_str(), resolved) == nullptr) return path;
  return resolved;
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

// A hidden name beside `finalPath` that does not exist yet: a dot, the
// final name (cut to leave room within a name's 255 bytes) and six random
// characters.
std::string HiddenNameFor(const std::string& finalPath) {
  static std::mt19937_64 random{std::random_device{}()};
  static constexpr char kChars[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
  const std::string folder = FolderOf(finalPath);
  std::string name = (folder == "/" ? "/" : folder + "/") + "." + NameOf(finalPath).substr(0, 200) + ".";
  for (int i = 0; i < 6; ++i) name += kChars[random() % (sizeof kChars - 1)];
  return name;
}

// Links an unnamed file to a new hidden name. EEXIST means the name was
// taken meanwhile: another is tried.
bool LinkUnnamed(int fd, const std::string& finalPath, std::string& linked) {
  const std::string procPath = "/proc/self/fd/" + std::to_string(fd);
  for (int attempt = 0; attempt < 100; ++attempt) {
    const std::string name = HiddenNameFor(finalPath);
    int rc = ::linkat(AT_FDCWD, procPath.c_str(), AT_FDCWD, name.c_str(), AT_SYMLINK_FOLLOW);
    if (rc != 0 && errno == ENOENT && ::access("/proc/self/fd", F_OK) != 0) {
      rc = ::linkat(fd, "", AT_FDCWD, name.c_str(), AT_EMPTY_PATH);
    }
    if (rc == 0) {
      linked = name;
      return true;
    }
    if (errno != EEXIST) return false;
  }
  return false;
}

bool Exchange(const std::string& a, const std::string& b) {
  return ::renameat2(AT_FDCWD, a.c_str(), AT_FDCWD, b.c_str(), RENAME_EXCHANGE) == 0;
}

}  // namespace

void PendingFile::UseUnnamedFiles(bool enabled) { gUnnamedFiles = enabled; }

PendingFile::~PendingFile() { Discard(); }

void PendingFile::Discard() {
  if (handle_ != kNoFile) ::close(static_cast<int>(handle_));
  handle_ = kNoFile;
  if (!tempPath_.empty() && !committed_) ::unlink(tempPath_.c_str());
  tempPath_.clear();
  ReleaseSlot(cleanup_);
}

bool PendingFile::Create(const std::string& finalPath) {
  if (finalPath.empty() || finalPath.back() == '/') {
    errno = EISDIR;
    return false;
  }
  finalPath_ = ResolveLink(finalPath);
  struct stat existing {};
  const bool exists = ::stat(finalPath_.c_str(), &existing) == 0;
  if (exists && S_ISDIR(existing.st_mode)) {
    errno = EISDIR;
    return false;
  }
  // The replacement keeps the mode of the file it replaces; a new file gets
  // the mode any newly created file would get.
  mode_t mode = 0666 & ~CurrentUmask();
  if (exists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  const std::string folder = FolderOf(finalPath_);

  if (gUnnamedFiles) {
    const int fd = ::open(folder.c_str(), O_TMPFILE | O_RDWR | O_CLOEXEC, 0600);
    if (fd >= 0) {
      handle_ = fd;
      ::fchmod(static_cast<int>(handle_), mode);
      return true;
    }
    // Older kernels answer EISDIR, file systems without support EOPNOTSUPP.
    if (errno != EOPNOTSUPP && errno != EISDIR && errno != EINVAL) return false;
  }

  SignalBlock block;
  std::string pattern = HiddenNameFor(finalPath_);
  pattern.replace(pattern.size() - 6, 6, "XXXXXX");
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return false;
  handle_ = fd;
  tempPath_ = buffer.data();
  cleanup_ = ReserveSlot(tempPath_);
  ::fchmod(static_cast<int>(handle_), mode);
  return true;
}

bool PendingFile::WriteAll(std::string_view bytes) {
  while (!bytes.empty()) {
    const ssize_t n = ::write(static_cast<int>(handle_), bytes.data(), bytes.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    bytes.remove_prefix(static_cast<size_t>(n));
  }
  return true;
}

bool PendingFile::GiveTemporaryName() {
  if (!tempPath_.empty()) return true;
  return LinkUnnamed(static_cast<int>(handle_), finalPath_, tempPath_);
}

bool PendingFile::Commit() {
  SignalBlock block;
  if (!GiveTemporaryName()) return false;
  if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) return false;
  committed_ = true;
  Discard();
  return true;
}

namespace {

// Where a committed file's predecessor went while the pair is being put in
// place, so that it can come back.
struct Placement {
  bool swapped = false;  // the old file now has the pending file's hidden name
  bool created = false;  // there was no old file
  std::string backup;    // a second name of the old file, where swapping failed
};

// Swapping names with the old file is one step that waits on nothing: unlike
// a rename over it, it does not make the file system write the new data
// out first, so both files of a pair change names within microseconds.
bool Place(const std::string& tempPath, const std::string& finalPath, Placement& placement) {
  struct stat st {};
  if (::lstat(finalPath.c_str(), &st) != 0) {
    placement.created = true;
    return ::rename(tempPath.c_str(), finalPath.c_str()) == 0;
  }
  if (Exchange(tempPath, finalPath)) {
    placement.swapped = true;
    return true;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
  const std::string backup = HiddenNameFor(finalPath);
  if (::link(finalPath.c_str(), backup.c_str()) == 0) placement.backup = backup;
  if (::rename(tempPath.c_str(), finalPath.c_str()) == 0) return true;
  const int error = errno;
  if (!placement.backup.empty()) ::unlink(placement.backup.c_str());
  errno = error;
  return false;
}

void PutBack(const std::string& tempPath, const std::string& finalPath, const Placement& placement) {
  if (placement.swapped) {
    Exchange(tempPath, finalPath);
  } else if (!placement.backup.empty()) {
    ::rename(placement.backup.c_str(), finalPath.c_str());
  } else if (placement.created) {
    ::unlink(finalPath.c_str());
  }
}

// Where files are created unnamed, a hidden name of a final name exists
// only while a commit holds the folder lock: one found there now was left by
// a commit that was killed half-way (SIGKILL, power loss), and goes.
void RemoveLeftovers(const std::string& finalPath) {
  const std::string prefix = "." + NameOf(finalPath).substr(0, 200) + ".";
  DIR* dir = ::opendir(FolderOf(finalPath).c_str());
  if (dir == nullptr) return;
  std::vector<std::string> stale;
  while (const dirent* entry = ::readdir(dir)) {
    const std::string_view name(entry->d_name);
    if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) continue;
    const std::string_view suffix = name.substr(prefix.size());
    if (std::all_of(suffix.begin(), suffix.end(), [](char c) { return std::isalnum(static_cast<unsigned char>(c)); })) {
      stale.emplace_back(name);
    }
  }
  ::closedir(dir);
  const std::string folder = FolderOf(finalPath);
  for (const std::string& name : stale) ::unlink(((folder == "/" ? "" : folder) + "/" + name).c_str());
}

void ForgetOld(const std::string& tempPath, const Placement& placement) {
  if (placement.swapped) ::unlink(tempPath.c_str());
  if (!placement.backup.empty()) ::unlink(placement.backup.c_str());
}

}  // namespace

bool CommitPair(PendingFile& first, PendingFile& second, const PendingFile** failed) {
  SignalBlock block;
  const auto fail = [&](const PendingFile& which) {
    if (failed) *failed = &which;
    return false;
  };
  for (PendingFile* p : {&first, &second}) {
    if (p->tempPath_.empty()) RemoveLeftovers(p->finalPath_);
  }
  if (!first.GiveTemporaryName()) return fail(first);
  if (!second.GiveTemporaryName()) return fail(second);

  Placement one, two;
  if (!Place(first.tempPath_, first.finalPath_, one)) return fail(first);
  if (!Place(second.tempPath_, second.finalPath_, two)) {
    const int error = errno;
    PutBack(first.tempPath_, first.finalPath_, one);
    // What the hidden name holds now (the new file, or nothing) goes with
    // the discard.
    if (!one.swapped) first.tempPath_.clear();
    errno = error;
    return fail(second);
  }
  ForgetOld(first.tempPath_, one);
  ForgetOld(second.tempPath_, two);
  for (PendingFile* p : {&first, &second}) {
    p->tempPath_.clear();
    p->committed_ = true;
    p->Discard();
  }
  return true;
}

int ReplaceObstacle(const std::string& path) {
  const std::string resolved = ResolveLink(path);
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
