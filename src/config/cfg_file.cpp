// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_file.h"

#include <algorithm>
#include <cerrno>
#include <new>

#include "config/cfg_reader.h"
#include "config/cfg_values.h"
#include "image/output_check.h"
#include "platform/file_access.h"
#include "platform/path_names.h"
#include "platform/pending_file.h"
#include "table/file_name.h"
#include "table/source_path.h"

namespace quarvel {

namespace {

// The line that says which file and why: "p.Cfg"：磁盘空间不足。
Message Detail(const std::string& path, Message reason) {
  return Message("{}：{}。", QuotedPath(PrintableName(path)), std::move(reason));
}

void Tell(Message* error, const std::string& path, Message reason) {
  if (error) *error = Detail(path, std::move(reason));
}

bool Save(const FileTable& table, const std::string& path, int32_t id, Message* error) {
  if (!CanSaveCfgFile(path, error)) return false;
  const std::string bytes = WriteCfg(table, id);
  // The new file replaces what the name leads to, with its permissions.
  PendingFile file;
  const bool ok = file.Create(path) && file.WriteAll(bytes) && FlushFile(file.handle()) && file.Commit();
  if (!ok) Tell(error, path, FileErrorMessage(errno));
  return ok;
}

bool Load(FileTable& table, const std::string& path, Message* error) {
  if (Message refusal = RefuseCfgName(path); !refusal.empty()) {
    if (error) *error = std::move(refusal);
    return false;
  }
  const FileHandle fd = OpenFileToRead(path);
  if (fd == kNoFile) {
    const int failure = errno;
    // Some systems do not open a folder at all.
    Tell(error, path,
         failure == ENOENT                  ? Message("文件不存在")
         : KindOf(path) == FileKind::Folder ? FileErrorMessage(EISDIR)
                                            : FileErrorMessage(failure));
    return false;
  }
  OpenFileStatus st;
  bool ok = StatusOf(fd, st);
  if (!ok) {
    Tell(error, path, FileErrorMessage(errno));
  } else if (st.kind != FileKind::Regular) {
    ok = false;
    Tell(error, path, st.kind == FileKind::Folder ? FileErrorMessage(EISDIR) : Message("不是普通文件"));
  } else if (st.length > kCfgMaxFileSize) {
    ok = false;
    Tell(error, path,
         Message("文件有 {} 字节，超过了配置文件的上限 {} 字节", st.length, kCfgMaxFileSize));
  }
  if (ok) {
    // A declared row count out of range is refused before the file is
    // taken into memory.
    std::string head(static_cast<size_t>(std::min<uint64_t>(st.length, kCfgHeadBytes)), '\0');
    if (ReadAllAt(fd, head.data(), head.size(), 0)) {
      if (Message fault = CfgHeadFault(head); !fault.empty()) {
        ok = false;
        Tell(error, path, Message("不是有效的配置文件（{}）", std::move(fault)));
      }
    }
    // A read at a position moves the file's own position on Windows.
    if (ok && !SeekTo(fd, 0)) {
      ok = false;
      Tell(error, path, FileErrorMessage(errno));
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
      const ptrdiff_t n = ReadSomeAt(fd, to, room, done);
      if (n < 0) {
        ok = false;
        Tell(error, path, FileErrorMessage(errno));
      }
      if (n <= 0) break;
      if (full) bytes.append(more, static_cast<size_t>(n));
      done += static_cast<size_t>(n);
    }
    bytes.resize(done);
  }
  CloseFile(fd);
  if (!ok) return false;
  Message fault;
  if (ReadCfg(table, bytes, &fault)) return true;
  Tell(error, path, Message("不是有效的配置文件（{}）", std::move(fault)));
  return false;
}

}  // namespace

Message RefuseCfgName(const std::string& path) {
  const auto fault = CheckFileName(path);
  return fault ? Detail(path, NameFaultMessage(*fault)) : Message();
}

std::string WithCfgExtension(std::string_view path) {
  // The full stop must lie in the file name itself: a.b/prog becomes a.b/prog.Cfg, while
  // a/prog.exe becomes a/prog.Cfg.
  const size_t dot = path.rfind('.');
  const bool hasExtension = dot != std::string_view::npos && dot >= FileNameStart(path);
  return std::string(hasExtension ? path.substr(0, dot) : path) + ".Cfg";
}

bool LooksLikeCfgFile(const std::string& path) {
  if (KindOf(path) != FileKind::Regular) return false;
  const FileHandle fd = OpenSourceFile(path);
  if (fd == kNoFile) return false;
  char start[kRecordSignature.size()];
  size_t got = 0;
  // A read may return fewer bytes than asked for, so it repeats until the buffer is full. A file
  // shorter than the signature ends with got too small and yields false.
  while (got < sizeof start) {
    const ptrdiff_t n = ReadSome(fd, start + got, sizeof start - got);
    if (n <= 0) break;
    got += static_cast<size_t>(n);
  }
  CloseFile(fd);
  return got == sizeof start && std::string_view(start, got) == kRecordSignature;
}

bool CanSaveCfgFile(const std::string& path, Message* error) {
  if (Message refusal = RefuseCfgName(path); !refusal.empty()) {
    if (error) *error = std::move(refusal);
    return false;
  }
  // An old file its owner marked to keep (read-only on Windows, immutable
  // elsewhere) is refused before anything is written, as images are.
  if (const int obstacle = ReplaceObstacle(path)) {
    Tell(error, path, FileErrorMessage(obstacle));
    return false;
  }
  // The folder's name without its last separator: "file/" of a regular
  // file is no folder, "file" is one that is not a folder.
  std::string folder = FolderOf(path);
  if (folder.size() > 1) folder.pop_back();
  const FileKind folderKind = KindOf(folder.empty() ? "." : folder);
  const int reason = folderKind == FileKind::Missing  ? ENOENT
                     : folderKind != FileKind::Folder ? ENOTDIR
                     : KindOf(path) == FileKind::Folder ? EISDIR
                                                        : 0;
  if (reason != 0) Tell(error, path, FileErrorMessage(reason));
  return reason == 0;
}

bool SaveCfgFile(const FileTable& table, const std::string& path, int32_t id, Message* error) {
  try {
    const std::string folder = FolderOf(path);
    if (table.HasSourceFolder() && !SameFolder(table.SourceFolder(), folder)) {
      FileTable rebased = table;
      RebaseSourcePaths(rebased, folder);
      return Save(rebased, path, id, error);
    }
    return Save(table, path, id, error);
  } catch (const std::bad_alloc&) {
    Tell(error, path, Message("内存不足"));
    return false;
  } catch (const std::exception& e) {
    Tell(error, path, Message(kMsgAsItIs, e.what()));
    return false;
  }
}

bool LoadCfgFile(FileTable& table, const std::string& path, Message* error) {
  table.SetSourceFolder(FolderOf(path));
  try {
    return Load(table, path, error);
  } catch (const std::bad_alloc&) {
    Tell(error, path, Message("内存不足"));
    return false;
  } catch (const std::exception& e) {
    Tell(error, path, Message(kMsgAsItIs, e.what()));
    return false;
  }
}

bool SaveCfgFileInTurn(const FileTable& table, const std::string& path, int32_t id, Message* error) {
  // A folder that cannot be locked (not there, not ours) is one the save
  // fails in too, and the save says why in its own words.
  const FolderLock lock({path}, path);
  return SaveCfgFile(table, path, id, error);
}

std::optional<FileVersion> CfgFileState(const std::string& path) {
  OpenFileStatus status;
  const FileHandle file = OpenSourceFile(path, &status);
  if (file == kNoFile) return std::nullopt;
  CloseFile(file);
  return status.version();
}

}  // namespace quarvel
