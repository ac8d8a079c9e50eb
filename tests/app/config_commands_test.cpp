// SPDX-License-Identifier: GPL-3.0-or-later
// The configuration commands and the automatic configuration on the real
// window: real file dialogs and message boxes answered from a timer, real
// files on disk. The automatic file of this test program is its own path
// with ".Cfg" appended (the executable has no extension); every case makes
// and removes it itself.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <QAbstractButton>
#include <QAbstractItemView>
#include <QAction>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QScopeGuard>
#include <QScreen>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>
#include <memory>
#include <optional>
#include <utility>

#include "app/main_form.h"
#include "config/cfg_file.h"
#include "config/cfg_writer.h"
#include "support/app_test_support.h"
#include "support/as_user.h"
#include "table/file_table.h"

using namespace quarvel;
using quarvel::test::ModalScript;
using quarvel::test::ReadFileBytes;
using quarvel::test::WriteFileBytes;

namespace {

const QStringList kCfgFilters = {QStringLiteral("Config File (*.Cfg)"),
                                 QStringLiteral("Any file (*)")};

// A configuration dialog: checks its set-up, enters the path, presses Enter.
ModalScript::Step TypePath(const QString& path) {
  return [=](QWidget* w) {
    auto* dialog = qobject_cast<QFileDialog*>(w);
    QVERIFY(dialog);
    QCOMPARE(dialog->nameFilters(), kCfgFilters);
    QCOMPARE(dialog->defaultSuffix(), QStringLiteral("Cfg"));
    auto* edit = dialog->findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    QVERIFY(edit);
    // Entered whole (typed key by key, the completer's list would take
    // Enter), after the proposed file is no longer selected in the views:
    // a selection wins over the name box.
    QTest::qWait(30);
    for (auto* view : dialog->findChildren<QAbstractItemView*>()) {
      if (view->selectionModel()) view->selectionModel()->clear();
    }
    test::EnterFileName(dialog, path);
    QTest::keyClick(edit, Qt::Key_Return);
  };
}

QByteArray FileOf(const FileTable& table) {
  const std::string bytes = WriteCfg(table);
  return QByteArray(bytes.data(), static_cast<qsizetype>(bytes.size()));
}

const QString kErrorIcon = QString::number(QMessageBox::Critical);
const QString kQuestionIcon = QString::number(QMessageBox::Question);
// A failure box as ModalScript notes it: the fixed message, then the file and
// the reason as its detail text.
QString OpenError(const QString& path, const QString& reason) {
  return QStringLiteral("错误|无法打开配置文件！|") + kErrorIcon + u'|' + u'"' + path + u'"' + u'：' +
         reason + u'。';
}
QString SaveError(const QString& path, const QString& reason) {
  return QStringLiteral("错误|无法保存配置文件！|") + kErrorIcon + u'|' + u'"' + path + u'"' + u'：' +
         reason + u'。';
}

QString AutoPath() { return QCoreApplication::applicationFilePath() + QStringLiteral(".Cfg"); }

void RemoveAutoPath() {
  QFileInfo info(AutoPath());
  if (info.isDir()) {
    QDir(AutoPath()).removeRecursively();
  } else if (info.exists()) {
    QFile::remove(AutoPath());
  }
}

}  // namespace

class ConfigCommandsTest : public QObject {
  Q_OBJECT

 private slots:
  void init() {
    RemoveAutoPath();
    answers_ = std::make_unique<ModalScript>();
    dir_ = std::make_unique<QTemporaryDir>();
    QVERIFY(dir_->isValid());
  }
  void cleanup() {
    form_.reset();
    answers_.reset();
    dir_.reset();
    RemoveAutoPath();
  }

