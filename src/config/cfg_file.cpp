#include "config/cfg_file.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "config/cfg_reader.h"
#include "platform/file_access.h"
#include "platform/path_names.h"
#include "platform/pending_file.h"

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
  } else if (!FlushFile(file.handle())) {
    failed = "cannot flush";
  } else if (!file.Commit()) {
    failed = "cannot replace";
  }
  if (failed && error) *error = SystemError(failed, path);
  return failed == nullptr;
}

bool Load(FileTable& table, const std::string& path, std::string* error) {
  const FileHandle fd = OpenFileToRead(path);
  if (fd == kNoFile) {
    if (error) *error = SystemError("cannot open", path);
    return false;
  }
  OpenFileStatus st;
  bool ok = StatusOf(fd, st);
  if (!ok) {
    if (error) *error = SystemError("cannot inspect", path);
  } else if (st.kind != FileKind::Regular) {
    ok = false;
    if (error) *error = path + " is not a configuration file (not a regular file)";
  } else if (st.length > kCfgMaxFileSize) {
    ok = false;
    if (error) {
      *error = path + " is too large for a configuration file (" + std::to_string(st.length) +
               " bytes, at most " + std::to_string(kCfgMaxFileSize) + ")";
    }
  }
  std::string bytes;
  if (ok) {
    // The size the status gave is read in place. Reading goes on to the end if the
    // file grew meanwhile, up to the limit; only then does the buffer grow,
    // so a file that kept its size is never copied.
    bytes.resize(static_cast<size_t>(st.length));
    size_t done = 0;
    char more[65536];
    while (done < kCfgMaxFileSize) {
      const bool full = done == bytes.size();
      char* to = full ? more : bytes.data() + done;
      const size_t room =
          full ? std::min<uint64_t>(sizeof more, kCfgMaxFileSize - done) : bytes.size() - done;
      const ptrdiff_t n = ReadSome(fd, to, room);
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
  CloseFile(fd);
  return ok && ReadCfg(table, bytes, error);
}

}  // namespace

std::string WithCfgExtension(std::string_view path) {
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot >= FileNameStart(path);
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
