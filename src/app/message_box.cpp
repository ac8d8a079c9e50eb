// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/message_box.h"

#include <QCoreApplication>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QScreen>
#include <QShowEvent>

#include "language/language.h"

namespace quarvel {

namespace {

// A box is placed over the middle of its owner. An owner that is not on the
// screen yet (the window while it is being created) has no place worth
// following, so such a box goes to the middle of the screen instead of the
// owner's unset position at the top left.
class PlacedMessageBox : public QMessageBox {
 public:
  using QMessageBox::QMessageBox;

 protected:
  void showEvent(QShowEvent* event) override {
    QMessageBox::showEvent(event);  // settles the size, places over the owner
    QWidget* owner = parentWidget();
    if (event->spontaneous() || !owner || owner->window()->isVisible()) return;
    const QRect area = screen()->availableGeometry();
    move(area.center() - QPoint(width() / 2, height() / 2));
  }
};

}  // namespace

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                    const QString& detail) {
  QMessageBox::Icon qtIcon = QMessageBox::Warning;
  switch (icon) {
    case BoxIcon::Warning: qtIcon = QMessageBox::Warning; break;
    case BoxIcon::Error: qtIcon = QMessageBox::Critical; break;
    case BoxIcon::Information: qtIcon = QMessageBox::Information; break;
  }
  PlacedMessageBox box(qtIcon, caption, text, QMessageBox::Ok, owner);
  box.setInformativeText(detail);
  // A detail names a file by its full path: room for a good part of it on
  // one line, not a column a few words wide under a short message.
  if (auto* label = box.findChild<QLabel*>(QStringLiteral("qt_msgbox_informativelabel")))
    label->setMinimumWidth(box.fontMetrics().averageCharWidth() * 50);
  box.exec();
}

void ShowMessageBox(QWidget* owner, const Message& text, const QString& caption, BoxIcon icon,
                    const Message& detail) {
  ShowMessageBox(owner, QString::fromStdString(Worded(text)), caption, icon, QString::fromStdString(Worded(detail)));
}

bool AskQuestion(QWidget* owner, const QString& text, const QString& caption) {
  PlacedMessageBox box(QMessageBox::Question, caption, text, QMessageBox::Yes | QMessageBox::No, owner);
  box.button(QMessageBox::Yes)->setText(QCoreApplication::translate("quarvel::MessageBox", "是"));
  box.button(QMessageBox::No)->setText(QCoreApplication::translate("quarvel::MessageBox", "否"));
  box.setDefaultButton(QMessageBox::No);
  box.setEscapeButton(QMessageBox::No);
  return box.exec() == QMessageBox::Yes;
}

}  // namespace quarvel
