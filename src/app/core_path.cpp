// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/core_path.h"

#include <QDir>
#include <QFile>
#include <QOperatingSystemVersion>

namespace quarvel {

std::string CorePath(const QString& path) {
  // encodeName would give Windows' ANSI code page, which lacks most names.
  if (QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows) return path.toStdString();
  return QFile::encodeName(path).toStdString();
}

QString SystemPath(const QString& path) { return QDir::toNativeSeparators(path); }

}  // namespace quarvel
