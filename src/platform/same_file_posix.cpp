#include "platform/same_file.h"

#include <sys/stat.h>

#include <filesystem>
#include <system_error>

namespace quarvel {

namespace {

std::filesystem::path Normalised(const std::string& name, int linksLeft = 40) {
  std::error_code ec;
  // A link to a file not yet there names the file it would create.
  const std::filesystem::path link(name);
  if (linksLeft > 0 && std::filesystem::is_symlink(std::filesystem::symlink_status(link, ec))) {
    const std::filesystem::path target = std::filesystem::read_symlink(link, ec);
    if (!ec) return Normalised((link.parent_path() / target).string(), linksLeft - 1);
  }
  std::filesystem::path p = std::filesystem::weakly_canonical(name, ec);
  if (!ec) return p;
  p = std::filesystem::absolute(name, ec);
  return (ec ? std::filesystem::path(name) : p).lexically_normal();
}

}  // namespace

bool NamesSameFile(const std::string& a, const std::string& b) {
  if (a.empty() || b.empty()) return false;
  struct stat sa {}, sb {};
  const bool aExists = ::stat(a.c_str(), &sa) == 0;
  const bool bExists = ::stat(b.c_str(), &sb) == 0;
  if (aExists && bExists) return sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
  if (aExists != bExists) return false;
  return Normalised(a) == Normalised(b);
}

}  // namespace quarvel
