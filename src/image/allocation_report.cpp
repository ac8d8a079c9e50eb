// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/allocation_report.h"

#include "encoding/gbk_text.h"
#include "hex/hex_text.h"
#include "platform/path_names.h"

namespace quarvel {

namespace {

// Builds the text of the allocation report and picks the path it is saved under. The constructor
// puts the heading into body_, AddRow appends one line a call in call order, and Complete wraps
// the result without changing it, so the target path and image length are needed only at the end.
// Text is converted to GBK before it is padded, because the widths count GBK bytes.
constexpr std::string_view kLineEnd = "\r\n";

// Text followed by spaces up to `width` bytes; longer text is kept whole.
std::string PadRight(std::string text, size_t width) {
  if (text.size() < width) text.append(width - text.size(), ' ');
  return text;
}

std::string Gbk(std::string_view utf8) { return Utf8ToGbk(utf8); }

}  // namespace

std::string ReportPathFor(const std::string& targetPath) {
  const size_t nameStart = FileNameStart(targetPath);
  const size_t dot = targetPath.rfind('.');
  // A dot before the name belongs to a folder: "out.d/image" has no extension and becomes
  // "out.d/image.txt".
  if (dot == std::string::npos || dot < nameStart) return targetPath + ".txt";
  std::string extension = targetPath.substr(dot);
  for (char& c : extension) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (extension == ".txt") return targetPath + ".txt";
  return targetPath.substr(0, dot) + ".txt";
}

AllocationReport::AllocationReport() {
  body_ += Gbk("文件地址分配如下:");
  body_ += kLineEnd;
  body_ += kLineEnd;
  body_ += PadRight(Gbk("索引"), 28) + " " + PadRight(Gbk("文件名"), 50) + "  " +
           PadRight(Gbk("大小"), 16) + "  " + PadRight(Gbk("偏移量"), 16) + "  " +
           PadRight(Gbk("文件锁定"), 16) + " ";
  body_ += kLineEnd;
}

void AllocationReport::AddRow(int position, std::string_view path, uint32_t length,
                              uint32_t offset, bool locked) {
  // PadRight never cuts, so position 1000 keeps its four digits and shifts the rest of its line by
  // one column.
  body_ += " " + PadRight(std::to_string(position), 3) + "   " + PadRight(Gbk(path), 70) +
           " 0x" + PadRight(FormatHex(length, 8), 16) + " 0x" + PadRight(FormatHex(offset, 8), 21) +
           Gbk(locked ? "是" : "否");
  body_ += kLineEnd;
}

std::string AllocationReport::Complete(std::string_view targetPath, uint32_t imageLength) const {
  std::string text;
  text.reserve(body_.size() + targetPath.size() + 64);
  text += Gbk("目标文件: ");
  text += Gbk(targetPath);
  text += kLineEnd;
  text += Gbk("文件大小: 0x");
  text += FormatHex(imageLength, 8);
  text += kLineEnd;
  text += body_;
  text += kLineEnd;
  return text;
}

}  // namespace quarvel
