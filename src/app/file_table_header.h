// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file table's header row: fixed cells with the design's gradient, bold
// font and the model's header alignment. Presses and double-clicks on it are
// the grid's clicks on row 0.

#include <QHeaderView>

namespace quarvel {

class FileTableHeader : public QHeaderView {
  Q_OBJECT

 public:
  FileTableHeader(int height, QWidget* parent);
  QSize sizeHint() const override;

 signals:
  void cellPressed(int col);
  void cellDoubleClicked(int col);

 protected:
  void paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const override;
  void mousePressEvent(QMouseEvent* event) override;
  void mouseDoubleClickEvent(QMouseEvent* event) override;

 private:
  int height_;
};

}  // namespace quarvel
