// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/merge_failure.h"

#include <cerrno>
#include <cinttypes>
#include <cstdio>

namespace quarvel {

namespace {

// At least eight upper-case digits, and more when the value needs them: 0x1234 becomes 0x00001234,
// and 4 GiB becomes 0x100000000. The longest result, 0x with sixteen digits and the terminator,
// takes 19 of the 24 characters.
std::string HexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

}  // namespace

Message UnreadableSourceMessage(int row, const std::string& path, int error) {
  // Only EBUSY gets its own words; other error numbers share the general sentence, so the number
  // itself does not reach the user.
  if (error == EBUSY) return Message("第 {} 行的源文件{}正被另一个程序使用，无法读取。", row, QuotedPath(path));
  return Message("第 {} 行的源文件{}不存在或无法读取。", row, QuotedPath(path));
}

Message MergeFailureMessage(const MergeFailure& f) {
  using Kind = MergeFailure::Kind;
  const std::string path = QuotedPath(f.path);
  // Looked up for every kind, even those without an error; only the cases that show `reason` need
  // `error` to be set.
  const Message reason = FileErrorMessage(f.error);
  switch (f.kind) {
    case Kind::None: return {};
    case Kind::Cancelled: return Message("合并已取消。");
    case Kind::PastAddressSpace:
      return Message("映像大小为 {} 字节，从基地址 {} 起超出了 32 位地址范围。", HexText(f.length), HexText(f.limit));
    case Kind::LongerThanPadding:
      return Message("映像大小为 {} 字节，超过了要填充到的大小 {}，不能截断。", HexText(f.length), HexText(f.limit));
    case Kind::LargerThanMaxSize:
      return Message("映像大小为 {} 字节，超过了允许的最大大小 {}，不能截断。", HexText(f.length), HexText(f.limit));
    case Kind::NameHasControlCharacter:
      // The name goes through PrintableName before it is quoted; `path` was quoted from the raw
      // name, so it is not used here.
      return Message("第 {} 行的文件名含有控制字符，不能合并：{}。", f.row, QuotedPath(PrintableName(f.path)));
    case Kind::OutputRefused: return OutputRefusalMessage(f.path, f.role, f.refusal);
    case Kind::ReportIsTarget:
      return Message("分配报告{}与目标文件{}是同一个文件，不能覆盖。", path, QuotedPath(f.otherPath));
    case Kind::SourceUnreadable: return UnreadableSourceMessage(f.row, f.path, f.error);
    case Kind::SourceTooLarge: return Message("源文件{}达到或超过 4 GiB，无法放入 32 位地址的目标文件。", path);
    case Kind::SourceRefused: return f.detail;
    case Kind::CannotCreateTarget: return Message("无法创建目标文件{}：{}。", path, reason);
    case Kind::CannotWriteReport: {
      const Message text("无法写入分配报告{}：{}。", path, reason);
      // Once the old image is gone, the finished sentence becomes the first argument of a longer
      // one, which also needs `otherPath` to name the target.
      if (!f.targetReplaced) return text;
      return Message("{}目标文件{}已被新映像替换，原来的映像无法恢复。", text, QuotedPath(f.otherPath));
    }
    case Kind::CannotOpenSource: return Message("无法打开源文件{}。", path);
    case Kind::SourceShorter: return Message("源文件{}比表中的大小短，文件可能已被修改。", path);
    case Kind::SourceChanged: return Message("源文件{}在读取之后已被更改，请重新合并。", path);
    case Kind::SourceReadFailed: return Message("读取源文件{}失败：{}。", path, reason);
    case Kind::TargetWriteFailed: return Message("写入目标文件{}失败：{}。", path, reason);
    case Kind::FolderLockFailed: return Message("无法锁定文件夹{}：{}。", path, reason);
    case Kind::CannotReplaceTarget: return Message("无法替换目标文件{}：{}。", path, reason);
  }
  // Every enumerator returns inside the switch. Without a default case there, a compiler can warn
  // when a new kind has no words.
  return {};
}

}  // namespace quarvel
