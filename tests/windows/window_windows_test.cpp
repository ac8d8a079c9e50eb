// SPDX-License-Identifier: GPL-3.0-or-later
// The window as Windows has it: the automatic configuration beside the .exe
// (its extension replaced, not appended) or, where the .exe's folder cannot
// be written, in %LOCALAPPDATA%\quarvel; stay on top as the system's topmost
// band. window_windows_test.sh runs it once from a writable folder and once
// from a read-only one (QUARVEL_TEST_FOLDER_READ_ONLY=1).

#include <windows.h>

#include <QAction>
#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/auto_cfg_path.h"
#include "app/main_form.h"
#include "support/app_test_support.h"
#include "table/file_table.h"

using namespace quarvel;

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