  void saveAndOpenThroughTheDialogs() {
    Start();
    AddFiles();
    const FileTable listed = form_->Table();

    // A name typed without extension gets ".Cfg"; creating it is confirmed.
    answers_->Then(TypePath(Path("project")));
    answers_->Then(test::PressBoxButton(QMessageBox::Yes));
    form_->acSaveCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    const QStringList saveSeen = answers_->TakeSeen();
    QCOMPARE(saveSeen.size(), 2);
    QCOMPARE(saveSeen[0], QStringLiteral("保存配置|unnamed.Cfg"));
    QVERIFY(saveSeen[1].contains(QStringLiteral("project.Cfg")));  // create it?
    QCOMPARE(form_->FCfgFileName, Path("project.Cfg"));
    QCOMPARE(ReadFileBytes(Path("project.Cfg")), FileOf(listed));

    // Open replaces the table without asking and proposes the last name.
    ClearRows(form_->Table());
    answers_->Then(TypePath(Path("project.Cfg")));
    form_->acOpenCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen(), QStringList{QStringLiteral("加载配置|project.Cfg")});
    QCOMPARE(FileOf(form_->Table()), FileOf(listed));
    QCOMPARE(form_->GetCell(colFileName, 2), Path("b.bin"));
    QCOMPARE(form_->Table().CellAt(colFileName, 2).fontColor, clGrayText);
    QVERIFY(form_->Table().IsLocked(2));

