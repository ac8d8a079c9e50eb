// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Path syntax of the system: where a path's file name begins, where its root
// ends, which characters separate folders, and the process's current folder.

#include <cstddef>
#include <string>
#include <string_view>

namespace quarvel {

// After the last "/" here, after the last "/", "\" or drive colon where the
// system has those.
size_t FileNameStart(std::string_view path);

// Length of the part that ties the path to a place independent of the
// current folder ("/" here; "C:\", "C:", "\" or "\\server\share\" where
// drives exist); 0 for a path relative to the current folder.
size_t PathRootLength(std::string_view path);

// The path with a whole root where the system would complete it from a
// drive's current folder ("Z:src\a.bin" is "Z:\work\src\a.bin" while Z:'s
// current folder is \work); any other path as it is.
std::string CompletedRoot(std::string_view path);

// The name the system gives the file this path opens or creates: where it
// drops the blanks and dots that end a file or folder name (Windows: "a.bin."
// and "a.bin " are "a.bin"), without them; any other path as it is. Names
// made of dots alone (".", "..") keep them.
std::string WholeName(std::string_view path);

bool IsPathSeparator(char c);
// The separator this system writes between folder names.
char PathSeparator();

// Whether two names of one folder level name the same entry as far as the
// text tells (letter case counts only where the system's names keep it).
bool SameNameText(std::string_view a, std::string_view b);

// The process's current folder, a rooted path; empty when it cannot be told.
std::string CurrentFolder();

}  // namespace quarvel
