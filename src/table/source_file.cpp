#include "table/source_file.h"

#include "platform/file_access.h"
#include "sources/source_layout.h"

namespace quarvel {

std::optional<uint64_t> ReadSourceFileLength(const std::string& path) {
  return SourceFileLength(path);
}

std::optional<uint32_t> ReadSourceFileSize(const std::string& path) {
  const SourceLayout layout = ReadSourceLayout(path);
  if (!layout.opened || !layout.error.empty()) return std::nullopt;
  return layout.Size();
}

bool IsExistingFile(const std::string& path) {
  if (path.empty()) return false;
  const FileKind kind = KindOf(path);
  return kind != FileKind::Missing && kind != FileKind::Folder;
}

}  // namespace quarvel
