// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/grid_look.h"

#include <QFontMetrics>
#include <QLinearGradient>
#include <QPainter>
#include <algorithm>

#include "app/design_font.h"

namespace quarvel {

namespace {

const QColor kFixedTop(0xF7, 0xF7, 0xF7);
const QColor kFixedBottom(0xDE, 0xDE, 0xDE);

}  // namespace

QFont GridCellFont() { return DesignFont(QStringLiteral("Arial"), 11); }

QFont GridFixedFont() { return DesignFont(QStringLiteral("Tahoma"), 11, /*bold=*/true); }

void PaintFixedBackground(QPainter* painter, const QRect& rect) {
  QLinearGradient gradient(rect.topLeft(), rect.bottomLeft());
  gradient.setColorAt(0, kFixedTop);
  gradient.setColorAt(1, kFixedBottom);
  painter->fillRect(rect, gradient);
}

void PaintCellLines(QPainter* painter, const QRect& rect) {
  painter->setPen(kGridLineColor);
  painter->drawLine(rect.topRight(), rect.bottomRight());
  painter->drawLine(rect.bottomLeft(), rect.bottomRight());
}

// The baseline comes from the cell font's own ascent and descent. Laid out
// as a paragraph, a line takes the tallest line of every face it falls back
// to (Chinese faces often have a tall one), which pushed the baseline down
// until underscores and descenders fell on the grid line.
void PaintCellText(QPainter* painter, const QRect& rect, const QString& text, Qt::Alignment align,
                   const QFont& font, const QColor& color, Qt::TextElideMode elide) {
  if (text.isEmpty()) return;
  const QRect area = rect.adjusted(2, 2, -3, -2);
  const QFontMetrics metrics(font);
  const QString shown =
      elide == Qt::ElideNone ? text : metrics.elidedText(text, elide, area.width());
  const int width = metrics.horizontalAdvance(shown);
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
  painter->drawText(QPoint(x, top + metrics.ascent()), shown);
  painter->restore();
}

}  // namespace quarvel
