#include "app/message_box.h"

#include <QMessageBox>

namespace quarvel {

void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon) {
  QMessageBox::Icon qtIcon = QMessageBox::Warning;
  switch (icon) {
    case BoxIcon::Warning: qtIcon = QMessageBox::Warning; break;
    case BoxIcon::Error: qtIcon = QMessageBox::Critical; break;
    case BoxIcon::Information: qtIcon = QMessageBox::Information; break;
  }
  QMessageBox box(qtIcon, caption, text, QMessageBox::Ok, owner);
  box.exec();
}

}  // namespace quarvel
