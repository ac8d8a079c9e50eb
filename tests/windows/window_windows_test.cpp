// SPDX-License-Identifier: GPL-3.0-or-later
// The window as Windows has it: the automatic configuration beside the .exe
// (its extension replaced, not appended) or, where the .exe's folder cannot
// be written, in %LOCALAPPDATA%\quarvel; stay on top as the system's topmost
// band; paths shown and kept as Windows writes them ("C:\fw\boot.bin").
// window_windows_test.sh runs it once from a writable folder and once from a
// read-only one (QUARVEL_TEST_FOLDER_READ_ONLY=1).

#include <windows.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/auto_cfg_path.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "support/app_test_support.h"
#include "table/file_table.h"

using namespace quarvel;
using quarvel::test::ModalScript;

namespace {

// Runs `command` with its file dialog answered by `path` and each of
// `questions` boxes after it by Yes; false when a step was left over.
bool WithDialog(QAction* command, const QString& path, int questions) {
  ModalScript answers;
  answers.Then(test::ChooseInFileDialog(path));
  for (int i = 0; i < questions; ++i) answers.Then(test::PressBoxButton(QMessageBox::Yes));
  command->trigger();
  return QTest::qWaitFor([&answers] { return answers.AllAnswered(); }, 10000);
}

}  // namespace

class WindowWindowsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  bool readOnly_ = qEnvironmentVariableIntValue("QUARVEL_TEST_FOLDER_READ_ONLY") == 1;

  QString Expected() const {
    if (!readOnly_) {
      const QFileInfo exe(QCoreApplication::applicationFilePath());
      return exe.absolutePath() + u'/' + exe.completeBaseName() + QStringLiteral(".Cfg");
    }
    return QDir::fromNativeSeparators(qEnvironmentVariable("LOCALAPPDATA")) +
           QStringLiteral("/quarvel/quarvel.Cfg");
  }

 private slots:
  void init() { QFile::remove(Expected()); }
  void cleanup() { QFile::remove(Expected()); }

  void automaticConfigurationFile() {
    QVERIFY(!qEnvironmentVariable("LOCALAPPDATA").isEmpty());
    QCOMPARE(AutoCfgPathOfThisProgram().toLower(), Expected().toLower());

    const QString source = test::MakeFile(dir_, QStringLiteral("boot.bin"), 100);
    {
      TForm1 form;
      QVERIFY(test::ShowAndActivate(form));
      QVERIFY(!form.acAtuoLoadCfg->isChecked());
      form.AddBinFile(source, 0, false);
      form.acAtuoLoadCfg->trigger();
      form.close();
    }
    QVERIFY2(QFileInfo(Expected()).isFile(), qPrintable(Expected()));
    if (readOnly_) {
      QVERIFY(!QFileInfo::exists(QFileInfo(QCoreApplication::applicationFilePath()).absolutePath() +
                                 QStringLiteral("/window_windows_test.Cfg")));
    }
    TForm1 again;
    QVERIFY(again.acAtuoLoadCfg->isChecked());
    QCOMPARE(again.GetCell(colFileName, 1), source);
    again.acAtuoLoadCfg->trigger();  // off: the file goes at once
    QVERIFY(!QFileInfo::exists(Expected()));
  }

  // A dropped file and one chosen in the browse dialog are listed as Windows
  // names them, "C:\…\boot.bin", and saved in another folder they are kept
  // so. A name typed with "/" is kept as typed. A list holding both forms
  // loads and merges every file to its place.
  void pathsAsWindowsWritesThem() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QByteArray bootBytes = test::Pattern(0x300, 1), appBytes = test::Pattern(0x200, 2),
                     typedBytes = test::Pattern(0x100, 3);
    test::WriteFileBytes(dir.filePath(QStringLiteral("fw/boot.bin")), bootBytes);
    test::WriteFileBytes(dir.filePath(QStringLiteral("fw/app.bin")), appBytes);
    test::WriteFileBytes(dir.filePath(QStringLiteral("fw/typed.bin")), typedBytes);
    QDir(dir.path()).mkdir(QStringLiteral("lists"));
    const QString boot = QDir::toNativeSeparators(dir.filePath(QStringLiteral("fw/boot.bin")));
    const QString app = QDir::toNativeSeparators(dir.filePath(QStringLiteral("fw/app.bin")));
    const QString typed = dir.filePath(QStringLiteral("fw/typed.bin"));
    QVERIFY2(boot.mid(1, 2) == QStringLiteral(":\\") && !boot.contains(u'/'), qPrintable(boot));
    const QString cfg = dir.filePath(QStringLiteral("lists/project.Cfg"));
    {
      TForm1 form;
      QVERIFY(test::ShowAndActivate(form));
      test::DropFiles(&form, {dir.filePath(QStringLiteral("fw/boot.bin"))},
                      form.asg->mapTo(&form, form.asg->rect().center()));
      QTRY_COMPARE(form.GetCell(colFileName, 1), boot);

      QVERIFY(WithDialog(form.acOpenBin, dir.filePath(QStringLiteral("fw/app.bin")), 0));
      QCOMPARE(form.edtBinPath->text(), app);
      QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
      form.edtBinPath->setText(typed);
      QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
      QCOMPARE(form.RowCount(), 4);
      QCOMPARE(form.GetCell(colFileName, 2), app);
      QCOMPARE(form.GetCell(colFileName, 3), typed);

      QVERIFY(WithDialog(form.acSaveCfg, cfg, 1));
      const QByteArray stored = test::ReadFileBytes(cfg);
      QVERIFY(stored.contains(boot.toUtf8()));
      QVERIFY(stored.contains(app.toUtf8()));
      QVERIFY(stored.contains(typed.toUtf8()));
      QCOMPARE(form.GetCell(colFileName, 1), boot);
    }

    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    QVERIFY(WithDialog(form.acOpenCfg, cfg, 0));
    QCOMPARE(form.RowCount(), 4);
    QCOMPARE(form.GetCell(colFileName, 1), boot);
    QCOMPARE(form.GetCell(colFileName, 3), typed);
    const QString target = dir.filePath(QStringLiteral("flash.bin"));
    QVERIFY(WithDialog(form.acMerge, target, 1));
    QTRY_VERIFY(QFileInfo::exists(dir.filePath(QStringLiteral("flash.txt"))));
    QCOMPARE(test::ReadFileBytes(target), bootBytes + appBytes + typedBytes);
    // The report names the target as the dialog gave it.
    const QByteArray report = test::ReadFileBytes(dir.filePath(QStringLiteral("flash.txt")));
    QVERIFY2(report.startsWith(QByteArray("\xc4\xbf\xb1\xea\xce\xc4\xbc\xfe: ") +
                               QDir::toNativeSeparators(target).toUtf8() + "\r\n"),
             report.left(200).constData());
  }

  // The window is placed in the system's topmost band and taken out again,
  // neither moved nor resized.
  void stayOnTop() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    const auto topmost = [&form] {
      return (::GetWindowLongPtrW(reinterpret_cast<HWND>(form.winId()), GWL_EXSTYLE) &
              WS_EX_TOPMOST) != 0;
    };
    QVERIFY(!topmost());
    const QRect where = form.geometry();
    form.acStayTop->trigger();
    QTRY_VERIFY(topmost());
    QCOMPARE(form.geometry(), where);
    form.acStayTop->trigger();
    QTRY_VERIFY(!topmost());
    QCOMPARE(form.geometry(), where);
  }
};

QTEST_MAIN(WindowWindowsTest)
#include "window_windows_test.moc"
