// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The sizes of the table's source files, read on a thread of their own so a
// slow or hung disk leaves the window painting; the address assignment then
// takes them from here instead of reading each file again.

#include <cstdint>
#include <optional>
#include <string>
#include <unordered_map>

#include "alloc/address_assignment.h"
#include "table/file_table.h"

namespace quarvel {

class SourceSizes {
 public:
  // Every data row's file, read while the window's events go on.
  static SourceSizes ReadOffThread(const FileTable& table);
  // Answers from what was read; a path not read then is read now.
  SizeLookup Lookup() const;

 private:
  std::unordered_map<std::string, std::optional<uint32_t>> sizes_;
};

}  // namespace quarvel
