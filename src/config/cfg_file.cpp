#include "config/cfg_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/cfg_reader.h"
#include "merge/pending_file.h"

namespace quarvel {

namespace {

std::string SystemError(const char* what, const std::string& path) {
  return std::string(what) + " " + path + ": " + std::strerror(errno);
}

bool Save(const FileTable& table, const std::string& path, int32_t id, std::string* error) {
  const std::string bytes = WriteCfg(table, id);
  // The new file replaces what the name leads to, with its permissions.
  PendingFile file;
  if (!file.Create(path)) {
    if (error) *error = SystemError("cannot create", path);
    return false;
  }
  const char* failed = nullptr;
  if (!file.WriteAll(bytes)) {
    failed = "cannot write";
  } else if (::fsync(file.fd()) != 0) {
    failed = "cannot flush";
  } else if (!file.Commit()) {
    failed = "cannot replace";
  }
  if (failed && error) *error = SystemError(failed, path);
  return failed == nullptr;
}

bool Load(FileTable& table, const std::string& path, std::string* error) {
  const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) {
    if (error) *error = SystemError("cannot open", path);
    return false;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  if (!ok) {
    if (error) *error = SystemError("cannot inspect", path);
  } else if (!S_ISREG(st.st_mode)) {
    ok = false;
    if (error) *error = path + " is not a configuration file (not a regular file)";
  } else if (static_cast<uint64_t>(st.st_size) > kCfgMaxFileSize) {
    ok = false;
    if (error) {
      *error = path + " is too large for a configuration file (" + std::to_string(st.st_size) +
               " bytes, at most " + std::to_string(kCfgMaxFileSize) + ")";
    }
  }
  std::string bytes;
  if (ok) {
    // The size fstat gave is read in place. Reading goes on to the end if the
    // file grew meanwhile, up to the limit; only then does the buffer grow,
    // so a file that kept its size is never copied.
    bytes.resize(static_cast<size_t>(st.st_size));
    size_t done = 0;
    char more[65536];
    while (done < kCfgMaxFileSize) {
      const bool full = done == bytes.size();
      char* to = full ? more : bytes.data() + done;
      const size_t room =
          full ? std::min<uint64_t>(sizeof more, kCfgMaxFileSize - done) : bytes.size() - done;
      const ssize_t n = ::read(fd, to, room);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        if (error) *error = SystemError("cannot read", path);
      }
      if (n <= 0) break;
      if (full) bytes.append(more, static_cast<size_t>(n));
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  ::close(fd);
  return ok && ReadCfg(table, bytes, error);
}

}  // namespace

std::string WithCfgExtension(std::string_view path) {
  const size_t slash = path.rfind('/');
  const size_t dot = path.rfind('.');
  const bool hasExtension =
      dot != std::string_view::npos && (slash == std::string_view::npos || dot > slash);
  return std::string(hasExtension ? path.substr(0, dot) : path) + ".Cfg";
}

bool SaveCfgFile(const FileTable& table, const std::string& path, int32_t id, std::string* error) {
  try {
    return Save(table, path, id, error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

bool LoadCfgFile(FileTable& table, const std::string& path, std::string* error) {
  try {
    return Load(table, path, error);
  } catch (const std::exception& e) {
    if (error) *error = e.what();
    return false;
  }
}

}  // namespace quarvel