    // After opening another file, saving proposes that one; cancelling
    // writes nothing.
    QVERIFY(QFile::copy(Path("project.Cfg"), Path("other.Cfg")));
    answers_->Then(TypePath(Path("other.Cfg")));
    form_->acOpenCfg->trigger();
    QCOMPARE(form_->FCfgFileName, Path("other.Cfg"));
    form_->Table().SetCell(colFileName, 1, "changed");
    answers_->Then(test::RejectDialog());
    form_->acSaveCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen().value(1), QStringLiteral("保存配置|other.Cfg"));
    QCOMPARE(ReadFileBytes(Path("other.Cfg")), ReadFileBytes(Path("project.Cfg")));
    QCOMPARE(form_->FCfgFileName, Path("other.Cfg"));
  }

  // Another program (quarvel-cli add, a second window) writes the project
  // while the window has it open: saving over it asks first, 否 keeps the
  // other program's file, 是 writes the window's table. The automatic file
  // at close asks the same.
  void savingOverAFileChangedMeanwhileAsksFirst() {
    Start();
    AddFiles();
    answers_->Then(TypePath(Path("p.Cfg")));
    answers_->Then(test::PressBoxButton(QMessageBox::Yes));  // create it
    form_->acSaveCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    answers_->TakeSeen();
    const QByteArray ours = ReadFileBytes(Path("p.Cfg"));
    const QByteArray theirs = ours + QByteArray("changed by another program");

    // Unchanged since the window wrote it: only the dialog's own question.
    answers_->Then(TypePath(Path("p.Cfg")));
    answers_->Then(test::PressBoxButton(QMessageBox::Yes));  // replace it
    form_->acSaveCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen().size(), 2);

    const QString changed =
        QStringLiteral("警告|配置文件\"p.Cfg\"在读入后已被其他程序修改。\n是否覆盖？|") + kQuestionIcon;
    for (const auto& [answer, expected] : {std::pair{QMessageBox::No, theirs}, std::pair{QMessageBox::Yes, ours}}) {
      WriteFileBytes(Path("p.Cfg"), theirs);
      answers_->Then(TypePath(Path("p.Cfg")));
      answers_->Then(test::PressBoxButton(QMessageBox::Yes));  // replace it
      answers_->Then(test::PressBoxButton(answer));
      form_->acSaveCfg->trigger();
      QVERIFY(answers_->AllAnswered());
      QCOMPARE(answers_->TakeSeen().value(2), changed);
      QCOMPARE(ReadFileBytes(Path("p.Cfg")), expected);
    }

    // The automatic file, written by another window while this one runs.
    form_->acAtuoLoadCfg->trigger();
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    WriteFileBytes(AutoPath(), theirs);
    answers_->Then(test::PressBoxButton(QMessageBox::No));
    form_->close();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen().value(0),
             QStringLiteral("警告|配置文件\"%1\"在读入后已被其他程序修改。\n是否覆盖？|")
                     .arg(QFileInfo(AutoPath()).fileName()) + kQuestionIcon);
    QCOMPARE(ReadFileBytes(AutoPath()), theirs);
  }

  void cancelledOpenChangesNothing() {
    Start();
    AddFiles();
    const QByteArray before = FileOf(form_->Table());
    answers_->Then(test::RejectDialog());
    form_->acOpenCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen(), QStringList{QStringLiteral("加载配置|")});
    QCOMPARE(FileOf(form_->Table()), before);
    QVERIFY(form_->FCfgFileName.isEmpty());
  }

  void failuresShowTheirMessage() {
    Start();
    AddFiles();
    const QByteArray before = FileOf(form_->Table());

    // Not a configuration file: the table record fails, the table stays.
    WriteFileBytes(Path("bad.Cfg"), "TPF0 this is not a table");
    answers_->Then(TypePath(Path("bad.Cfg")));
    answers_->Then(test::PressBoxButton(QMessageBox::Ok));
    form_->acOpenCfg->trigger();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen().value(1),
             OpenError(Path("bad.Cfg"), QStringLiteral("不是有效的配置文件（偏移 5 处：数据在一条记录的中间结束）")));
    QCOMPARE(form_->FCfgFileName, Path("bad.Cfg"));
    QCOMPARE(FileOf(form_->Table()), before);

    // A save that cannot be completed leaves the earlier file as it was. The
    // file size limit makes the write fail even for root.
    const QByteArray earlier = "an earlier file";
    WriteFileBytes(Path("keep.Cfg"), earlier);
    struct rlimit old {};
    QCOMPARE(getrlimit(RLIMIT_FSIZE, &old), 0);
    const auto oldHandler = signal(SIGXFSZ, SIG_IGN);
    answers_->Then([&](QWidget* w) {
      struct rlimit small = old;
      small.rlim_cur = 1024;
      setrlimit(RLIMIT_FSIZE, &small);
      TypePath(Path("keep.Cfg"))(w);
    });
    answers_->Then(test::PressBoxButton(QMessageBox::Yes));  // replace the existing file
    answers_->Then(test::PressBoxButton(QMessageBox::Ok));
    form_->acSaveCfg->trigger();
    setrlimit(RLIMIT_FSIZE, &old);
    signal(SIGXFSZ, oldHandler);
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen().value(2), SaveError(Path("keep.Cfg"), QStringLiteral("文件超过允许的大小")));
    QCOMPARE(form_->FCfgFileName, Path("keep.Cfg"));
    QCOMPARE(ReadFileBytes(Path("keep.Cfg")), earlier);
    QCOMPARE(QDir(dir_->path()).entryList(QDir::Files),
             (QStringList{"a.bin", "b.bin", "bad.Cfg", "keep.Cfg"}));  // no temporary left
  }

  // More failures with their reasons: a file over the size limit is not
  // read; a save into a folder the user may not write, or under a name a
  // source could not have, writes nothing.
  void failuresNameTheFileAndTheReason_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<bool>("open");
    QTest::addColumn<bool>("asNobody");
    QTest::addColumn<QString>("shown");  // the name as the detail shows it
    QTest::addColumn<QString>("reason");
    QTest::newRow("over the size limit") << "disk.img" << true << false << "disk.img"
                                         << "文件有 671088641 字节，超过了配置文件的上限 671088640 字节";
    QTest::newRow("folder the user may not write") << "locked/p.Cfg" << false << true << "locked/p.Cfg"
                                                   << "没有访问权限";
    QTest::newRow("control character") << "tab\tname.Cfg" << false << false << "tab\\tname.Cfg"
                                       << "文件名含有控制字符（如换行符）";
  }
  void failuresNameTheFileAndTheReason() {
    QFETCH(QString, name);
    QFETCH(bool, open);
    QFETCH(bool, asNobody);
    QFETCH(QString, shown);
    QFETCH(QString, reason);
    // The user's folder, with a folder of root's in it.
    QTemporaryDir user;
    QVERIFY(user.isValid());
    QVERIFY(QDir(user.path()).mkdir(QStringLiteral("locked")));
    if (asNobody && !test::GiveToNobody(user.path())) QSKIP("no user nobody");
    QVERIFY(lchown(QFile::encodeName(user.filePath(QStringLiteral("locked"))).constData(), 0, 0) == 0);
    const QString path = user.filePath(name);
    if (open) {
      QFile big(path);
      QVERIFY(big.open(QIODevice::WriteOnly));
      QVERIFY(big.resize(static_cast<qint64>(kCfgMaxFileSize) + 1));  // sparse
    }
    Start();
    AddFiles();
    const QByteArray before = FileOf(form_->Table());
    const QStringList filesBefore = QDir(user.path()).entryList(QDir::AllEntries | QDir::Hidden);

    answers_->Then(TypePath(path));
    if (!open) answers_->Then(test::PressBoxButton(QMessageBox::Yes));  // create it
    answers_->Then(test::PressBoxButton(QMessageBox::Ok));
    {
      std::optional<test::AsNobody> nobody;
      if (asNobody) {
        nobody.emplace();
        QVERIFY(nobody->active());
      }
      (open ? form_->acOpenCfg : form_->acSaveCfg)->trigger();
    }
    QVERIFY(answers_->AllAnswered());
    const QString detail = user.filePath(shown);
    QCOMPARE(answers_->TakeSeen().constLast(), open ? OpenError(detail, reason) : SaveError(detail, reason));
    QCOMPARE(form_->FCfgFileName, path);
    QCOMPARE(FileOf(form_->Table()), before);
    QCOMPARE(QDir(user.path()).entryList(QDir::AllEntries | QDir::Hidden), filesBefore);
    QVERIFY(QDir(user.filePath(QStringLiteral("locked"))).isEmpty());
  }

  void startsWithoutAutomaticFile() {
    Start();
    QCOMPARE(form_->AutoCfgFileName(), AutoPath());
    QVERIFY(!form_->acAtuoLoadCfg->isChecked());
    QCOMPARE(form_->RowCount(), 2);
    form_->close();
    QVERIFY(!QFileInfo::exists(AutoPath()));
    QCOMPARE(answers_->TakeSeen(), QStringList());
  }

  void startsWithValidAutomaticFile() {
    FileTable stored;
    SetUpTable(stored);
    for (int r = 1; r <= 3; ++r) {
      if (r > 1) stored.AppendRow();
      stored.SetCell(colIndex, r, std::to_string(r));
      stored.SetCell(colFileName, r, "/fw/第" + std::to_string(r) + ".bin");
      stored.SetCellFontColor(colFileName, r, r == 2 ? clGrayText : clBlack);
      stored.SetCell(colOffset, r, "00000010");
      AttachRowImages(stored, r, r == 3);
    }
    QVERIFY(SaveCfgFile(stored, AutoPath().toStdString()));

    Start();
    QCOMPARE(answers_->TakeSeen(), QStringList());
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    QCOMPARE(form_->RowCount(), 4);
    QCOMPARE(FileOf(form_->Table()), ReadFileBytes(AutoPath()));
    QCOMPARE(form_->GetCell(colOffset, 1), QStringLiteral("0x00000010"));
    QVERIFY(form_->Table().IsLocked(3));
    QVERIFY(form_->FCfgFileName.isEmpty());

    // The automatic load does not touch the name the save dialog proposes.
    answers_->Then(test::RejectDialog());
    form_->acSaveCfg->trigger();
    QCOMPARE(answers_->TakeSeen(), QStringList{QStringLiteral("保存配置|unnamed.Cfg")});

    // Closing writes the table as it is then.
    form_->Table().SetCell(colFileName, 1, "/fw/new.bin");
    form_->close();
    QCOMPARE(ReadFileBytes(AutoPath()), FileOf(form_->Table()));
  }

  void damagedAutomaticFile_data() {
    QTest::addColumn<int>("keep");  // bytes of a good file kept; -1: none
    QTest::addColumn<QByteArray>("reason");
    QTest::newRow("empty file") << -1 << QByteArray("偏移 0 处：数据在一条记录的中间结束");
    QTest::newRow("cut inside row 1") << 113 + 54 + 56 + 54 + 58 + 4 * 40 + 48 + 20
                                      << QByteArray("偏移 561 处：数据在一条记录的中间结束");
  }
  void damagedAutomaticFile() {
    QFETCH(int, keep);
    QFETCH(QByteArray, reason);
    FileTable good;
    SetUpTable(good);
    good.SetCell(colFileName, 1, "/fw/a.bin");
    good.SetCellFontColor(colFileName, 1, clBlack);
    WriteFileBytes(AutoPath(), keep < 0 ? QByteArray() : FileOf(good).left(keep));

    QRect boxArea;
    QRect screenArea;
    answers_->Then([&](QWidget* box) {
      boxArea = box->frameGeometry();
      screenArea = box->screen()->availableGeometry();
      test::PressBoxButton(QMessageBox::Ok)(box);
    });
    Start();
    QVERIFY(answers_->AllAnswered());
    // The window was not on the screen yet: the box came up in the middle of
    // the screen, not over the window's unset place at the top left.
    QVERIFY2((boxArea.center() - screenArea.center()).manhattanLength() <= 4,
             qPrintable(QStringLiteral("box centre %1,%2, screen centre %3,%4")
                            .arg(boxArea.center().x())
                            .arg(boxArea.center().y())
                            .arg(screenArea.center().x())
                            .arg(screenArea.center().y())));
    QCOMPARE(answers_->TakeSeen(),
             QStringList{QStringLiteral("错误|无法加载自动保存的配置文件，请检查配置文件\"") +
                         QFileInfo(AutoPath()).fileName() + QStringLiteral("\"！|") + kErrorIcon +
                         u'|' + u'"' + AutoPath() + QStringLiteral("\"：不是有效的配置文件（") +
                         QString::fromUtf8(reason) + QStringLiteral("）。 (window hidden)")});
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    QCOMPARE(form_->RowCount(), 2);
    QCOMPARE(form_->GetCell(colFileName, 1), QString());
    QCOMPARE(form_->GetCell(colLock, 1), QStringLiteral("0"));
    if (keep < 0) {
      // Nothing was read: the set-up table with its images.
      FileTable setUp;
      SetUpTable(setUp);
      QCOMPARE(FileOf(form_->Table()), FileOf(setUp));
    } else {
      // Row 1 was cleared by the read; only its index had come in.
      QCOMPARE(form_->GetCell(colIndex, 1), QStringLiteral("1"));
      QCOMPARE(form_->GetCell(colIndex, 0), QStringLiteral("索引"));
      QVERIFY(!form_->Table().CellAt(colLock, 1).image.has_value());
    }

    // The toggle stayed on, so closing replaces the damaged file.
    form_->close();
    QCOMPARE(ReadFileBytes(AutoPath()), FileOf(form_->Table()));
  }

  void turningTheToggleOffDeletesTheFile() {
    FileTable stored;
    SetUpTable(stored);
    QVERIFY(SaveCfgFile(stored, AutoPath().toStdString()));
    Start();
    QVERIFY(form_->acAtuoLoadCfg->isChecked());

    form_->acAtuoLoadCfg->trigger();
    QVERIFY(!form_->acAtuoLoadCfg->isChecked());
    QVERIFY(!QFileInfo::exists(AutoPath()));

    form_->acAtuoLoadCfg->trigger();
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    QVERIFY(!QFileInfo::exists(AutoPath()));  // written only at close

    form_->close();
    QCOMPARE(ReadFileBytes(AutoPath()), FileOf(form_->Table()));
  }

  // An installed program sits in a folder its users cannot write, as this
  // test program's folder (root's, 0755) is for "nobody": start, close and
  // the toggle use the user's configuration folder instead, made at the
  // first close, and the list is there at the next start.
  void installedProgramUsesTheUsersConfigFolder() {
    QTemporaryDir user;  // the user's own files
    QVERIFY(user.isValid());
    const QString configHome = user.filePath(QStringLiteral("config"));  // not there yet
    const QString userCfg = configHome + QStringLiteral("/quarvel/quarvel.Cfg");
    WriteFileBytes(user.filePath(QStringLiteral("a.bin")), QByteArray(0x30, 'a'));
    QVERIFY(test::GiveToNobody(user.path()));
    const bool hadXdg = qEnvironmentVariableIsSet("XDG_CONFIG_HOME");
    const QByteArray oldXdg = qgetenv("XDG_CONFIG_HOME");
    qputenv("XDG_CONFIG_HOME", QFile::encodeName(configHome));
    const auto restoreXdg = qScopeGuard([&] {
      if (hadXdg)
        qputenv("XDG_CONFIG_HOME", oldXdg);
      else
        qunsetenv("XDG_CONFIG_HOME");
    });

    test::AsNobody nobody;
    QVERIFY(nobody.active());
    const QByteArray programFolder = QFile::encodeName(QCoreApplication::applicationDirPath());
    if (faccessat(AT_FDCWD, programFolder.constData(), W_OK, AT_EACCESS) == 0)
      QSKIP("this test program's folder is writable for nobody");

    Start();
    QCOMPARE(form_->AutoCfgFileName(), userCfg);
    QVERIFY(!form_->acAtuoLoadCfg->isChecked());
    form_->AddBinFile(user.filePath(QStringLiteral("a.bin")), 0, false);
    QCOMPARE(form_->RowCount(), 2);
    form_->acAtuoLoadCfg->trigger();
    const QByteArray listed = FileOf(form_->Table());
    form_->close();
    QCOMPARE(ReadFileBytes(userCfg), listed);
    QVERIFY(!QFileInfo::exists(AutoPath()));
    for (const QString& made : {configHome, configHome + QStringLiteral("/quarvel")}) {
      const QFileInfo folder(made);
      QCOMPARE(folder.ownerId(), test::NobodyUid());
      const auto ownerGroupOther = folder.permissions() & QFile::Permissions(0x7077);
      QCOMPARE(ownerGroupOther, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    }

    form_.reset();
    Start();
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    QCOMPARE(FileOf(form_->Table()), listed);
    QCOMPARE(form_->GetCell(colFileName, 1), user.filePath(QStringLiteral("a.bin")));

    // A damaged file is named as it is found: without its folder.
    form_.reset();
    WriteFileBytes(userCfg, "damaged");
    answers_->Then(test::PressBoxButton(QMessageBox::Ok));
    Start();
    QVERIFY(answers_->AllAnswered());
    QCOMPARE(answers_->TakeSeen(),
             QStringList{QStringLiteral("错误|无法加载自动保存的配置文件，请检查配置文件"
                                        "\"quarvel.Cfg\"！|") +
                         kErrorIcon + u'|' + u'"' + userCfg +
                         QStringLiteral("\"：不是有效的配置文件（偏移 0 处：记录不以 TPF0 开头）。 (window hidden)")});

    // Turning the toggle off deletes the file there; the folder stays.
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    form_->acAtuoLoadCfg->trigger();
    QVERIFY(!QFileInfo::exists(userCfg));
    QVERIFY(QFileInfo(configHome + QStringLiteral("/quarvel")).isDir());
    form_->close();
    QVERIFY(!QFileInfo::exists(userCfg));
    QVERIFY(!QFileInfo::exists(AutoPath()));
  }

  void folderWhereTheAutomaticFileShouldBe() {
    QVERIFY(QDir().mkpath(AutoPath()));
    Start();
    QVERIFY(!form_->acAtuoLoadCfg->isChecked());
    form_->acAtuoLoadCfg->trigger();
    QVERIFY(form_->acAtuoLoadCfg->isChecked());
    form_->close();  // the save fails without a word
    QTest::qWait(50);
    QVERIFY(QFileInfo(AutoPath()).isDir());
    QVERIFY(QDir(AutoPath()).isEmpty());
    QVERIFY(QDir(QFileInfo(AutoPath()).path())
                .entryList({QFileInfo(AutoPath()).fileName() + QStringLiteral(".tmp*")})
                .isEmpty());

    // At the next start the toggle is off again.
    form_.reset();
    Start();
    QVERIFY(!form_->acAtuoLoadCfg->isChecked());
    QCOMPARE(answers_->TakeSeen(), QStringList());
  }

 private:
  void Start() {
    form_ = std::make_unique<TForm1>();
    form_->show();
    QVERIFY(QTest::qWaitForWindowExposed(form_.get()));
  }

  // Two real files, the second one grey and locked.
  void AddFiles() {
    WriteFileBytes(Path("a.bin"), QByteArray(0x100, 'a'));
    WriteFileBytes(Path("b.bin"), QByteArray(0x20, 'b'));
    form_->AddBinFile(Path("a.bin"), 0, false);
    form_->AddBinFile(Path("b.bin"), 0x400, true);
    form_->SetCellFontColor(colFileName, 2, clGrayText);
    QCOMPARE(form_->RowCount(), 3);
  }

  QString Path(const QString& name) const { return dir_->filePath(name); }

  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
  std::unique_ptr<ModalScript> answers_;
};

QTEST_MAIN(ConfigCommandsTest)
#include "config_commands_test.moc"
