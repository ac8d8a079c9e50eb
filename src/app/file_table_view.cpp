#include "app/file_table_view.h"

#include <QApplication>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QProxyStyle>
#include <QScrollBar>
#include <QStyleFactory>
#include <QStyledItemDelegate>
#include <QToolButton>
#include <algorithm>

#include "app/design_font.h"
#include "app/file_table_model.h"
#include "app/image_list.h"

namespace quarvel {

namespace {

const QColor kLineColor(0xD0, 0xD7, 0xE5);
const QColor kFixedTop(0xF7, 0xF7, 0xF7);
const QColor kFixedBottom(0xDE, 0xDE, 0xDE);
const QColor kSelection(0xF1, 0xC1, 0x5E);
const char* const kEllipsisActive = "quarvelEllipsisActive";
const char* const kEditCol = "quarvelEditCol";
const char* const kEditRow = "quarvelEditRow";

QFont CellFont() { return DesignFont(QStringLiteral("Arial"), 11); }

QFont FixedFont() { return DesignFont(QStringLiteral("Tahoma"), 11, /*bold=*/true); }

void PaintFixedBackground(QPainter* painter, const QRect& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, kFixedTop);
  gradient.setColorAt(1, kFixedBottom);
  painter->fillRect(rect, gradient);
}

// Lines between all cells: each cell draws its right and bottom edge.
void PaintCellLines(QPainter* painter, const QRect& rect) {
  painter->setPen(kLineColor);
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}

// The baseline comes from the cell font's own ascent and descent. Laid out
// as a paragraph, a line takes the tallest line of every face it falls back
// to (Chinese faces often have a tall one), which pushed the baseline down
// until underscores and descenders fell on the grid line.
void PaintCellText(QPainter* painter, const QRect& rect, const QString& text,
                   Qt::Alignment align, const QFont& font, const QColor& color) {
  if (text.isEmpty()) return;
  const QRect area = rect.adjusted(2, 2, -3, -2);
  const QFontMetrics metrics(font);
  const int width = metrics.horizontalAdvance(text);
  int x = area.left();
  if (align & Qt::AlignHCenter)
    x += (area.width() - width) / 2;
  else if (align & Qt::AlignRight)
    x = area.right() + 1 - width;
  const int lineHeight = metrics.ascent() + metrics.descent();
  int top = area.top();
  if (align & Qt::AlignVCenter)
    top += (area.height() - lineHeight) / 2;
  else if (align & Qt::AlignBottom)
    top = area.bottom() + 1 - lineHeight;
  // Never onto the cell's bottom line.
  top = std::max(rect.top(), std::min(top, rect.bottom() - lineHeight));
  painter->save();
  painter->setClipRect(rect);
  painter->setFont(font);
  painter->setPen(color);
  painter->drawText(QPoint(x, top + metrics.ascent()), text);
  painter->restore();
}

// The scroll area lays its bar out at the width the style gives, so the bar's
// own style says the design's width; its buttons stay square with it.
class ScrollBarStyle : public QProxyStyle {
 public:
  ScrollBarStyle() : QProxyStyle(QStyleFactory::create(QApplication::style()->name())) {}

  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override {
    if (metric == PM_ScrollBarExtent) return FileTableView::kScrollBarWidth;
    return QProxyStyle::pixelMetric(metric, option, widget);
  }
};

class GridHeader : public QHeaderView {
 public:
  explicit GridHeader(FileTableView* view) : QHeaderView(Qt::Horizontal, view), view_(view) {
    setFont(FixedFont());
  }

  QSize sizeHint() const override {
    return QSize(QHeaderView::sizeHint().width(), FileTableView::kRowHeight);
  }

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override {
    if (!rect.isValid()) return;
    PaintFixedBackground(painter, rect);
    PaintCellLines(painter, rect);
    const QString text = model()->headerData(logicalIndex, Qt::Horizontal).toString();
    PaintCellText(painter, rect, text, view_->CellAlignment(logicalIndex, 0), FixedFont(),
                  palette().color(QPalette::WindowText));
  }

