// SPDX-License-Identifier: GPL-3.0-or-later
#include "support/app_test_support.h"

#include <QApplication>
#include <QDir>
#include <QDropEvent>
#include <QFile>
#include <QAbstractButton>
#include <QFileDialog>
#include <QFileInfo>
#include <QHeaderView>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QMimeData>
#include <QTemporaryDir>
#include <QTest>
#include <QUrl>
#include <QWindow>

#include "app/file_table_view.h"
#include "app/main_form.h"

namespace quarvel::test {

// Lets a test work a real window while the call that opened a modal widget is still blocked.
// Timers keep firing inside a modal loop, so ModalAnswerer and ModalScript poll for the active
// modal widget from there: the first presses one fixed button, the second takes its queued steps
// in order. Either must exist before the call that opens the dialog. The remaining functions write
// and read files or send drops, clicks and menu choices, and the window must be shown before
// events are sent to it.
ModalAnswerer::ModalAnswerer(QMessageBox::StandardButton b) : button(b) {
  timer_.setInterval(20);
  QObject::connect(&timer_, &QTimer::timeout, [this]() { Poll(); });
  timer_.start();
}

ModalAnswerer::~ModalAnswerer() { timer_.stop(); }

void ModalAnswerer::Poll() {
  QWidget* modal = QApplication::activeModalWidget();
  if (!modal || !modal->isVisible()) return;
  if (auto* box = qobject_cast<QMessageBox*>(modal)) {
    // Recorded before the answer, because the click ends the box's loop and its owner may then
    // destroy it.
    boxes.push_back({box->text(), box->windowTitle(), box->icon(), box->informativeText()});
    // Null when the box lacks that button: with `button` set to No, a box offering only OK is
    // answered by OK, and one with neither is rejected.
    QAbstractButton* answer = box->button(button);
    if (!answer) answer = box->button(QMessageBox::Ok);
    if (answer)
      answer->click();
    else
      box->reject();
    return;
  }
  // A dialog stays active over many 20 ms ticks; remembering it keeps `onOther` from running at
  // each one.
  if (onOther && modal != lastOther_) {
    lastOther_ = modal;
    // Outside the timer's slot: answering may open a nested modal loop, and
    // the timer would not fire inside it.
    QMetaObject::invokeMethod(
        modal, [modal, act = onOther]() { act(modal); }, Qt::QueuedConnection);
  }
}

std::function<void(QWidget*)> ChooseInFileDialog(const QString& path) {
  return [path](QWidget* widget) {
    auto* dialog = qobject_cast<QFileDialog*>(widget);
    if (!dialog) return;
    if (path.isEmpty()) {
      dialog->reject();
      return;
    }
    // The name of the line edit in Qt's own dialog. Where it is not found, the path is selected
    // through the API, and `accept`, being protected, is invoked by name.
    auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (name) {
      EnterFileName(dialog, path);
      QTest::keyClick(name, Qt::Key_Return);
    } else {
      dialog->selectFile(path);
      QMetaObject::invokeMethod(dialog, "accept");
    }
  };
}

void EnterFileName(QWidget* fileDialog, const QString& path) {
  auto* dialog = qobject_cast<QFileDialog*>(fileDialog);
  if (!dialog) return;
  auto* name = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
  if (!name) return;
  const QFileInfo info(path);
  // A relative path, or one in a folder that does not exist, leaves the dialog's folder as it is.
  if (info.isAbsolute() && info.absoluteDir().exists()) dialog->setDirectory(info.absolutePath());
  // Only a widget in the active window can have the focus, so activation comes first.
  dialog->activateWindow();
  name->setFocus(Qt::OtherFocusReason);
  // The text is set either way; focus only makes the dialog act as if typed.
  [[maybe_unused]] const bool focused = QTest::qWaitFor([name]() { return name->hasFocus(); }, 2000);
  name->setText(path);
}

ModalScript::ModalScript() {
  timer_.setInterval(15);
  connect(&timer_, &QTimer::timeout, this, [this] { Tick(); });
  timer_.start();
}

void ModalScript::Tick() {
  QWidget* w = QApplication::activeModalWidget();
  if (!w || !w->isVisible()) return;
  // Queued on the widget itself, so the call is dropped if the widget is destroyed first.
  const auto reject = [](QWidget* widget) {
    QMetaObject::invokeMethod(
        widget,
        [widget] {
          if (auto* d = qobject_cast<QDialog*>(widget)) d->reject();
          else widget->close();
        },
        Qt::QueuedConnection);
  };
  for (Handled& h : handled_) {
    if (h.widget != w) continue;
    // The clock runs from first sight, including time spent under a nested box. Invalidating it
    // below limits the note and the rejection to one per widget.
    if (h.since.isValid() && h.since.elapsed() > 5000) {
      seen << QStringLiteral("left open: ") + w->windowTitle();
      h.since.invalidate();
      reject(w);
    }
    return;
  }
  // Entries whose widget was destroyed have become null and are dropped here.
  handled_.removeIf([](const Handled& h) { return h.widget.isNull(); });
  Handled handled{w, {}};
  handled.since.start();
  handled_.append(handled);

  // Built before the step runs, since the step may close the widget. The icon is written as its
  // number: a question box gives "title|text|4".
  QString note;
  if (auto* box = qobject_cast<QMessageBox*>(w)) {
    note = box->windowTitle() + u'|' + box->text() + u'|' + QString::number(box->icon());
    if (!box->informativeText().isEmpty()) note += u'|' + box->informativeText();
  } else if (auto* dialog = qobject_cast<QFileDialog*>(w)) {
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    note = dialog->windowTitle() + u'|' + (edit ? edit->text() : QStringLiteral("?"));
  } else {
    note = QString::fromLatin1(w->metaObject()->className());
  }
  bool windowVisible = false;
  for (QWidget* top : QApplication::topLevelWidgets()) {
    if (qobject_cast<TForm1*>(top) && top->isVisible()) windowVisible = true;
  }
  if (!windowVisible) note += QStringLiteral(" (window hidden)");
  seen << note;

  if (steps_.empty()) {
    reject(w);
    return;
  }
  // Taken off the queue before it runs, so a nested box gets the following step. AllAnswered()
  // therefore means that the last step was handed out, not that it has finished.
  Step step = std::move(steps_.front());
  steps_.pop_front();
  // Queued, so that a nested box opened by the step finds this timer free.
  QMetaObject::invokeMethod(w, [step, w] { step(w); }, Qt::QueuedConnection);
}

ModalScript::Step RejectDialog() {
  return [](QWidget* w) {
    auto* dialog = qobject_cast<QDialog*>(w);
    // A failed check returns from the step with the dialog still open; Tick() rejects it after its
    // five seconds.
    QVERIFY(dialog);
    dialog->reject();
  };
}

ModalScript::Step PressBoxButton(QMessageBox::StandardButton which) {
  return [which](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box);
    QVERIFY(box->button(which));
    box->button(which)->click();
  };
}

