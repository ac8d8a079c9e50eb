#include "app/auto_cfg_path.h"

#include <fcntl.h>
#include <unistd.h>

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include "config/cfg_file.h"

namespace quarvel {

namespace {

// Asked as the identity that will write, so a program started through a
// set-user-ID wrapper or with a changed effective user decides as it acts.
bool FolderWritable(const QString& folder) {
  return faccessat(AT_FDCWD, QFile::encodeName(folder).constData(), W_OK | X_OK, AT_EACCESS) == 0;
}

}  // namespace

QString AutoCfgPath(const QString& executable, const QString& xdgConfigHome, const QString& home) {
  const QFileInfo program(executable);
  if (FolderWritable(program.absolutePath())) {
    return QString::fromStdString(WithCfgExtension(executable.toStdString()));
  }
  const QString configHome = QDir::isAbsolutePath(xdgConfigHome)
                                 ? xdgConfigHome
                                 : QDir(home).filePath(QStringLiteral(".config"));
  return QDir::cleanPath(configHome + QStringLiteral("/quarvel/quarvel.Cfg"));
}

QString AutoCfgPathOfThisProgram() {
  return AutoCfgPath(QCoreApplication::applicationFilePath(),
                     qEnvironmentVariable("XDG_CONFIG_HOME"), QDir::homePath());
}

bool MakeConfigFolder(const QString& folder) {
  const QFileInfo info(folder);
  if (info.isDir()) return true;
  if (info.exists() || info.isSymLink()) return false;
  const QString parent = info.absolutePath();
  if (parent == info.absoluteFilePath() || !MakeConfigFolder(parent)) return false;
  QDir().mkdir(info.absoluteFilePath(),
               QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
  return QFileInfo(folder).isDir();
}

}  // namespace quarvel
