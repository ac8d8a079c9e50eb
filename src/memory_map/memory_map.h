// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory map: the merge plan of a copy of the table rebuilt in memory,
// as the drawing reads it: each file with its row, what the image holds
// where, and what the files lose on the way (cut tails, overwritten bytes,
// locked files that overlap). Drawn by memory_map_svg.h.

#include <cstdint>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "image/merge_plan.h"
#include "table/file_table.h"

namespace quarvel {

class SourceReadings;

struct MapFile {
  PlannedFile placement;  // placement.row: the row in the rebuilt copy
  int sourceRow = 0;      // the same file's row in the table the map was made from
  bool missing = false;   // could not be read at the rebuild: merged as an empty file
};

struct MemoryMap {
  bool insertMode = false;
  // The rebuild stopped at the overlap warning; the files stand where that
  // left them, which is where the merge would write them.
  bool rebuildStopped = false;
  LockedOverlap stoppedAt;  // the two files it stopped at
  std::vector<MapFile> files;  // in the rebuilt table's order, blank rows left out
  // The plan's, with file indexes into `files`.
  std::vector<ImageRegion> regions;  // address order, from 0 to imageEnd without holes
  std::vector<LostBytes> lost;       // by file, then address
  std::vector<FileOverlap> overlaps;  // by start address
  uint64_t imageEnd = 0;  // the image's length
  uint64_t mapEnd = 0;    // imageEnd or the end of a cut tail beyond it
};

// Copies `table`, rebuilds the copy's addresses as a merge would (every size
// read again from disk; no warning is shown, an overlap is recorded) and
// maps the result. `table` itself is left untouched.
MemoryMap BuildMemoryMap(const FileTable& table, bool insertMode);
// The same made from `table` itself, each file read through `readings`,
// which keeps what it read.
MemoryMap BuildMemoryMap(FileTable&& table, bool insertMode, SourceReadings& readings);

// Maps a table whose addresses are already assigned, as the merge writes it.
MemoryMap MapLayout(const FileTable& table, bool insertMode);

}  // namespace quarvel