QByteArray ReadFileBytes(const QString& path) {
  QFile f(path);
  if (!f.open(QIODevice::ReadOnly)) return "<missing>";
  return f.readAll();
}

QByteArray Pattern(int length, int seed) {
  QByteArray bytes(length, '\0');
  // 7 shares no factor with 256, so values recur only after 256 bytes. Seed 250 gives 0xFA, 0x01,
  // 0x08, as the sum wraps at a byte.
  for (int i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed + i * 7);
  return bytes;
}

void WriteFileBytes(const QString& path, const QByteArray& bytes) {
  // QFile creates the file but not its folders.
  QDir().mkpath(QFileInfo(path).absolutePath());
  QFile f(path);
  // On failure this leaves only the present function; the caller carries on with the test marked
  // as failed.
  QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
  f.write(bytes);
}

QString Native(const QString& path) { return QDir::toNativeSeparators(path); }

QString MakeFile(const QTemporaryDir& dir, const QString& name, qint64 size) {
  const QString path = dir.filePath(name);
  QFile file(path);
  // The path is returned even when the file could not be created.
  if (!file.open(QIODevice::WriteOnly)) return path;
  QByteArray bytes(size, Qt::Uninitialized);
  for (qint64 i = 0; i < size; ++i) bytes[i] = static_cast<char>(i & 0xFF);
  file.write(bytes);
  return path;
}

void DropFiles(QWidget* window, const QStringList& paths, QPoint pos) {
  QList<QUrl> urls;
  for (const QString& p : paths) urls << QUrl::fromLocalFile(p);
  DropUrls(window, urls, pos);
}

void DropUrls(QWidget* window, const QList<QUrl>& urls, QPoint pos) {
  QMimeData mime;
  mime.setUrls(urls);
  // File managers offer the paths as plain text too, which text boxes take.
  QStringList paths;
  for (const QUrl& url : urls) paths << url.toLocalFile();
  mime.setText(paths.join(u'\n'));
  // A widget has a window handle only once its native window exists, so `window` must be a
  // top-level widget already shown.
  QWindow* handle = window->windowHandle();
  // The enter event comes first because Qt picks the widget that takes part in the drag there; a
  // drop without it reaches none.
  QDragEnterEvent enter(pos, Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &enter);
  QDropEvent drop(QPointF(pos), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
  QCoreApplication::sendEvent(handle, &drop);
  QCoreApplication::processEvents();
}

QPoint CellCentre(const TForm1& form, int col, int row) {
  return form.asg->CellRect(col, row).center();
}

void ClickCell(TForm1& form, int col, int row) {
  // The header is a widget of its own, so a row 0 click must go there and not to the viewport.
  QWidget* target = row == 0 ? static_cast<QWidget*>(form.asg->horizontalHeader())
                             : form.asg->viewport();
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, CellCentre(form, col, row));
}

void DoubleClickCell(TForm1& form, int col, int row) {
  QWidget* target = row == 0 ? static_cast<QWidget*>(form.asg->horizontalHeader())
                             : form.asg->viewport();
  const QPoint at = CellCentre(form, col, row);
  // QTest's double-click is the second press alone.
  QTest::mouseClick(target, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseDClick(target, Qt::LeftButton, Qt::NoModifier, at);
  QTest::mouseRelease(target, Qt::LeftButton, Qt::NoModifier, at);
}

void ChooseFromMenu(TForm1& form, QMenu* menu, QAction* item) {
  QTest::mouseClick(form.MainMenu1, Qt::LeftButton, Qt::NoModifier,
                    form.MainMenu1->actionGeometry(menu->menuAction()).center());
  // The item's position is read only once the menu is up; on timeout the function returns without
  // clicking it.
  QTRY_VERIFY(menu->isVisible());
  QTest::mouseClick(menu, Qt::LeftButton, Qt::NoModifier, menu->actionGeometry(item).center());
}

bool ShowAndActivate(TForm1& form) {
  form.show();
  form.activateWindow();
  return QTest::qWaitForWindowActive(&form);
}

}  // namespace quarvel::test
