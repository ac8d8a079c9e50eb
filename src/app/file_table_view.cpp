// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_table_view.h"

#include <QApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QScrollBar>
#include <algorithm>

#include "app/file_table_delegate.h"
#include "app/file_table_header.h"
#include "app/file_table_model.h"
#include "app/grid_look.h"
#include "app/scroll_bar_style.h"

namespace quarvel {

// Builds a table view that turns input into signals in the file table's coordinates and sends row
// deletions and moves to the model. rowSelectMode_ decides both how the selection is formed and
// whether edit() lets an editor open. A press in the index column starts a row drag, which the
// move, release and paint handlers share through dragRow_, dropRow_ and dragging_. Around
// removals, moves and resets the current cell is saved and put back, with noScroll_ holding the
// view still meanwhile. SetFileModel() has to come before any work with rows.
FileTableView::FileTableView(QWidget* parent)
    : QTableView(parent), delegate_(new FileTableDelegate(this)) {
  auto* header = new FileTableHeader(kRowHeight, this);
  setHorizontalHeader(header);
  connect(header, &FileTableHeader::cellPressed, this, [this](int col) { emit clickCell(0, col); });
  connect(header, &FileTableHeader::cellDoubleClicked, this,
          [this](int col) { emit dblClickCell(0, col); });
  setItemDelegate(delegate_);
  connect(delegate_, &FileTableDelegate::editorTextChanged, this,
          [this](const QModelIndex& index, const QString& text) {
            // The column comes first here, whereas clickCell and dblClickCell give the row first.
            emit editChange(index.column(), FileTableModel::TableRow(index.row()), text);
          });
  connect(delegate_, &FileTableDelegate::ellipsisClicked, this,
          [this](const QModelIndex& index, QString& text) {
            // text is passed on by reference, so what a handler writes into it reaches the
            // delegate.
            emit ellipsClick(index.column(), FileTableModel::TableRow(index.row()), text);
          });
  setFont(GridCellFont());
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Tab moves on to the next control, not to the next cell.
  setTabKeyNavigation(false);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  // Selection behaviour and edit triggers match the initial rowSelectMode_ of true;
  // SetRowSelectMode() later changes all three together.
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  auto* scrollBarStyle = new ScrollBarStyle(kScrollBarWidth);
  // setStyle() takes no ownership, so the scroll bar is made the style's parent and deletes it.
  scrollBarStyle->setParent(verticalScrollBar());
  verticalScrollBar()->setStyle(scrollBarStyle);
  verticalScrollBar()->installEventFilter(this);

  verticalHeader()->hide();
  // The style's own minimum could be larger than the design's sizes and would then enlarge the
  // sections.
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  header->setMinimumSectionSize(1);
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setFixedHeight(kRowHeight);

  connect(qApp, &QApplication::focusChanged, this, &FileTableView::OnFocusChanged);
}

void FileTableView::SetImageList(const ImageList* images) { delegate_->SetImageList(images); }

void FileTableView::SetFileModel(FileTableModel* model) {
  model_ = model;
  setModel(model);
  for (int col = 0; col < 8; ++col) horizontalHeader()->resizeSection(col, kColumnWidths[col]);
  // Removing, moving or reloading rows keeps the current cell's position;
  // a removed last row hands it to the row above.
  connect(model, &QAbstractItemModel::rowsRemoved, this, &FileTableView::RestoreCurrent);
  // Slots run in the order of connection, and setModel() has already connected the view's own, so
  // RestoreCurrent() acts after the view has dealt with a reset.
  connect(model, &QAbstractItemModel::rowsAboutToBeMoved, this, &FileTableView::SaveCurrent);
  connect(model, &QAbstractItemModel::rowsMoved, this, &FileTableView::RestoreCurrent);
  connect(model, &QAbstractItemModel::modelAboutToBeReset, this, &FileTableView::SaveCurrent);
  connect(model, &QAbstractItemModel::modelReset, this, &FileTableView::RestoreCurrent);
}

// Saved before the view itself moves the current cell off the removed rows.
void FileTableView::rowsAboutToBeRemoved(const QModelIndex& parent, int start, int end) {
  SaveCurrent();
  QTableView::rowsAboutToBeRemoved(parent, start, end);
}

void FileTableView::SaveCurrent() {
  const QModelIndex current = currentIndex();
  savedRow_ = current.isValid() ? current.row() : -1;
  savedCol_ = current.isValid() ? current.column() : -1;
}

void FileTableView::RestoreCurrent() {
  if (savedRow_ < 0 || !model_ || model_->rowCount() == 0) return;
  // With five rows and row 4 current, removing it leaves rows 0 to 3, so min(4, 3) picks row 3.
  // After removing row 1, row 1 is current again and holds the file that followed.
  SetCurrent(std::min(savedRow_, model_->rowCount() - 1), savedCol_, false);
  savedRow_ = -1;
}

void FileTableView::SetCurrent(int modelRow, int col, bool scroll) {
  if (!model_ || !selectionModel()) return;
  const QModelIndex index = model_->index(modelRow, col);
  if (!index.isValid()) return;
  // setCurrentIndex() can make the view scroll to the new cell through scrollTo(), which noScroll_
  // blocks. The old value is put back, so a call made inside another one does not end the outer
  // block early.
  const bool oldNoScroll = noScroll_;
  noScroll_ = !scroll;
  QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
  if (rowSelectMode_) flags |= QItemSelectionModel::Rows;
  selectionModel()->setCurrentIndex(index, flags);
  noScroll_ = oldNoScroll;
}

void FileTableView::SetRowSelectMode(bool on) {
  rowSelectMode_ = on;
  setSelectionBehavior(on ? QAbstractItemView::SelectRows : QAbstractItemView::SelectItems);
  setEditTriggers(on ? QAbstractItemView::NoEditTriggers
                     : QAbstractItemView::SelectedClicked | QAbstractItemView::AnyKeyPressed |
                           QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed);
  // Selects the current cell again so that the selection takes its new shape, a whole row or one
  // cell, at once.
  const QModelIndex current = currentIndex();
  if (current.isValid()) SetCurrent(current.row(), current.column(), false);
}

void FileTableView::SelectRow(int row) {
  if (!model_ || !selectionModel()) return;
  const int modelRow = FileTableModel::ModelRow(row);
  const QModelIndex last = model_->index(modelRow, FileTableModel::ColDelete);
  if (!last.isValid()) return;
  const bool oldNoScroll = noScroll_;
  noScroll_ = true;
  // NoUpdate moves the current cell without touching the selection, which the next call then sets
  // as a range that leaves out the index column.
  selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(model_->index(modelRow, FileTableModel::ColFileName), last),
                           QItemSelectionModel::ClearAndSelect);
  noScroll_ = oldNoScroll;
}

