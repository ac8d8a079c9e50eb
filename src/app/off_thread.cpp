// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/off_thread.h"

#include <QApplication>
#include <QEvent>
#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <memory>

namespace quarvel {

namespace {

constexpr int kDelayMs = 500;
const char* const kReading = QT_TRANSLATE_NOOP("quarvel::RunOffThread", "正在读取源文件，请稍候……");

bool IsUserInput(QEvent::Type type) {
  switch (type) {
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::ShortcutOverride:
    case QEvent::Shortcut:
    case QEvent::ContextMenu:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletRelease:
      return true;
    default:
      return false;
  }
}

class InputSwallower : public QObject {
 protected:
  bool eventFilter(QObject*, QEvent* event) override { return IsUserInput(event->type()); }
};

}  // namespace

void DiscardHeldInput() {
  InputSwallower swallower;
  qApp->installEventFilter(&swallower);
  QCoreApplication::processEvents();
  qApp->removeEventFilter(&swallower);
}

void RunOffThread(const std::function<void()>& work) {
  QEventLoop loop;
  std::unique_ptr<QThread> thread(QThread::create(work));
  QObject::connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit,
                   Qt::QueuedConnection);
  // Only a dialog to look at: the reading cannot be stopped half-way, and
  // the input that waits is dropped with the rest. It need not be modal,
  // since no input reaches the window meanwhile, and is not: a question the
  // command asks next is then the one modal box on the screen.
  std::unique_ptr<QProgressDialog> dialog;
  QTimer delay;
  delay.setSingleShot(true);
  QObject::connect(&delay, &QTimer::timeout, &loop, [&dialog] {
    QWidget* owner = QApplication::activeWindow();
    dialog = std::make_unique<QProgressDialog>(
        QCoreApplication::translate("quarvel::RunOffThread", kReading), QString(), 0, 0, owner);
    if (owner) dialog->setWindowTitle(owner->windowTitle());
    dialog->setCancelButton(nullptr);
    dialog->setMinimumDuration(0);
    dialog->show();
  });
  delay.start(kDelayMs);
  thread->start();
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  delay.stop();
  thread->wait();
  dialog.reset();
  DiscardHeldInput();
}

}  // namespace quarvel
