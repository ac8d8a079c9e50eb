// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/source_file.h"

#include "platform/file_access.h"
#include "sources/source_layout.h"

namespace quarvel {

// Answers the table's questions about a file on disk, reporting a size only when the file opened
// and its layout has no error.
std::optional<uint64_t> ReadSourceFileLength(const std::string& path) {
  return SourceFileLength(path);
}

std::optional<uint32_t> ReadSourceFileSize(const std::string& path) {
  return SourceFileSize(ReadSourceLayout(path));
}

std::optional<uint32_t> SourceFileSize(const SourceLayout& layout) {
  if (!layout.opened || !layout.error.empty()) return std::nullopt;
  return layout.Size();
}

// An empty path is refused before the system is asked about it.
bool IsExistingFile(const std::string& path) { return !path.empty() && IsExistingFile(KindOf(path)); }

bool IsExistingFile(FileKind kind) { return kind != FileKind::Missing && kind != FileKind::Folder; }

}  // namespace quarvel
