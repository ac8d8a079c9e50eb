#pragma once
// Where every row's bytes go in the target image, worked out from the table
// alone before anything is written.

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

// Every byte the merge writes: all gaps and all copied lengths.
uint64_t BytesToWrite(const std::vector<RowPlacement>& placements);

// The length of the image the placements write: the furthest end of a gap
// or a copy (beyond 4 GiB when a file placed near the top runs over).
uint64_t ImageLength(const std::vector<RowPlacement>& placements);

// A range of image bytes, [start, end).
struct ImageSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const ImageSpan&) const = default;
};

// The image bytes a file put there and no later fill covered, ascending,
// disjoint and with adjacent ranges joined. Rows are written in table
// order, so where they overlap the last one written decides.
std::vector<ImageSpan> PlacedFileBytes(const std::vector<RowPlacement>& placements);

}  // namespace quarvel
