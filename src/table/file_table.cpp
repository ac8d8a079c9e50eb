// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/file_table.h"

#include <algorithm>
#include <charconv>

#include "hex/hex_text.h"
#include "table/source_path.h"

namespace quarvel {

namespace {

// Stores the file list as rows of cells and reports changes to an optional observer, with
// structural changes bracketed by a call before and a call after. Texts are stored raw and GetCell
// adds the display form, so code that needs the stored value uses StoredText. Row 0 holds the
// headers, and row counts are kept at 1 or more. The free functions build on these methods to set
// up, clear and rebase a table. Cell access does no bounds check, so callers must pass existing
// rows and columns.
std::vector<Cell> EmptyRow() { return std::vector<Cell>(kColumnCount); }

// The whole text must be a number that fits: "12" gives 12, while "0x10", "12a" and an overflowing
// value give nullopt. The plus sign is skipped by hand because from_chars does not accept one.
std::optional<long long> DecimalValue(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* first = text.data();
  const char* last = first + text.size();
  if (*first == '+') ++first;
  long long value = 0;
  auto [end, ec] = std::from_chars(first, last, value);
  if (ec != std::errc() || end != last) return std::nullopt;
  return value;
}

}  // namespace

FileTable::FileTable() : cells_(2, EmptyRow()) {}

// observer_ is left out on purpose and starts as null in the copy.
FileTable::FileTable(const FileTable& other)
    : cells_(other.cells_), sourceFolder_(other.sourceFolder_), hasSourceFolder_(other.hasSourceFolder_) {}

FileTable::FileTable(FileTable&& other)
    : cells_(std::move(other.cells_)), sourceFolder_(std::move(other.sourceFolder_)),
      hasSourceFolder_(other.hasSourceFolder_) {
  // What was moved from stays a table: a header row and an empty row.
  other.cells_.assign(2, EmptyRow());
}

// No move assignment is declared, so assigning a temporary copies its rows as well. Assigning a
// table to itself returns before the observer hears of a reset.
FileTable& FileTable::operator=(const FileTable& other) {
  if (this == &other) return *this;
  if (observer_) observer_->AboutToReset();
  cells_ = other.cells_;
  sourceFolder_ = other.sourceFolder_;
  hasSourceFolder_ = other.hasSourceFolder_;
  if (observer_) observer_->Reset();
  return *this;
}

std::string FileTable::GetCell(int col, int row) const {
  const std::string& stored = cells_[row][col].text;
  if (row == 0) return stored;
  switch (col) {
    case colSize:
    case colOffset:
      // A stored "00000010" is shown as "0x00000010"; text that already has the prefix is not
      // given a second one, and an empty cell stays empty.
      if (!stored.empty() && stored.compare(0, 2, "0x") != 0) return "0x" + stored;
      return stored;
    case colLock:
      return stored == "1" ? "1" : "0";
    case colMoveUp:
      return "2";
    case colMoveDown:
      return "3";
    case colDelete:
      return "4";
    default:
      return stored;
  }
}

uint32_t FileTable::HexValue(int col, int row) const { return HexStrToInt(StoredText(col, row)); }

std::string FileTable::SourcePath(int row) const {
  return SourcePathOf(StoredText(colFileName, row));
}

std::string FileTable::SourcePathOf(const std::string& stored) const {
  return ResolveSourcePath(sourceFolder_, stored);
}

void FileTable::SetCell(int col, int row, std::string text) {
  cells_[row][col].text = std::move(text);
  if (observer_) observer_->CellChanged(col, row);
}

void FileTable::SetRowCount(int n) {
  // At least one row remains, so the header cannot be cut off.
  n = std::max(n, 1);
  const int old = RowCount();
  if (n == old) return;
  if (n > old) {
    // Both ends are inclusive: growing from 2 to 5 rows announces rows 2 to 4.
    if (observer_) observer_->RowsAboutToBeInserted(old, n - 1);
    cells_.resize(n, EmptyRow());
    if (observer_) observer_->RowsInserted();
  } else {
    if (observer_) observer_->RowsAboutToBeRemoved(n, old - 1);
    cells_.resize(n);
    if (observer_) observer_->RowsRemoved();
  }
}

void FileTable::AppendRow() { SetRowCount(RowCount() + 1); }

// The index column is not renumbered here; the numbers of the remaining rows stay as they were
// until RenumberIndexColumn runs.
void FileTable::RemoveRow(int row) {
  if (observer_) observer_->RowsAboutToBeRemoved(row, row);
  cells_.erase(cells_.begin() + row);
  if (observer_) observer_->RowsRemoved();
}

void FileTable::MoveRow(int from, int to) {
  if (from == to) return;
  if (observer_) observer_->RowAboutToBeMoved(from, to);
  auto row = std::move(cells_[from]);
  cells_.erase(cells_.begin() + from);
  // `to` counts after the removal, so it is the row's final index: moving row 1 to 3 turns A, B, C
  // into B, C, A.
  cells_.insert(cells_.begin() + to, std::move(row));
  if (observer_) observer_->RowMoved();
}

void FileTable::RenumberIndexColumn() {
  for (int r = 1; r < RowCount(); ++r) SetCell(colIndex, r, std::to_string(r));
}

void FileTable::SortRows(const std::vector<int>& keys) {
  if (RowCount() <= 2) return;
  if (observer_) observer_->LayoutAboutToChange();
  // Compare on the shown texts, computed and read once per row.
  struct Key {
    std::string shown;
    uint32_t hex = 0;                  // size and offset keys
    std::optional<long long> decimal;  // as CompareShownTexts reads it
  };
  struct Keyed {
    std::vector<Key> keys;
    std::vector<Cell> cells;
  };
  std::vector<Keyed> rows;
  rows.reserve(RowCount() - 1);
  for (int r = 1; r < RowCount(); ++r) {
    Keyed k;
    k.keys.reserve(keys.size());
    for (int col : keys) {
      Key key{GetCell(col, r), 0, std::nullopt};
      if (col == colSize || col == colOffset) key.hex = HexStrToInt(key.shown);
      key.decimal = DecimalValue(key.shown);
      k.keys.push_back(std::move(key));
    }
    // The cells may be moved out only after the keys are built, because GetCell reads them from
    // cells_.
    k.cells = std::move(cells_[r]);
    rows.push_back(std::move(k));
  }
  // The sort is stable, so rows equal on every key keep their present order.
  std::stable_sort(rows.begin(), rows.end(), [&keys](const Keyed& a, const Keyed& b) {
    for (size_t i = 0; i < a.keys.size(); ++i) {
      const Key& ka = a.keys[i];
      const Key& kb = b.keys[i];
      int c = 0;
      if (keys[i] == colSize || keys[i] == colOffset) {
        // By value, as the address assignment reads them: a hand-made
        // configuration may hold "0x10", which must not sort after
        // "0x00000020". The text only breaks ties, keeping the order total.
        if (ka.hex != kb.hex) c = ka.hex < kb.hex ? -1 : 1;
      }
      if (c == 0) {
        if (ka.decimal && kb.decimal)
          c = *ka.decimal < *kb.decimal ? -1 : (*ka.decimal > *kb.decimal ? 1 : 0);
        else
          c = ka.shown.compare(kb.shown) < 0 ? -1 : (ka.shown == kb.shown ? 0 : 1);
      }
      // The first key that differs decides; later keys are consulted only on a tie.
      if (c != 0) return c < 0;
    }
    return false;
  });
  // The offset of 1 skips the header, which never entered the sort.
  for (size_t i = 0; i < rows.size(); ++i) cells_[i + 1] = std::move(rows[i].cells);
  if (observer_) observer_->LayoutChanged();
}

void FileTable::SetCellFontColor(int col, int row, CellColor color) {
  Cell& cell = cells_[row][col];
  cell.hasProps = true;
  cell.fontColor = color;
  if (observer_) observer_->CellChanged(col, row);
}

void FileTable::AttachDataImage(int col, int row, int image) {
  Cell& cell = cells_[row][col];
  cell.hasProps = true;
  cell.image = image;
  // Only an empty cell takes the image number as its text; existing text, such as a lock flag of
  // "1", survives the binding.
  if (cell.text.empty()) cell.text = std::to_string(image);
  if (observer_) observer_->CellChanged(col, row);
}

void FileTable::EmptyRowCompletely(int row) {
  for (int col = 0; col < kColumnCount; ++col) {
    cells_[row][col] = Cell{};
    if (observer_) observer_->CellChanged(col, row);
  }
}

void FileTable::SetCellWhole(int col, int row, Cell cell) {
  cells_[row][col] = std::move(cell);
  if (observer_) observer_->CellChanged(col, row);
}

void FileTable::ResetCells(int rowCount) {
  if (observer_) observer_->AboutToReset();
  // Header texts are cleared too, so the caller has to write row 0 again.
  cells_.assign(std::max(rowCount, 1), EmptyRow());
  if (observer_) observer_->Reset();
}

bool FileTable::IsEmptyList() const {
  // The row count is tested before row 1 is read, since a table may consist of the header alone.
  return RowCount() <= 2 && (RowCount() < 2 || StoredText(colFileName, 1).empty());
}

int FileTable::FileCount() const { return IsEmptyList() ? 0 : RowCount() - 1; }

// "2" comes before "10" because both are decimal; if either text is not, bytes are compared.
int CompareShownTexts(const std::string& a, const std::string& b) {
  auto va = DecimalValue(a);
  auto vb = DecimalValue(b);
  if (va && vb) return *va < *vb ? -1 : (*va > *vb ? 1 : 0);
  return a.compare(b) < 0 ? -1 : (a == b ? 0 : 1);
}

void AttachRowImages(FileTable& table, int row, bool locked) {
  // The lock text is written before its image is bound, so AttachDataImage finds it filled. The
  // bound image is 0 whether or not the row is locked.
  table.SetCell(colLock, row, locked ? "1" : "0");
  table.AttachDataImage(colLock, row, 0);
  table.SetCell(colMoveUp, row, "2");
  table.AttachDataImage(colMoveUp, row, 2);
  table.SetCell(colMoveDown, row, "3");
  table.AttachDataImage(colMoveDown, row, 3);
  table.SetCell(colDelete, row, "4");
  table.AttachDataImage(colDelete, row, 4);
}

namespace {

const char* const kHeaders[] = {"索引", "文件名", "大小", "偏移地址"};

}  // namespace

void SetUpTable(FileTable& table) {
  // Row 1 must exist before ClearFirstRow and the image loop write to it.
  table.SetRowCount(2);
  for (int col = colIndex; col <= colOffset; ++col) table.SetCell(col, 0, kHeaders[col]);
  ClearFirstRow(table);
  for (int r = 1; r < table.RowCount(); ++r) AttachRowImages(table, r, false);
  table.RenumberIndexColumn();
}

Message HeaderMessage(const FileTable& table, int col) {
  const std::string& stored = table.GetCell(col, 0);
  // The column range is tested first because kHeaders has entries for these four columns only.
  if (col >= colIndex && col <= colOffset && stored == kHeaders[col]) return Message(kHeaders[col]);
  return Message(kMsgAsItIs, stored);
}

void ClearFirstRow(FileTable& table) {
  table.SetCell(colFileName, 1, "");
  table.SetCell(colSize, 1, "");
  table.SetCell(colOffset, 1, "");
  table.SetCell(colLock, 1, "0");
}

void ClearRows(FileTable& table) {
  // Row 1 is kept if present, so its colours and image bindings outlive the clearing.
  table.SetRowCount(2);
  ClearFirstRow(table);
  table.RenumberIndexColumn();
}

void RebaseSourcePaths(FileTable& table, const std::string& folder) {
  if (table.HasSourceFolder() && !SameFolder(table.SourceFolder(), folder)) {
    for (int r = 1; r < table.RowCount(); ++r) {
      const std::string& stored = table.StoredText(colFileName, r);
      // Moving from /p/a to /p/b turns "fw/x.bin" into "../a/fw/x.bin".
      std::string rebased = RebaseSourcePath(stored, table.SourceFolder(), folder);
      if (rebased != stored) table.SetCell(colFileName, r, std::move(rebased));
    }
  }
  // Set last, because the loop still resolves names against the old folder.
  table.SetSourceFolder(folder);
}

}  // namespace quarvel
