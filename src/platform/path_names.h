#pragma once
// Where a path's file name begins: after the last "/" here, after the last
// "/", "\" or drive colon where the system has those.

#include <cstddef>
#include <string_view>

namespace quarvel {

size_t FileNameStart(std::string_view path);

}  // namespace quarvel
