#pragma once
// Each row's placement as the merge plan has it, in the shape the memory map
// reads until it reads the plan itself (image/merge_plan.h).

#include <cstdint>
#include <string>
#include <vector>

#include "table/file_table.h"

namespace quarvel {

struct RowPlacement {
  int row = 0;  // table row, 1 for the first data row
  std::string path;    // the name as listed, for the report
  std::string source;  // where it leads, for reading
  uint32_t size = 0;
  uint32_t offset = 0;
  // Bytes copied from the source: the size, or in truncate mode the distance
  // to the next row's offset (modulo 2^32) when that is smaller.
  uint32_t writeLength = 0;
  bool locked = false;
  // Fill bytes written before the row, from the end of the previous row
  // (its offset plus its full size, modulo 2^32) up to this row's offset.
  uint32_t gapStart = 0;
  uint32_t gapLength = 0;

  // The length the report shows: the full size in insert mode, the bytes
  // actually copied in truncate mode.
  uint32_t ReportedLength(bool insertMode) const { return insertMode ? size : writeLength; }
};

// One placement per data row, in table order.
std::vector<RowPlacement> LayOutImage(const FileTable& table, bool insertMode);

}  // namespace quarvel
