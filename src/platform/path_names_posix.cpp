// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/path_names.h"

#include <unistd.h>

#include <cerrno>

#include <vector>

namespace quarvel {

// Settles path questions from the text alone, with "/" as the one separator; only CurrentFolder
// asks the system.
size_t FileNameStart(std::string_view path) {
  const size_t slash = path.rfind('/');
  // "src/a.bin" gives 4 and "a.bin" gives 0; a path ending in "/" gives its full length, an empty
  // name.
  return slash == std::string_view::npos ? 0 : slash + 1;
}

size_t PathRootLength(std::string_view path) { return !path.empty() && path[0] == '/' ? 1 : 0; }

std::string CompletedRoot(std::string_view path) { return std::string(path); }

std::string WholeName(std::string_view path) { return std::string(path); }

bool IsPathSeparator(char c) { return c == '/'; }

char PathSeparator() { return '/'; }

bool SameNameText(std::string_view a, std::string_view b) { return a == b; }

std::string CurrentFolder() {
  std::vector<char> buffer(4096);
  while (::getcwd(buffer.data(), buffer.size()) == nullptr) {
    // ERANGE means the buffer is too small: it doubles from 4096 bytes up to a last try at 2 MiB.
    // Other errors give up at once.
    if (errno != ERANGE || buffer.size() > (1u << 20)) return {};
    buffer.resize(buffer.size() * 2);
  }
  return buffer.data();
}

}  // namespace quarvel
