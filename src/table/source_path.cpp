// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/source_path.h"

#include <optional>
#include <vector>

#include "platform/file_access.h"
#include "platform/path_names.h"

namespace quarvel {

namespace {

struct RootedPath {
  std::string root;
  std::vector<std::string> names;  // without "." and ".."
};

// The path under the current folder when it has no root, with "." and ".."
// folded away; nullopt when the current folder cannot be told.
std::optional<RootedPath> Rooted(std::string_view path) {
  std::string full = CompletedRoot(path);
  if (PathRootLength(full) == 0) {
    const std::string current = CurrentFolder();
    if (current.empty()) return std::nullopt;
    full = current + PathSeparator() + full;
  }
  RootedPath result;
  const size_t rootLength = PathRootLength(full);
  result.root = full.substr(0, rootLength);
  size_t start = rootLength;
  for (size_t i = rootLength; i <= full.size(); ++i) {
    if (i < full.size() && !IsPathSeparator(full[i])) continue;
    const std::string name = full.substr(start, i - start);
    start = i + 1;
    if (name.empty() || name == ".") continue;
    if (name == "..") {
      if (!result.names.empty()) result.names.pop_back();
      continue;
    }
    result.names.push_back(name);
  }
  return result;
}

std::string Joined(const std::vector<std::string>& names, size_t from, char separator) {
  std::string text;
  for (size_t i = from; i < names.size(); ++i) {
    if (!text.empty()) text += separator;
    text += names[i];
  }
  return text;
}

size_t CommonNames(const RootedPath& a, const RootedPath& b) {
  size_t n = 0;
  while (n < a.names.size() && n < b.names.size() && SameNameText(a.names[n], b.names[n])) ++n;
  return n;
}

// Relative names are written with "/", which every system reads, so a
// project made on one opens on the others whatever separator was typed.
std::string WithSlashes(std::string text) {
  for (char& c : text) c = IsPathSeparator(c) ? '/' : c;
  return text;
}

}  // namespace

std::string FolderOf(std::string_view path) { return std::string(path.substr(0, FileNameStart(path))); }

namespace {

std::string UnderFolder(std::string_view folder, const std::string& stored) {
  if (stored.empty() || folder.empty() || PathRootLength(stored) > 0) return stored;
  std::string path(folder);
  if (FileNameStart(path) != path.size()) path += PathSeparator();
  return path + stored;
}

}  // namespace

std::string ResolveSourcePath(std::string_view folder, const std::string& stored) {
  const std::string path = UnderFolder(folder, stored);
  // A list written on Windows before relative names were stored with "/"
  // holds "fw\boot.bin"; where "\" is no separator, such a name that leads
  // nowhere is read with "/" when that leads to a file.
  if (IsPathSeparator('\\') || PathRootLength(stored) > 0 || stored.find('\\') == std::string::npos) return path;
  if (KindOf(path) != FileKind::Missing) return path;
  std::string slashed = stored;
  for (char& c : slashed) c = c == '\\' ? '/' : c;
  const std::string other = UnderFolder(folder, slashed);
  return KindOf(other) == FileKind::Missing ? path : other;
}

bool SameFolder(std::string_view a, std::string_view b) {
  const auto ra = Rooted(a), rb = Rooted(b);
  return ra && rb && SameNameText(ra->root, rb->root) && ra->names.size() == rb->names.size() &&
         CommonNames(*ra, *rb) == ra->names.size();
}

std::string RebaseSourcePath(const std::string& stored, std::string_view from, std::string_view to) {
  if (stored.empty()) return stored;
  if (PathRootLength(stored) > 0) return CompletedRoot(stored);
  // The same text names the same folder without asking the system where it is.
  if (from == to || SameFolder(from, to)) return WithSlashes(stored);
  const auto file = Rooted(ResolveSourcePath(from, stored));
  const auto folder = Rooted(to);
  if (!file || !folder) return stored;
  if (!SameNameText(file->root, folder->root)) return file->root + Joined(file->names, 0, PathSeparator());
  const size_t common = CommonNames(*file, *folder);
  std::string text;
  for (size_t i = common; i < folder->names.size(); ++i) text += "../";
  return text + Joined(file->names, common, '/');
}

}  // namespace quarvel
