// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/auto_cfg_path.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QStandardPaths>

#include "app/core_path.h"
#include "config/cfg_file.h"
#include "platform/file_access.h"

namespace quarvel {

namespace {

bool FolderWritable(const QString& folder) { return CanCreateFilesIn(CorePath(folder)); }

// `cmake --install` and the package put the menu entry two levels above the
// program (PREFIX/bin beside PREFIX/share); a build tree or an unpacked
// folder has none there.
bool Installed(const QFileInfo& program) {
  return QFileInfo(program.absoluteDir().filePath(
                       QStringLiteral("../share/applications/quarvel.desktop")))
      .isFile();
}

}  // namespace

QString AutoCfgPath(const QString& executable, const QString& xdgConfigHome, const QString& home) {
  const QFileInfo program(executable);
  if (!Installed(program) && FolderWritable(program.absolutePath())) {
    return QString::fromStdString(WithCfgExtension(executable.toStdString()));
  }
  const QString configHome = QDir::isAbsolutePath(xdgConfigHome)
                                 ? xdgConfigHome
                                 : QDir(home).filePath(QStringLiteral(".config"));
  return QDir::cleanPath(configHome + QStringLiteral("/quarvel/quarvel.Cfg"));
}

QString AutoCfgPathOfThisProgram() {
  // The system's folder for a user's settings: $XDG_CONFIG_HOME or
  // ~/.config here, %LOCALAPPDATA% on Windows.
  return AutoCfgPath(QCoreApplication::applicationFilePath(),
                     QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation),
                     QDir::homePath());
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
