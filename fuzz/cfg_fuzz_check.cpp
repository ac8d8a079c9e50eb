// SPDX-License-Identifier: GPL-3.0-or-later
#include "cfg_fuzz_check.h"

#include <vector>

#include "config/cfg_reader.h"
#include "config/cfg_writer.h"

namespace quarvel {

namespace {

// Up to this many rows every row is written back. A larger table (an input
// may declare 65536 rows, which write out as 24 MB) writes the rows that
// hold something and a few empty ones whose records differ from the others
// only in how their row number is encoded: the first rows (8-bit numbers),
// both sides of the 16-bit limit and the last row.
constexpr int kWholeTableRows = 1024;

bool IsEmptyRow(const FileTable& table, int row) {
  for (int col = 0; col < kColumnCount; ++col) {
    const Cell& cell = table.CellAt(col, row);
    if (!cell.text.empty() || cell.hasProps || cell.image) return false;
  }
  return true;
}

std::vector<int> RowsToWrite(const FileTable& table) {
  std::vector<int> rows;
  const int count = table.RowCount();
  for (int r = 0; r < count; ++r) {
    if (count <= kWholeTableRows || r < 256 || r == 32767 || r == 32768 || r == count - 1 ||
        !IsEmptyRow(table, r)) {
      rows.push_back(r);
    }
  }
  return rows;
}

}  // namespace

std::string CheckCfgInput(std::string_view data) {
  FileTable table;
  SetUpTable(table);
  Message error;
  if (!ReadCfg(table, data, &error)) return error.empty() ? "a failure without a reason" : "";
  if (table.RowCount() < 2 || table.RowCount() > kCfgMaxRows) return "row count out of range";

  // The first write settles texts the way the table shows them; from then on
  // a save and a load must change nothing. Rows left out of the file must
  // read back empty.
  const std::vector<int> rows = RowsToWrite(table);
  const std::string written = WriteCfgRows(table, rows);
  FileTable again;
  if (!ReadCfg(again, written, &error)) return "a written table does not read back: " + Worded(error, Language::Chinese);
  if (again.RowCount() != table.RowCount()) return "the row count changes when read back";
  if (WriteCfgRows(again, rows) != written) return "writing a table read back changes the file";
  for (size_t i = 0, r = 0; r < static_cast<size_t>(again.RowCount()); ++r) {
    if (i < rows.size() && static_cast<size_t>(rows[i]) == r) {
      ++i;
    } else if (!IsEmptyRow(again, static_cast<int>(r))) {
      return "row " + std::to_string(r) + " was not written but reads back with cells";
    }
  }
  return "";
}

}  // namespace quarvel
