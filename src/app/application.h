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

class QuarvelApplication : public QApplication {
 public:
  QuarvelApplication(int& argc, char** argv);

  // Delivers the event; a failure thrown by the receiver is shown in the
  // failure box and the program carries on with the next event.
  bool notify(QObject* receiver, QEvent* event) override;
};

}  // namespace quarvel
