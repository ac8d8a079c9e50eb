#include "table/source_file.h"

#include "platform/file_access.h"

namespace quarvel {

std::optional<uint64_t> ReadSourceFileLength(const std::string& path) {
  return SourceFileLength(path);
}

std::optional<uint32_t> ReadSourceFileSize(const std::string& path) {
  auto length = ReadSourceFileLength(path);
  if (!length) return std::nullopt;
  return static_cast<uint32_t>(*length);
}

bool IsExistingFile(const std::string& path) {
  if (path.empty()) return false;
  const FileKind kind = KindOf(path);
  return kind != FileKind::Missing && kind != FileKind::Folder;
}

}  // namespace quarvel
