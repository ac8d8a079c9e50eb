// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Helpers for window tests that drive the real TForm1: answering modal boxes
// and file dialogs from a timer, making files on disk, dropping file URLs and
// finding the grid's cells on screen.

#include <QByteArray>
#include <QDialogButtonBox>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QObject>
#include <QPoint>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <deque>
#include <functional>
#include <utility>

class QAction;
class QMenu;
class QTemporaryDir;
class QWidget;

namespace quarvel {
class TForm1;
}

namespace quarvel::test {

// One message box as the user saw it.
struct SeenBox {
  QString text;
  QString caption;
  QMessageBox::Icon icon = QMessageBox::NoIcon;
  QString detail;  // the text under the message
};

// While alive, answers every modal QMessageBox that comes up with `button`
// (OK by default) and records it. Other modal widgets are left alone unless
// `onOther` is set, which is then called once for each new one, from the
// event loop (so it may itself bring up further modal boxes).
class ModalAnswerer {
 public:
  explicit ModalAnswerer(QMessageBox::StandardButton button = QMessageBox::Ok);
  ~ModalAnswerer();
  ModalAnswerer(const ModalAnswerer&) = delete;
  ModalAnswerer& operator=(const ModalAnswerer&) = delete;

  QList<SeenBox> boxes;
  // Called for a modal widget that is not a message box (a file dialog).
  std::function<void(QWidget*)> onOther;
  // Answer for the next boxes; lets a test say No to one question.
  QMessageBox::StandardButton button;

 private:
  void Poll();
  QTimer timer_;
  QPointer<QWidget> lastOther_;  // a later dialog may reuse the address
};

// Answers modal widgets one step each, in the order they appear, and notes
// every one in `seen`: "title|text|icon" for a message box ("title|text|
// icon|detail" when it has a detail text), "title|proposed
// name" for a file dialog, the class name otherwise, with " (window hidden)"
// when no main window was visible then. A modal widget without a step left is
// rejected, and one that a step left open for seconds (a failed check) is
// noted as "left open: title" and rejected, so a test fails instead of
// hanging. A dialog that is active again after its own box closed is not
// answered twice.
class ModalScript : public QObject {
 public:
  using Step = std::function<void(QWidget*)>;

  ModalScript();
  void Then(Step step) { steps_.push_back(std::move(step)); }
  bool AllAnswered() const { return steps_.empty(); }
  // What was seen since the last call.
  QStringList TakeSeen() { return std::exchange(seen, {}); }
  QStringList seen;

 private:
  struct Handled {
    QPointer<QWidget> widget;
    QElapsedTimer since;
  };
  void Tick();

  QTimer timer_;
  QList<Handled> handled_;
  std::deque<Step> steps_;
};

// Steps for a ModalScript: reject the dialog; press a message box button.
ModalScript::Step RejectDialog();
ModalScript::Step PressBoxButton(QMessageBox::StandardButton which);

// Answers the next file dialog: types `path` into its name box and accepts,
// or cancels when `path` is empty. Use as ModalAnswerer::onOther.
std::function<void(QWidget*)> ChooseInFileDialog(const QString& path);

// Puts `path` whole into a file dialog's name box, after showing the path's
// folder and giving the box the focus. The dialog copies what it selects in
// its listing into the box unless the box has the focus, and a full path
// would then turn into a bare name in whichever folder the dialog shows; a
// dialog that comes up under load may not have the focus yet.
void EnterFileName(QWidget* fileDialog, const QString& path);

// The file's bytes, or "<missing>" when it cannot be read, so a comparison
// with expected bytes fails with a readable message.
QByteArray ReadFileBytes(const QString& path);

// `length` bytes that differ from file to file with `seed` and never repeat
// within 256 bytes, so a byte put at the wrong place shows.
QByteArray Pattern(int length, int seed);

// Writes `bytes` to `path`, replacing it and creating missing folders.
void WriteFileBytes(const QString& path, const QByteArray& bytes);

// A path as a drop or a file dialog hands it to the window: with the
// system's separators ("C:\fw\a.bin" on Windows, "/" elsewhere).
QString Native(const QString& path);

// A file of `size` bytes (byte i holds i & 0xFF) at dir/name; returns the path.
QString MakeFile(const QTemporaryDir& dir, const QString& name, qint64 size);

// Drops local file URLs on the window at `pos` (window coordinates) the way
// the platform does: drag enter, then drop, routed to the widget under the
// point. Pending events are processed afterwards.
void DropFiles(QWidget* window, const QStringList& paths, QPoint pos);
// The same with URLs as given, e.g. one whose path bytes are not UTF-8.
void DropUrls(QWidget* window, const QList<QUrl>& urls, QPoint pos);

// Centre of a grid cell in the grid's viewport coordinates (row 0: header).
QPoint CellCentre(const TForm1& form, int col, int row);
// Clicks or double-clicks a cell of the grid with the mouse; a double-click
// is press, release, double-click press, release.
void DoubleClickCell(TForm1& form, int col, int row);
void ClickCell(TForm1& form, int col, int row);

// Opens `menu` from the form's menu bar with the mouse and clicks `item` in it.
void ChooseFromMenu(TForm1& form, QMenu* menu, QAction* item);

// Shows the form and waits until it is the active window; false on timeout.
bool ShowAndActivate(TForm1& form);

}  // namespace quarvel::test
