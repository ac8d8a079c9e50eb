// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file table: the one store of the source file list. Row 0 is the header
// row; every data row is one source file. Each cell owns its text, its text
// colour and an optional data image, and all three travel with the row.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "language/message.h"
#include "table/cell_color.h"

namespace quarvel {

enum Column : int {
  colIndex = 0,
  colFileName = 1,
  colSize = 2,
  colOffset = 3,
  colLock = 4,
  colMoveUp = 5,
  colMoveDown = 6,
  colDelete = 7,
};
inline constexpr int kColumnCount = 8;
inline constexpr int kMaxFiles = 100;

struct Cell {
  std::string text;  // stored text, UTF-8
  // A cell "carries properties" once it was given a colour or an image (or a
  // configuration file gave it properties); only such cells store them.
  bool hasProps = false;
  CellColor fontColor = clWindowText;
  std::optional<int> image;  // data image index, when bound
};

// Told about every change so a view can follow. The "about to" calls come
// before the store changes, the others after.
class TableObserver {
 public:
  virtual ~TableObserver() = default;
  virtual void CellChanged(int col, int row) = 0;
  virtual void RowsAboutToBeInserted(int first, int last) = 0;
  virtual void RowsInserted() = 0;
  virtual void RowsAboutToBeRemoved(int first, int last) = 0;
  virtual void RowsRemoved() = 0;
  virtual void RowAboutToBeMoved(int from, int to) = 0;
  virtual void RowMoved() = 0;
  virtual void LayoutAboutToChange() = 0;  // sorting
  virtual void LayoutChanged() = 0;
  virtual void AboutToReset() = 0;  // whole-table replacement
  virtual void Reset() = 0;
};

class FileTable {
 public:
  FileTable();
  // A copy is a table of its own: it tells nobody about its changes (a copy
  // worked on by another thread must not call into the original's view),
  // and a table assigned to keeps its own observer.
  FileTable(const FileTable& other);
  FileTable& operator=(const FileTable& other);
  // The same for a table given up: its rows move instead of being copied.
  FileTable(FileTable&& other);

  // The shown text: the display rule for data rows, the stored text in row 0.
  std::string GetCell(int col, int row) const;
  const std::string& StoredText(int col, int row) const { return cells_[row][col].text; }
  const Cell& CellAt(int col, int row) const { return cells_[row][col]; }
  // Sets the stored text; colour and image binding stay.
  void SetCell(int col, int row, std::string text);

  int RowCount() const { return static_cast<int>(cells_.size()); }
  // Rows below n are kept whole; new rows are empty.
  void SetRowCount(int n);
  void AppendRow();
  void RemoveRow(int row);
  // Takes the row at `from` out and puts it in at `to`.
  void MoveRow(int from, int to);
  void RenumberIndexColumn();
  // Ascending by the key columns in priority order; row 0 stays.
  void SortRows(const std::vector<int>& keys);
  void SetCellFontColor(int col, int row, CellColor color);
  void AttachDataImage(int col, int row, int image);

  // The grid's Delete key on the only data row: every cell loses its text,
  // colour and image binding.
  void EmptyRowCompletely(int row);
  // Replaces a cell whole (configuration reading).
  void SetCellWhole(int col, int row, Cell cell);
  // Clears every cell's text, properties and image and sets the row count
  // (configuration reading).
  void ResetCells(int rowCount);

  // The list counts as empty when it is the one blank row.
  bool IsEmptyList() const;
  // Source files listed: RowCount - 1, or 0 for the empty list.
  int FileCount() const;
  bool IsLocked(int row) const { return StoredText(colLock, row) == "1"; }
  // The number a size or offset cell holds, as the address assignment reads
  // it (0 where it holds none), without making the shown text.
  uint32_t HexValue(int col, int row) const;

  // The folder relative file names are read from: that of the configuration
  // file the list was last loaded from or saved to (empty: the current
  // folder). Shown and stored texts stay as they are. A table never given a
  // folder reads names from the current folder and is saved with its names
  // as they stand.
  const std::string& SourceFolder() const { return sourceFolder_; }
  bool HasSourceFolder() const { return hasSourceFolder_; }
  void SetSourceFolder(std::string folder) {
    sourceFolder_ = std::move(folder);
    hasSourceFolder_ = true;
  }
  // The file a row's name leads to, as the system opens it.
  std::string SourcePath(int row) const;
  // The same for a name about to be listed.
  std::string SourcePathOf(const std::string& stored) const;

  void SetObserver(TableObserver* observer) { observer_ = observer; }

 private:
  std::vector<std::vector<Cell>> cells_;
  std::string sourceFolder_;
  bool hasSourceFolder_ = false;
  TableObserver* observer_ = nullptr;
};

// Compares two shown texts the way the table sorts: decimal numbers by value,
// everything else byte by byte. Negative, zero or positive.
int CompareShownTexts(const std::string& a, const std::string& b);

// The empty list: header texts, the blank row with its four image cells,
// index 1.
void SetUpTable(FileTable& table);
// The header of column `col` (0 to 3) as the user reads it: the table's own
// header in the user's language, another one (a hand-made file's) as it is.
Message HeaderMessage(const FileTable& table, int col);
// Empties file name, size and offset of row 1 and unlocks it.
void ClearFirstRow(FileTable& table);
// "清空": one blank row numbered 1 remains.
void ClearRows(FileTable& table);
// Writes the four button cells of a row and binds their images.
void AttachRowImages(FileTable& table, int row, bool locked);
// Rewrites every relative file name so it names the same file from `folder`
// (the folder of a configuration file), which becomes the source folder; a
// table without a source folder keeps its names.
void RebaseSourcePaths(FileTable& table, const std::string& folder);

}  // namespace quarvel