// Leaves noScroll_ as it is, so unlike SelectRow() this can scroll the view to the cell. Row 0
// maps to model row -1, an invalid index, and is ignored.
void FileTableView::FocusCell(int col, int row) {
  if (!model_ || !selectionModel()) return;
  const QModelIndex index = model_->index(FileTableModel::ModelRow(row), col);
  if (!index.isValid()) return;
  // In row-selection mode the selection is always the current row.
  QItemSelectionModel::SelectionFlags flags = QItemSelectionModel::ClearAndSelect;
  if (rowSelectMode_) flags |= QItemSelectionModel::Rows;
  selectionModel()->setCurrentIndex(index, flags);
}

int FileTableView::CurrentRow() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? FileTableModel::TableRow(current.row()) : 0;
}

int FileTableView::CurrentCol() const {
  const QModelIndex current = currentIndex();
  return current.isValid() ? current.column() : 0;
}

QRect FileTableView::CellRect(int col, int row) const {
  if (row == 0) {
    const int x = horizontalHeader()->sectionViewportPosition(col);
    return QRect(x, 0, horizontalHeader()->sectionSize(col), horizontalHeader()->height());
  }
  return visualRect(model_->index(FileTableModel::ModelRow(row), col));
}

void FileTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (noScroll_) return;
  QTableView::scrollTo(index, hint);
}

bool FileTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!index.isValid() || rowSelectMode_) return false;
  // The release that ends a double-click is no second click.
  if (trigger == SelectedClicked && inReleaseAfterDoubleClick_) return false;
  if (!(model_->flags(index) & Qt::ItemIsEditable)) return false;
  return QTableView::edit(index, trigger, event);
}

// There is no range selection, so Ctrl never takes the current cell or row
// out of the selection.
QItemSelectionModel::SelectionFlags FileTableView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
  QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
  // Other bits such as Rows are kept, so in row mode the whole row is selected again.
  if (flags & QItemSelectionModel::Deselect)
    flags = (flags & ~QItemSelectionModel::Deselect) | QItemSelectionModel::ClearAndSelect;
  return flags;
}

void FileTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  // Read before the base call, which gives up the editor. The signal follows once the editor is
  // closed, whatever the hint, so a cancelled edit sends it too.
  const QModelIndex index = FileTableDelegate::EditedIndex(editor);
  QTableView::closeEditor(editor, hint);
  if (index.isValid()) emit editCellDone(index.column(), FileTableModel::TableRow(index.row()));
}

