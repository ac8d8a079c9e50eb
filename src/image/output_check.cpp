// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/output_check.h"

#include <cerrno>
#include <cstring>

#include "platform/file_access.h"
#include "platform/pending_file.h"
#include "platform/same_file.h"
#include "table/file_name.h"

namespace quarvel {

// Decides whether a path may be written as an output and words the reason when it may not.
// RefuseOutput joins the two halves: CheckOutput yields an OutputRefusal, and OutputRefusalMessage
// turns it into text for the given role. The first rule a path breaks ends the check, so the order
// of the tests settles which reason the user reads.
Message SpecialKind(FileKind kind) {
  if (kind == FileKind::Device) return Message("设备");
  if (kind == FileKind::Pipe) return Message("管道");
  if (kind == FileKind::Socket) return Message("套接字");
  return Message("特殊文件");
}

std::string QuotedPath(const std::string& path) { return "\"" + path + "\""; }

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
  // Must stay below the foreign-link test, because an identity is that of the file the name leads
  // to. The name is compared as well, since an output that does not exist yet has no identity.
  const std::optional<FileIdentity> file = IdentityOf(path);
  for (const ListedSource& source : sources) {
    if (NamesSameFile(path, file, source.path, source.file)) return {Why::Source};
  }
  for (const std::string& config : configFiles) {
    if (NamesSameFile(path, file, config, IdentityOf(config))) return {Why::Configuration};
  }
  // A link to a regular file is followed: the file it leads to is replaced.
  const FileKind kind = KindOf(path);
  if (kind == FileKind::Folder) return {Why::Folder};
  // A missing file passes, as a new output normally is one. The kind travels with the refusal so
  // that the message can name it, for example 管道 for a pipe.
  if (kind != FileKind::Missing && kind != FileKind::Regular) return {Why::SpecialFile, {}, kind};
  // Asked a second time, now for any obstacle. The first call picked out foreign links alone, so a
  // source that also cannot be replaced is reported as a source.
  if (const int error = ReplaceObstacle(path)) return {Why::CannotReplace, {}, FileKind::Missing, error};
  return {};
}

Message OutputRefusalMessage(const std::string& path, OutputRole role, const OutputRefusal& refusal) {
  using Why = OutputRefusal::Why;
  const bool target = role == OutputRole::Target;
  const std::string quoted = QuotedPath(path);
  // Both wordings of a pair share the same parts, so their holes must match in number and order.
  // The texts are also the catalogue's keys: editing one here loses its English until the
  // catalogue follows.
  const auto either = [target](const char* targetId, const char* reportId) { return target ? targetId : reportId; };
  switch (refusal.why) {
    case Why::None: return {};
    case Why::BadName:
      // PrintableName stands in for the quoted path in both wordings, since the raw name holds the
      // very bytes that were refused.
      if (refusal.fault == NameFault::NotUtf8) {
        return Message(either("目标文件名不是有效的 UTF-8 编码，不能写入：{}", "分配报告文件名不是有效的 UTF-8 编码，不能写入：{}"),
                       PrintableName(path));
      }
      return Message(either("目标文件名含有控制字符（如换行符），不能写入：{}", "分配报告文件名含有控制字符（如换行符），不能写入：{}"),
                     PrintableName(path));
    case Why::ForeignLink:
      return Message(either("目标文件{}是另一个用户的符号链接，不能跟随。", "分配报告{}是另一个用户的符号链接，不能跟随。"), quoted);
    case Why::Source: return Message(either("目标文件{}是源文件之一，不能覆盖。", "分配报告{}是源文件之一，不能覆盖。"), quoted);
    case Why::Configuration: return Message(either("目标文件{}是配置文件，不能覆盖。", "分配报告{}是配置文件，不能覆盖。"), quoted);
    case Why::Folder:
      // A Folder refusal carries no error number, so EISDIR is supplied here to get the reason's
      // words.
      return Message(either("无法创建目标文件{}：{}。", "无法写入分配报告{}：{}。"), quoted, FileErrorMessage(EISDIR));
    case Why::SpecialFile:
      return Message(either("目标文件{}是{}，不是普通文件，不能覆盖。", "分配报告{}是{}，不是普通文件，不能覆盖。"), quoted,
                     SpecialKind(refusal.kind));
    case Why::CannotReplace:
      return Message(either("无法替换目标文件{}：{}。", "无法替换分配报告{}：{}。"), quoted, FileErrorMessage(refusal.error));
  }
  return {};
}

Message RefuseOutput(const std::string& path, OutputRole role, const std::vector<std::string>& sources,
                     const std::vector<std::string>& configFiles) {
  return OutputRefusalMessage(path, role, CheckOutput(path, sources, configFiles));
}

}  // namespace quarvel
