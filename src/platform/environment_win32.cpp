// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/environment.h"

#include "platform/win32_support.h"

namespace quarvel {

// Asks the system twice, for the size and then for the text, and returns it as UTF-8.
std::optional<std::string> EnvironmentValue(const std::string& name) {
  const std::wstring wide = win32::Wide(name);
  const DWORD n = ::GetEnvironmentVariableW(wide.c_str(), nullptr, 0);
  if (n == 0) {
    if (::GetLastError() == ERROR_ENVVAR_NOT_FOUND) return std::nullopt;
    return std::string();
  }
  std::wstring value(n, L'\0');
  // The first count includes the closing null and this one does not: "abc" gives 4, then 3, so the
  // null is cut off.
  value.resize(::GetEnvironmentVariableW(wide.c_str(), value.data(), n));
  return win32::Utf8(value);
}

}  // namespace quarvel
