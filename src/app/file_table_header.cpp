// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_table_header.h"

#include <QMouseEvent>
#include <QPainter>

#include "app/grid_look.h"

namespace quarvel {

// Draws the column titles with the grid's fixed-cell look at a set height, and reports presses and
// double clicks by logical column, so a column the user has moved keeps its number.
FileTableHeader::FileTableHeader(int height, QWidget* parent)
    : QHeaderView(Qt::Horizontal, parent), height_(height) {
  setFont(GridFixedFont());
}

QSize FileTableHeader::sizeHint() const { return QSize(QHeaderView::sizeHint().width(), height_); }

void FileTableHeader::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const {
  if (!rect.isValid()) return;
  PaintFixedBackground(painter, rect);
  PaintCellLines(painter, rect);
  const QString text = model()->headerData(logicalIndex, Qt::Horizontal).toString();
  const auto align = model()->headerData(logicalIndex, Qt::Horizontal, Qt::TextAlignmentRole)
                         .value<Qt::Alignment>();
  PaintCellText(painter, rect, text, align, GridFixedFont(), palette().color(QPalette::WindowText));
}

void FileTableHeader::mousePressEvent(QMouseEvent* event) {
  const int col = logicalIndexAt(event->position().toPoint());
  // logicalIndexAt gives -1 beyond the last section, where no signal is sent.
  if (col >= 0) emit cellPressed(col);
  QHeaderView::mousePressEvent(event);
}

void FileTableHeader::mouseDoubleClickEvent(QMouseEvent* event) {
  const int col = logicalIndexAt(event->position().toPoint());
  if (col >= 0) emit cellDoubleClicked(col);
  // The base handler is left out, so QHeaderView's own double-click signals do not fire; a press,
  // by contrast, still reaches it.
  event->accept();
}

}  // namespace quarvel
