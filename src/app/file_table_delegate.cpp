// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_table_delegate.h"

#include <QEvent>
#include <QPainter>
#include <QPersistentModelIndex>

#include "app/ellipsis_edit.h"
#include "app/file_table_model.h"
#include "app/grid_look.h"
#include "app/image_list.h"

namespace quarvel {

namespace {

// Paints cells from the model's roles and runs their line editors. Two properties kept on the
// editor widget tie the methods together: createEditor stores the edited cell there for
// EditedIndex, and the button's handler raises a flag that eventFilter reads to keep the editor
// open. Typed text leaves by signal at each change and reaches the model through setModelData when
// the view commits.
const char* const kEllipsisActive = "quarvelEllipsisActive";
const char* const kEditedIndex = "quarvelEditedIndex";

}  // namespace

FileTableDelegate::FileTableDelegate(QObject* parent) : QStyledItemDelegate(parent) {}

void FileTableDelegate::paint(QPainter* painter, const QStyleOptionViewItem& option,
                              const QModelIndex& index) const {
  const QRect rect = option.rect;
  // Cells that can never be selected are the fixed ones.
  const bool fixed = !(index.flags() & Qt::ItemIsSelectable);
  if (fixed)
    PaintFixedBackground(painter, rect);
  else if (option.state & QStyle::State_Selected)
    painter->fillRect(rect, kGridSelectionColor);
  else
    painter->fillRect(rect, option.palette.color(QPalette::Base));
  PaintCellLines(painter, rect);

  const QVariant image = index.data(FileTableModel::ImageRole);
  // A valid image value settles the cell: without an image list or with a null picture it stays
  // blank and does not fall back to text.
  if (image.isValid()) {
    // An image cell shows its picture, centred and at the top, and no text.
    if (images_) {
      const QPixmap pixmap = images_->Image(image.toInt());
      if (!pixmap.isNull()) {
        const int x = rect.x() + (rect.width() - ImageList::kImageSize) / 2;
        painter->drawPixmap(x, rect.y(), pixmap);
      }
    }
    return;
  }
  PaintCellText(painter, rect, index.data(Qt::DisplayRole).toString(),
                Qt::Alignment(index.data(Qt::TextAlignmentRole).toInt()),
                fixed ? GridFixedFont() : GridCellFont(),
                index.data(Qt::ForegroundRole).value<QColor>(),
                static_cast<Qt::TextElideMode>(index.data(FileTableModel::ElideRole).toInt()));
}

QWidget* FileTableDelegate::createEditor(QWidget* parent, const QStyleOptionViewItem&,
                                         const QModelIndex& index) const {
  // A persistent index follows its cell when rows are inserted or moved and turns invalid when the
  // row is removed; a plain index kept by the handlers below would go stale.
  const QPersistentModelIndex persistent(index);
  QLineEdit* editor = nullptr;
  if (index.data(FileTableModel::EditorKindRole).toInt() == static_cast<int>(EditorKind::EditBtn)) {
    auto* withButton = new EllipsisEdit(parent);
    connect(withButton, &EllipsisEdit::ellipsisClicked, withButton, [this, withButton, persistent]() {
      if (!persistent.isValid()) return;
      QString text = withButton->text();
      // The dialog takes the focus; the editor stays open meanwhile.
      withButton->setProperty(kEllipsisActive, true);
      // createEditor is const but signals are not, hence the cast. A receiver may replace text
      // through the reference.
      emit const_cast<FileTableDelegate*>(this)->ellipsisClicked(persistent, text);
      // Lowered before the focus returns, so the next real loss of focus commits and closes the
      // editor as usual.
      withButton->setProperty(kEllipsisActive, false);
      // setText fires textChanged, so a replaced name is announced through editorTextChanged just
      // like a typed one.
      if (text != withButton->text()) withButton->setText(text);
      withButton->setFocus();
    });
    editor = withButton;
  } else {
    editor = new QLineEdit(parent);
  }
  editor->setFrame(false);
  editor->setFont(GridCellFont());
  editor->setProperty(kEditedIndex, QVariant::fromValue(persistent));
  connect(editor, &QLineEdit::textChanged, editor, [this, persistent](const QString& text) {
    if (persistent.isValid()) emit const_cast<FileTableDelegate*>(this)->editorTextChanged(persistent, text);
  });
  return editor;
}

QModelIndex FileTableDelegate::EditedIndex(const QWidget* editor) {
  // A widget without the property gives an invalid index.
  return editor->property(kEditedIndex).value<QPersistentModelIndex>();
}

void FileTableDelegate::setEditorData(QWidget* editor, const QModelIndex& index) const {
  auto* line = static_cast<QLineEdit*>(editor);
  const QString text = index.data(Qt::EditRole).toString();
  // The cell follows the editor on every change; writing the same text back
  // would only move the cursor.
  if (line->text() != text) line->setText(text);
}

void FileTableDelegate::setModelData(QWidget* editor, QAbstractItemModel* model,
                                     const QModelIndex& index) const {
  model->setData(index, static_cast<QLineEdit*>(editor)->text(), Qt::EditRole);
}

void FileTableDelegate::updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                                             const QModelIndex&) const {
  // The cell's last pixel column and row stay uncovered: a 100 by 18 cell gets a 99 by 17 editor.
  editor->setGeometry(option.rect.adjusted(0, 0, -1, -1));
}

bool FileTableDelegate::eventFilter(QObject* object, QEvent* event) {
  // The base class would commit and close the editor on this event. Returning false skips that,
  // yet still lets the editor itself see the loss of focus.
  if (event->type() == QEvent::FocusOut && object->property(kEllipsisActive).toBool()) return false;
  return QStyledItemDelegate::eventFilter(object, event);
}

}  // namespace quarvel
