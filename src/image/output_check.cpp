/*
 * Decides whether a path may be written as an output, and words the refusal when it may not. The
 * checks run in a fixed order and the first that fails gives the reason, so a path that is both a
 * listed source and a special file is refused as a source. The result carries only the cause and
 * its details; turning it into a message is a separate step, so a caller can act on the cause
 * without the words.
 */
#include "image/output_check.h"

#include <cerrno>
#include <cstring>

#include "platform/file_access.h"
#include "platform/pending_file.h"
#include "platform/same_file.h"
#include "table/file_name.h"

namespace quarvel {

std::string SpecialKind(FileKind kind) {
  if (kind == FileKind::Device) return "设备";
  if (kind == FileKind::Pipe) return "管道";
  if (kind == FileKind::Socket) return "套接字";
  // CheckOutput never asks for the word for a missing or regular file, so this serves special
  // kinds with no word of their own.
  return "特殊文件";
}

std::string QuotedPath(const std::string& path) { return "\"" + path + "\""; }

std::string FileErrorText(int error) {
  switch (error) {
    case ENOSPC: return "磁盘空间不足";
    case kErrorQuotaExceeded: return "超出磁盘配额";
    case EFBIG: return "文件超过允许的大小";
    case ENOENT: return "文件夹不存在";
    case ENOTDIR: return "路径中有一段不是文件夹";
    case EISDIR: return "这是一个文件夹";
    case EACCES:
    case EPERM: return "没有访问权限";
    case EROFS: return "文件系统只读";
    case ENAMETOOLONG: return "路径过长";
    case EIO: return "输入输出错误";
    case kErrorForeignLink: return "这是另一个用户的符号链接，不跟随";
    case kErrorNotRegular: return "这不是普通文件";
    case kErrorNameChanged: return "检查之后这个名称已指向别处";
    default: return std::string("错误 ") + std::to_string(error) + "：" + std::strerror(error);
  }
}

OutputRefusal CheckOutput(const std::string& path, const std::vector<std::string>& sources,
                          const std::vector<std::string>& configFiles) {
  std::vector<ListedSource> listed;
  for (const std::string& source : sources) listed.push_back({source, IdentityOf(source)});
  return CheckOutput(path, listed, configFiles);
}

OutputRefusal CheckOutput(const std::string& path, const std::vector<ListedSource>& sources,
                          const std::vector<std::string>& configFiles) {
  using Why = OutputRefusal::Why;
  // A line break in the name would split the report's first line, and JSON
  // cannot carry bytes that are not UTF-8.
  if (const auto fault = CheckFileName(path)) return {Why::BadName, *fault};
  // Checked first: nothing is learnt through another user's link, not even
  // what it leads to.
  if (ReplaceObstacle(path) == kErrorForeignLink) return {Why::ForeignLink};
  // An output that does not exist yet has no identity to compare, so the names are passed along
  // with it.
  const std::optional<FileIdentity> file = IdentityOf(path);
  for (const ListedSource& source : sources) {
    if (NamesSameFile(path, file, source.path, source.file)) return {Why::Source};
  }
  for (const std::string& config : configFiles) {
    // Configuration files are looked up at every call, unlike the sources, whose identities may
    // come from an earlier look.
    if (NamesSameFile(path, file, config, IdentityOf(config))) return {Why::Configuration};
  }
  // A link to a regular file is followed: the file it leads to is replaced.
  const FileKind kind = KindOf(path);
  if (kind == FileKind::Folder) return {Why::Folder};
  if (kind != FileKind::Missing && kind != FileKind::Regular) return {Why::SpecialFile, {}, kind};
  // Asked a second time: the first call acted only on a foreign link. Its other errors wait until
  // here so that a source, a configuration file or a folder is named as such and not by a general
  // error.
  if (const int error = ReplaceObstacle(path)) return {Why::CannotReplace, {}, FileKind::Missing, error};
  return {};
}

std::string OutputRefusalText(const std::string& path, OutputRole role, const OutputRefusal& refusal) {
  using Why = OutputRefusal::Why;
  const bool target = role == OutputRole::Target;
  const std::string named = (target ? "目标文件" : "分配报告") + QuotedPath(path);
  switch (refusal.why) {
    case Why::None: return {};
    case Why::BadName:
      // The name was refused for what it contains and may hold a line break, so it is shown
      // through PrintableName and not QuotedPath.
      return (target ? "目标" : "分配报告") + NameFaultText(refusal.fault) + "，不能写入：" + PrintableName(path);
    case Why::ForeignLink: return named + "是另一个用户的符号链接，不能跟随。";
    case Why::Source: return named + "是源文件之一，不能覆盖。";
    case Why::Configuration: return named + "是配置文件，不能覆盖。";
    case Why::Folder:
      // CheckOutput leaves error at 0 for a folder, so the reason is fetched with EISDIR.
      return (target ? "无法创建目标文件" : "无法写入分配报告") + QuotedPath(path) + "：" + FileErrorText(EISDIR) + "。";
    case Why::SpecialFile: return named + "是" + SpecialKind(refusal.kind) + "，不是普通文件，不能覆盖。";
    case Why::CannotReplace:
      return (target ? "无法替换目标文件" : "无法替换分配报告") + QuotedPath(path) + "：" +
             FileErrorText(refusal.error) + "。";
  }
  return {};
}

std::string RefuseOutput(const std::string& path, OutputRole role,
                         const std::vector<std::string>& sources,
                         const std::vector<std::string>& configFiles) {
  return OutputRefusalText(path, role, CheckOutput(path, sources, configFiles));
}

}  // namespace quarvel
