// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Shared by the Win32 implementations: UTF-8 paths to the wide strings the
// system takes and back, and the system's error codes as errno values.

#include <windows.h>

#include <string>
#include <string_view>

namespace quarvel::win32 {

std::wstring Wide(std::string_view utf8);
std::string Utf8(std::wstring_view wide);

// A path for the system's file calls: as it is while its full form is
// short; past 247 characters (where the older calls stop) the full form
// with the \\?\ prefix, which every wide file call takes up to 32767
// characters whether or not the system has long paths switched on.
std::wstring PathW(std::string_view utf8);

// The errno value closest to a GetLastError() code.
int ErrnoFrom(DWORD error);
// Sets errno from GetLastError() and returns false, for `return Failed();`.
bool Failed();

}  // namespace quarvel::win32
