// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A path from the window as the core takes it: the system's own bytes for a
// file name.

#include <QString>

#include <string>

namespace quarvel {

// Linux names files with bytes, which Qt's encodeName gives back as they
// were; Windows names them in UTF-16, which the core takes as UTF-8.
std::string CorePath(const QString& path);

}  // namespace quarvel
