// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_table_model.h"

#include "language/message.h"

namespace quarvel {

// Translates between Qt's item model calls and the table, whose rows are shifted by one because
// row 0 holds the header. Views read through data(), headerData() and flags(), while setData(),
// removeRows() and moveRows() check their arguments and then only call the table. The table
// answers through the observer methods, which emit the signals or run Qt's begin and end calls, so
// a begin call has to come before the table changes and its end call after. The constructor
// registers the model as the table's observer.
FileTableModel::FileTableModel(FileTable& table, QObject* parent)
    : QAbstractTableModel(parent), table_(table) {
  table_.SetObserver(this);
}

// Takes the model off the table so that no later change calls a destroyed observer. table_ is a
// reference, so the table has to outlive the model.
FileTableModel::~FileTableModel() { table_.SetObserver(nullptr); }

int FileTableModel::rowCount(const QModelIndex& parent) const {
  if (parent.isValid()) return 0;
  return table_.RowCount() - 1;
}

int FileTableModel::columnCount(const QModelIndex& parent) const {
  return parent.isValid() ? 0 : ColumnCount;
}

// A top byte of 0xFF means a colour constant that is told apart by its low byte alone; those not
// listed come out black. Other values hold red in the lowest byte, so 0x000000FF gives red and
// 0x00FF0000 gives blue.
QColor FileTableModel::ToQColor(CellColor color) {
  if ((color & 0xFF000000u) == 0xFF000000u) {
    switch (color & 0xFFu) {
      case clGrayText & 0xFF: return QColor(0x6D, 0x6D, 0x6D);
      case clWindow & 0xFF: return QColor(Qt::white);
      default: return QColor(Qt::black);
    }
  }
  if (color == clNone) return QColor(Qt::black);
  return QColor(color & 0xFF, (color >> 8) & 0xFF, (color >> 16) & 0xFF);
}

QVariant FileTableModel::data(const QModelIndex& index, int role) const {
  if (!index.isValid() || index.row() >= rowCount() || index.column() >= ColumnCount) return {};
  const int row = TableRow(index.row());
  const int col = index.column();
  const Cell& cell = table_.CellAt(col, row);
  switch (role) {
    case Qt::DisplayRole:
      // An image cell gives no text to draw; its number goes out through ImageRole instead.
      if (cell.image) return QString();
      return QString::fromStdString(table_.GetCell(col, row));
    case Qt::EditRole:
    case StoredTextRole:
      return QString::fromStdString(cell.text);
    case ImageRole: {
      if (!cell.image) return {};
      // The image shown is the one the shown text names.
      bool ok = false;
      // A shown text of "12" gives 12, while a text that is no number, or a negative one, gives no
      // value.
      const int number = QString::fromStdString(table_.GetCell(col, row)).toInt(&ok);
      if (!ok || number < 0) return {};
      return number;
    }
    case Qt::ForegroundRole:
      return ToQColor(cell.fontColor);
    case Qt::TextAlignmentRole:
      return static_cast<int>(col == ColFileName ? Qt::AlignLeft | Qt::AlignTop
                                                 : Qt::AlignHCenter | Qt::AlignTop);
    case EditorKindRole:
      return static_cast<int>(col == ColFileName ? EditorKind::EditBtn : EditorKind::Normal);
    case ElideRole:
      return static_cast<int>(col == ColFileName ? Qt::ElideMiddle : Qt::ElideNone);
    default:
      return {};
  }
}

QVariant FileTableModel::headerData(int section, Qt::Orientation orientation, int role) const {
  if (orientation != Qt::Horizontal || section < 0 || section >= ColumnCount) {
    if (orientation == Qt::Vertical && role == Qt::DisplayRole) return section + 1;
    return {};
  }
  switch (role) {
    case Qt::DisplayRole:
      return QString::fromStdString(Worded(HeaderMessage(table_, section)));
    case Qt::TextAlignmentRole:
      return static_cast<int>(section == ColFileName ? Qt::Alignment(Qt::AlignCenter)
                                                     : Qt::AlignHCenter | Qt::AlignTop);
    default:
      return {};
  }
}

Qt::ItemFlags FileTableModel::flags(const QModelIndex& index) const {
  if (!index.isValid()) return Qt::NoItemFlags;
  // The index column is a fixed column: never selected, never edited. Of the
  // others only file names and offsets can be edited, and only while the
  // grid is in cell-editing mode.
  if (index.column() == ColIndex) return Qt::NoItemFlags;
  Qt::ItemFlags f = Qt::ItemIsEnabled | Qt::ItemIsSelectable;
  if (index.column() == ColFileName || index.column() == ColOffset) f |= Qt::ItemIsEditable;
  return f;
}

bool FileTableModel::setData(const QModelIndex& index, const QVariant& value, int role) {
  if (!index.isValid() || role != Qt::EditRole) return false;
  if (!(flags(index) & Qt::ItemIsEditable)) return false;
  const std::string text = value.toString().toStdString();
  // Unchanged text counts as success but skips SetCell(), so the table is not written for nothing.
  if (table_.StoredText(index.column(), TableRow(index.row())) == text) return true;
  table_.SetCell(index.column(), TableRow(index.row()), text);
  return true;
}

bool FileTableModel::removeRows(int row, int count, const QModelIndex& parent) {
  if (parent.isValid() || row < 0 || count <= 0 || row + count > rowCount()) return false;
  // Each removal moves the following rows up, so the same row is removed again: row 2 with count 3
  // removes table row 3 three times.
  for (int i = 0; i < count; ++i) table_.RemoveRow(TableRow(row));
  return true;
}

bool FileTableModel::moveRows(const QModelIndex& sourceParent, int sourceRow, int count,
                              const QModelIndex& destinationParent, int destinationChild) {
  if (sourceParent.isValid() || destinationParent.isValid() || count != 1) return false;
  if (sourceRow < 0 || sourceRow >= rowCount() || destinationChild < 0 ||
      destinationChild > rowCount())
    return false;
  // Qt names the row to insert before; the table names the final position.
  const int to = destinationChild > sourceRow ? destinationChild - 1 : destinationChild;
  // For source row 1, a destinationChild of 1 or 2 gives 1, which is no move; 3 gives 2, and 0
  // gives 0.
  if (to == sourceRow) return false;
  table_.MoveRow(TableRow(sourceRow), TableRow(to));
  return true;
}

void FileTableModel::EmptyRowCompletely(int modelRow) { table_.EmptyRowCompletely(TableRow(modelRow)); }

void FileTableModel::CellChanged(int col, int row) {
  // Header texts are no model cells, so a change in row 0 needs its own signal; ModelRow(0) would
  // be -1.
  if (row == 0) {
    emit headerDataChanged(Qt::Horizontal, col, col);
    return;
  }
  const QModelIndex i = index(ModelRow(row), col);
  emit dataChanged(i, i);
}

void FileTableModel::RowsAboutToBeInserted(int first, int last) {
  beginInsertRows(QModelIndex(), ModelRow(first), ModelRow(last));
}

void FileTableModel::RowsInserted() { endInsertRows(); }

void FileTableModel::RowsAboutToBeRemoved(int first, int last) {
  beginRemoveRows(QModelIndex(), ModelRow(first), ModelRow(last));
}

void FileTableModel::RowsRemoved() { endRemoveRows(); }

void FileTableModel::RowAboutToBeMoved(int from, int to) {
  const int source = ModelRow(from);
  const int target = ModelRow(to);
  // Turns the final position back into the row to insert before: source 0 to target 2 passes 3,
  // while source 2 to target 0 passes 0. Without this step, moving down by one would name the row
  // right after the source, which Qt refuses as no move.
  beginMoveRows(QModelIndex(), source, source, QModelIndex(), target > source ? target + 1 : target);
}

void FileTableModel::RowMoved() { endMoveRows(); }

// A sort keeps persistent indexes at their positions: the current row keeps
// its number although it may now hold another file.
void FileTableModel::LayoutAboutToChange() { emit layoutAboutToBeChanged(); }

void FileTableModel::LayoutChanged() { emit layoutChanged(); }

void FileTableModel::AboutToReset() { beginResetModel(); }

void FileTableModel::Reset() { endResetModel(); }

}  // namespace quarvel