  void mousePressEvent(QMouseEvent* event) override {
    const int col = logicalIndexAt(event->position().toPoint());
    if (col >= 0 && view_->Events.clickCell) view_->Events.clickCell(0, col);
    QHeaderView::mousePressEvent(event);
  }

  void mouseDoubleClickEvent(QMouseEvent* event) override {
    const int col = logicalIndexAt(event->position().toPoint());
    if (col >= 0 && view_->Events.dblClickCell) view_->Events.dblClickCell(0, col);
    event->accept();
  }

 private:
  FileTableView* view_;
};

class GridDelegate : public QStyledItemDelegate {
 public:
  explicit GridDelegate(FileTableView* view) : QStyledItemDelegate(view), view_(view) {}

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override {
    const QRect rect = option.rect;
    const int col = index.column();
    const int row = FileTableModel::TableRow(index.row());
    const bool fixed = col == FileTableModel::ColIndex;
    if (fixed)
      PaintFixedBackground(painter, rect);
    else if (option.state & QStyle::State_Selected)
      painter->fillRect(rect, kSelection);
    else
      painter->fillRect(rect, option.palette.color(QPalette::Base));
    PaintCellLines(painter, rect);

    const QVariant image = index.data(FileTableModel::ImageRole);
    if (image.isValid()) {
      // An image cell shows its picture, centred and at the top, and no text.
      if (view_->Images()) {
        const QPixmap pixmap = view_->Images()->Image(image.toInt());
        if (!pixmap.isNull()) {
          const int x = rect.x() + (rect.width() - ImageList::kImageSize) / 2;
          painter->drawPixmap(x, rect.y(), pixmap);
        }
      }
      return;
    }
    const QColor color = index.data(Qt::ForegroundRole).value<QColor>();
    PaintCellText(painter, rect, view_->DisplayText(index), view_->CellAlignment(col, row),
                  fixed ? FixedFont() : CellFont(), color);
  }

  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem&,
                        const QModelIndex& index) const override {
    const int col = index.column();
    const int row = FileTableModel::TableRow(index.row());
    QLineEdit* editor = nullptr;
    if (view_->EditorType(col, row) == EditorKind::EditBtn) {
      auto* withButton = new EllipsisEdit(parent);
      QPersistentModelIndex persistent(index);
      FileTableView* view = view_;
      QObject::connect(withButton, &EllipsisEdit::ellipsisClicked, withButton,
                       [view, withButton, persistent]() {
                         if (!persistent.isValid() || !view->Events.ellipsClick) return;
                         QString text = withButton->text();
                         // The dialog takes the focus; the editor stays open meanwhile.
                         withButton->setProperty(kEllipsisActive, true);
                         view->Events.ellipsClick(persistent.column(),
                                                  FileTableModel::TableRow(persistent.row()), text);
                         withButton->setProperty(kEllipsisActive, false);
                         if (text != withButton->text()) withButton->setText(text);
                         withButton->setFocus();
                       });
      editor = withButton;
    } else {
      editor = new QLineEdit(parent);
    }
    editor->setFrame(false);
    editor->setFont(CellFont());
    editor->setProperty(kEditCol, col);
    editor->setProperty(kEditRow, row);
    QPersistentModelIndex persistent(index);
    FileTableView* view = view_;
    QObject::connect(editor, &QLineEdit::textChanged, editor, [view, persistent](const QString& text) {
      if (persistent.isValid() && view->Events.editChange)
        view->Events.editChange(persistent.column(), FileTableModel::TableRow(persistent.row()), text);
    });
    return editor;
  }

  void setEditorData(QWidget* editor, const QModelIndex& index) const override {
    auto* line = static_cast<QLineEdit*>(editor);
    const QString text = index.data(Qt::EditRole).toString();
    // The cell follows the editor on every change; writing the same text back
    // would only move the cursor.
    if (line->text() != text) line->setText(text);
  }

  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override {
    model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
  }

  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex&) const override {
    editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
  }

 protected:
  bool eventFilter(QObject* object, QEvent* event) override {
    if (event->type() == QEvent::FocusOut && object->property(kEllipsisActive).toBool())
      return false;
    return QStyledItemDelegate::eventFilter(object, event);
  }

 private:
  FileTableView* view_;
};

}  // namespace

