// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A fresh folder of its own for each test, under the system's temporary
// folder, and file names in it as the UTF-8 texts the core takes.

#include <filesystem>
#include <fstream>
#include <random>
#include <string>

namespace quarvel::testing {

inline std::filesystem::path FreshTestFolder(const std::string& prefix) {
  std::random_device random;
  for (;;) {
    char suffix[16];
    std::snprintf(suffix, sizeof suffix, "%08x", static_cast<unsigned>(random()));
    const std::filesystem::path p = std::filesystem::temp_directory_path() / (prefix + suffix);
    if (std::filesystem::create_directories(p)) return p;
  }
}

// A path from UTF-8 text and back. Narrow strings are UTF-8 on POSIX
// systems already; on Windows the library would read them in the ANSI code
// page.
inline std::filesystem::path PathFromUtf8(const std::string& utf8) {
  return std::filesystem::path(std::u8string(utf8.begin(), utf8.end()));
}
inline std::string Utf8Of(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

// Writes a file named `name` (UTF-8) in `dir`; false when the system does not
// take the name as it stands (Windows refuses <>:"|?* and control characters
// in names).
inline bool WriteNamedFile(const std::filesystem::path& dir, const std::string& name, const std::string& bytes) {
  const std::filesystem::path p = dir / PathFromUtf8(name);
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
  std::error_code ec;
  return std::filesystem::is_regular_file(p, ec) && p.filename() == PathFromUtf8(name).filename();
}

}  // namespace quarvel::testing
