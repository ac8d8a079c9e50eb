// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/source_sizes.h"

#include <vector>

#include "app/off_thread.h"
#include "table/source_file.h"

namespace quarvel {

SourceSizes SourceSizes::ReadOffThread(const FileTable& table) {
  // The paths are copied before the thread starts, so the work does not touch the table. Row 0 is
  // skipped, and a path listed twice is read once.
  std::vector<std::string> paths;
  for (int r = 1; r < table.RowCount(); ++r) paths.push_back(table.SourcePath(r));
  SourceSizes sizes;
  RunOffThread([&paths, &sizes] {
    for (const std::string& path : paths)
      if (!sizes.sizes_.count(path)) sizes.sizes_.emplace(path, ReadSourceFileSize(path));
  });
  return sizes;
}

SizeLookup SourceSizes::Lookup() const {
  // The lookup holds `this`, so it must not outlive this object.
  return [this](const std::string& path) {
    const auto it = sizes_.find(path);
    return it != sizes_.end() ? it->second : ReadSourceFileSize(path);
  };
}

}  // namespace quarvel
