// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How the file table's cells and header are drawn: the design's colours and
// fonts, the gradient of fixed cells, the lines between cells and one line of
// cell text. Shared by the cell delegate and the header view.

#include <QColor>
#include <QFont>
#include <QRect>
#include <QString>

class QPainter;

namespace quarvel {

inline const QColor kGridLineColor(0xD0, 0xD7, 0xE5);
inline const QColor kGridSelectionColor(0xF1, 0xC1, 0x5E);

QFont GridCellFont();
QFont GridFixedFont();

void PaintFixedBackground(QPainter* painter, const QRect& rect);
// Lines between all cells: each cell draws its right and bottom edge.
void PaintCellLines(QPainter* painter, const QRect& rect);
// One line of text in the cell; text wider than the cell is shortened with
// an ellipsis where `elide` says (Qt::ElideNone: cut at the cell's edge).
void PaintCellText(QPainter* painter, const QRect& rect, const QString& text, Qt::Alignment align,
                   const QFont& font, const QColor& color, Qt::TextElideMode elide = Qt::ElideNone);

}  // namespace quarvel
