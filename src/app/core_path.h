// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path from the window as the core takes it (the system's own bytes for a
// file name), and a path from Qt as the system's own programs write it.

#include <QString>

#include <string>

namespace quarvel {

// Linux names files with bytes, which Qt's encodeName gives back as they
// were; Windows names them in UTF-16, which the core takes as UTF-8.
std::string CorePath(const QString& path);

// A path Qt gives (a file dialog's choice, a dropped file's URL) with the
// system's separators: "C:\fw\boot.bin" on Windows, as its Explorer and file
// dialogs show it, where Qt writes "C:/fw/boot.bin". Qt reads both.
QString SystemPath(const QString& path);

}  // namespace quarvel
