#include "cli/cli_map.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <string>

#include "alloc/address_assignment.h"
#include "config/cfg_file.h"
#include "merge/memory_map.h"
#include "merge/memory_map_svg.h"
#include "merge/pending_file.h"
#include "merge/same_file.h"
#include "table/file_table.h"

namespace quarvel::cli {

namespace {

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

std::string Reason(int error) {
  switch (error) {
    case ENOSPC: return "磁盘空间不足";
    case EDQUOT: return "超出磁盘配额";
    case EFBIG: return "文件超过允许的大小";
    case ENOENT: return "文件夹不存在";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EACCES:
    case EPERM: return "没有访问权限";
    case EROFS: return "文件系统只读";
    case ENAMETOOLONG: return "路径过长";
    case EIO: return "输入输出错误";
    default: return std::string("错误 ") + std::to_string(error) + "：" + std::strerror(error);
  }
}

// The merge's refusals for its target, for the map file: a listed source, the
// configuration, a folder, anything but a regular file (a link to one is
// followed), or a file that could not be replaced.
std::string Refusal(const FileTable& table, const std::string& target,
                    const std::string& config) {
  // Every listed name counts, also those the map shows as missing: the file
  // may be on its way from a build step.
  for (int r = 1; r < table.RowCount(); ++r) {
    const std::string& source = table.StoredText(colFileName, r);
    if (!source.empty() && NamesSameFile(target, source))
      return "目标文件" + Quoted(target) + "是源文件之一，不能覆盖。";
  }
  if (NamesSameFile(target, config)) return "目标文件" + Quoted(target) + "是配置文件，不能覆盖。";
  struct stat st {};
  if (::stat(target.c_str(), &st) == 0) {
    if (S_ISDIR(st.st_mode)) return "无法创建目标文件" + Quoted(target) + "：" + Reason(EISDIR) + "。";
    if (!S_ISREG(st.st_mode)) {
      const char* kind = S_ISCHR(st.st_mode) || S_ISBLK(st.st_mode) ? "设备"
                         : S_ISFIFO(st.st_mode)                     ? "管道"
                         : S_ISSOCK(st.st_mode)                     ? "套接字"
                                                                    : "特殊文件";
      return "目标文件" + Quoted(target) + "是" + kind + "，不是普通文件，不能覆盖。";
    }
  }
  if (const int error = ReplaceObstacle(target))
    return "无法替换目标文件" + Quoted(target) + "：" + Reason(error) + "。";
  return {};
}

bool WriteWhole(int fd, const std::string& text) {
  size_t written = 0;
  while (written < text.size()) {
    const ssize_t n = ::write(fd, text.data() + written, text.size() - written);
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) {
      if (n == 0) errno = ENOSPC;
      return false;
    }
    written += static_cast<size_t>(n);
  }
  return true;
}

int Failed(const std::string& message) {
  std::cerr << "quarvel-cli: " << message << '\n';
  return 1;
}

}  // namespace

int MapCommand(const Arguments& a) {
  FileTable table;
  SetUpTable(table);
  if (!LoadCfgFile(table, a.config)) return Failed("无法打开配置文件！ " + a.config);

  const MemoryMap map = BuildMemoryMap(table, a.insert);
  if (map.rebuildStopped)
    std::cerr << "quarvel-cli: warning: " << kMsgLockedOverlap << ' ' << a.config << '\n';

  if (std::string refusal = Refusal(table, a.target, a.config); !refusal.empty())
    return Failed(refusal);
  const std::string svg = MemoryMapSvg(map);
  PendingFile file;
  if (!file.Create(a.target))
    return Failed("无法创建目标文件" + Quoted(a.target) + "：" + Reason(errno) + "。");
  if (!WriteWhole(file.fd(), svg))
    return Failed("写入目标文件" + Quoted(a.target) + "失败：" + Reason(errno) + "。");
  if (!file.Commit())
    return Failed("无法替换目标文件" + Quoted(a.target) + "：" + Reason(errno) + "。");
  return 0;
}

}  // namespace quarvel::cli
