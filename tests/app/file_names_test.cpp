// SPDX-License-Identifier: GPL-3.0-or-later
// File names on the real window: names beyond code page 936 dropped, saved
// and opened again (through the dialogs and the automatic configuration),
// and names that are not UTF-8 or hold control characters refused.

#include <fcntl.h>
#include <unistd.h>

#include <QAction>
#include <QCheckBox>
#include <QCoreApplication>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>
#include <memory>

#include "app/main_form.h"
#include "support/app_test_support.h"
#include "table/add_file.h"

using namespace quarvel;
using quarvel::test::ModalAnswerer;
using quarvel::test::ModalScript;

namespace {

QStringList FileNames(const TForm1& form) {
  QStringList names;
  for (int r = 1; r < form.RowCount(); ++r) names << form.GetCell(colFileName, r);
  return names;
}

QString AutoPath() { return QCoreApplication::applicationFilePath() + QStringLiteral(".Cfg"); }

// A file whose name is the raw bytes given, made with POSIX calls since a
// name that is not UTF-8 has no QString form (QTemporaryDir cannot remove it
// either, so each one is noted and unlinked at the end).
QList<QByteArray> rawFiles;
bool MakeRawFile(const QByteArray& path) {
  const int fd = ::open(path.constData(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd < 0) return false;
  rawFiles << path;
  const bool ok = ::write(fd, "data", 4) == 4;
  return ::close(fd) == 0 && ok;
}

// The file URL a file manager sends for a name on disk: its bytes
// percent-encoded.
QUrl UrlOfBytes(const QByteArray& path) {
  return QUrl::fromEncoded("file://" + path.toPercentEncoding("/"));
}

}  // namespace

class FileNamesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QStringList names_;  // full paths beyond GBK, in drop order
  QString good_;

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    for (const char* name : {"März.bin", "한글.bin", "é_ñ_ø.bin", "🔧 tool.bin", "固件 März.bin"}) {
      names_ << test::MakeFile(dir_, QString::fromUtf8(name), 8);
    }
    good_ = test::MakeFile(dir_, QStringLiteral("good.bin"), 4);
    QFile::remove(AutoPath());
  }
  void cleanup() { QFile::remove(AutoPath()); }
  void cleanupTestCase() {
    for (const QByteArray& path : rawFiles) ::unlink(path.constData());
  }

  void namesBeyondGbkSurviveSaveAndOpen() {
    auto form = std::make_unique<TForm1>();
    QVERIFY(test::ShowAndActivate(*form));
    test::DropFiles(form.get(), names_, QPoint(300, 150));
    QCOMPARE(FileNames(*form), names_);

    ModalScript answers;
    const QString cfg = dir_.filePath(QStringLiteral("names.Cfg"));
    answers.Then(test::ChooseInFileDialog(cfg));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create it
    form->acSaveCfg->trigger();
    QVERIFY(answers.AllAnswered());
    QVERIFY(QFile::exists(cfg));

    form->acClearRowsExecute();
    QCOMPARE(FileNames(*form), QStringList{QString()});
    answers.Then(test::ChooseInFileDialog(cfg));
    form->acOpenCfg->trigger();
    QVERIFY(answers.AllAnswered());
    QCOMPARE(FileNames(*form), names_);
    QCOMPARE(answers.TakeSeen().size(), 3);  // two dialogs and the question, no error

    // The automatic configuration: written at close, read at the next start.
    form->acAtuoLoadCfg->trigger();
    QVERIFY(form->acAtuoLoadCfg->isChecked());
    form->close();
    form.reset();
    QVERIFY(QFile::exists(AutoPath()));
    TForm1 again;
    QVERIFY(again.acAtuoLoadCfg->isChecked());
    QCOMPARE(FileNames(again), names_);
    again.acAtuoLoadCfg->trigger();  // turned off: the file goes
    QVERIFY(!QFile::exists(AutoPath()));
    QVERIFY(answers.TakeSeen().isEmpty());
  }

  void refusedNames_data() {
    QTest::addColumn<QByteArray>("name");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("shown");
    const QString notUtf8 = QString::fromUtf8(kMsgNameNotUtf8);
    const QString control = QString::fromUtf8(kMsgNameHasControl);
    QTest::newRow("latin-1 byte") << QByteArray("M\xE4rz.bin") << notUtf8 << "M\\xE4rz.bin";
    QTest::newRow("GBK bytes") << QByteArray("\xCE\xC4.bin") << notUtf8 << "\\xCE\\xC4.bin";
    QTest::newRow("line feed") << QByteArray("a\nb.bin") << control << "a\\nb.bin";
    QTest::newRow("escape") << QByteArray("\x1B[2J.bin") << control << "\\x1B[2J.bin";
  }

  // Dropped with a good file after it: the box names the refused file, the
  // table keeps what it had and the drop goes on.
  void refusedNames() {
    QFETCH(QByteArray, name);
    QFETCH(QString, message);
    QFETCH(QString, shown);
    const QByteArray dir = QFile::encodeName(dir_.path()) + '/';
    QVERIFY(MakeRawFile(dir + name));
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.AddBinFile(good_, 0, false);
    ModalAnswerer answerer;
    test::DropUrls(&form, {UrlOfBytes(dir + name), QUrl::fromLocalFile(good_)}, QPoint(300, 150));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, QString::fromStdString(Worded(Message(message.toStdString(), (dir_.path() + u'/' + shown).toStdString()), Language::Chinese)));
    QCOMPARE(answerer.boxes[0].caption, QStringLiteral("错误"));
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(FileNames(form), QStringList({good_, good_}));
    QTRY_VERIFY(form.isActiveWindow());
  }

  // A name typed or chosen as text has lost its bytes that were not UTF-8.
  void typedNameThatLostItsBytes() {
    QVERIFY(MakeRawFile(QFile::encodeName(dir_.path()) + "/Gr\xFC\xDF.bin"));
    const QString typed = dir_.path() + QStringLiteral("/Gr\uFFFD\uFFFD.bin");
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    ModalAnswerer answerer;
    form.edtBinPath->setText(typed);
    QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, QString::fromStdString(Worded(Message(kMsgNameNotUtf8, typed.toStdString()), Language::Chinese)));
    QCOMPARE(answerer.boxes[0].caption, QStringLiteral("错误"));
    QCOMPARE(FileNames(form), QStringList{QString()});
  }
};

QTEST_MAIN(FileNamesTest)
#include "file_names_test.moc"
