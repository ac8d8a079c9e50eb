// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/merge_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "alloc/address_assignment.h"
#include "sources/source_layout.h"

namespace quarvel {

namespace {

using OverlapRanges = std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>>;

// The stretches of one row: the fill from the end of the row before (its
// offset plus its whole size, modulo 2^32) up to this row's offset, then the
// part of the span the merge writes.
void AddStretches(const PlannedFile& f, int file, uint32_t previousEnd, std::vector<PlannedStretch>& stretches) {
  using Kind = PlannedWrite::Kind;
  // An offset at or below the previous end adds no fill. After a row at 0xFFFFFFF0 of size 0x20
  // the previous end has wrapped to 0x10, so a row at 0x40 fills 0x10 to 0x40.
  if (f.offset > previousEnd) stretches.push_back({Kind::Fill, previousEnd, f.offset, file});
  // Checked after the gap, so an empty row still has the space before it filled. A write length of
  // 0 comes from a next row at the same offset.
  if (f.size == 0 || f.writeLength == 0) return;
  // Widened before adding: offset 0xFFFFFFF0 with 0x20 bytes ends at 0x100000010 instead of
  // wrapping to 0x10.
  stretches.push_back({Kind::File, f.offset, uint64_t{f.offset} + f.writeLength, file});
}

// Whether `next` goes on from `last`: the same kind and file, and for file
// bytes the next bytes of the same source.
bool GoesOn(const ImageRegion& last, const ImageRegion& next) {
  // A file region 0x00 to 0x10 read from 0x100 goes on only with a piece read from 0x110. Fill has
  // no source, so its `from` is not compared.
  const bool sourceGoesOn = next.kind != ImageRegion::Kind::File || last.from + (last.end - last.start) == next.from;
  return last.kind == next.kind && last.file == next.file && last.end == next.start && sourceGoesOn;
}

void AddLayer(std::vector<ImageLayer>& layers, const ImageLayer& layer) {
  if (!layers.empty()) {
    ImageLayer& last = layers.back();
    // Layers arrive in ascending order, so only the last one can touch the new one.
    if (last.kind == layer.kind && last.file == layer.file && last.end == layer.start) {
      last.end = layer.end;
      return;
    }
  }
  layers.push_back(layer);
}

// A piece of a file's span in image offsets: its data, or a hole.
struct SpanPiece {
  uint64_t start = 0;
  uint64_t end = 0;
  bool data = false;
  uint64_t from = 0;  // data: the byte source's offset of the byte at start
};

// Takes the next piece of [pos, end) off a file's extents, `extent` being
// the first not yet passed; both move on. Called with ascending positions.
SpanPiece TakePiece(const PlannedFile& f, SpanExtents::Iterator& extent, uint64_t& pos, uint64_t end) {
  const SpanExtents::Iterator last = f.extents.end();
  SourceExtent e{};
  while (extent != last) {
    e = *extent;
    // Extents ending at or before `pos` are passed for good; the iterator never steps back, which
    // is why positions must ascend.
    if (uint64_t{f.offset} + e.at + e.length > pos) break;
    ++extent;
  }
  SpanPiece piece{pos, end, false, 0};
  const uint64_t start = uint64_t{f.offset} + e.at;
  // When the extents have run out, `e` still holds the last one passed, so `start` means nothing
  // and the iterator has to be tested too. The rest of the range is then a hole.
  if (extent == last || start >= end) {
    pos = end;
  } else if (start > pos) {
    // The hole stops where data begins and the extent stays current for the next call. With the
    // file at 0x100 and an extent at 0x10 of 0x20 bytes, the range 0x100 to 0x140 gives a hole to
    // 0x110, data to 0x130 and a hole to 0x140.
    piece.end = pos = start;
  } else {
    piece.end = pos = std::min(start + e.length, end);
    piece.data = true;
    // `pos` can lie inside the extent when an earlier range ended there; the source offset moves
    // on by the same distance.
    piece.from = e.from + (piece.start - start);
  }
  return piece;
}

// Joins a part to the one before it of the same file, cause and writer.
class LostParts {
 public:
  explicit LostParts(std::vector<LostBytes>& lost) : lost_(lost) {}
  void Add(LostBytes::Why why, int file, uint64_t start, uint64_t end, int by) {
    const auto key = std::make_tuple(file, static_cast<int>(why), by);
    // Parts with other keys may have been added in between, so the part to extend is found through
    // the map. It keeps an index because growing the vector would invalidate a pointer.
    if (auto it = last_.find(key); it != last_.end() && lost_[it->second].end == start) {
      lost_[it->second].end = end;
      return;
    }
    last_[key] = lost_.size();
    lost_.push_back(LostBytes{why, file, start, end, by});
  }

