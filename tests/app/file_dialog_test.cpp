// The shared open and save dialog objects: the questions before creating or
// overwriting a file, the remembered filter entry and the default extension.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFileDialog>
#include <QLineEdit>
#include <QMessageBox>
#include <QTemporaryDir>
#include <QTest>
#include <functional>

#include "app/file_dialog.h"
#include "support/app_test_support.h"

using namespace quarvel;

namespace {

const char* const kFilter = "Bin File (*.bin)|*.bin|Hex File (*.hex)|*.hex|Any file (*.*)|*.*";

using Step = std::function<void(QWidget*)>;

// Plays the user's part while a dialog runs: each step acts once on the next
// modal widget that comes up.
class Script {
 public:
  explicit Script(QList<Step> steps) : steps_(std::move(steps)) {
    timer_.setInterval(20);
    QObject::connect(&timer_, &QTimer::timeout, [this]() {
      QWidget* modal = QApplication::activeModalWidget();
      if (!modal || modal == last_ || steps_.isEmpty()) return;
      last_ = modal;
      // Run outside the timer: a step may bring up a nested modal loop, and a
      // timer does not fire again while its own slot runs.
      QMetaObject::invokeMethod(
          modal, [modal, step = steps_.takeFirst()]() { step(modal); }, Qt::QueuedConnection);
    });
    timer_.start();
  }
  bool Done() const { return steps_.isEmpty(); }

 private:
  QList<Step> steps_;
  QTimer timer_;
  QWidget* last_ = nullptr;
};

Step Type(const QString& name) {
  return [name](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialog);
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    edit->setText(name);
    QTest::keyClick(edit, Qt::Key_Return);
  };
}

Step Answer(QMessageBox::StandardButton button, QStringList* seen) {
  return [button, seen](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box);
    *seen << box->text();
    box->button(button)->click();
  };
}

Step Cancel() {
  return [](QWidget* w) { QTest::keyClick(w, Qt::Key_Escape); };
}

}  // namespace

class FileDialogTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

  FileDialog Dialog(FileDialog::Kind kind) {
    FileDialog d(kind);
    d.Filter = QString::fromLatin1(kFilter);
    d.DefaultExt = QStringLiteral("Bin");
    d.Title = QStringLiteral("标题");
    d.FileName = dir_.filePath(QStringLiteral("start.bin"));
    return d;
  }

 private slots:
  void saveAsksBeforeCreating() {
    FileDialog save = Dialog(FileDialog::Kind::Save);
    const QString target = dir_.filePath(QStringLiteral("new"));
    // No keeps the dialog open; the second try is confirmed.
    QStringList boxes;
    Script script({Type(target), Answer(QMessageBox::No, &boxes), Type(target),
                   Answer(QMessageBox::Yes, &boxes)});
    QVERIFY(save.Execute(nullptr));
    QVERIFY(script.Done());
    QCOMPARE(boxes.size(), 2);
    QVERIFY(boxes[0].contains(QStringLiteral("要创建该文件吗")));
    QCOMPARE(save.FileName, target + QStringLiteral(".Bin"));
    QVERIFY(!QFile::exists(save.FileName));
  }

  void saveAsksBeforeOverwriting() {
    FileDialog save = Dialog(FileDialog::Kind::Save);
    const QString existing = test::MakeFile(dir_, QStringLiteral("old.bin"), 4);
    QStringList boxes;
    Script script({Type(existing), Answer(QMessageBox::Yes, &boxes)});
    QVERIFY(save.Execute(nullptr));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].contains(QStringLiteral("要创建该文件吗")));
    QCOMPARE(save.FileName, existing);
  }

  void saveRefusesMissingFolder() {
    FileDialog save = Dialog(FileDialog::Kind::Save);
    QStringList boxes;
    Script script({Type(dir_.filePath(QStringLiteral("no/such/x.bin"))),
                   Answer(QMessageBox::Ok, &boxes), Cancel()});
    QVERIFY(!save.Execute(nullptr));
    QVERIFY(script.Done());
    QVERIFY(boxes[0].contains(QStringLiteral("路径不存在")));
  }

  void openTakesExistingFilesOnly() {
    FileDialog open = Dialog(FileDialog::Kind::Open);
    const QString existing = test::MakeFile(dir_, QStringLiteral("there.hex"), 4);
    QStringList boxes;
    Script script({Type(dir_.filePath(QStringLiteral("absent.bin"))),
                   Answer(QMessageBox::Ok, &boxes), Type(existing)});
    QVERIFY(open.Execute(nullptr));
    QCOMPARE(open.FileName, existing);
    QCOMPARE(boxes.size(), 1);
  }

  // A bare name lies in the current folder, whatever folder an earlier dialog
  // of the process showed.
  void bareNameStartsInCurrentFolder() {
    QTemporaryDir other;
    const QString previous = QDir::currentPath();
    QVERIFY(QDir::setCurrent(other.path()));
    FileDialog save = Dialog(FileDialog::Kind::Save);
    save.FileName = QStringLiteral("unnamed.Cfg");
    QString shownDir;
    QString shownName;
    Script script({[&](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog);
      shownDir = dialog->directory().absolutePath();
      shownName = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"))->text();
      dialog->reject();
    }});
    QVERIFY(!save.Execute(nullptr));
    QDir::setCurrent(previous);
    QCOMPARE(QFileInfo(shownDir).canonicalFilePath(), QFileInfo(other.path()).canonicalFilePath());
    QCOMPARE(shownName, QStringLiteral("unnamed.Cfg"));
  }

  // The entry confirmed last is preselected next time; a cancel changes
  // nothing, and another filter list on the same object keeps the number.
  void filterEntryIsRemembered() {
    FileDialog open = Dialog(FileDialog::Kind::Open);
    QCOMPARE(open.FilterIndex(), 1);
    const QString existing = test::MakeFile(dir_, QStringLiteral("any.dat"), 4);

    QString preselected;
    auto recordAndPick = [&preselected](int index, const QString& name) {
      return [&preselected, index, name](QWidget* w) {
        auto* dialog = qobject_cast<QFileDialog*>(w);
        QVERIFY(dialog);
        preselected = dialog->selectedNameFilter();
        if (index >= 0) dialog->selectNameFilter(dialog->nameFilters().at(index));
        auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
        if (name.isEmpty()) {
          QTest::keyClick(edit, Qt::Key_Escape);
        } else {
          edit->setText(name);
          QTest::keyClick(edit, Qt::Key_Return);
        }
      };
    };
    {
      Script script({recordAndPick(2, existing)});
      QVERIFY(open.Execute(nullptr));
      QCOMPARE(preselected, QStringLiteral("Bin File (*.bin)"));
    }
    QCOMPARE(open.FilterIndex(), 3);
    {
      Script script({recordAndPick(0, QString())});
      QVERIFY(!open.Execute(nullptr));
      QCOMPARE(preselected, QStringLiteral("Any file (*)"));
    }
    QCOMPARE(open.FilterIndex(), 3);
    open.Filter = QStringLiteral("Config File (*.Cfg)|*.Cfg|Any file (*.*)|*.*");
    {
      Script script({recordAndPick(-1, QString())});
      QVERIFY(!open.Execute(nullptr));
      QCOMPARE(preselected, QStringLiteral("Config File (*.Cfg)"));
    }
  }
};

QTEST_MAIN(FileDialogTest)
#include "file_dialog_test.moc"
