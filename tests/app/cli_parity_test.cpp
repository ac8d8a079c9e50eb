// SPDX-License-Identifier: GPL-3.0-or-later
// A list built in the window and saved as a .Cfg must give the same image
// and the same report whether it is merged with the window's "合并" command
// or with quarvel-cli in a build pipeline.

#include <QComboBox>
#include <QCheckBox>
#include <QFile>
#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <optional>
#include <vector>

#include "app/main_form.h"
#include "config/cfg_file.h"
#include "image/image_writer.h"
#include "support/app_test_support.h"
#include "table/file_table.h"

using namespace quarvel;
using quarvel::test::ReadFileBytes;

namespace {

struct Source {
  QString name;
  int size;
  std::optional<uint32_t> lockedAt;
};

struct Case {
  const char* tag;
  bool insertMode;
  QString fill;  // the fill box text
  std::vector<Source> sources;  // in the order they are added
  QString target;
  qint64 imageLength;
};

// Each case has locked rows, a non-default or odd fill text, and a hole.
const std::vector<Case>& Cases() {
  static const std::vector<Case> cases = {
      // A is cut where the locked B begins; D leaves a hole after C.
      {"truncate: cut file and hole", false, QStringLiteral("0x00"),
       {{QStringLiteral("a.bin"), 0x300, std::nullopt},
        {QStringLiteral("b.bin"), 0x40, 0x180u},
        {QStringLiteral("c.bin"), 0x123, std::nullopt},
        {QStringLiteral("d.bin"), 0x20, 0x1000u}},
       QStringLiteral("out.bin"), 0x1020},
      // The locked L lies inside U1; the rebuild moves it up, U2 goes past the
      // total size, and only the low 8 bits of the fill text count.
      {"insert: locked inside an earlier file", true, QStringLiteral("0x1C3"),
       {{QStringLiteral("u1.bin"), 0x100, std::nullopt},
        {QStringLiteral("u2.bin"), 0x100, std::nullopt},
        {QStringLiteral("l.bin"), 0x10, 0x80u}},
       QStringLiteral("image.hex"), 0x210},
      // Chinese names in the report, the first file above offset 0, and
      // locked rows added out of address order.
      {"truncate: Chinese names, rows out of order", false, QStringLiteral("0x5A"),
       {{QStringLiteral("引导.bin"), 0x200, 0x8000u},
        {QStringLiteral("应用 程序.bin"), 0x1234, std::nullopt},
        {QStringLiteral("数据.bin"), 0x77, 0x400u}},
       QStringLiteral("镜像 输出.bin"), 0x9434},
  };
  return cases;
}

// Different bytes in every file, so a file in the wrong place shows.
QByteArray Contents(int size, int seed) {
  QByteArray bytes(size, '\0');
  for (int i = 0; i < size; ++i) bytes[i] = static_cast<char>(seed * 37 + i * 13 + (i >> 8));
  return bytes;
}

// Where two images part, for the failure message.
QString Difference(const QByteArray& a, const QByteArray& b) {
  qsizetype i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return QStringLiteral("sizes 0x%1 and 0x%2, first difference at 0x%3")
      .arg(a.size(), 0, 16)
      .arg(b.size(), 0, 16)
      .arg(i, 0, 16);
}

}  // namespace

class CliParityTest : public QObject {
  Q_OBJECT

 private slots:
  void windowAndTerminalWriteTheSameBytes_data() {
    QTest::addColumn<int>("index");
    for (int i = 0; i < static_cast<int>(Cases().size()); ++i) QTest::newRow(Cases()[i].tag) << i;
  }