EllipsisEdit::EllipsisEdit(QWidget* parent) : QLineEdit(parent), button_(new QToolButton(this)) {
  button_->setObjectName(QStringLiteral("ellipsisButton"));
  button_->setText(QStringLiteral("..."));
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setCursor(Qt::ArrowCursor);
  connect(button_, &QToolButton::clicked, this, &EllipsisEdit::ellipsisClicked);
}

void EllipsisEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  const int w = height() + 2;
  button_->setGeometry(width() - w, 0, w, height());
  setTextMargins(0, 0, w, 0);
}

FileTableView::FileTableView(QWidget* parent) : QTableView(parent) {
  setHorizontalHeader(new GridHeader(this));
  setItemDelegate(new GridDelegate(this));
  setFont(CellFont());
  setShowGrid(false);
  setWordWrap(false);
  setCornerButtonEnabled(false);
  // Tab moves on to the next control, not to the next cell.
  setTabKeyNavigation(false);
  setSortingEnabled(false);
  setSelectionMode(QAbstractItemView::SingleSelection);
  setSelectionBehavior(QAbstractItemView::SelectRows);
  setEditTriggers(QAbstractItemView::NoEditTriggers);
  setDragDropMode(QAbstractItemView::NoDragDrop);
  setAcceptDrops(false);
  viewport()->setAcceptDrops(false);
  setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOn);
  setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
  setVerticalScrollMode(QAbstractItemView::ScrollPerItem);
  auto* scrollBarStyle = new ScrollBarStyle;
  scrollBarStyle->setParent(verticalScrollBar());
  verticalScrollBar()->setStyle(scrollBarStyle);
  verticalScrollBar()->installEventFilter(this);

  verticalHeader()->hide();
  verticalHeader()->setMinimumSectionSize(1);
  verticalHeader()->setDefaultSectionSize(kRowHeight);
  verticalHeader()->setSectionResizeMode(QHeaderView::Fixed);

  QHeaderView* header = horizontalHeader();
  header->setMinimumSectionSize(1);
  header->setSectionsClickable(false);
  header->setSectionsMovable(false);
  header->setHighlightSections(false);
  header->setStretchLastSection(false);
  header->setSectionResizeMode(QHeaderView::Fixed);
  header->setFixedHeight(kRowHeight);

  connect(qApp, &QApplication::focusChanged, this, &FileTableView::OnFocusChanged);
}

void FileTableView::SetFileModel(FileTableModel* model) {
  model_ = model;
  setModel(model);
  for (int col = 0; col < 8; ++col) horizontalHeader()->resizeSection(col, kColumnWidths[col]);
  // Removing, moving or reloading rows keeps the current cell's position;
  // a removed last row hands it to the row above.
  connect(model, &QAbstractItemModel::rowsRemoved, this, &FileTableView::RestoreCurrent);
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
  SetCurrent(std::min(savedRow_, model_->rowCount() - 1), savedCol_, false);
  savedRow_ = -1;
}

void FileTableView::SetCurrent(int modelRow, int col, bool scroll) {
  if (!model_ || !selectionModel()) return;
  const QModelIndex index = model_->index(modelRow, col);
  if (!index.isValid()) return;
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
  selectionModel()->setCurrentIndex(last, QItemSelectionModel::NoUpdate);
  selectionModel()->select(QItemSelection(model_->index(modelRow, FileTableModel::ColFileName), last),
                           QItemSelectionModel::ClearAndSelect);
  noScroll_ = oldNoScroll;
}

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

QString FileTableView::DisplayText(const QModelIndex& index) const {
  QString text = index.data(Qt::DisplayRole).toString();
  if (Events.getDisplText)
    Events.getDisplText(index.column(), FileTableModel::TableRow(index.row()), text);
  return text;
}

Qt::Alignment FileTableView::CellAlignment(int col, int row) const {
  Qt::Alignment align = Qt::AlignHCenter | Qt::AlignTop;
  if (Events.getAlignment) Events.getAlignment(col, row, align);
  return align;
}

EditorKind FileTableView::EditorType(int col, int row) const {
  EditorKind kind = EditorKind::Normal;
  if (Events.getEditorType) Events.getEditorType(col, row, kind);
  return kind;
}

