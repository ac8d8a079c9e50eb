// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The file name editor: a line edit with an ellipsis button at its right end
// that asks for a file.

#include <QLineEdit>

class QToolButton;

namespace quarvel {

class EllipsisEdit : public QLineEdit {
  Q_OBJECT

 public:
  explicit EllipsisEdit(QWidget* parent = nullptr);
  QToolButton* Button() const { return button_; }

 signals:
  void ellipsisClicked();

 protected:
  void resizeEvent(QResizeEvent* event) override;

 private:
  QToolButton* button_;
};

}  // namespace quarvel
