// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/add_file.h"

#include <charconv>

#include "hex/hex_text.h"
#include "language/file_error.h"
#include "sources/source_layout.h"
#include "table/file_name.h"
#include "table/source_file.h"

namespace quarvel {

// Adds a source file as a table row and keeps files that carry their own addresses in step with
// the image base. AddBinFile makes its checks before it touches the table, so a refusal leaves the
// rows as they were; it then readies the last row, which SetRowData fills through the same
// readings. RebaseDataRows later recognises a row still at its own address by comparing its offset
// with the lowest address less the old base.
AddOutcome AddBinFile(FileTable& table, const std::string& fileName, uint32_t offset, bool lock,
                      uint32_t base, Message* refusal, SourceReadings* readings) {
  // RowCount includes the header: 100 files make 101 rows and are refused, while 99 files (100
  // rows) leave room for one more.
  if (table.RowCount() > kMaxFiles) return AddOutcome::TooManyFiles;
  if (auto fault = CheckFileName(fileName)) {
    return *fault == NameFault::NotUtf8 ? AddOutcome::NameNotUtf8 : AddOutcome::NameHasControl;
  }
  // The row's size comes from the same reading as its place: a record or
  // ELF file is read once, not once for each.
  SourceReadings once;
  if (!readings) readings = &once;
  const std::string source = table.SourcePathOf(fileName);
  if (source.empty() || !IsExistingFile(readings->Kind(source))) return AddOutcome::FileMissing;
  const SourceLayout& layout = readings->Layout(source);
  // Stored unread, a record or ELF file would be an empty raw row at the
  // wrong address once it can be read.
  if (!layout.opened) {
    if (refusal) *refusal = UnreadableAddMessage(source, layout.openError);
    return AddOutcome::SourceRefused;
  }
  if (!layout.error.empty()) {
    if (refusal) *refusal = layout.error;
    return AddOutcome::SourceRefused;
  }
  // A lock from the caller skips the base test too, and `offset` stands. Otherwise data starting
  // at 0x08004000 with base 0x08000000 gets offset 0x4000; testing against `base` first keeps the
  // unsigned subtraction from wrapping.
  if (layout.HasData() && layout.image.span > 0 && !lock) {
    if (layout.image.lowest < base) {
      if (refusal) *refusal = BelowBaseMessage(source, layout.image.lowest, base);
      return AddOutcome::SourceRefused;
    }
    offset = layout.image.lowest - base;
    lock = true;
  }
  if (table.RowCount() > 2 || !table.GetCell(colFileName, 1).empty()) {
    // The number is taken before the row is appended, because the new row's empty index cell would
    // make GetMaxIndex return 0.
    const int index = GetMaxIndex(table) + 1;
    table.AppendRow();
    SetRowData(table, index, fileName, offset, lock, readings);
  } else {
    SetRowData(table, 1, fileName, offset, lock, readings);
  }
  return AddOutcome::Added;
}

void PlaceDataRowsFromBase(FileTable& table, uint32_t base, SourceReadings& readings) {
  // With base 0 the move would be from 0 to 0, so no file needs to be read.
  if (base != 0) RebaseDataRows(table, 0, base, readings);
}

Message UnreadableAddMessage(const std::string& path, int error) {
  return Message("无法读取添加的文件\"{}\"：{}。", PrintableName(path), FileErrorMessage(error));
}

Message BelowBaseMessage(const std::string& path, uint32_t lowest, uint32_t base) {
  return Message("源文件\"{}\"的最低地址 0x{} 低于基地址 0x{}，不能添加。", path, FormatHex(lowest, 8), FormatHex(base, 8));
}

Message NameRefusalMessage(AddOutcome outcome, const std::string& fileName) {
  return Message(outcome == AddOutcome::NameNotUtf8 ? kMsgNameNotUtf8 : kMsgNameHasControl, PrintableName(fileName));
}

int GetMaxIndex(const FileTable& table) {
  int result = 0;
  for (int r = 1; r < table.RowCount(); ++r) {
    const std::string& text = table.GetCell(colIndex, r);
    int value = 0;
    auto [end, ec] = std::from_chars(text.data(), text.data() + text.size(), value);
    // A single index that is empty, overflows or has trailing text such as "7a" discards the
    // maximum, and AddBinFile then numbers its row 1.
    if (text.empty() || ec != std::errc() || end != text.data() + text.size()) return 0;
    // The first row sets the result outright, so a list of negative numbers does not end at 0.
    if (r == 1 || value > result) result = value;
  }
  return result;
}

void SetRowData(FileTable& table, int index, const std::string& fileName, uint32_t offset,
                bool lock, SourceReadings* readings) {
  const int r = table.RowCount() - 1;
  table.SetCell(colIndex, r, std::to_string(index));
  table.SetCell(colFileName, r, fileName);
  const std::string source = table.SourcePathOf(fileName);
  const auto size = readings ? SourceFileSize(readings->Layout(source)) : ReadSourceFileSize(source);
  table.SetCell(colSize, r, size ? FormatHex(*size, 8) : "00000000");
  table.SetCell(colOffset, r, FormatHex(offset, 8));
  AttachRowImages(table, r, lock);
}

bool DropFitsLimit(const FileTable& table, int dropped) {
  // Widened before the addition so that a huge `dropped` cannot overflow int.
  return static_cast<long long>(dropped) + table.FileCount() <= kMaxFiles;
}

int RebaseDataRows(FileTable& table, uint32_t from, uint32_t to, SourceReadings& readings) {
  int kept = 0;
  for (int r = 1; r < table.RowCount(); ++r) {
    const std::string source = table.SourcePath(r);
    if (source.empty() || !table.IsLocked(r) || !IsExistingFile(readings.Kind(source))) continue;
    const SourceLayout& layout = readings.Layout(source);
    if (!layout.error.empty() || !layout.HasData() || layout.image.span == 0) continue;
    // With `from` 0 and data at 0x08000000, an offset of 0x08000000 matches; a `to` of 0x08000000
    // then rewrites it as 0.
    if (HexStrToInt(table.GetCell(colOffset, r)) != static_cast<uint32_t>(layout.image.lowest - from)) continue;
    if (layout.image.lowest < to) {
      ++kept;
      continue;
    }
    table.SetCell(colOffset, r, FormatHex(layout.image.lowest - to, 8));
  }
  return kept;
}

}  // namespace quarvel