void FileTableView::scrollTo(const QModelIndex& index, ScrollHint hint) {
  if (noScroll_) return;
  QTableView::scrollTo(index, hint);
}

bool FileTableView::edit(const QModelIndex& index, EditTrigger trigger, QEvent* event) {
  if (!index.isValid() || rowSelectMode_) return false;
  // The release that ends a double-click is no second click.
  if (trigger == SelectedClicked && inReleaseAfterDoubleClick_) return false;
  bool canEdit = (model_->flags(index) & Qt::ItemIsEditable) != 0;
  if (canEdit && Events.canEditCell)
    Events.canEditCell(index.column(), FileTableModel::TableRow(index.row()), canEdit);
  if (!canEdit) return false;
  return QTableView::edit(index, trigger, event);
}

// There is no range selection, so Ctrl never takes the current cell or row
// out of the selection.
QItemSelectionModel::SelectionFlags FileTableView::selectionCommand(const QModelIndex& index,
                                                                    const QEvent* event) const {
  QItemSelectionModel::SelectionFlags flags = QTableView::selectionCommand(index, event);
  if (flags & QItemSelectionModel::Deselect)
    flags = (flags & ~QItemSelectionModel::Deselect) | QItemSelectionModel::ClearAndSelect;
  return flags;
}

void FileTableView::closeEditor(QWidget* editor, QAbstractItemDelegate::EndEditHint hint) {
  const int col = editor->property(kEditCol).toInt();
  const int row = editor->property(kEditRow).toInt();
  QTableView::closeEditor(editor, hint);
  if (Events.editCellDone) Events.editCellDone(col, row);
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
  if (Events.clickCell) Events.clickCell(FileTableModel::TableRow(index.row()), index.column());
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

int FileTableView::DropRowAt(int y) const {
  const int row = rowAt(y);
  if (row >= 0) return row;
  return y < 0 ? 0 : model_->rowCount() - 1;
}

void FileTableView::mouseMoveEvent(QMouseEvent* event) {
  if (dragRow_ >= 0) {
    if (!(event->buttons() & Qt::LeftButton)) return;
    const QPoint pos = event->position().toPoint();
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
    if (to != from) model_->moveRow(QModelIndex(), from, QModelIndex(), to > from ? to + 1 : to);
    event->accept();
    return;
  }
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
  const bool wasCellMode = !rowSelectMode_;
  if (Events.dblClickCell) Events.dblClickCell(FileTableModel::TableRow(index.row()), index.column());
  const bool editable =
      index.column() == FileTableModel::ColFileName || index.column() == FileTableModel::ColOffset;
  // In cell-editing mode a double-click on an editable cell is the grid's own.
  if (wasCellMode && !rowSelectMode_ && editable && index.isValid())
    QTableView::mouseDoubleClickEvent(event);
  else
    event->accept();
}

void FileTableView::keyPressEvent(QKeyEvent* event) {
  if (event->key() == Qt::Key_Delete && !(event->modifiers() & Qt::AltModifier) &&
      state() != EditingState) {
    const QModelIndex current = currentIndex();
    if (current.isValid() && model_) {
      const int row = current.row();
      // The only data row is emptied completely instead of removed.
      if (model_->rowCount() <= 1)
        model_->EmptyRowCompletely(row);
      else
        model_->removeRow(row);
      if (Events.autoDeleteRow) Events.autoDeleteRow(FileTableModel::TableRow(row));
    }
    event->accept();
    return;
  }
  QTableView::keyPressEvent(event);
}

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
  const int y = dropRow_ > dragRow_ ? target.bottom() : target.top();
  QPainter painter(viewport());
  painter.setPen(QPen(QColor(0x30, 0x30, 0x30), 2));
  painter.drawLine(0, y, viewport()->width(), y);
}

void FileTableView::OnFocusChanged(QWidget* old, QWidget* now) {
  auto inside = [this](QWidget* w) { return w && (w == this || isAncestorOf(w)); };
  // Leaving for a cell editor is no exit; a dialog in another window is none
  // either.
  if (inside(old) && now && !inside(now) && now->window() == window() && Events.exit)
    Events.exit();
}

}  // namespace quarvel
