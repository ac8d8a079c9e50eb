// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Where a listed file name leads. A relative name in a list is read from the
// folder of the configuration file the list belongs to, so a project keeps
// working from any current folder and when its folder is moved.

#include <string>
#include <string_view>

namespace quarvel {

// The path up to its file name, the separator kept ("fw/" of "fw/p.Cfg");
// empty for a bare name, which lives in the current folder.
std::string FolderOf(std::string_view path);

// The name as the system opens it: a relative `stored` name is put under
// `folder`; a rooted one, an empty one or one under the current folder
// (empty `folder`) is taken as it stands. Where "\" is no separator, a
// relative name with "\" that leads to no file is read with "/" instead when
// that leads to one (a list written on Windows by an older version).
std::string ResolveSourcePath(std::string_view folder, const std::string& stored);

// The same file named from `to` instead of `from`. A rooted name stays as it
// is (completed where the system would complete it from a current folder:
// "Z:src\a.bin"); a relative one is made relative to `to`, or kept when both
// folders are one place, with "/" between folder names on every system
// whatever was typed; it is rooted where the two have no root in common (two
// drives).
// Folder names are compared as text: ".." steps back one name, not through
// a link.
std::string RebaseSourcePath(const std::string& stored, std::string_view from, std::string_view to);

// Whether two folders are one place by the text of their names.
bool SameFolder(std::string_view a, std::string_view b);

}  // namespace quarvel