  void windowAndTerminalWriteTheSameBytes() {
    QFETCH(int, index);
    const Case& c = Cases()[index];
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));

    int seed = 1;
    for (const Source& s : c.sources) {
      const QString path = dir.filePath(s.name);
      QFile file(path);
      QVERIFY(file.open(QIODevice::WriteOnly));
      file.write(Contents(s.size, seed++));
      file.close();
      form.edtBinPath->setText(path);
      form.edtOffset->setText(QStringLiteral("0x%1").arg(s.lockedAt.value_or(0), 8, 16, QLatin1Char('0')));
      if (s.lockedAt) QTest::mouseClick(form.chkLockOffset, Qt::LeftButton);
      QCOMPARE(form.chkLockOffset->isChecked(), s.lockedAt.has_value());
      QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
      QCOMPARE(form.GetCell(colLock, form.RowCount() - 1), QString::fromLatin1(s.lockedAt ? "1" : "0"));
    }
    QCOMPARE(form.RowCount(), static_cast<int>(c.sources.size()) + 1);
    if (c.insertMode) {
      form.cbbInsertType->setFocus();
      QTest::keyClick(form.cbbInsertType, Qt::Key_Down);
      QVERIFY(form.FInsertMode);
    }
    form.edtFill->setText(c.fill);

    // The list as the window holds it before any rebuild.
    const QString cfg = dir.filePath(QStringLiteral("list.Cfg"));
    QVERIFY(quarvel::SaveCfgFile(form.Table(), QFile::encodeName(cfg).toStdString()));

    const QString target = dir.filePath(c.target);
    const QString report = target.left(target.lastIndexOf(u'.')) + QStringLiteral(".txt");
    {
      test::ModalAnswerer answers(QMessageBox::Yes);  // yes, create the new file
      answers.onOther = test::ChooseInFileDialog(target);
      form.acMerge->trigger();
      // The creation question, no warning or error; where a file loses
      // bytes, the question about them, answered 是.
      QVERIFY(answers.boxes.size() == 1 || answers.boxes.size() == 2);
      if (answers.boxes.size() == 2) {
        QVERIFY(answers.boxes[1].text.startsWith(QStringLiteral("下列源文件的数据不会完整写入映像：\n")));
      }
    }
    QCOMPARE(form.FTargetFileName, test::Native(target));
    const QByteArray windowImage = ReadFileBytes(target);
    const QByteArray windowReport = ReadFileBytes(report);
    // A .hex name gets Intel HEX records from both.
    if (!c.target.endsWith(QStringLiteral(".hex"))) QCOMPARE(windowImage.size(), c.imageLength);
    QVERIFY(windowReport.startsWith("\xC4\xBF\xB1\xEA\xCE\xC4\xBC\xFE: "));  // 目标文件 in GBK
    QVERIFY(QFile::remove(target));
    QVERIFY(QFile::remove(report));

    // The window takes the fill box's low 8 bits; the terminal takes a byte.
    const QString fill = QStringLiteral("0x%1").arg(FillByteFromText(c.fill.toStdString()), 2, 16, QLatin1Char('0'));
    // The target as the window's dialog gave it, which its report names.
    QStringList args{QStringLiteral("merge"), cfg, QStringLiteral("-o"), test::Native(target),
                     QStringLiteral("--fill"), fill};
    if (c.insertMode) args << QStringLiteral("--insert");
    // The window writes what a cut or overwrite costs; the terminal does
    // when told to, and names each loss.
    args << QStringLiteral("--allow-loss");
    QProcess cli;
    cli.start(QStringLiteral(QUARVEL_CLI), args);
    QVERIFY(cli.waitForFinished(30000));
    QCOMPARE(cli.exitStatus(), QProcess::NormalExit);
    for (const QString& line : QString::fromUtf8(cli.readAllStandardError()).split(u'\n', Qt::SkipEmptyParts)) {
      QVERIFY2(line.startsWith(QStringLiteral("quarvel-cli: 警告：")) && line.contains(QStringLiteral("将丢失")),
               qPrintable(line));
    }
    QCOMPARE(cli.exitCode(), 0);

    const QByteArray cliImage = ReadFileBytes(target);
    QVERIFY2(cliImage == windowImage, qPrintable(Difference(cliImage, windowImage)));
    QCOMPARE(ReadFileBytes(report), windowReport);
  }
};

QTEST_MAIN(CliParityTest)
#include "cli_parity_test.moc"
