#include "image/merge_failure.h"

#include <cinttypes>
#include <cstdio>

namespace quarvel {

namespace {

std::string HexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

std::string Row(int row) { return "第 " + std::to_string(row) + " 行的"; }

}  // namespace

std::string MergeFailureText(const MergeFailure& f) {
  using Kind = MergeFailure::Kind;
  const std::string path = QuotedPath(f.path);
  const std::string reason = FileErrorText(f.error);
  switch (f.kind) {
    case Kind::None: return {};
    case Kind::Cancelled: return "合并已取消。";
    case Kind::PastAddressSpace:
      return "映像大小为 " + HexText(f.length) + " 字节，从基地址 " + HexText(f.limit) + " 起超出了 32 位地址范围。";
    case Kind::LongerThanPadding:
      return "映像大小为 " + HexText(f.length) + " 字节，超过了要填充到的大小 " + HexText(f.limit) + "，不能截断。";
    case Kind::NameHasControlCharacter:
      return Row(f.row) + "文件名含有控制字符，不能合并：" + QuotedPath(PrintableName(f.path)) + "。";
    case Kind::OutputRefused: return OutputRefusalText(f.path, f.role, f.refusal);
    case Kind::ReportIsTarget:
      return "分配报告" + path + "与目标文件" + QuotedPath(f.otherPath) + "是同一个文件，不能覆盖。";
    case Kind::SourceUnreadable: return Row(f.row) + "源文件" + path + "不存在或无法读取。";
    case Kind::SourceTooLarge: return "源文件" + path + "达到或超过 4 GiB，无法放入 32 位地址的目标文件。";
    case Kind::SourceRefused: return f.detail;
    case Kind::CannotCreateTarget: return "无法创建目标文件" + path + "：" + reason + "。";
    case Kind::CannotWriteReport: {
      std::string text = "无法写入分配报告" + path + "：" + reason + "。";
      if (f.targetReplaced) text += "目标文件" + QuotedPath(f.otherPath) + "已被新映像替换，原来的映像无法恢复。";
      return text;
    }
    case Kind::CannotOpenSource: return "无法打开源文件" + path + "。";
    case Kind::SourceShorter: return "源文件" + path + "比表中的大小短，文件可能已被修改。";
    case Kind::SourceChanged: return "源文件" + path + "在读取之后已被更改，请重新合并。";
    case Kind::SourceReadFailed: return "读取源文件" + path + "失败：" + reason + "。";
    case Kind::TargetWriteFailed: return "写入目标文件" + path + "失败：" + reason + "。";
    case Kind::FolderLockFailed: return "无法锁定文件夹" + path + "：" + reason + "。";
    case Kind::CannotReplaceTarget: return "无法替换目标文件" + path + "：" + reason + "。";
  }
  return {};
}

}  // namespace quarvel
