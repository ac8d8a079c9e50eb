// SPDX-License-Identifier: GPL-3.0-or-later
// The shared open and save dialog objects: the questions before creating or
// overwriting a file, the remembered filter entry and the default extension.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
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

// Whether the folder's file system takes names that differ in letter case
// alone for one name, as Windows does.
bool FoldsCase(const QTemporaryDir& dir) {
  const QString probe = test::MakeFile(dir, QStringLiteral("case-probe.bin"), 1);
  const bool folds = QFileInfo::exists(dir.filePath(QStringLiteral("CASE-PROBE.BIN")));
  QFile::remove(probe);
  return folds;
}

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
    QCOMPARE(save.FileName, test::Native(target + QStringLiteral(".Bin")));
    QVERIFY(!QFile::exists(save.FileName));
  }

  // The user has just typed a new name on purpose: Enter creates it.
  void enterConfirmsCreating() {
    FileDialog save = Dialog(FileDialog::Kind::Save);
    const QString target = dir_.filePath(QStringLiteral("fresh"));
    QStringList boxes;
    Script script({Type(target), [&boxes](QWidget* w) {
                     auto* box = qobject_cast<QMessageBox*>(w);
                     QVERIFY(box);
                     boxes << box->text();
                     QTest::keyClick(box, Qt::Key_Return);
                   },
                   Cancel()});  // only reached when Enter did not confirm
    QVERIFY(save.Execute(nullptr));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(boxes[0].contains(QStringLiteral("要创建该文件吗")));
    QCOMPARE(save.FileName, test::Native(target + QStringLiteral(".Bin")));
  }

  // A name typed without extension gets "Bin"; a file that differs from the
  // result in letter case alone is the one chosen, an exact name always wins.
  // Save then asks before replacing it, or before creating a new file.
  void defaultExtensionFindsOtherCase_data() {
    QTest::addColumn<bool>("save");
    QTest::addColumn<QStringList>("files");  // made in a fresh folder; "x/" is a folder
    QTest::addColumn<QString>("typed");      // relative to the folder
    QTest::addColumn<QString>("chosen");
    QTest::addColumn<QString>("question");  // "replace", "create" or none
    // Whether the row's files can lie side by side where the file system
    // folds letter case (Windows); there any spelling of the chosen name
    // names the chosen file.
    QTest::addColumn<bool>("whereCaseFolds");

    QTest::newRow("open u1 finds u1.bin") << false << QStringList{"u1.bin"} << "u1" << "u1.bin"
                                          << QString() << true;
    QTest::newRow("save u1 replaces u1.bin")
        << true << QStringList{"u1.bin"} << "u1" << "u1.bin" << "replace" << true;
    QTest::newRow("open: exact name wins")
        << false << QStringList{"u1.bin", "u1.Bin", "U1.BIN"} << "u1" << "u1.Bin" << QString()
        << false;
    QTest::newRow("save: exact name wins")
        << true << QStringList{"U1.BIN", "u1.Bin"} << "u1" << "u1.Bin" << "replace" << false;
    QTest::newRow("typed part as typed wins")
        << false << QStringList{"U1.BIN", "u1.BIN", "u1.bin"} << "u1" << "u1.BIN" << QString()
        << false;
    QTest::newRow("then code point order")
        << true << QStringList{"u1.bin", "U1.bin", "U1.BIN"} << "U1" << "U1.BIN" << "replace"
        << false;
    QTest::newRow("typed case differs")
        << false << QStringList{"Boot.bin"} << "BOOT" << "Boot.bin" << QString() << true;
    QTest::newRow("in a typed subfolder")
        << false << QStringList{"sub/", "sub/U1.Bin"} << "sub/u1" << "sub/U1.Bin" << QString()
        << true;
    // There the typed name is the folder's.
    QTest::newRow("a folder is no file")
        << true << QStringList{"U1.BIN/"} << "u1" << "u1.Bin" << "create" << false;
    QTest::newRow("other name: new file")
        << true << QStringList{"u1.bin"} << "u2" << "u2.Bin" << "create" << true;
  }
  void defaultExtensionFindsOtherCase() {
    QFETCH(bool, save);
    QFETCH(QStringList, files);
    QFETCH(QString, typed);
    QFETCH(QString, chosen);
    QFETCH(QString, question);
    QFETCH(bool, whereCaseFolds);
    QTemporaryDir dir;
    const bool foldsCase = FoldsCase(dir);
    if (foldsCase && !whereCaseFolds)
      QSKIP("these names differ in letter case alone, which is one name on this file system");
    QStringList topLevel;
    for (const QString& name : files) {
      if (name.endsWith(u'/'))
        QVERIFY(QDir(dir.path()).mkpath(name));
      else
        test::MakeFile(dir, name, 4);
      if (!topLevel.contains(name.section(u'/', 0, 0))) topLevel << name.section(u'/', 0, 0);
    }
    FileDialog dialog = Dialog(save ? FileDialog::Kind::Save : FileDialog::Kind::Open);
    dialog.FileName = dir.filePath(QStringLiteral("start.bin"));
    QStringList boxes;
    QList<Step> steps{Type(typed)};
    if (!question.isEmpty()) steps << Answer(QMessageBox::Yes, &boxes);
    steps << Cancel() << Cancel();  // only reached when the name was refused
    Script script(steps);
    QVERIFY(dialog.Execute(nullptr));
    const Qt::CaseSensitivity sameName = foldsCase ? Qt::CaseInsensitive : Qt::CaseSensitive;
    QVERIFY2(dialog.FileName.compare(test::Native(dir.filePath(chosen)), sameName) == 0, qPrintable(dialog.FileName));
    QCOMPARE(boxes.size(), question.isEmpty() ? 0 : 1);
    if (!question.isEmpty()) {
      QVERIFY2(boxes[0].contains(QFileInfo(chosen).fileName(), sameName), qPrintable(boxes[0]));
      QCOMPARE(boxes[0].contains(QStringLiteral("要创建该文件吗")), question == "create");
    }
    // Nothing was renamed or made on the way.
    QStringList listed = QDir(dir.path()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
    listed.sort();
    topLevel.sort();
    QCOMPARE(listed, topLevel);
  }

  void saveAsksBeforeOverwriting() {
    FileDialog save = Dialog(FileDialog::Kind::Save);
    const QString existing = test::MakeFile(dir_, QStringLiteral("old.bin"), 4);
    QStringList boxes;
    Script script({Type(existing), Answer(QMessageBox::Yes, &boxes)});
    QVERIFY(save.Execute(nullptr));
    QCOMPARE(boxes.size(), 1);
    QVERIFY(!boxes[0].contains(QStringLiteral("要创建该文件吗")));
    QCOMPARE(save.FileName, test::Native(existing));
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
    QCOMPARE(open.FileName, test::Native(existing));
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
