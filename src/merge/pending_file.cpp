#include "merge/pending_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <fstream>
#include <vector>

namespace quarvel {

namespace {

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

}  // namespace

PendingFile::~PendingFile() {
  if (fd_ >= 0) ::close(fd_);
  if (!tempPath_.empty() && !committed_) ::unlink(tempPath_.c_str());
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
  const size_t slash = finalPath_.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : finalPath_.substr(0, slash + 1);
  // Room for the dot and the six random characters within a name's 255 bytes.
  const std::string name = finalPath_.substr(folder.size(), 200);
  std::string pattern = folder + "." + name + ".XXXXXX";
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int fd = ::mkostemp(buffer.data(), O_CLOEXEC);
  if (fd < 0) return false;
  fd_ = fd;
  tempPath_ = buffer.data();

  // The replacement keeps the mode of the file it replaces; a new file gets
  // the mode any newly created file would get.
  mode_t mode = 0666 & ~CurrentUmask();
  if (exists && S_ISREG(existing.st_mode)) mode = existing.st_mode & 07777;
  ::fchmod(fd_, mode);
  return true;
}

bool PendingFile::Close() {
  const int fd = fd_;
  fd_ = -1;
  return ::close(fd) == 0;
}

bool PendingFile::Commit() {
  if (::rename(tempPath_.c_str(), finalPath_.c_str()) != 0) return false;
  committed_ = true;
  return true;
}

}  // namespace quarvel
