// SPDX-License-Identifier: GPL-3.0-or-later
// A failure that escapes a handler is shown in the error box and the program
// goes on.

#include <QPushButton>
#include <QTest>
#include <stdexcept>

#include "app/application.h"
#include "support/app_test_support.h"

using namespace quarvel;

// Checks the wording of the error box and that a throwing slot leaves the event loop running. One
// test feeds WithFullStop from a table; the other clicks a real button whose slot throws, while
// ModalAnswerer records the boxes. The application object is built by hand in main, since
// QTEST_MAIN would construct a plain QApplication.
Q_DECLARE_METATYPE(QMessageBox::Icon)

class FailureBoxTest : public QObject {
  Q_OBJECT

 private slots:
  void fullStop_data() {
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    QTest::newRow("letter") << "Disk full" << "Disk full.";
    QTest::newRow("full stop") << "Disk full." << "Disk full.";
    QTest::newRow("exclamation mark") << "Disk full!" << "Disk full!";
    QTest::newRow("digit") << "Error 5" << "Error 5.";
    // Chinese text gets the ASCII full stop too, as the box text in the next test expects.
    QTest::newRow("Chinese") << "无法写入" << "无法写入.";
    QTest::newRow("empty") << "" << "";
  }

  void fullStop() {
    QFETCH(QString, message);
    QFETCH(QString, shown);
    QCOMPARE(WithFullStop(message), shown);
  }

  void escapedFailureIsShownAndProgramGoesOn() {
    QPushButton button(QStringLiteral("go"));
    int clicks = 0;
    connect(&button, &QPushButton::clicked, [&clicks]() {
      ++clicks;
      throw std::runtime_error("无法写入报告文件");
    });
    button.show();
    QVERIFY(QTest::qWaitForWindowExposed(&button));
    test::ModalAnswerer answerer;
    // The second click shows that the first exception left the button working: at i = 2 there must
    // be two boxes and two clicks.
    for (int i = 1; i <= 2; ++i) {
      QTest::mouseClick(&button, Qt::LeftButton);
      QTRY_COMPARE(answerer.boxes.size(), qsizetype(i));
      QCOMPARE(clicks, i);
    }
    QCOMPARE(answerer.boxes[0].text, QStringLiteral("无法写入报告文件."));
    QCOMPARE(answerer.boxes[0].caption, QStringLiteral("Quarvel V1.1"));
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
  }
};

int main(int argc, char** argv) {
  QuarvelApplication app(argc, argv);
  FailureBoxTest test;
  return QTest::qExec(&test, argc, argv);
}

#include "failure_box_test.moc"
