// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Draws and edits the file table's cells from what the model says of each:
// shown text, alignment, text colour, image, how a long text is shortened,
// whether the cell is a fixed one and which editor it takes. It holds no
// rule of its own.

#include <QStyledItemDelegate>

namespace quarvel {

class ImageList;

class FileTableDelegate : public QStyledItemDelegate {
  Q_OBJECT

 public:
  explicit FileTableDelegate(QObject* parent = nullptr);
  void SetImageList(const ImageList* images) { images_ = images; }

  void paint(QPainter* painter, const QStyleOptionViewItem& option,
             const QModelIndex& index) const override;
  QWidget* createEditor(QWidget* parent, const QStyleOptionViewItem& option,
                        const QModelIndex& index) const override;
  void setEditorData(QWidget* editor, const QModelIndex& index) const override;
  void setModelData(QWidget* editor, QAbstractItemModel* model,
                    const QModelIndex& index) const override;
  void updateEditorGeometry(QWidget* editor, const QStyleOptionViewItem& option,
                            const QModelIndex& index) const override;

  // The cell an editor edits.
  static QModelIndex EditedIndex(const QWidget* editor);

 signals:
  // Every change of an open editor's text.
  void editorTextChanged(const QModelIndex& index, const QString& text);
  // The ellipsis button: `text` is the editor's text and may be replaced.
  void ellipsisClicked(const QModelIndex& index, QString& text);

 protected:
  bool eventFilter(QObject* object, QEvent* event) override;

 private:
  const ImageList* images_ = nullptr;
};

}  // namespace quarvel