 private:
  std::vector<LostBytes>& lost_;
  std::map<std::tuple<int, int, int>, size_t> last_;
};

void ExtendOverlap(OverlapRanges& pairs, int a, int b, uint64_t start, uint64_t end) {
  // Ordered, so (2, 5) and (5, 2) share one entry.
  const auto key = std::minmax(a, b);
  auto [it, added] = pairs.try_emplace({key.first, key.second}, start, end);
  if (!added) {
    // The range is the hull of all meetings: 0x10 to 0x20 and 0x40 to 0x50 give 0x10 to 0x50,
    // bytes between them included.
    it->second.first = std::min(it->second.first, start);
    it->second.second = std::max(it->second.second, end);
  }
}

// Sweeps the stretches once: what each part of the image holds (the latest
// stretch covering it), the bytes of each file's data the image holds, and
// which files lose data bytes to a later write there: to that file's data,
// or to fill (a gap, the holes of the later file, the padding).
void Sweep(MergePlan& plan, OverlapRanges& pairs) {
  // A stretch's index is its place in the write order, which is what decides below who wins a
  // byte.
  const std::vector<PlannedStretch>& stretches = plan.stretches;
  struct Event {
    uint64_t at;
    bool opens;
    int stretch;
  };
  std::vector<Event> events;
  events.reserve(2 * stretches.size());
  for (int s = 0; s < static_cast<int>(stretches.size()); ++s) {
    events.push_back({stretches[s].start, true, s});
    events.push_back({stretches[s].end, false, s});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.opens < b.opens;  // closing first: a stretch ending here owns nothing beyond
  });

  using Kind = PlannedWrite::Kind;
  // One cursor per file, used whether the file is covered or on top. Each file has at most one
  // file stretch and the sweep only ascends, so a cursor never has to go back.
  std::vector<SpanExtents::Iterator> extents;
  for (const PlannedFile& f : plan.files) extents.push_back(f.extents.begin());
  // Ordered by index, so the last element is the latest write covering the current position.
  std::set<int> active;
  LostParts lost(plan.lost);
  uint64_t pos = 0;
  for (size_t e = 0; e < events.size();) {
    const uint64_t at = events[e].at;
    // Between two event positions the active set does not change, so [pos, at) has a single owner.
    // Events at `at` are applied only after this part has been settled.
    if (at > pos) {
      if (active.empty()) {
        AddLayer(plan.layers, {ImageRegion::Kind::Unwritten, pos, at, -1});
      } else {
        const PlannedStretch& owner = stretches[*active.rbegin()];
        const bool file = owner.kind == Kind::File;
        // Fill layers carry no file, which lets the fills of different rows join into one layer.
        AddLayer(plan.layers, file ? ImageLayer{ImageRegion::Kind::File, pos, at, owner.file}
                                   : ImageLayer{ImageRegion::Kind::Fill, pos, at, -1});
        for (int s : active) {
          const PlannedStretch& under = stretches[s];
          // Comparing addresses works because both references point into the same vector.
          if (under.kind != Kind::File || &under == &owner) continue;
          const PlannedFile& u = plan.files[under.file];
          std::optional<SpanExtents::Iterator> over;
          // A copy, so that each covered file compares against the owner from the start of this
          // part, and the count of the owner's own bytes below still finds its cursor there.
          if (file) over = extents[owner.file];
          for (uint64_t p = pos; p < at;) {
            const SpanPiece lostPiece = TakePiece(u, extents[under.file], p, at);
            // A hole in the covered file holds no data, so nothing is lost there.
            if (!lostPiece.data) continue;
            if (!over) {
              lost.Add(LostBytes::Why::Overwritten, under.file, lostPiece.start, lostPiece.end, -1);
              continue;
            }
            for (uint64_t q = lostPiece.start; q < lostPiece.end;) {
              const SpanPiece by = TakePiece(plan.files[owner.file], *over, q, lostPiece.end);
              // Where the later file has a hole, its fill did the overwriting: the loss is booked
              // to -1 and the two files are not recorded as overlapping.
              lost.Add(LostBytes::Why::Overwritten, under.file, by.start, by.end, by.data ? owner.file : -1);
              if (by.data) ExtendOverlap(pairs, under.file, owner.file, by.start, by.end);
            }
          }
        }
        if (file) {
          PlannedFile& f = plan.files[owner.file];
          for (uint64_t p = pos; p < at;) {
            const SpanPiece piece = TakePiece(f, extents[owner.file], p, at);
            // Each part has one owner, so an image byte counts for one file at most. With A at 0
            // and B at 0x80, both 0x100 long and uncut, A counts 0x80 and loses 0x80 to 0x100 to
            // B.
            if (piece.data) f.bytesWritten += piece.end - piece.start;
          }
        }
      }
      pos = at;
    }
    for (; e < events.size() && events[e].at == at; ++e) {
      if (events[e].opens) {
        active.insert(events[e].stretch);
      } else {
        active.erase(events[e].stretch);
      }
    }
  }
}

// Locked files whose whole spans meet: every pair the rebuild's overlap
// test names. Blank rows place no file.
void FindLockedOverlaps(const std::vector<PlannedFile>& files, OverlapRanges& pairs) {
  std::vector<int> locked;
  std::vector<LockedSpan> spans;
  for (int f = 0; f < static_cast<int>(files.size()); ++f) {
    if (!files[f].locked || files[f].path.empty()) continue;
    // Spans skip unlocked and blank rows, so their indexes differ from file indexes; this list
    // leads back.
    locked.push_back(f);
    spans.push_back({files[f].offset, files[f].size});
  }
  for (const LockedPair& o : OverlappingLockedFiles(spans))
    ExtendOverlap(pairs, locked[o.first], locked[o.second], o.start, o.end);
}

}  // namespace

