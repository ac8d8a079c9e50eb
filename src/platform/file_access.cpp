#include "platform/file_access.h"

namespace quarvel {

std::optional<uint64_t> SourceFileLength(const std::string& path) {
  if (path.empty()) return std::nullopt;
  OpenedFile file(OpenSourceFile(path));
  if (file.handle() == kNoFile) return std::nullopt;
  OpenFileStatus status;
  if (!StatusOf(file.handle(), status)) return std::nullopt;
  return status.length;
}

}  // namespace quarvel
