// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX, S-record and ELF files in the window: dropped or browsed and
// added, each goes to its own lowest address (locked) unless the lock box
// puts it at the typed offset; its size is its span; a broken one is refused
// with its line; and a bootloader .hex, an application .elf and a data .bin
// merge into the image their linked addresses give.

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "../sources/elf_maker.h"
#include "../sources/record_text.h"
#include "app/main_form.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ModalAnswerer;

class SourceFilesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString boot_, app_, data_, bad_;
  std::string bootBytes_ = test::DataPattern(1, 0x600), appBytes_ = test::DataPattern(2, 0x900);

  QString Write(const QString& name, const std::string& bytes) {
    const QString path = dir_.filePath(name);
    test::WriteFileBytes(path, QByteArray::fromStdString(bytes));
    return path;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    boot_ = Write(QStringLiteral("boot.hex"),
                  test::IntelData(0x08000000, bootBytes_.substr(0, 0x200), 16) +
                      test::IntelData(0x0800FF00, bootBytes_.substr(0x200), 16) + test::IntelRecord(1, 0, ""));
    app_ = Write(QStringLiteral("app.elf"),
                 test::MakeElf(false, false,
                               {{0x08010400, 0x08010400, appBytes_.substr(0, 0x800)},
                                {0x08010C00, 0x20000000, appBytes_.substr(0x800)},
                                {0x20000100, 0x20000100, "", 0x2000}}));
    data_ = Write(QStringLiteral("data.bin"), std::string(0x123, 'd'));
    bad_ = Write(QStringLiteral("bad.s19"), test::SRecord(1, 0, "ok") + test::SRecord(1, 2, "no", 1));
  }

  // Unticked, a dropped .hex is locked at its lowest address; ticked, at
  // the typed offset; the size is the span either way.
  void droppedGoesToItsLowestAddressOrTheTypedOffset() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.edtOffset->setText(QStringLiteral("0x100"));
    test::DropFiles(&form, {boot_}, QPoint(300, 100));
    form.chkLockOffset->setChecked(true);
    test::DropFiles(&form, {boot_, app_}, QPoint(300, 100));
    QCOMPARE(form.RowCount(), 4);
    const char* const cells[][3] = {{"0x00010300", "0x08000000", "1"},
                                    {"0x00010300", "0x00000100", "1"},
                                    {"0x00000900", "0x08010400", "1"}};
    for (int r = 1; r <= 3; ++r) {
      QCOMPARE(form.GetCell(colSize, r), QString::fromLatin1(cells[r - 1][0]));
      QCOMPARE(form.GetCell(colOffset, r), QString::fromLatin1(cells[r - 1][1]));
      QCOMPARE(form.GetCell(colLock, r), QString::fromLatin1(cells[r - 1][2]));
    }
  }

  void brokenFileIsRefusedWithItsLine() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    ModalAnswerer answerer;
    test::DropFiles(&form, {bad_, data_}, QPoint(300, 100));
    QCOMPARE(answerer.boxes.size(), 1);
    QVERIFY2(answerer.boxes[0].text.endsWith(QStringLiteral("bad.s19\"第 2 行：校验和错误。")),
             qPrintable(answerer.boxes[0].text));
    QCOMPARE(form.Table().FileCount(), 1);
    QCOMPARE(form.GetCell(colFileName, 1), test::Native(data_));
  }

  // A listed file broken after it was added stops the merge with its line,
  // instead of being offered to be left out as a missing file would be.
  void aListedFileBrokenLaterStopsTheMergeWithItsLine() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    const QString later = Write(QStringLiteral("later.s19"), test::SRecord(1, 0x40, "fine"));
    test::DropFiles(&form, {data_, later}, QPoint(300, 100));
    QCOMPARE(form.Table().FileCount(), 2);
    Write(QStringLiteral("later.s19"), test::SRecord(1, 0x40, "fine") + "S1050042ZZ\n");
    const QString target = dir_.filePath(QStringLiteral("never.bin"));
    ModalAnswerer answerer(QMessageBox::Yes);  // create the new file
    answerer.onOther = test::ChooseInFileDialog(target);
    form.acMerge->trigger();
    QCOMPARE(answerer.boxes.size(), 2);
    QVERIFY2(answerer.boxes[1].text.endsWith(QStringLiteral("later.s19\"第 2 行：记录含有非十六进制字符。")),
             qPrintable(answerer.boxes[1].text));
    QVERIFY(!QFile::exists(target));
  }

  // Browsed and added with offsets typed, then merged from the window.
  void browsedHexElfAndBinMergeAtTheirOffsets() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    const auto browseAndAdd = [&](const QString& path, const QString& offset) {
      {
        ModalAnswerer answerer;
        answerer.onOther = test::ChooseInFileDialog(path);
        QTest::mouseClick(form.btnacOpenBin, Qt::LeftButton);
      }
      QCOMPARE(form.edtBinPath->text(), test::Native(path));
      form.edtOffset->setText(offset);
      form.chkLockOffset->setChecked(true);
      QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
    };
    browseAndAdd(boot_, QStringLiteral("0"));
    browseAndAdd(app_, QStringLiteral("0x10400"));
    browseAndAdd(data_, QStringLiteral("0x11000"));
    QCOMPARE(form.Table().FileCount(), 3);

    const QString target = dir_.filePath(QStringLiteral("image.bin"));
    {
      ModalAnswerer answerer(QMessageBox::Yes);  // create the new file
      answerer.onOther = test::ChooseInFileDialog(target);
      form.acMerge->trigger();
    }
    std::string expected(0x11123, '\xFF');
    expected.replace(0, 0x200, bootBytes_.substr(0, 0x200));
    expected.replace(0xFF00, 0x400, bootBytes_.substr(0x200));
    expected.replace(0x10400, 0x900, appBytes_);
    expected.replace(0x11000, 0x123, std::string(0x123, 'd'));
    QCOMPARE(test::ReadFileBytes(target), QByteArray::fromStdString(expected));
  }
};

QTEST_MAIN(SourceFilesTest)
#include "source_files_test.moc"
