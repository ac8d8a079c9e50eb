// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_names.h"

#include "platform/win32_support.h"

namespace quarvel {

namespace {

bool IsSlash(char c) { return c == '/' || c == '\\'; }

char AsciiLower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; }

}  // namespace

size_t FileNameStart(std::string_view path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

size_t PathRootLength(std::string_view path) {
  if (path.size() >= 2 && IsSlash(path[0]) && IsSlash(path[1])) {
    // \\server\share\ (and \\?\C:\ or \\.\device, which the same walk covers)
    size_t i = 2;
    for (int part = 0; part < 2 && i < path.size(); ++part) {
      while (i < path.size() && !IsSlash(path[i])) ++i;
      if (i < path.size()) ++i;
    }
    return i;
  }
  if (path.size() >= 2 && path[1] == ':') return path.size() >= 3 && IsSlash(path[2]) ? 3 : 2;
  return !path.empty() && IsSlash(path[0]) ? 1 : 0;
}

std::string CompletedRoot(std::string_view path) {
  const size_t root = PathRootLength(path);
  // "Z:" without a separator after it; a name rooted on the current drive
  // ("\fw\a.bin") keeps its text, which other systems read too.
  if (root != 2 || (path.size() > 2 && IsSlash(path[2]))) return std::string(path);
  const std::wstring wide = win32::Wide(path);
  const DWORD n = ::GetFullPathNameW(wide.c_str(), 0, nullptr, nullptr);
  if (n == 0) return std::string(path);
  std::wstring full(n, L'\0');
  full.resize(::GetFullPathNameW(wide.c_str(), n, full.data(), nullptr));
  return full.empty() ? std::string(path) : win32::Utf8(full);
}

std::string WholeName(std::string_view path) {
  const size_t root = PathRootLength(path);
  std::string whole(path.substr(0, root));
  // The device namespace (\\.\) and long paths (\\?\) are taken as written.
  if (root >= 4 && (path[2] == '?' || path[2] == '.') && IsSlash(path[3])) return std::string(path);
  size_t start = root;
  for (size_t i = root; i <= path.size(); ++i) {
    if (i < path.size() && !IsSlash(path[i])) continue;
    std::string_view name = path.substr(start, i - start);
    if (name.find_first_not_of('.') != std::string_view::npos) {
      while (!name.empty() && (name.back() == ' ' || name.back() == '.')) name.remove_suffix(1);
    }
    whole += name;
    if (i < path.size()) whole += path[i];
    start = i + 1;
  }
  return whole;
}

bool IsPathSeparator(char c) { return IsSlash(c); }

char PathSeparator() { return '\\'; }

// The system compares names without regard to letter case; for the letters
// outside ASCII it keeps a table of its own, so only ASCII is folded here:
// names that differ elsewhere in case are taken as different, which at worst
// keeps a path absolute that could have been relative.
bool SameNameText(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (size_t i = 0; i < a.size(); ++i) {
    if (AsciiLower(a[i]) != AsciiLower(b[i]) && !(IsSlash(a[i]) && IsSlash(b[i]))) return false;
  }
  return true;
}

std::string CurrentFolder() {
  const DWORD length = ::GetCurrentDirectoryW(0, nullptr);
  if (length == 0) return {};
  std::wstring wide(length, L'\0');
  const DWORD written = ::GetCurrentDirectoryW(length, wide.data());
  if (written == 0 || written >= length) return {};
  wide.resize(written);
  return win32::Utf8(wide);
}

}  // namespace quarvel
