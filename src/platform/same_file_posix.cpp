// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quarvel {

namespace {

// Existing files are identified by the device and inode that stat reports after following links;
// names of absent files are compared after being resolved to one normal form, following a dangling
// link to its target.
std::filesystem::path Normalised(const std::string& name, int linksLeft = 40) {
  std::error_code ec;
  // A link to a file not yet there names the file it would create.
  const std::filesystem::path link(name);
  // The countdown ends the recursion when links point at each other in a circle.
  if (linksLeft > 0 && std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) {
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    // A relative target counts from the link's own folder: "out/a" linking to "b" gives "out/b".
    // An absolute target replaces the folder altogether.
    if (!ec) return Normalised((link.parent_path() / target).string(), linksLeft - 1);
  }
  std::filesystem::path p = std::filesystem::weakly_canonical(name, ec);
  if (!ec) return p;
  // When the folders cannot be resolved, the name is still made absolute and tidied as text alone.
  p = std::filesystem::absolute(name, ec);
  return (ec ? std::filesystem::path(name) : p).lexically_normal();
}

}  // namespace

std::optional<FileIdentity> IdentityOf(const std::string& path) {
  struct stat st {};
  if (path.empty() || ::stat(path.c_str(), &st) != 0) return std::nullopt;
  return FileIdentity{static_cast<uint64_t>(st.st_dev), static_cast<uint64_t>(st.st_ino)};
}

bool NamesOfAbsentFilesAgree(const std::string& a, const std::string& b) { return Normalised(a) == Normalised(b); }

}  // namespace quarvel
