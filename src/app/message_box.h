#pragma once
// The program's warning and error boxes: modal, owned by the main window,
// one OK button, the message alone.

#include <QString>

class QWidget;

namespace quarvel {

enum class BoxIcon { Warning, Error, Information };

// Shows a real modal QMessageBox and waits until it is closed.
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon);

}  // namespace quarvel
