// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where the automatic configuration file lives. Beside a program in a build
// tree or an unpacked folder while that folder can be written; an installed
// program's folder belongs to the system, whoever runs it (root may write
// there), so its users keep the file in their own configuration folder.

#include <QString>

namespace quarvel {

// `executable` with its extension replaced by ".Cfg" (appended when it has
// none) when the executable's folder is writable for this process (effective
// user, read-only mounts count as not writable) and the program is not
// installed (no ../share/applications/quarvel.desktop beside its folder, as
// the install rules put there); otherwise
// `configHome`/quarvel/quarvel.Cfg, where `configHome` is `xdgConfigHome`
// when that is an absolute path and `home`/.config when it is not (unset,
// empty or relative).
QString AutoCfgPath(const QString& executable, const QString& xdgConfigHome, const QString& home);

// The same for the running process and the system's folder for a user's
// settings (XDG_CONFIG_HOME or HOME/.config; %LOCALAPPDATA% on Windows).
QString AutoCfgPathOfThisProgram();

// Makes the missing folders of `folder`, each readable and writable by the
// user alone, as a configuration folder should be. Returns whether `folder`
// then exists.
bool MakeConfigFolder(const QString& folder);

}  // namespace quarvel
