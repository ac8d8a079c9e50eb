// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The program's warning and error boxes: modal, owned by the main window,
// one OK button, the message and, where a file operation failed, its reason.

#include <QString>

#include "language/message.h"

class QWidget;

namespace quarvel {

enum class BoxIcon { Warning, Error, Information };

// Shows a real modal QMessageBox and waits until it is closed. A `detail`
// (which file, and why it failed) is shown under the message. Texts are
// shown as they are: the window's own come from tr().
void ShowMessageBox(QWidget* owner, const QString& text, const QString& caption, BoxIcon icon,
                    const QString& detail = {});

// The same for what the core tells, worded in the user's language.
void ShowMessageBox(QWidget* owner, const Message& text, const QString& caption, BoxIcon icon,
                    const Message& detail = {});
void ShowMessageBox(QWidget* owner, const std::string& text, const QString& caption, BoxIcon icon,
                    const QString& detail = {}) = delete;

// Asks a question with the buttons 是 and 否 (Yes and No in English), 否 the
// default (also for Esc); true when the user chose 是.
bool AskQuestion(QWidget* owner, const QString& text, const QString& caption);

}  // namespace quarvel
