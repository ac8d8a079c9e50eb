// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The merge plan: worked out once from a copy of the table's rows, it says
// every write the merge makes, what the image finally holds where, what each
// file keeps and loses, and the report's rows. Every output reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "sources/source_image.h"
#include "sources/source_layout.h"
#include "table/file_table.h"

namespace quarvel {

// Bytes of a file's byte source placed inside the file's span.
struct SourceExtent {
  uint32_t at = 0;  // from the start of the span
  uint32_t length = 0;
  uint64_t from = 0;  // where they start in the byte source
  bool operator==(const SourceExtent&) const = default;
};

// One data row of the table, copied out of it.
struct PlanRow {
  int row = 0;         // table row, 1 for the first data row
  std::string path;    // the name as listed, for the report
  std::string source;  // where it leads, for reading
  uint32_t size = 0;   // the span [offset, offset + size) the file claims
  uint32_t offset = 0;
  bool locked = false;
  // The file's bytes inside its span: ascending, disjoint, within the size.
  // A raw file is one extent of its whole size; the holes between extents
  // are filled.
  std::vector<SourceExtent> extents;
};

// The data rows of `table` in table order, each raw file one extent.
std::vector<PlanRow> PlanRowsOf(const FileTable& table);

// Reads the row's file as the merge reads it: an Intel HEX, S-record or ELF
// file places the extents of its data in the span (the holes between them
// are filled); a raw file keeps its one extent. Returns the data (format Raw
// for raw bytes); a broken file leaves the row as it was and gives its
// refusal in `refusal`.
SourceImage PlaceSourceExtents(PlanRow& row, Message& refusal);
// The same with the file's layout read already.
SourceImage PlaceSourceExtents(PlanRow& row, const SourceLayout& layout, Message& refusal);

struct PlannedFile : PlanRow {
  // The part of the span the merge writes, from its start: the size, or in
  // truncate mode the distance to the next row's offset (modulo 2^32) when
  // that is smaller.
  uint32_t writeLength = 0;
  // What the report gives: the size in insert mode, writeLength in truncate
  // mode.
  uint32_t reportedLength = 0;
  // Bytes of the file's data the finished image holds, and those it does
  // not (cut off, or overwritten by a later write); the holes between a
  // data file's extents count as neither.
  uint64_t bytesWritten = 0;
  uint64_t bytesLost = 0;
};

// One write of the merge. A later write replaces what an earlier one put at
// the same bytes.
struct PlannedWrite {
  enum class Kind { File, Fill };
  Kind kind = Kind::Fill;
  uint64_t start = 0;  // image offsets, [start, end)
  uint64_t end = 0;
  // File: whose bytes. Fill: the file the gap comes before or the hole is
  // inside of; -1 for the padding after the last file.
  int file = -1;
  uint64_t from = 0;  // File: where the bytes start in the byte source
};

// A range of image bytes, [start, end).
struct ImageSpan {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const ImageSpan&) const = default;
};

// What a stretch of the finished image holds.
struct ImageRegion {
  enum class Kind { File, Fill, Unwritten };
  Kind kind = Kind::Fill;
  uint64_t start = 0;
  uint64_t end = 0;   // exclusive
  int file = -1;      // File: whose bytes
  uint64_t from = 0;  // File: the byte source's offset of the byte at start
};

// Bytes of a file's span that are not in the image.
struct LostBytes {
  enum class Why { Cut, Overwritten };
  Why why = Why::Cut;
  int file = 0;
  uint64_t start = 0;
  uint64_t end = 0;
  int by = -1;  // Overwritten: the file whose bytes are there, -1 for fill
};

// Two files that claim the same bytes: two locked files whose spans meet
// (the rebuild's warning), or any two where the later one's bytes replace
// the earlier one's.
struct FileOverlap {
  int first = 0;  // file indexes, first < second
  int second = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};

struct MergePlan {
  bool insertMode = false;
  std::vector<PlannedFile> files;    // one per row, table order, blank rows too
  std::vector<PlannedWrite> writes;  // in the order the merge makes them
  // From 0 to paddedLength, ascending and without holes; neighbours of the
  // same kind, file and source run are joined.
  std::vector<ImageRegion> regions;
  std::vector<LostBytes> lost;         // by file, then address
  std::vector<FileOverlap> overlaps;   // by start address
  // The furthest end of a write before padding: the image as the files make
  // it (beyond 4 GiB when a file placed near the top runs over).
  uint64_t imageLength = 0;
  // imageLength, or the length the image is padded to when longer.
  uint64_t paddedLength = 0;

  // Every byte the writes put down, overwritten ones counted again.
  uint64_t BytesToWrite() const;
  // The image bytes files hold, ascending and disjoint, adjacent ranges
  // joined whichever files they come from.
  std::vector<ImageSpan> FileBytes() const;
  // Whether every write starts at or after the end of the one before: then
  // the bytes below the writer's position never change again.
  bool WritesAscend() const;
};

// The plan of a merge of `rows` in insert or truncate mode; with `padTo`
// longer than the image, a last fill up to it.
MergePlan PlanMerge(const std::vector<PlanRow>& rows, bool insertMode,
                    std::optional<uint64_t> padTo = std::nullopt);

}  // namespace quarvel
