// SPDX-License-Identifier: GPL-3.0-or-later
// A project made with quarvel-cli in a terminal, opened and merged in the
// window started from another folder, and the questions and warnings the
// window's merge asks before it writes an image the user may not mean.

#include <QAbstractButton>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>
#include <memory>

#include "app/main_form.h"
#include "support/app_test_support.h"
#include "table/file_table.h"

using namespace quarvel;
using quarvel::test::ModalScript;
using quarvel::test::ReadFileBytes;
using quarvel::test::WriteFileBytes;
using quarvel::test::Pattern;

namespace {

// quarvel-cli run in `folder`; its exit status, with stderr on failure.
int Cli(const QString& folder, const QStringList& args, QString* err = nullptr) {
  QProcess cli;
  cli.setWorkingDirectory(folder);
  cli.start(QStringLiteral(QUARVEL_CLI), args);
  if (!cli.waitForFinished(30000)) return -1;
  if (err) *err = QString::fromUtf8(cli.readAllStandardError());
  return cli.exitStatus() == QProcess::NormalExit ? cli.exitCode() : -1;
}

// Presses a button of a message box after checking which one is the default.
ModalScript::Step Answer(QMessageBox::StandardButton which, QMessageBox::StandardButton expectedDefault) {
  return [=](QWidget* w) {
    auto* box = qobject_cast<QMessageBox*>(w);
    QVERIFY(box);
    QCOMPARE(static_cast<QAbstractButton*>(box->defaultButton()), box->button(expectedDefault));
    QVERIFY(box->button(which));
    box->button(which)->click();
  };
}

const QString kQuestionIcon = QString::number(QMessageBox::Question);

}  // namespace

class CliProjectTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<TForm1>();
    QVERIFY(test::ShowAndActivate(*form_));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  // Relative names in a .Cfg lead from the .Cfg's folder, whichever folder
  // the terminal or the window was started from; saving the list into
  // another folder keeps them leading to the same files.
  void aTerminalProjectMergesTheSameInTheWindow() {
    WriteFileBytes(Path("fw/boot.bin"), Pattern(0x100, 1));
    WriteFileBytes(Path("fw/app.bin"), Pattern(0x80, 2));
    QDir().mkpath(Path("elsewhere"));
    QString err;
    QCOMPARE(Cli(Path(""), {"add", "fw/flash.Cfg", "--lock", "--offset", "0x1000", "fw/boot.bin"}, &err), 0);
    QCOMPARE(Cli(Path(""), {"add", "fw/flash.Cfg", "fw/app.bin"}, &err), 0);
    QCOMPARE(Cli(Path("elsewhere"), {"merge", "../fw/flash.Cfg", "-o", "cli.bin"}, &err), 0);
    const QByteArray image = QByteArray(0x1000, '\xff') + Pattern(0x100, 1) + Pattern(0x80, 2);
    QCOMPARE(ReadFileBytes(Path("elsewhere/cli.bin")), image);

    {  // a script left alive would refuse the next dialogs
      ModalScript open;
      open.Then(test::ChooseInFileDialog(Path("fw/flash.Cfg")));
      form_->acOpenCfg->trigger();
      QVERIFY2(open.AllAnswered(), qPrintable(open.seen.join(u" / ")));
    }
    QCOMPARE(form_->GetCell(colFileName, 1), QStringLiteral("boot.bin"));  // shown as stored
    QCOMPARE(form_->GetCell(colFileName, 2), QStringLiteral("app.bin"));
    MergeInto(Path("window.bin"));
    QCOMPARE(ReadFileBytes(Path("window.bin")), image);

    // Saved into another folder: the rows are rewritten for it, on screen
    // and in the file, and merge the same bytes from there.
    {
      ModalScript save;
      save.Then(test::ChooseInFileDialog(Path("elsewhere/copy.Cfg")));
      save.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
      form_->acSaveCfg->trigger();
      QVERIFY2(save.AllAnswered(), qPrintable(save.seen.join(u" / ")));
    }
    QCOMPARE(form_->GetCell(colFileName, 1), QStringLiteral("../fw/boot.bin"));
    QCOMPARE(Cli(Path(""), {"merge", "elsewhere/copy.Cfg", "-o", "copy.bin"}, &err), 0);
    QCOMPARE(ReadFileBytes(Path("copy.bin")), image);
    QFile::remove(Path("window.bin"));
    MergeInto(Path("window.bin"));
    QCOMPARE(ReadFileBytes(Path("window.bin")), image);
  }

  // Sources that cannot be opened are named before anything is written;
  // 否 (the default) writes nothing, 是 merges them as empty files.
  void missingSourcesAreAskedAbout_data() {
    QTest::addColumn<int>("missing");
    QTest::addColumn<bool>("merge");
    QTest::newRow("one missing, no") << 1 << false;
    QTest::newRow("one missing, yes") << 1 << true;
    QTest::newRow("twelve missing, yes") << 12 << true;
  }
  void missingSourcesAreAskedAbout() {
    QFETCH(int, missing);
    QFETCH(bool, merge);
    const QString kept = Path("kept.bin");
    WriteFileBytes(kept, Pattern(0x10, 3));
    form_->AddBinFile(kept, 0x20, true);
    QStringList gone;
    for (int i = 0; i < missing; ++i) {
      gone << Path(QStringLiteral("gone%1.bin").arg(i, 2, 10, QLatin1Char('0')));
      WriteFileBytes(gone.back(), Pattern(0x40, i));
      form_->AddBinFile(gone.back(), 0, false);
      QFile::remove(gone.back());
    }
    const QString target = Path("out.bin");
    WriteFileBytes(target, "old image");

    ModalScript answers;
    answers.Then(test::ChooseInFileDialog(target));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // replace the old image
    answers.Then(Answer(merge ? QMessageBox::Yes : QMessageBox::No, QMessageBox::No));
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.size(), 3);
    QString question = QStringLiteral("警告|下列源文件不存在或无法读取，合并时将被略去（按空文件处理）：\n");
    for (int i = 0; i < missing && i < 10; ++i) question += gone[i] + u'\n';
    if (missing > 10) question += QStringLiteral("……另外还有 %1 个文件。\n").arg(missing - 10);
    QCOMPARE(answers.seen[2], question + QStringLiteral("\n是否仍然合并？|") + kQuestionIcon);
    // Missing files take no room: the locked file follows the fill.
    QCOMPARE(ReadFileBytes(target), merge ? QByteArray(0x20, '\xff') + Pattern(0x10, 3) : QByteArray("old image"));
    QCOMPARE(QFile::exists(Path("out.txt")), merge);
  }

  // The overlap warning keeps its text and names the two files and the
  // bytes each claims under it; the merge goes on.
  void theOverlapWarningNamesBothFiles() {
    const QString a = Path("a.bin"), b = Path("b.bin");
    WriteFileBytes(a, Pattern(0x20, 1));
    WriteFileBytes(b, Pattern(0x10, 2));
    form_->AddBinFile(a, 0x10, true);
    form_->AddBinFile(b, 0x28, true);
    ModalScript answers;
    answers.Then(test::ChooseInFileDialog(Path("out.bin")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));
    answers.Then(test::PressBoxButton(QMessageBox::Ok));
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.value(2), QStringLiteral("警告|相邻两个锁定文件地址空间不允许重叠。|") +
                                        QString::number(QMessageBox::Warning) + QStringLiteral("|\"") + a +
                                        QStringLiteral("\" 0x00000010-0x0000002F\n\"") + b +
                                        QStringLiteral("\" 0x00000028-0x00000037"));
    QCOMPARE(ReadFileBytes(Path("out.bin")), QByteArray(0x10, '\xff') + Pattern(0x18, 1) + Pattern(0x10, 2));
  }

 private:
  QString Path(const QString& name) const { return name.isEmpty() ? dir_->path() : dir_->filePath(name); }

  // The merge command with every question answered yes and nothing else asked.
  void MergeInto(const QString& target) {
    ModalScript answers;
    answers.Then(test::ChooseInFileDialog(target));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.size(), 2);
  }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(CliProjectTest)
#include "cli_project_test.moc"