SpanExtents::SpanExtents(const SourceImage& image, uint32_t size)
    : runs_(image.extents), lowest_(image.lowest), size_(size), fileOffsets_(image.format == SourceFormat::Elf) {
  // Relies on runs sorted by address and counts those that begin inside the listed size. With the
  // lowest address 0x8000 and size 0x100, runs at 0x8000, 0x8080 and 0x8200 give 2.
  count_ = static_cast<size_t>(std::partition_point(runs_.begin(), runs_.end(), [&](const DataExtent& e) {
                                 return e.address - lowest_ < size_;
                               }) -
                               runs_.begin());
}

SourceExtent SpanExtents::Iterator::operator*() const {
  if (extents_->runs_.empty()) return extents_->listed_[index_];
  const DataExtent& e = extents_->runs_[index_];
  const uint32_t at = e.address - extents_->lowest_;
  // A run crossing the listed size is clipped: at 0xF0 with 0x20 bytes and size 0x100, 0x10
  // remain. ELF data is located by its origin, other formats by the count of data bytes in the
  // runs before.
  return {at, std::min(e.length, extents_->size_ - at), extents_->fileOffsets_ ? e.origin : decoded_};
}

SpanExtents::Iterator& SpanExtents::Iterator::operator++() {
  // Adds the full length of the run, before moving off it, so gaps between addresses do not count:
  // after runs of 0x10 and 0x20 bytes the third starts at 0x30.
  if (!extents_->runs_.empty()) decoded_ += extents_->runs_[index_].length;
  ++index_;
  return *this;
}

uint64_t SpanExtents::DataBytes() const {
  uint64_t bytes = 0;
  // The iterator has already clipped each extent to the listed size, and holes are not counted.
  for (const SourceExtent& e : *this) bytes += e.length;
  return bytes;
}

std::vector<PlanRow> PlanRowsOf(const FileTable& table) {
  std::vector<PlanRow> rows;
  for (int r = 1; r < table.RowCount(); ++r) {
    PlanRow row;
    row.row = r;
    row.path = table.GetCell(colFileName, r);
    row.source = table.SourcePath(r);
    row.size = table.HexValue(colSize, r);
    row.offset = table.HexValue(colOffset, r);
    row.locked = table.IsLocked(r);
    // Takes the whole span as data read from source offset 0 until PlaceSourceExtents finds a
    // finer layout. An empty row keeps no extents.
    if (row.size != 0) row.extents = std::vector<SourceExtent>{{0, row.size, 0}};
    rows.push_back(std::move(row));
  }
  return rows;
}

SourceImage PlaceSourceExtents(PlanRow& row, Message& refusal) {
  // Returns before the source is read, so an empty row cannot be refused.
  if (row.size == 0) return {};
  return PlaceSourceExtents(row, ReadSourceLayout(row.source), refusal);
}

