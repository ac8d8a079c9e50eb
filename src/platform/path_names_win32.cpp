#include "platform/path_names.h"

namespace quarvel {

size_t FileNameStart(std::string_view path) {
  const size_t separator = path.find_last_of("/\\:");
  return separator == std::string_view::npos ? 0 : separator + 1;
}

}  // namespace quarvel
