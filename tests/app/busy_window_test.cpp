// SPDX-License-Identifier: GPL-3.0-or-later
// The window while it works: clicks a user makes on a window that looks
// busy are dropped, not carried out once the work is done. The clicks are real X input (xdotool on the
// test's display), queued by the system as a user's would be.

#include <QApplication>
#include <QPushButton>
#include <QProcess>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <atomic>
#include <memory>
#include <thread>

#include "app/main_form.h"
#include "app/off_thread.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::Pattern;
using quarvel::test::WriteFileBytes;

namespace {

// A real click of the pointer's first button at the widget's middle.
bool ClickOnScreen(QWidget* widget) {
  const QPoint at = widget->mapToGlobal(widget->rect().center());
  return QProcess::execute(QStringLiteral("xdotool"),
                           {QStringLiteral("mousemove"), QString::number(at.x()), QString::number(at.y()),
                            QStringLiteral("click"), QStringLiteral("1")}) == 0;
}

}  // namespace

class BusyWindowTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    if (QGuiApplication::platformName() != QStringLiteral("xcb") ||
        QStandardPaths::findExecutable(QStringLiteral("xdotool")).isEmpty()) {
      QSKIP("needs an X display and xdotool to make real input");
    }
    dir_ = std::make_unique<QTemporaryDir>();
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
    WriteFileBytes(dir_->filePath("a.bin"), Pattern(0x100, 1));
    form_->AddBinFile(dir_->filePath("a.bin"), 0, false);
    QCOMPARE(form_->RowCount(), 2);
    QCOMPARE(form_->GetCell(colFileName, 1), dir_->filePath("a.bin"));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  // A click on 清空 while the window reads its sources, as the merge's
  // rebuild does, leaves the list as it is; the same click afterwards
  // empties it, so the click itself did reach the window.
  void clicksWhileTheWindowReadsAreDropped() {
    std::atomic<bool> queued{false};
    QTimer::singleShot(0, this, [&] {
      QVERIFY(ClickOnScreen(form_->btnacClearRows));
      // Until the click has come in from the display, while user input is
      // held back.
      for (int i = 0; i < 20; ++i) QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents, 10);
      queued = true;
    });
    RunOffThread([&queued] {
      while (!queued) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    });
    QTest::qWait(200);
    QCOMPARE(form_->GetCell(colFileName, 1), dir_->filePath("a.bin"));

    QVERIFY(ClickOnScreen(form_->btnacClearRows));
    QTRY_COMPARE(form_->GetCell(colFileName, 1), QString());
  }

 private:
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(BusyWindowTest)
#include "busy_window_test.moc"