SourceImage PlaceSourceExtents(PlanRow& row, const SourceLayout& layout, Message& refusal) {
  if (row.size == 0) return {};
  if (layout.error) {
    // The row keeps the extents it had; the caller learns of the refusal only through `refusal`.
    refusal = layout.error;
    return {};
  }
  // Without decoded data the row's single extent over the whole span stays, and the empty image
  // returned goes with it.
  if (!layout.HasData()) return {};
  row.extents = SpanExtents(layout.image, row.size);
  return layout.image;
}

MergePlan PlanMerge(const std::vector<PlanRow>& rows, bool insertMode, std::optional<uint64_t> padTo) {
  MergePlan plan;
  plan.insertMode = insertMode;
  plan.files.reserve(rows.size());
  uint32_t previousEnd = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    PlannedFile f;
    static_cast<PlanRow&>(f) = rows[r];
    f.writeLength = f.size;
    if (!insertMode && r + 1 < rows.size()) {
      // Unsigned 32-bit distance. A file at 0x100 of size 0x100 followed by one at 0x180 is cut to
      // 0x80; followed by one at 0x80 the distance wraps to 0xFFFFFF80 and nothing is cut. The
      // last row has no successor and stays whole.
      const uint32_t distance = rows[r + 1].offset - f.offset;
      if (distance < f.size) f.writeLength = distance;
    }
    f.reportedLength = insertMode ? f.size : f.writeLength;
    AddStretches(f, static_cast<int>(r), previousEnd, plan.stretches);
    previousEnd = f.offset + f.size;
    plan.files.push_back(std::move(f));
  }
  // The largest end, not the last one, since a later row may lie lower in the image.
  for (const PlannedStretch& s : plan.stretches) plan.imageLength = std::max(plan.imageLength, s.end);
  plan.paddedLength = std::max<uint64_t>(plan.imageLength, padTo.value_or(0));
  if (plan.paddedLength > plan.imageLength) {
    // Added after the length is measured and starting at its end, so padding covers no file. Sweep
    // must come after it for the layers to reach the padded length.
    plan.stretches.push_back({PlannedWrite::Kind::Fill, plan.imageLength, plan.paddedLength, -1});
  }

  OverlapRanges pairs;
  Sweep(plan, pairs);
  // Needs the counts Sweep has just made. The difference takes in both data overwritten later and
  // data beyond the cut.
  for (PlannedFile& f : plan.files) f.bytesLost = f.extents.DataBytes() - f.bytesWritten;
  FindLockedOverlaps(plan.files, pairs);
  for (int f = 0; f < static_cast<int>(plan.files.size()); ++f) {
    const PlannedFile& p = plan.files[f];
    if (p.writeLength < p.size) {
      // The whole tail, holes included: offset 0x100, size 0x100 and write length 0x80 give 0x180
      // to 0x200.
      plan.lost.push_back({LostBytes::Why::Cut, f, uint64_t{p.offset} + p.writeLength, uint64_t{p.offset} + p.size, -1});
    }
  }
  // Cut parts were appended after all the overwritten ones; sorting puts each file's losses
  // together by position.
  std::stable_sort(plan.lost.begin(), plan.lost.end(), [](const LostBytes& a, const LostBytes& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.start < b.start;
  });
  for (const auto& [files, range] : pairs) plan.overlaps.push_back({files.first, files.second, range.first, range.second});
  // The map yields pairs by file index, and a stable sort keeps that order among equal starts.
  std::stable_sort(plan.overlaps.begin(), plan.overlaps.end(),
                   [](const FileOverlap& a, const FileOverlap& b) { return a.start < b.start; });
  return plan;
}

bool PlanWrites::Next(PlannedWrite& write) {
  using Kind = PlannedWrite::Kind;
  for (;;) {
    if (file_) {
      const PlannedFile& f = *file_;
      const uint64_t offset = f.offset;
      if (extent_ != f.extents.end()) {
        const SourceExtent e = *extent_;
        // Both ends are clamped to the write length: an extent at 0x80 of 0x100 bytes with write
        // length 0xC0 gives 0x80 to 0xC0, and one wholly beyond the cut becomes empty.
        const uint32_t start = std::min(e.at, f.writeLength);
        const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{e.at} + e.length, f.writeLength));
        if (start > at_) {
          write = {Kind::Fill, offset + at_, offset + start, fileIndex_, 0};
          // The extent is not passed yet: the next call finds `at_` equal to its start and hands
          // out the data.
          at_ = start;
          return true;
        }
        ++extent_;
        at_ = std::max(at_, end);
        if (end > start) {
          write = {Kind::File, offset + start, offset + end, fileIndex_, e.from};
          return true;
        }
        continue;
      }
      // Cleared before the tail is handed out, so the next call moves on to the next stretch.
      file_ = nullptr;
      if (f.writeLength > at_) {
        write = {Kind::Fill, offset + at_, offset + f.writeLength, fileIndex_, 0};
        return true;
      }
    }
    if (stretch_ == plan_.stretches.size()) return false;
    const PlannedStretch& s = plan_.stretches[stretch_++];
    if (s.kind == Kind::Fill) {
      write = {Kind::Fill, s.start, s.end, s.file, 0};
      return true;
    }
    // Only sets up the file; the loop goes round again to produce its first write. Positions in
    // `at_` are relative to the file's offset.
    file_ = &plan_.files[s.file];
    fileIndex_ = s.file;
    extent_ = file_->extents.begin();
    at_ = 0;
  }
}

