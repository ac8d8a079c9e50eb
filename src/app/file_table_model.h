// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The Qt face of the file table, and the one place that says how each column
// is shown and edited: shown text, alignment, text colour, image, how a long
// text is shortened, whether a cell is fixed or editable and which editor it
// takes. Model row r is data row r + 1 of the table; the header texts come
// from row 0. The table stays the only store: every change, whoever makes it,
// reaches the views through the observer calls.

#include <QAbstractTableModel>
#include <QColor>

#include "table/file_table.h"

namespace quarvel {

// The editor of an editable cell: a plain line, or a line with an ellipsis
// button that browses for a file.
enum class EditorKind { Normal, EditBtn };

class FileTableModel : public QAbstractTableModel, public TableObserver {
  Q_OBJECT

 public:
  enum Columns {
    ColIndex = colIndex,
    ColFileName = colFileName,
    ColSize = colSize,
    ColOffset = colOffset,
    ColLock = colLock,
    ColMoveUp = colMoveUp,
    ColMoveDown = colMoveDown,
    ColDelete = colDelete,
    ColumnCount = kColumnCount,
  };
  enum Roles {
    // The image number a cell shows (int), or no value when the cell has no
    // image binding or the number names no image.
    ImageRole = Qt::UserRole + 1,
    // The stored text, before the display rule.
    StoredTextRole,
    // EditorKind (int) of an editable cell.
    EditorKindRole,
    // Qt::TextElideMode (int): where a text too long for its cell is
    // shortened. A file name keeps its end, the file's own name, in view.
    ElideRole,
  };

  explicit FileTableModel(FileTable& table, QObject* parent = nullptr);
  ~FileTableModel() override;

  int rowCount(const QModelIndex& parent = QModelIndex()) const override;
  int columnCount(const QModelIndex& parent = QModelIndex()) const override;
  QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
  QVariant headerData(int section, Qt::Orientation orientation,
                      int role = Qt::DisplayRole) const override;
  Qt::ItemFlags flags(const QModelIndex& index) const override;
  bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
  bool removeRows(int row, int count, const QModelIndex& parent = QModelIndex()) override;
  bool moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                const QModelIndex& destinationParent, int destinationChild) override;

  // The grid's Delete key on the only data row.
  void EmptyRowCompletely(int modelRow);

  static int TableRow(int modelRow) { return modelRow + 1; }
  static int ModelRow(int tableRow) { return tableRow - 1; }
  static QColor ToQColor(CellColor color);

  FileTable& Table() { return table_; }

  // TableObserver
  void CellChanged(int col, int row) override;
  void RowsAboutToBeInserted(int first, int last) override;
  void RowsInserted() override;
  void RowsAboutToBeRemoved(int first, int last) override;
  void RowsRemoved() override;
  void RowAboutToBeMoved(int from, int to) override;
  void RowMoved() override;
  void LayoutAboutToChange() override;
  void LayoutChanged() override;
  void AboutToReset() override;
  void Reset() override;

 private:
  FileTable& table_;
};

}  // namespace quarvel