void FileTableView::mousePressEvent(QMouseEvent* event) {
  releaseAfterDoubleClick_ = false;
  const QPoint pos = event->position().toPoint();
  const QModelIndex index = indexAt(pos);
  if (!index.isValid()) {
    // Below the last row there is no cell: the grid takes the focus and the
    // current row stays selected, so Delete never hits a row that shows none.
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  emit clickCell(FileTableModel::TableRow(index.row()), index.column());
  if (index.column() == FileTableModel::ColIndex) {
    // The index cell is a fixed cell: pressing it only starts a row drag.
    if (event->button() == Qt::LeftButton) {
      dragRow_ = index.row();
      dropRow_ = index.row();
      dragStart_ = pos;
      dragging_ = false;
    }
    setFocus(Qt::MouseFocusReason);
    event->accept();
    return;
  }
  QTableView::mousePressEvent(event);
}

// rowAt() gives -1 where there is no row: a negative y then becomes the first row, any other y the
// last. With four rows, a drop in the empty space under row 3 gives 3.
int FileTableView::DropRowAt(int y) const {
  const int row = rowAt(y);
  if (row >= 0) return row;
  return y < 0 ? 0 : model_->rowCount() - 1;
}

void FileTableView::mouseMoveEvent(QMouseEvent* event) {
  if (dragRow_ >= 0) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint pos = event->position().toPoint();
    // The distance is the sum of both axes, so 6 across and 5 down make 11. Once it is reached,
    // the drag goes on until the release even if the mouse returns.
    if (!dragging_ && (pos - dragStart_).manhattanLength() >= QApplication::startDragDistance())
      dragging_ = true;
    if (dragging_) {
      dropRow_ = DropRowAt(pos.y());
      viewport()->update();
    }
    event->accept();
    return;
  }
  QTableView::mouseMoveEvent(event);
}

void FileTableView::mouseReleaseEvent(QMouseEvent* event) {
  if (dragRow_ >= 0) {
    const int from = dragRow_;
    const int to = dragging_ ? DropRowAt(event->position().toPoint().y()) : from;
    dragRow_ = -1;
    dragging_ = false;
    viewport()->update();
    // moveRow() wants the row to insert before: dropping row 1 on row 3 passes 4, dropping row 3
    // on row 1 passes 1.
    if (to != from) model_->moveRow(QModelIndex(), from, QModelIndex(), to > from ? to + 1 : to);
    event->accept();
    return;
  }
  // The double-click's flag is handed over for this one release, during which edit() refuses
  // SelectedClicked; otherwise the release could open an editor. Later releases count as normal
  // clicks again.
  inReleaseAfterDoubleClick_ = releaseAfterDoubleClick_;
  releaseAfterDoubleClick_ = false;
  QTableView::mouseReleaseEvent(event);
  inReleaseAfterDoubleClick_ = false;
}

void FileTableView::mouseDoubleClickEvent(QMouseEvent* event) {
  const QModelIndex index = indexAt(event->position().toPoint());
  if (!index.isValid()) {
    event->accept();
    return;
  }
  releaseAfterDoubleClick_ = true;
  // A handler of dblClickCell may switch the mode. Cell editing has to be on both before and after
  // the signal, so a double-click that turns it on does not also open an editor.
  const bool wasCellMode = !rowSelectMode_;
  emit dblClickCell(FileTableModel::TableRow(index.row()), index.column());
  // In cell-editing mode a double-click on an editable cell is the grid's own.
  if (wasCellMode && !rowSelectMode_ && index.isValid() && (index.flags() & Qt::ItemIsEditable))
    QTableView::mouseDoubleClickEvent(event);
  else
    event->accept();
}

void FileTableView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::AltModifier) &&
      state() != EditingState) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && model_) {
      // Kept because the index must not be used once its row is gone. The signal carries this old
      // number: deleting table row 3 of 5 sends 3, which by then belongs to the former row 4.
      const int row = current.row();
      // The only data row is emptied completely instead of removed.
      if (model_->rowCount() <= 1)
        model_->EmptyRowCompletely(row);
      else
        model_->removeRow(row);
      emit autoDeleteRow(FileTableModel::TableRow(row));
    }
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

// Accepted without scrolling, so the wheel neither moves the rows nor passes on to a parent
// widget.
void FileTableView::wheelEvent(QWheelEvent* event) { event->accept(); }

bool FileTableView::eventFilter(QObject* watched, QEvent* event) {
  if (watched == verticalScrollBar() && event->type() == QEvent::Wheel) return true;
  return QTableView::eventFilter(watched, event);
}

void FileTableView::paintEvent(QPaintEvent* event) {
  QTableView::paintEvent(event);
  if (!dragging_ || dropRow_ < 0 || dropRow_ == dragRow_) return;
  // Where the dragged row will land.
  const QRect target = visualRect(model_->index(dropRow_, 0));
  // Moving down, the row lands after the target, so the line goes under it; moving up, it lands
  // before the target. Row 1 dragged to row 3 draws the line below row 3.
  const int y = dropRow_ > dragRow_ ? target.bottom() : target.top();
  QPainter painter(viewport());
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
  painter.drawLine(0, y, viewport()->width(), y);
}

void FileTableView::OnFocusChanged(QWidget* old, QWidget* now) {
  // Child widgets such as the cell editors count as inside. When the whole application loses the
  // focus, now is null and no signal is sent.
  auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
  // Leaving for a cell editor is no exit; a dialog in another window is none
  // either.
  if (inside(old) && now && !inside(now) && now->window() == window()) emit focusLeft();
}

}  // namespace quarvel