PlanRegions::PlanRegions(const MergePlan& plan) : plan_(plan) {
  extents_.reserve(plan.files.size());
  // A file can own several separate layers, so each keeps its own cursor across them.
  for (const PlannedFile& f : plan.files) extents_.push_back(f.extents.begin());
}

bool PlanRegions::Piece(ImageRegion& piece) {
  while (layer_ < plan_.layers.size()) {
    const ImageLayer& layer = plan_.layers[layer_];
    pos_ = std::max(pos_, layer.start);
    if (pos_ >= layer.end) {
      ++layer_;
      continue;
    }
    if (layer.kind != ImageRegion::Kind::File) {
      piece = {layer.kind, pos_, layer.end, -1, 0};
      pos_ = layer.end;
      return true;
    }
    // Moves `pos_` to the end of the piece, so a layer with holes takes several calls before it is
    // passed.
    const SpanPiece p = TakePiece(plan_.files[layer.file], extents_[layer.file], pos_, layer.end);
    piece = p.data ? ImageRegion{ImageRegion::Kind::File, p.start, p.end, layer.file, p.from}
                   : ImageRegion{ImageRegion::Kind::Fill, p.start, p.end, -1, 0};
    return true;
  }
  return false;
}

bool PlanRegions::Next(ImageRegion& region) {
  ImageRegion piece;
  while (Piece(piece)) {
    if (!pending_) {
      // One piece is held back, because only the piece after it shows whether the region goes on.
      pending_ = piece;
    } else if (GoesOn(*pending_, piece)) {
      pending_->end = piece.end;
    } else {
      region = *pending_;
      pending_ = piece;
      return true;
    }
  }
  if (!pending_) return false;
  region = *pending_;
  // Hands out the last region once; further calls then find nothing pending and return false.
  pending_.reset();
  return true;
}

std::vector<PlannedWrite> MergePlan::Writes() const {
  std::vector<PlannedWrite> writes;
  PlanWrites cursor(*this);
  for (PlannedWrite w; cursor.Next(w);) writes.push_back(w);
  return writes;
}

std::vector<ImageRegion> MergePlan::Regions() const {
  std::vector<ImageRegion> regions;
  PlanRegions cursor(*this);
  for (ImageRegion r; cursor.Next(r);) regions.push_back(r);
  return regions;
}

uint64_t MergePlan::BytesToWrite() const {
  uint64_t total = 0;
  // Bytes covered by several stretches count each time, so the total can exceed the padded length.
  for (const PlannedStretch& s : stretches) total += s.end - s.start;
  return total;
}

uint64_t MergePlan::FileBytesWritten() const {
  uint64_t total = 0;
  for (const PlannedFile& f : files) total += f.bytesWritten;
  return total;
}

std::vector<ImageSpan> MergePlan::FileBytes() const {
  std::vector<ImageSpan> spans;
  PlanRegions cursor(*this);
  for (ImageRegion r; cursor.Next(r);) {
    if (r.kind != ImageRegion::Kind::File) continue;
    // Which file the bytes come from does not matter here: two files that touch form one span.
    if (!spans.empty() && spans.back().end == r.start) {
      spans.back().end = r.end;
    } else {
      spans.push_back({r.start, r.end});
    }
  }
  return spans;
}

bool MergePlan::WritesAscend() const {
  uint64_t end = 0;
  for (const PlannedStretch& s : stretches) {
    // Stretches may touch but not overlap or step back: 0 to 0x10 then 0x10 to 0x20 passes, while
    // a start at 0x0F fails.
    if (s.start < end) return false;
    end = s.end;
  }
  return true;
}

}  // namespace quarvel
