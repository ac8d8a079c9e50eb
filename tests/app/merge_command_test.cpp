// SPDX-License-Identifier: GPL-3.0-or-later
// The merge command on the real window: the real save dialog, the real
// rebuild, the real message boxes, each answered from a timer as a user
// would answer it.

#include <QAbstractButton>
#include <QApplication>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressDialog>
#include <QPushButton>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>
#include <QtTest>
#include <algorithm>
#include <functional>
#include <memory>
#include <optional>
#include <vector>

#include "../sources/elf_maker.h"
#include "app/main_form.h"
#include "app/merge_progress.h"
#include "platform/pending_file.h"
#include "support/app_test_support.h"
#include "table/file_table.h"

using namespace quarvel;
using quarvel::test::ModalScript;
using quarvel::test::ReadFileBytes;
using quarvel::test::WriteFileBytes;
using quarvel::test::Pattern;

namespace {

// The save dialog: checks what it offers, picks a filter entry when told,
// types the path into the focused name box and clicks the accept button.
ModalScript::Step TypeTargetPath(const QString& path, const QString& expectedName,
                                   const QString& expectedFilter, const QString& chooseFilter = {}) {
  return [=](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialog);
    QCOMPARE(dialog->windowTitle(), QStringLiteral("选择二进制目标文件"));
    QCOMPARE(dialog->nameFilters(), (QStringList{QStringLiteral("Bin File (*.bin)"),
                                                 QStringLiteral("Hex File (*.hex)"),
                                                 QStringLiteral("Any file (*)")}));
    QCOMPARE(dialog->selectedNameFilter(), expectedFilter);
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("Bin"));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    QCOMPARE(edit->text(), expectedName);
    if (!chooseFilter.isEmpty()) dialog->selectNameFilter(chooseFilter);
    // The dialog writes the names it selects in its listing into the name
    // box unless the box has the focus, as it has while a user types. The
    // path goes in whole: typed key by key, the completer's popup and the
    // listing's selection race with the keys.
    dialog->activateWindow();
    edit->setFocus();
    QTRY_VERIFY(edit->hasFocus());
    edit->setText(path);
    QCOMPARE(dialog->selectedFiles().value(0), path);
    auto* buttons = dialog->findChild<QDialogButtonBox*>();
    QVERIFY(buttons);
    for (QAbstractButton* button : buttons->buttons()) {
      if (buttons->buttonRole(button) == QDialogButtonBox::AcceptRole) {
        QTest::mouseClick(button, Qt::LeftButton);
        return;
      }
    }
    QFAIL("the save dialog has no accept button");
  };
}

const QString kErrorIcon = QString::number(QMessageBox::Critical);
const QString kWarningIcon = QString::number(QMessageBox::Warning);
const QString kQuestionIcon = QString::number(QMessageBox::Question);

}  // namespace

class MergeCommandTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }
  void cleanup() {
    form_.reset();
    dir_.reset();
  }

  void mergesInsertModeAndRemembersTheTarget() {
    const QString u1 = Path("u1.bin"), u2 = Path("u2.bin"), l = Path("l.bin");
    WriteFileBytes(u1, Pattern(0x100, 1));
    WriteFileBytes(u2, Pattern(0x100, 2));
    WriteFileBytes(l, Pattern(0x10, 3));
    form_->AddBinFile(u1, 0, false);
    form_->AddBinFile(u2, 0, false);
    form_->AddBinFile(l, 0x80, true);
    form_->cbbInsertType->setFocus();
    QTest::keyClick(form_->cbbInsertType, Qt::Key_Down);
    QVERIFY(form_->FInsertMode);
    form_->edtFill->setText(QStringLiteral("5a"));

    const QString target = Path("out.bin");
    {
      ModalScript answers;
      answers.Then(TypeTargetPath(target, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
      answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
      answers.Then(test::PressBoxButton(QMessageBox::Yes));  // merge although u1 loses its end
      form_->acMerge->trigger();
      QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
      QCOMPARE(answers.seen.size(), 3);  // no box after a successful merge
      QCOMPARE(answers.seen[2], QStringLiteral("警告|下列源文件的数据不会完整写入映像：\n第 1 行的源文件\"") + u1 +
                                    QStringLiteral("\"将丢失 0x00000080–0x000000FF 共 128 字节数据。\n\n是否仍然合并？|") +
                                    kQuestionIcon);
    }
    QCOMPARE(form_->FTargetFileName, test::Native(target));
    // The rebuild put the table into address order.
    QCOMPARE(form_->GetCell(colFileName, 2), l);
    QCOMPARE(form_->GetCell(colOffset, 3), QStringLiteral("0x00000110"));
    const QByteArray image = Pattern(0x100, 1).left(0x80) + Pattern(0x10, 3) + QByteArray(0x80, '\x5a') +
                             Pattern(0x100, 2);
    QCOMPARE(ReadFileBytes(target), image);
    const QByteArray report = ReadFileBytes(Path("out.txt"));
    QVERIFY(report.contains(": 0x00000210\r\n"));
    QVERIFY(report.endsWith("\r\n\r\n"));

    // The next merge offers the last target; replacing it is confirmed.
    WriteFileBytes(target, "old");
    ModalScript again;
    again.Then(TypeTargetPath(target, QStringLiteral("out.bin"), QStringLiteral("Bin File (*.bin)"),
                              QStringLiteral("Any file (*)")));
    again.Then(test::PressBoxButton(QMessageBox::Yes));  // replace the existing file
    again.Then(test::PressBoxButton(QMessageBox::Yes));  // the loss
    form_->acMerge->trigger();
    QVERIFY2(again.AllAnswered(), qPrintable(again.seen.join(u" / ")));
    QCOMPARE(again.seen.size(), 3);
    QCOMPARE(ReadFileBytes(target), image);

    // The dialog offers the filter entry confirmed last; cancelling keeps
    // the target name.
    ModalScript cancel;
    cancel.Then([](QWidget* w) {
      auto* dialog = qobject_cast<QFileDialog*>(w);
      QVERIFY(dialog);
      QCOMPARE(dialog->selectedNameFilter(), QStringLiteral("Any file (*)"));
      dialog->reject();
    });
    QVERIFY(!form_->SelectTargetFile());
    QCOMPARE(form_->FTargetFileName, test::Native(target));
  }

  // Data a file would lose is asked about before anything is written, after
  // the overlap warning: 否 (the default) writes nothing, 是 the image as it
  // was. A .hex name gets Intel HEX records, as quarvel-cli writes.
  void asksBeforeLosingDataAndWritesRecordsForHexNames() {
    const QString boot = Path("boot.bin"), app = Path("app.bin");
    WriteFileBytes(boot, Pattern(5000, 1));
    WriteFileBytes(app, Pattern(3000, 2));
    form_->AddBinFile(boot, 0, false);
    form_->AddBinFile(app, 0x1000, true);
    const QString target = Path("out.hex");
    const QString question = QStringLiteral("警告|下列源文件的数据不会完整写入映像：\n第 1 行的源文件\"") + boot +
                             QStringLiteral("\"将丢失 0x00001000–0x00001387 共 904 字节数据。\n\n是否仍然合并？|") +
                             kQuestionIcon;
    for (const QMessageBox::StandardButton answer : {QMessageBox::No, QMessageBox::Yes}) {
      ModalScript answers;
      const bool first = answer == QMessageBox::No;
      answers.Then(TypeTargetPath(target, first ? QStringLiteral("unnamed.bin") : QStringLiteral("out.hex"),
                                  first ? QStringLiteral("Bin File (*.bin)") : QStringLiteral("Any file (*)"),
                                  QStringLiteral("Any file (*)")));
      answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
      answers.Then(test::PressBoxButton(answer));
      form_->acMerge->trigger();
      QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
      QCOMPARE(answers.seen.value(2), question);
      QCOMPARE(answers.seen.size(), 3);
      QCOMPARE(QFile::exists(target), answer == QMessageBox::Yes);
      QCOMPARE(QFile::exists(Path("out.txt")), answer == QMessageBox::Yes);
    }
    const QByteArray records = ReadFileBytes(target);
    QVERIFY(records.startsWith(":10000000"));
    QVERIFY(records.endsWith(":00000001FF\r\n"));
  }

  // An ELF file linked at 0x08000000 and dropped as it is would give a raw
  // image of 128 MiB of fill first: asked about, naming the address, and 否
  // writes nothing.
  void asksBeforeAnImageOfHugeLeadingFill() {
    const QString elf = Path("app.elf");
    WriteFileBytes(elf, QByteArray::fromStdString(quarvel::test::MakeElf(false, false, {{0x08000000, 0x08000000, "code"}})));
    form_->AddBinFile(elf, 0, false);
    QCOMPARE(form_->GetCell(colOffset, 1), QStringLiteral("0x08000000"));
    const QString target = Path("out.bin");
    ModalScript answers;
    answers.Then(TypeTargetPath(target, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
    answers.Then(test::PressBoxButton(QMessageBox::No));
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.value(2), QStringLiteral("警告|映像将以 134217728 字节的填充开始：第 1 行的源文件\"") + elf +
                                        QStringLiteral("\"在它自己的地址 0x08000000。\n是否仍然合并？|") + kQuestionIcon);
    QCOMPARE(answers.seen.size(), 3);
    QVERIFY(!QFile::exists(target));
  }

  // The same ELF file with the image base set to its address (编辑 >
  // 映像基地址…): the row listed before moves to 0, one added afterwards
  // lands at 0 too, and the image holds the code from byte 0 without asking;
  // a .hex name's records carry the base again.
  void anImageBaseStartsTheImageAtTheFilesAddress() {
    const QString elf = Path("app.elf"), hex = Path("cal.hex");
    WriteFileBytes(elf, QByteArray::fromStdString(quarvel::test::MakeElf(false, false, {{0x08000000, 0x08000000, "code"}})));
    WriteFileBytes(hex, ":020000040800F2\n:0400100001020304E2\n:00000001FF\n");
    form_->AddBinFile(elf, 0, false);
    QCOMPARE(form_->GetCell(colOffset, 1), QStringLiteral("0x08000000"));

    ModalScript answers;
    answers.Then([](QWidget* w) {
      QCOMPARE(w->windowTitle(), QStringLiteral("映像基地址"));
      auto* edit = w->findChild<QLineEdit*>(QStringLiteral("edtImageBase"));
      QVERIFY(edit);
      QCOMPARE(edit->text(), QStringLiteral("00000000"));
      edit->setText(QStringLiteral("0x08000000"));
      auto* buttons = w->findChild<QDialogButtonBox*>();
      QVERIFY(buttons);
      QTest::mouseClick(buttons->button(QDialogButtonBox::Ok), Qt::LeftButton);
    });
    form_->acImageBase->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    answers.TakeSeen();
    QCOMPARE(form_->FImageBase, 0x08000000u);
    QCOMPARE(form_->GetCell(colOffset, 1), QStringLiteral("0x00000000"));
    form_->AddBinFile(hex, 0, false);
    QCOMPARE(form_->GetCell(colOffset, 2), QStringLiteral("0x00000010"));

    const QString target = Path("out.bin");
    answers.Then(TypeTargetPath(target, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.TakeSeen().size(), 2);
    QCOMPARE(ReadFileBytes(target), QByteArray("code") + QByteArray(12, '\xFF') + QByteArray("\x01\x02\x03\x04"));

    const QString records = Path("out.hex");
    answers.Then(TypeTargetPath(records, QStringLiteral("out.bin"), QStringLiteral("Bin File (*.bin)"),
                                QStringLiteral("Any file (*)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // create the new file
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QVERIFY(ReadFileBytes(records).startsWith(":020000040800F2\r\n"));
  }

  void doesNothingForALoneMissingOrBlankRow() {
    ModalScript answers;
    form_->acMerge->trigger();  // the blank row of the empty list
    const QString gone = Path("gone.bin");
    WriteFileBytes(gone, "x");
    form_->AddBinFile(gone, 0, false);
    QFile::remove(gone);
    form_->acMerge->trigger();
    QTest::qWait(50);
    QCOMPARE(answers.seen, QStringList());
  }

  void mergeGoesOnAfterTheOverlapWarning() {
    const QString a = Path("a.bin"), b = Path("b.bin");
    WriteFileBytes(a, Pattern(0x20, 1));
    WriteFileBytes(b, Pattern(0x10, 2));
    form_->AddBinFile(a, 0x10, true);
    form_->AddBinFile(b, 0x10, true);
    const QString target = Path("out.bin");
    ModalScript answers;
    answers.Then(TypeTargetPath(target, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));
    answers.Then(test::PressBoxButton(QMessageBox::Ok));  // the overlap warning
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.value(2), QStringLiteral("警告|相邻两个锁定文件地址空间不允许重叠。|") + kWarningIcon +
                                        QStringLiteral("|\"") + a + QStringLiteral("\" 0x00000010-0x0000002F\n\"") + b +
                                        QStringLiteral("\" 0x00000010-0x0000001F"));
    QCOMPARE(answers.seen.size(), 3);
    // Truncate mode: a is cut at b, which starts at the same offset.
    QCOMPARE(ReadFileBytes(target), QByteArray(0x10, '\xff') + Pattern(0x10, 2));
  }

  void aFailedMergeShowsTheErrorAndKeepsTheFiles() {
    const QString a = Path("a.bin"), b = Path("b.bin");
    WriteFileBytes(a, Pattern(0x20, 1));
    WriteFileBytes(b, Pattern(0x10, 2));
    form_->AddBinFile(a, 0, false);
    form_->AddBinFile(b, 0, false);
    ModalScript answers;
    answers.Then(TypeTargetPath(a, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // replace the existing file
    answers.Then(test::PressBoxButton(QMessageBox::Ok));
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.size(), 3);
    QCOMPARE(answers.seen[2], QStringLiteral("错误|目标文件\"") + test::Native(a) +
                                  QStringLiteral("\"是源文件之一，不能覆盖。|") + kErrorIcon);
    QCOMPARE(ReadFileBytes(a), Pattern(0x20, 1));
    QVERIFY(!QFile::exists(Path("a.txt")));
  }

  // The configuration last opened or saved and the automatic one hold the
  // user's list: a merge never writes its image over them.
  void aMergeNeverReplacesAConfigurationFile() {
    const QString a = Path("a.bin");
    WriteFileBytes(a, Pattern(0x20, 1));
    form_->AddBinFile(a, 0, false);
    const QString opened = Path("project.Cfg");
    WriteFileBytes(opened, "the user's list");
    form_->FCfgFileName = opened;
    for (const QString& target : {opened, form_->AutoCfgFileName()}) {
      const bool existed = QFile::exists(target);
      ModalScript answers;
      const QString offered = form_->FTargetFileName.isEmpty()
                                  ? QStringLiteral("unnamed.bin")
                                  : QFileInfo(form_->FTargetFileName).fileName();
      answers.Then(TypeTargetPath(target, offered, QStringLiteral("Bin File (*.bin)")));
      answers.Then(test::PressBoxButton(QMessageBox::Yes));  // replace, or create
      answers.Then(test::PressBoxButton(QMessageBox::Ok));
      form_->acMerge->trigger();
      QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
      QCOMPARE(answers.seen.size(), 3);
      QCOMPARE(answers.seen[2], QStringLiteral("错误|目标文件\"") + test::Native(target) +
                                    QStringLiteral("\"是配置文件，不能覆盖。|") + kErrorIcon);
      QCOMPARE(QFile::exists(target), existed);
    }
    QCOMPARE(ReadFileBytes(opened), QByteArray("the user's list"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.bin"), QStringLiteral("project.Cfg")}));
  }

  void aLongMergeShowsProgressAndCancelKeepsTheOldTarget() {
    const QString a = Path("a.bin");
    WriteFileBytes(a, Pattern(0x10, 1));
    // Three gibibytes of fill before the file take longer than the delay.
    form_->AddBinFile(a, 0xC0000000u, true);
    const QString target = Path("out.bin");
    WriteFileBytes(target, "old image");
    WriteFileBytes(Path("out.txt"), "old report");
    // Held as another merge into the folder would hold it: however slowly
    // the display shows the dialog, the merge cannot put its files in place
    // before Cancel is pressed. A Cancel that comes later is the next
    // test's.
    FolderLock other({target.toStdString()});
    QVERIFY(other.outcome() == FolderLock::Outcome::Held);

    ModalScript answers;
    answers.Then(TypeTargetPath(target, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // replace
    answers.Then([](QWidget* w) {
      auto* progress = qobject_cast<QProgressDialog*>(w);
      QVERIFY(progress);
      QCOMPARE(progress->windowTitle(), QStringLiteral("合并"));
      QVERIFY(progress->value() >= 0);
      QPushButton* cancel = progress->findChild<QPushButton*>();
      QVERIFY(cancel);
      QCOMPARE(cancel->text(), QStringLiteral("取消"));
      cancel->click();
    });
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.size(), 3);  // no error box after a cancel
    QCOMPARE(ReadFileBytes(target), QByteArray("old image"));
    QCOMPARE(ReadFileBytes(Path("out.txt")), QByteArray("old report"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.bin"), QStringLiteral("out.bin"), QStringLiteral("out.txt")}));
  }


  // Cancel pressed while the merge puts its files in place: the merge waits
  // for another one's lock, which goes while the dialog is up, and Cancel
  // follows a millisecond later each time, so that it comes before, while
  // and after the files go in place. What the window says is what is on
  // disk: nothing, and the old files; or that the merge had already
  // finished, and the new ones.
  void aCancelAtTheLastMomentIsTakenOrToldToHaveComeTooLate() {
    const QString a = Path("a.bin");
    WriteFileBytes(a, Pattern(0x10, 1));
    form_->AddBinFile(a, 0, false);
    const QString target = Path("out.bin"), report = Path("out.txt");
    const QString tooLate = QStringLiteral("警告|取消时合并已经完成：目标文件\"") + target +
                            QStringLiteral("\"及其报告已写入。|") + kWarningIcon;
    int cancelled = 0, finished = 0;
    for (int attempt = 0; attempt < 8; ++attempt) {
      const QString trace = QStringLiteral("attempt %1: ").arg(attempt);
      WriteFileBytes(target, "old image");
      WriteFileBytes(report, "old report");
      std::optional<FolderLock> other(std::in_place, std::vector{target.toStdString()});
      ModalScript answers;
      answers.Then([&](QWidget* w) {
        auto* progress = qobject_cast<QProgressDialog*>(w);
        QVERIFY(progress);
        QPushButton* cancel = progress->findChild<QPushButton*>();
        QVERIFY(cancel);
        other.reset();
        QThread::usleep(static_cast<unsigned long>(attempt) * 1000);
        cancel->click();
      });
      // The merge as 合并 runs it once the target is chosen: the save
      // dialog, slow under Wine, is the earlier tests'.
      form_->MergeToFile(target);
      QVERIFY2(answers.AllAnswered(), qPrintable(trace + answers.seen.join(u" / ")));
      const QStringList files = QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
      QCOMPARE(files, (QStringList{QStringLiteral("a.bin"), QStringLiteral("out.bin"), QStringLiteral("out.txt")}));
      if (answers.seen.size() == 1) {
        ++cancelled;
        QVERIFY2(ReadFileBytes(target) == "old image", qPrintable(trace + "cancelled, yet the image is new"));
        QVERIFY2(ReadFileBytes(report) == "old report", qPrintable(trace + "cancelled, yet the report is new"));
      } else {
        ++finished;
        QVERIFY2(answers.seen.size() == 2 && answers.seen[1] == tooLate, qPrintable(trace + answers.seen.join(u" / ")));
        QCOMPARE(ReadFileBytes(target), Pattern(0x10, 1));
        QVERIFY(ReadFileBytes(report).contains(target.toUtf8()));
      }
    }
    qInfo("%d merges cancelled, %d told that the cancel came too late", cancelled, finished);
  }

  // Another merge into the same folder holds its lock: the progress dialog
  // says so at once, and its cancel ends the wait with nothing replaced.
  void aWaitForAnotherMergeShowsAndCancels() {
    const QString a = Path("a.bin");
    WriteFileBytes(a, Pattern(0x10, 1));
    form_->AddBinFile(a, 0, false);
    const QString target = Path("out.bin");
    WriteFileBytes(target, "old image");
    FolderLock other({target.toStdString()});
    QVERIFY(other.outcome() == FolderLock::Outcome::Held);

    ModalScript answers;
    answers.Then(TypeTargetPath(target, QStringLiteral("unnamed.bin"), QStringLiteral("Bin File (*.bin)")));
    answers.Then(test::PressBoxButton(QMessageBox::Yes));  // replace
    answers.Then([&](QWidget* w) {
      auto* progress = qobject_cast<QProgressDialog*>(w);
      QVERIFY(progress);
      // Cancelled before the check, so that a failed check cannot leave the
      // merge waiting for the lock for good.
      const QString label = progress->labelText();
      QPushButton* cancel = progress->findChild<QPushButton*>();
      QVERIFY(cancel);
      cancel->click();
      QCOMPARE(label, QStringLiteral("等待同一文件夹中的另一个合并……"));
    });
    form_->acMerge->trigger();
    QVERIFY2(answers.AllAnswered(), qPrintable(answers.seen.join(u" / ")));
    QCOMPARE(answers.seen.size(), 3);  // no error box after a cancel
    QCOMPARE(ReadFileBytes(target), QByteArray("old image"));
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot),
             (QStringList{QStringLiteral("a.bin"), QStringLiteral("out.bin")}));
  }

  // The merge runs beside the window's event loop: a timer of the window's
  // thread keeps firing while a gibibyte is written, also before the
  // progress dialog comes up, and the image is whole afterwards. How long
  // the writing takes depends on the machine, so the ticks expected follow
  // the time it took, and the dialog only once that passed its delay.
  void theWindowStaysResponsiveDuringALongMerge() {
    const QString a = Path("a.bin");
    WriteFileBytes(a, Pattern(0x10, 1));
    form_->AddBinFile(a, 0x40000000u, true);
    const QString target = Path("out.bin");

    bool merging = false, sawDialog = false;
    int ticksBeforeDialog = 0, ticksWithDialog = 0;
    QElapsedTimer clock;
    qint64 untilDialog = -1;
    test::ModalAnswerer answerer(QMessageBox::Yes);  // create the new file
    answerer.onOther = [&](QWidget* w) {
      if (qobject_cast<QProgressDialog*>(w)) {
        if (!sawDialog) untilDialog = clock.elapsed();
        sawDialog = true;
        return;
      }
      test::ChooseInFileDialog(target)(w);
      merging = true;
      clock.start();
    };
    QTimer ticker;
    ticker.setInterval(10);
    connect(&ticker, &QTimer::timeout, this, [&] {
      if (!merging || qobject_cast<QMessageBox*>(QApplication::activeModalWidget())) return;
      // The time may go to reading the sources before the writing starts:
      // then the dialog saying so is the one that comes up.
      for (QWidget* w : QApplication::topLevelWidgets()) {
        if (!sawDialog && qobject_cast<QProgressDialog*>(w) && w->isVisible()) {
          untilDialog = clock.elapsed();
          sawDialog = true;
        }
      }
      ++(sawDialog ? ticksWithDialog : ticksBeforeDialog);
    });
    ticker.start();
    form_->acMerge->trigger();
    merging = false;
    const qint64 took = clock.elapsed();
    const QString seen = QStringLiteral("%1 ticks before the dialog, %2 with it, merge %3 ms, dialog at %4 ms")
                             .arg(ticksBeforeDialog).arg(ticksWithDialog).arg(took).arg(untilDialog);
    // A window thread blocked by the merge would see no tick at all; a
    // loaded machine may drop most of them.
    const qint64 beforeDialog = sawDialog ? untilDialog : took;
    QVERIFY2(ticksBeforeDialog >= std::min<qint64>(10, beforeDialog / 40), qPrintable(seen));
    // The merge waits up to four times (the rebuild's two readings, the
    // preparation, the writing), each showing its dialog past the delay.
    if (took >= 4 * MergeProgress::kDelayMs + 300) {
      QVERIFY2(sawDialog && ticksWithDialog >= 1, qPrintable(seen));
    }
    QCOMPARE(answerer.boxes.size(), 1);  // the question to create the file, no error
    QCOMPARE(QFileInfo(target).size(), qint64(0x40000010));
    QFile image(target);
    QVERIFY(image.open(QIODevice::ReadOnly));
    QVERIFY(image.seek(0x40000000));
    QCOMPARE(image.read(0x10), Pattern(0x10, 1));
  }

 private:
  QString Path(const QString& name) const { return dir_->filePath(name); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
};

QTEST_MAIN(MergeCommandTest)
#include "merge_command_test.moc"
