// SPDX-License-Identifier: GPL-3.0-or-later
// Where the automatic configuration file goes: beside the program when the
// program's folder is writable for the user running it and the program is
// not installed, else in the user's configuration folder. Writability is
// tried for real: a root-owned folder as user "nobody", and a read-only mount
// that stops root too.

#include <sys/mount.h>
#include <sys/stat.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <optional>

#include "app/auto_cfg_path.h"
#include "support/as_user.h"

using namespace quarvel;

namespace {

enum Folder {
  kRootsAsRoot,      // where the tests and a program built by root run
  kRootsAsNobody,    // an installed program run by an ordinary user
  kNobodysAsNobody,  // a program a user built or unpacked in their home
  kReadOnlyMount,    // as root, on a file system mounted read-only
  kInstalledAsRoot,  // installed (menu entry in ../share), run by root
};

// A tmpfs mounted read-only on `dir` for the life of the object.
class ReadOnlyMount {
 public:
  explicit ReadOnlyMount(const QString& dir) : dir_(QFile::encodeName(dir)) {
    if (mount("tmpfs", dir_.constData(), "tmpfs", 0, "size=64k,mode=0755") != 0) return;
    mounted_ = true;
    QFile program(dir + QStringLiteral("/quarvel"));
    if (!program.open(QIODevice::WriteOnly)) return;
    program.close();
    ok_ = mount("tmpfs", dir_.constData(), "tmpfs", MS_REMOUNT | MS_RDONLY, "size=64k") == 0;
  }
  ~ReadOnlyMount() {
    if (mounted_) umount(dir_.constData());
  }
  bool ok() const { return ok_; }

 private:
  QByteArray dir_;
  bool mounted_ = false;
  bool ok_ = false;
};

}  // namespace

class AutoCfgPathTest : public QObject {
  Q_OBJECT

 private slots:
  void chosenPath_data() {
    QTest::addColumn<int>("folder");
    QTest::addColumn<QString>("program");
    QTest::addColumn<QString>("xdgConfigHome");
    // "exe:" beside the program, "home:" under the home folder, else absolute.
    QTest::addColumn<QString>("expected");

    QTest::newRow("writable: beside") << int(kRootsAsRoot) << "quarvel" << "/srv/cfg"
                                      << "exe:quarvel.Cfg";
    QTest::newRow("writable: extension replaced")
        << int(kRootsAsRoot) << "quarvel.bin" << "" << "exe:quarvel.Cfg";
    QTest::newRow("user's own folder: beside")
        << int(kNobodysAsNobody) << "quarvel" << "/srv/cfg" << "exe:quarvel.Cfg";
    QTest::newRow("installed: XDG_CONFIG_HOME")
        << int(kRootsAsNobody) << "quarvel" << "/srv/cfg" << "/srv/cfg/quarvel/quarvel.Cfg";
    QTest::newRow("installed: trailing slash")
        << int(kRootsAsNobody) << "quarvel" << "/srv/cfg/" << "/srv/cfg/quarvel/quarvel.Cfg";
    QTest::newRow("installed: program name not used")
        << int(kRootsAsNobody) << "quarvel.bin" << "/srv/cfg" << "/srv/cfg/quarvel/quarvel.Cfg";
    QTest::newRow("installed: unset")
        << int(kRootsAsNobody) << "quarvel" << "" << "home:.config/quarvel/quarvel.Cfg";
    QTest::newRow("installed: relative is ignored")
        << int(kRootsAsNobody) << "quarvel" << "cfg" << "home:.config/quarvel/quarvel.Cfg";
    QTest::newRow("installed, run by root")
        << int(kInstalledAsRoot) << "quarvel" << "/srv/cfg" << "/srv/cfg/quarvel/quarvel.Cfg";
    QTest::newRow("read-only mount stops root too")
        << int(kReadOnlyMount) << "quarvel" << "/srv/cfg" << "/srv/cfg/quarvel/quarvel.Cfg";
  }
  void chosenPath() {
    QFETCH(int, folder);
    QFETCH(QString, program);
    QFETCH(QString, xdgConfigHome);
    QFETCH(QString, expected);
    const QString home = QStringLiteral("/home/someone");

    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // Root's 0700 would keep "nobody" out of the folder altogether.
    QVERIFY(chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
    QString exe = dir.filePath(program);
    if (folder == kInstalledAsRoot) {
      QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("bin")));
      QVERIFY(QDir(dir.path()).mkpath(QStringLiteral("share/applications")));
      QVERIFY(QFile(dir.filePath(QStringLiteral("share/applications/quarvel.desktop")))
                  .open(QIODevice::WriteOnly));
      exe = dir.filePath(QStringLiteral("bin/") + program);
    }
    std::optional<ReadOnlyMount> readOnly;
    if (folder == kReadOnlyMount) {
      readOnly.emplace(dir.path());
      if (!readOnly->ok()) QSKIP("cannot mount a tmpfs here");
    } else {
      QFile file(exe);
      QVERIFY(file.open(QIODevice::WriteOnly));
    }
    if (folder == kNobodysAsNobody) QVERIFY(test::GiveToNobody(dir.path()));

    QString chosen;
    if (folder == kRootsAsNobody || folder == kNobodysAsNobody) {
      test::AsNobody nobody;
      QVERIFY(nobody.active());
      chosen = AutoCfgPath(exe, xdgConfigHome, home);
    } else {
      chosen = AutoCfgPath(exe, xdgConfigHome, home);
    }

    if (expected.startsWith(QStringLiteral("exe:")))
      expected = QFileInfo(exe).dir().filePath(expected.mid(4));
    else if (expected.startsWith(QStringLiteral("home:")))
      expected = home + u'/' + expected.mid(5);
    QCOMPARE(chosen, expected);
  }

  // Folders made for the configuration file are the user's alone; an
  // existing folder is left as it is, a file in the way is not replaced.
  void configFolderIsMade() {
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    const QString nested = dir.filePath(QStringLiteral("cfg/quarvel"));
    QVERIFY(MakeConfigFolder(nested));
    for (const QString& made : {dir.filePath(QStringLiteral("cfg")), nested}) {
      struct stat st {};
      QCOMPARE(stat(QFile::encodeName(made).constData(), &st), 0);
      QVERIFY(S_ISDIR(st.st_mode));
      QCOMPARE(st.st_mode & 07777, mode_t{0700});
    }
    QVERIFY(MakeConfigFolder(nested));
    QVERIFY(QFile(dir.filePath(QStringLiteral("file"))).open(QIODevice::WriteOnly));
    QVERIFY(!MakeConfigFolder(dir.filePath(QStringLiteral("file/quarvel"))));
    QVERIFY(QFileInfo(dir.filePath(QStringLiteral("file"))).isFile());
  }
};

QTEST_GUILESS_MAIN(AutoCfgPathTest)
#include "auto_cfg_path_test.moc"
