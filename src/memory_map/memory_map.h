#pragma once
// The memory map: what the merge would write where, worked out from a copy of
// the table rebuilt in memory, and what it loses on the way (cut tails,
// overwritten bytes, locked files that overlap). Drawn by memory_map_svg.h.

#include <cstdint>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "image/image_layout.h"
#include "table/file_table.h"

namespace quarvel {

struct MapFile {
  RowPlacement placement;  // placement.row: the row in the rebuilt copy
  int sourceRow = 0;       // the same file's row in the table the map was made from
  bool missing = false;    // could not be read at the rebuild: merged as an empty file
};

// A stretch of the image and what ends up there.
struct MapRegion {
  enum class Kind { File, Fill, Unwritten };
  Kind kind = Kind::Fill;
  uint64_t start = 0;
  uint64_t end = 0;  // exclusive
  int file = -1;     // index into MemoryMap::files for Kind::File
};

// Bytes of a file that are not in the image.
struct MapLostPart {
  enum class Why { Cut, Overwritten };
  Why why = Why::Cut;
  int file = 0;
  uint64_t start = 0;
  uint64_t end = 0;
  int by = -1;  // Overwritten: the file whose bytes are there, -1 for fill
};

// Two files that claim the same bytes: two locked files (the rebuild's
// warning), or any two where the later one's bytes replace the earlier one's.
struct MapOverlap {
  int first = 0;  // file indexes, first < second
  int second = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};

struct MemoryMap {
  bool insertMode = false;
  // The rebuild stopped at the overlap warning; the files stand where that
  // left them, which is where the merge would write them.
  bool rebuildStopped = false;
  LockedOverlap stoppedAt;  // the two files it stopped at
  std::vector<MapFile> files;  // in the rebuilt table's order, blank rows left out
  std::vector<MapRegion> regions;  // address order, from 0 to imageEnd without holes
  std::vector<MapLostPart> lost;   // by file, then address
  std::vector<MapOverlap> overlaps;  // by start address
  uint64_t imageEnd = 0;  // the image's length
  uint64_t mapEnd = 0;    // imageEnd or the end of a cut tail beyond it
};

// Copies `table`, rebuilds the copy's addresses as a merge would (every size
// read again from disk; no warning is shown, an overlap is recorded) and
// maps the result. `table` itself is left untouched.
MemoryMap BuildMemoryMap(const FileTable& table, bool insertMode);

// Maps a table whose addresses are already assigned, as the merge writes it.
MemoryMap MapLayout(const FileTable& table, bool insertMode);

}  // namespace quarvel
