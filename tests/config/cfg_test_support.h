// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Tables and byte helpers shared by the configuration tests.

#include <string>
#include <string_view>
#include <vector>

#include "config/cfg_values.h"
#include "config/cfg_writer.h"
#include "table/file_table.h"

namespace quarvel::testing {

// A table record as the writer makes it, with the row count, grid mode,
// column count and row heights given (all rows 18 pixels when empty).
inline std::string TableRecord(int64_t rows, bool fullGrid = true, int64_t cols = kColumnCount,
                               std::string heights = "") {
  if (heights.empty()) {
    for (int64_t r = 0; r < rows; ++r) heights += r ? ",18" : "18";
  }
  RecordWriter w;
  w.Begin("TGridPropIO");
  w.Integer("ColCount", cols);
  w.Integer("RowCount", rows);
  w.Text("ColWidths", "32,414,70,70,22,22,22,22");
  w.Text("RowHeights", heights);
  w.Boolean("FullGrid", fullGrid);
  w.Integer("ID", kCfgTableId);
  w.End();
  return w.Take();
}

// A cell record: its place, its text and whether property records follow.
inline std::string CellRecord(int64_t col, int64_t row, std::string_view text, bool hasProp = false) {
  RecordWriter w;
  w.Begin("TGridCellIO");
  w.Integer("Col", col);
  w.Integer("Row", row);
  w.Text("Cell", text);
  w.Boolean("HasProp", hasProp);
  w.End();
  return w.Take();
}

// Bytes from hex pairs separated by spaces: Hex("54 50 46 30") == "TPF0".
inline std::string Hex(std::string_view pairs) {
  std::string out;
  for (size_t i = 0; i < pairs.size();) {
    if (pairs[i] == ' ') {
      ++i;
      continue;
    }
    out.push_back(static_cast<char>(std::stoi(std::string(pairs.substr(i, 2)), nullptr, 16)));
    i += 2;
  }
  return out;
}

// A short string: length byte, then the bytes.
inline std::string Short(std::string_view s) {
  return std::string(1, static_cast<char>(s.size())) + std::string(s);
}

// Sizes of the records, split at every "TPF0" (the tables used here hold no
// such text).
inline std::vector<size_t> RecordSizes(const std::string& bytes) {
  std::vector<size_t> starts;
  for (size_t at = bytes.find("TPF0"); at != std::string::npos; at = bytes.find("TPF0", at + 1)) {
    starts.push_back(at);
  }
  std::vector<size_t> sizes;
  for (size_t i = 0; i < starts.size(); ++i) {
    sizes.push_back((i + 1 < starts.size() ? starts[i + 1] : bytes.size()) - starts[i]);
  }
  return sizes;
}

// One data row: index 1, a 14-character path coloured black, size 0x1000,
// offset 0, unlocked, with its button images.
inline FileTable ExampleTable() {
  FileTable t;
  SetUpTable(t);
  t.SetCell(colFileName, 1, "C:\\fw\\boot.bin");
  t.SetCellFontColor(colFileName, 1, clBlack);
  t.SetCell(colSize, 1, "00001000");
  t.SetCell(colOffset, 1, "00000000");
  return t;
}

// `rows` data rows: every third one locked, every fifth file name grey, the
// others black, Chinese in some paths.
inline FileTable ManyRows(int rows) {
  FileTable t;
  SetUpTable(t);
  for (int r = 1; r <= rows; ++r) {
    if (r > 1) t.AppendRow();
    t.SetCell(colIndex, r, std::to_string(r));
    t.SetCell(colFileName, r,
              r % 4 == 0 ? "D:/固件/第" + std::to_string(r) + "块.bin"
                         : "/srv/fw/part" + std::to_string(r) + ".bin");
    t.SetCellFontColor(colFileName, r, r % 5 == 0 ? clGrayText : clBlack);
    t.SetCell(colSize, r, "00000100");
    t.SetCell(colOffset, r, r % 2 ? "0000" + std::to_string(1000 + r) : "0x0000ABCD");
    AttachRowImages(t, r, r % 3 == 0);
  }
  return t;
}

}  // namespace quarvel::testing
