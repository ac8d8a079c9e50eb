// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The grid that shows the file table: fixed header row and index column,
// whole-row or single-cell selection, in-place editors, row dragging by the
// index cell and the Delete key. What each cell shows and whether it can be
// edited is the model's; what the program does on a click, double-click, edit
// or deletion is left to the handlers connected to its signals. Rows and
// columns in the signals are those of the file table (row 0: the header).

#include <QTableView>

namespace quarvel {

class FileTableDelegate;
class FileTableModel;
class ImageList;

class FileTableView : public QTableView {
  Q_OBJECT

 public:
  static constexpr int kRowHeight = 18;
  static constexpr int kScrollBarWidth = 18;
  static constexpr int kColumnWidths[8] = {32, 414, 70, 70, 22, 22, 22, 22};

  explicit FileTableView(QWidget* parent = nullptr);

  void SetFileModel(FileTableModel* model);
  FileTableModel* FileModel() const { return model_; }
  void SetImageList(const ImageList* images);

  // On: whole rows are selected and no cell can be edited. Off: single
  // cells are selected and editable cells open an editor on a second click
  // or a typed character.
  void SetRowSelectMode(bool on);
  bool RowSelectMode() const { return rowSelectMode_; }
  // Columns 1 to 7 of the row become the selection and its last cell the
  // current cell; the view does not scroll.
  void SelectRow(int row);
  // The cell becomes the current and only selected cell.
  void FocusCell(int col, int row);
  // Current cell in table coordinates; row 0 when there is none.
  int CurrentRow() const;
  int CurrentCol() const;
  // Where a cell is drawn, in viewport coordinates (row 0: the header).
  QRect CellRect(int col, int row) const;

  void scrollTo(const QModelIndex& index, ScrollHint hint = EnsureVisible) override;
  // Typing never jumps to another row.
  void keyboardSearch(const QString&) override {}

 signals:
  void clickCell(int row, int col);  // mouse press, before the grid acts
  void dblClickCell(int row, int col);
  void focusLeft();  // the keyboard focus went to another control of the window
  void editChange(int col, int row, const QString& text);
  void ellipsClick(int col, int row, QString& text);
  void editCellDone(int col, int row);
  void autoDeleteRow(int row);  // after the Delete key

 protected slots:
  void rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) override;

 protected:
  bool edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) override;
  QItemSelectionModel::SelectionFlags selectionCommand(const QModelIndex& index,
                                                       const QEvent* event) const override;
  void closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseMoveEvent(QMouseEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void wheelEvent(QWheelEvent* event) override;
  void paintEvent(QPaintEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void SetCurrent(int modelRow, int col, bool scroll);
  void SaveCurrent();
  void RestoreCurrent();
  void OnFocusChanged(QWidget* old, QWidget* now);
  int DropRowAt(int y) const;

  FileTableModel* model_ = nullptr;
  FileTableDelegate* delegate_;
  bool rowSelectMode_ = true;
  bool noScroll_ = false;
  bool releaseAfterDoubleClick_ = false;
  bool inReleaseAfterDoubleClick_ = false;
  int savedRow_ = -1;
  int savedCol_ = -1;
  int dragRow_ = -1;   // model row pressed in the index column
  int dropRow_ = -1;
  bool dragging_ = false;
  QPoint dragStart_;
};

}  // namespace quarvel
