// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The merge plan: worked out once from a copy of the table's rows, it says
// every write the merge makes, what the image finally holds where, what each
// file keeps and loses, and the report's rows. Every output reads it.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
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

// A file's bytes inside its span: ascending, disjoint, within the size; the
// holes between them are filled. Either a list of its own (a raw file's one
// extent of its whole size) or a data file's runs as its reading holds them,
// shared rather than copied and told as extents one by one: a file of a
// million runs costs the plan nothing more per run.
class SpanExtents {
 public:
  SpanExtents() = default;
  SpanExtents(std::vector<SourceExtent> listed) : listed_(std::move(listed)) {}
  // The runs of `image` from its lowest address: those beginning inside a
  // span of `size`, the last cut at its end.
  SpanExtents(const SourceImage& image, uint32_t size);

  class Iterator {
   public:
    Iterator() = default;
    SourceExtent operator*() const;
    Iterator& operator++();
    bool operator==(const Iterator& other) const { return index_ == other.index_; }

   private:
    friend class SpanExtents;
    Iterator(const SpanExtents* extents, size_t index) : extents_(extents), index_(index) {}
    const SpanExtents* extents_ = nullptr;
    size_t index_ = 0;
    uint64_t decoded_ = 0;  // records: data bytes of the runs before this one
  };
  Iterator begin() const { return Iterator(this, 0); }
  Iterator end() const { return Iterator(this, size()); }
  size_t size() const { return runs_.empty() ? listed_.size() : count_; }
  bool empty() const { return size() == 0; }
  // The bytes of all extents.
  uint64_t DataBytes() const;

 private:
  std::vector<SourceExtent> listed_;
  DataExtents runs_;
  uint32_t lowest_ = 0;
  uint32_t size_ = 0;
  size_t count_ = 0;
  bool fileOffsets_ = false;  // ELF: a run's origin is where its bytes are
};

// One data row of the table, copied out of it.
struct PlanRow {
  int row = 0;         // table row, 1 for the first data row
  std::string path;    // the name as listed, for the report
  std::string source;  // where it leads, for reading
  uint32_t size = 0;   // the span [offset, offset + size) the file claims
  uint32_t offset = 0;
  bool locked = false;
  SpanExtents extents;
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

// The writes as the plan keeps them: a gap's fill, or the part of a file's
// span the merge writes, standing for the writes of its extents and of the
// holes between them.
struct PlannedStretch {
  PlannedWrite::Kind kind = PlannedWrite::Kind::Fill;
  uint64_t start = 0;
  uint64_t end = 0;
  int file = -1;  // as PlannedWrite's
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

// A stretch of the finished image as the plan keeps it: File is a part of
// the file's span, its holes (fill) included.
struct ImageLayer {
  ImageRegion::Kind kind = ImageRegion::Kind::Fill;
  uint64_t start = 0;
  uint64_t end = 0;
  int file = -1;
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
  std::vector<PlannedFile> files;          // one per row, table order, blank rows too
  std::vector<PlannedStretch> stretches;   // in the order the merge writes them
  // From 0 to paddedLength, ascending and without holes; neighbours of the
  // same kind and file are joined.
  std::vector<ImageLayer> layers;
  std::vector<LostBytes> lost;         // by file, then address
  std::vector<FileOverlap> overlaps;   // by start address
  // The furthest end of a write before padding: the image as the files make
  // it (beyond 4 GiB when a file placed near the top runs over).
  uint64_t imageLength = 0;
  // imageLength, or the length the image is padded to when longer.
  uint64_t paddedLength = 0;

  // Every write in order (PlanWrites) and every region (PlanRegions), for
  // plans small enough to hold them all.
  std::vector<PlannedWrite> Writes() const;
  std::vector<ImageRegion> Regions() const;
  // Every byte the writes put down, overwritten ones counted again.
  uint64_t BytesToWrite() const;
  // Bytes of the files' data the image holds.
  uint64_t FileBytesWritten() const;
  // The image bytes files hold, ascending and disjoint, adjacent ranges
  // joined whichever files they come from.
  std::vector<ImageSpan> FileBytes() const;
  // Whether every write starts at or after the end of the one before: then
  // the bytes below the writer's position never change again.
  bool WritesAscend() const;
};

// The writes of a plan one by one, in the order the merge makes them: each
// file's gap, then its extents from their sources and the holes between
// them filled; the padding last.
class PlanWrites {
 public:
  explicit PlanWrites(const MergePlan& plan) : plan_(plan) {}
  // The next write; false after the last.
  bool Next(PlannedWrite& write);

 private:
  const MergePlan& plan_;
  size_t stretch_ = 0;
  const PlannedFile* file_ = nullptr;  // whose extents are being told
  int fileIndex_ = -1;
  SpanExtents::Iterator extent_;
  uint32_t at_ = 0;  // within the file's span: told up to here
};

// What the finished image holds, region by region from 0 to paddedLength,
// ascending and without holes: a file's bytes (the next ones of the same
// source joined), fill (a file's holes too), or bytes no write reaches.
class PlanRegions {
 public:
  explicit PlanRegions(const MergePlan& plan);
  // The next region; false after the last.
  bool Next(ImageRegion& region);

 private:
  bool Piece(ImageRegion& piece);

  const MergePlan& plan_;
  size_t layer_ = 0;
  uint64_t pos_ = 0;  // within the current layer: told up to here
  std::vector<SpanExtents::Iterator> extents_;  // per file, the first not passed
  std::optional<ImageRegion> pending_;
};

// The plan of a merge of `rows` in insert or truncate mode; with `padTo`
// longer than the image, a last fill up to it.
MergePlan PlanMerge(const std::vector<PlanRow>& rows, bool insertMode,
                    std::optional<uint64_t> padTo = std::nullopt);

}  // namespace quarvel
