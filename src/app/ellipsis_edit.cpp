// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/ellipsis_edit.h"

#include <QToolButton>

namespace quarvel {

// Keeps a button inside a line edit's right end and passes its clicks on as ellipsisClicked.
EllipsisEdit::EllipsisEdit(QWidget* parent) : QLineEdit(parent), button_(new QToolButton(this)) {
  button_->setObjectName(QStringLiteral("ellipsisButton"));
  button_->setText(QStringLiteral("..."));
  // A click must leave the focus in the edit.
  button_->setFocusPolicy(Qt::NoFocus);
  button_->setCursor(Qt::ArrowCursor);
  connect(button_, &QToolButton::clicked, this, &EllipsisEdit::ellipsisClicked);
}

void EllipsisEdit::resizeEvent(QResizeEvent* event) {
  QLineEdit::resizeEvent(event);
  // At a height of 16 the button and the text margin are both 18 wide, so text never runs under
  // it.
  const int w = height() + 2;
  button_->setGeometry(width() - w, 0, w, height());
  setTextMargins(0, 0, w, 0);
}

}  // namespace quarvel
