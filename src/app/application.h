// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The application object: the program's title and the last line of defence
// for failures that escape a handler.

#include <QApplication>
#include <QString>

namespace quarvel {

inline constexpr const char* kAppTitle = "Quarvel V1.1";

// A failure's message as the error box shows it: a full stop is added when
// the last character sorts after ".".
QString WithFullStop(const QString& message);

// The box for a failure no command handled: the message, the application
// title as caption, an error icon and OK.
void ShowFailureBox(const QString& message);

// Installs the toolkit's own texts (dialog buttons, file dialog labels) in
// Simplified Chinese, like every text of the program, so no dialog mixes two
// languages; falls back to the user's language when they are not installed.
// Returns the language installed, or an empty text when none was.
QString InstallToolkitTexts();

// Chooses the language from the environment (LanguageFromEnvironment) for
// the window and the core's messages: in English the window's own English
// texts and the toolkit's (English by itself), in Chinese the toolkit's
// Chinese texts. Replaces what an earlier call installed.
void InstallLanguage();

class QuarvelApplication : public QApplication {
 public:
  QuarvelApplication(int& argc, char** argv);

  // Delivers the event; a failure thrown by the receiver is shown in the
  // failure box and the program carries on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quarvel
