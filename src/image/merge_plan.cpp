// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/merge_plan.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "alloc/address_assignment.h"
#include "hex/hex_text.h"
#include "sources/source_layout.h"

namespace quarvel {

namespace {

using OverlapRanges = std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>>;

// The writes of one row: the fill from the end of the row before (its
// offset plus its whole size, modulo 2^32) up to this row's offset, then the
// part of the span the merge writes, extents from their sources and holes
// between them filled.
void AddWrites(const PlannedFile& f, int file, uint32_t previousEnd, std::vector<PlannedWrite>& writes) {
  using Kind = PlannedWrite::Kind;
  if (f.offset > previousEnd) writes.push_back({Kind::Fill, previousEnd, f.offset, file, 0});
  if (f.size == 0) return;
  uint32_t at = 0;  // within the span: written up to here
  for (const SourceExtent& e : f.extents) {
    const uint32_t start = std::min(e.at, f.writeLength);
    const uint32_t end = static_cast<uint32_t>(std::min<uint64_t>(uint64_t{e.at} + e.length, f.writeLength));
    if (start > at) writes.push_back({Kind::Fill, uint64_t{f.offset} + at, uint64_t{f.offset} + start, file, 0});
    if (end > start) writes.push_back({Kind::File, uint64_t{f.offset} + start, uint64_t{f.offset} + end, file, e.from});
    at = std::max(at, end);
  }
  if (f.writeLength > at) {
    writes.push_back({Kind::Fill, uint64_t{f.offset} + at, uint64_t{f.offset} + f.writeLength, file, 0});
  }
}

// Joins a region to the one before it when it goes on from it: the same
// kind and file, and for file bytes the next bytes of the same source.
void AddRegion(std::vector<ImageRegion>& regions, const ImageRegion& region) {
  if (!regions.empty()) {
    ImageRegion& last = regions.back();
    const bool sourceGoesOn = region.kind != ImageRegion::Kind::File || last.from + (last.end - last.start) == region.from;
    if (last.kind == region.kind && last.file == region.file && last.end == region.start && sourceGoesOn) {
      last.end = region.end;
      return;
    }
  }
  regions.push_back(region);
}

// Joins a part to the one before it of the same file, cause and writer.
class LostParts {
 public:
  explicit LostParts(std::vector<LostBytes>& lost) : lost_(lost) {}
  void Add(LostBytes::Why why, int file, uint64_t start, uint64_t end, int by) {
    const auto key = std::make_tuple(file, static_cast<int>(why), by);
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
  const auto key = std::minmax(a, b);
  auto [it, added] = pairs.try_emplace({key.first, key.second}, start, end);
  if (!added) {
    it->second.first = std::min(it->second.first, start);
    it->second.second = std::max(it->second.second, end);
  }
}

// Sweeps the writes once: what each stretch of the image holds (the latest
// write covering it), and which files lose bytes to a later write there.
void Sweep(MergePlan& plan, OverlapRanges& pairs) {
  const std::vector<PlannedWrite>& writes = plan.writes;
  struct Event {
    uint64_t at;
    bool opens;
    int write;
  };
  std::vector<Event> events;
  events.reserve(2 * writes.size());
  for (int w = 0; w < static_cast<int>(writes.size()); ++w) {
    events.push_back({writes[w].start, true, w});
    events.push_back({writes[w].end, false, w});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.opens < b.opens;  // closing first: a write ending here owns nothing beyond
  });

  using Kind = PlannedWrite::Kind;
  std::set<int> active;
  LostParts lost(plan.lost);
  uint64_t pos = 0;
  for (size_t e = 0; e < events.size();) {
    const uint64_t at = events[e].at;
    if (at > pos) {
      if (active.empty()) {
        AddRegion(plan.regions, {ImageRegion::Kind::Unwritten, pos, at, -1, 0});
      } else {
        const PlannedWrite& owner = writes[*active.rbegin()];
        const bool file = owner.kind == Kind::File;
        AddRegion(plan.regions, file ? ImageRegion{ImageRegion::Kind::File, pos, at, owner.file, owner.from + (pos - owner.start)}
                                     : ImageRegion{ImageRegion::Kind::Fill, pos, at, -1, 0});
        const int by = file ? owner.file : -1;
        for (int w : active) {
          const PlannedWrite& under = writes[w];
          if (under.kind != Kind::File || &under == &owner) continue;
          lost.Add(LostBytes::Why::Overwritten, under.file, pos, at, by);
          if (file && owner.file != under.file) ExtendOverlap(pairs, under.file, owner.file, pos, at);
        }
      }
      pos = at;
    }
    for (; e < events.size() && events[e].at == at; ++e) {
      if (events[e].opens) {
        active.insert(events[e].write);
      } else {
        active.erase(events[e].write);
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
    locked.push_back(f);
    spans.push_back({files[f].offset, files[f].size});
  }
  for (const LockedPair& o : OverlappingLockedFiles(spans))
    ExtendOverlap(pairs, locked[o.first], locked[o.second], o.start, o.end);
}

}  // namespace

std::vector<PlanRow> PlanRowsOf(const FileTable& table) {
  std::vector<PlanRow> rows;
  for (int r = 1; r < table.RowCount(); ++r) {
    PlanRow row;
    row.row = r;
    row.path = table.GetCell(colFileName, r);
    row.source = table.SourcePath(r);
    row.size = HexStrToInt(table.GetCell(colSize, r));
    row.offset = HexStrToInt(table.GetCell(colOffset, r));
    row.locked = table.IsLocked(r);
    if (row.size != 0) row.extents.push_back({0, row.size, 0});
    rows.push_back(std::move(row));
  }
  return rows;
}

SourceImage PlaceSourceExtents(PlanRow& row, Message& refusal) {
  if (row.size == 0) return {};
  return PlaceSourceExtents(row, ReadSourceLayout(row.source), refusal);
}

SourceImage PlaceSourceExtents(PlanRow& row, const SourceLayout& layout, Message& refusal) {
  if (row.size == 0) return {};
  if (layout.error) {
    refusal = layout.error;
    return {};
  }
  if (!layout.HasData()) return {};
  row.extents.clear();
  const std::vector<uint64_t> from = SourceOffsets(layout.image);
  for (size_t i = 0; i < layout.image.extents.size(); ++i) {
    const DataExtent& e = layout.image.extents[i];
    const uint32_t at = e.address - layout.image.lowest;
    if (at >= row.size) break;
    row.extents.push_back({at, std::min(e.length, row.size - at), from[i]});
  }
  return layout.image;
}

MergePlan PlanMerge(const std::vector<PlanRow>& rows, bool insertMode, std::optional<uint64_t> padTo) {
  MergePlan plan;
  plan.insertMode = insertMode;
  uint32_t previousEnd = 0;
  for (size_t r = 0; r < rows.size(); ++r) {
    PlannedFile f;
    static_cast<PlanRow&>(f) = rows[r];
    f.writeLength = f.size;
    if (!insertMode && r + 1 < rows.size()) {
      const uint32_t distance = rows[r + 1].offset - f.offset;
      if (distance < f.size) f.writeLength = distance;
    }
    f.reportedLength = insertMode ? f.size : f.writeLength;
    AddWrites(f, static_cast<int>(r), previousEnd, plan.writes);
    previousEnd = f.offset + f.size;
    plan.files.push_back(std::move(f));
  }
  for (const PlannedWrite& w : plan.writes) plan.imageLength = std::max(plan.imageLength, w.end);
  plan.paddedLength = std::max<uint64_t>(plan.imageLength, padTo.value_or(0));
  if (plan.paddedLength > plan.imageLength) {
    plan.writes.push_back({PlannedWrite::Kind::Fill, plan.imageLength, plan.paddedLength, -1, 0});
  }

  OverlapRanges pairs;
  Sweep(plan, pairs);
  for (const ImageRegion& r : plan.regions) {
    if (r.kind == ImageRegion::Kind::File) plan.files[r.file].bytesWritten += r.end - r.start;
  }
  for (PlannedFile& f : plan.files) {
    uint64_t data = 0;
    for (const SourceExtent& e : f.extents) data += e.length;
    f.bytesLost = data - f.bytesWritten;
  }
  FindLockedOverlaps(plan.files, pairs);
  for (int f = 0; f < static_cast<int>(plan.files.size()); ++f) {
    const PlannedFile& p = plan.files[f];
    if (p.writeLength < p.size) {
      plan.lost.push_back({LostBytes::Why::Cut, f, uint64_t{p.offset} + p.writeLength, uint64_t{p.offset} + p.size, -1});
    }
  }
  std::stable_sort(plan.lost.begin(), plan.lost.end(), [](const LostBytes& a, const LostBytes& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.start < b.start;
  });
  for (const auto& [files, range] : pairs) plan.overlaps.push_back({files.first, files.second, range.first, range.second});
  std::stable_sort(plan.overlaps.begin(), plan.overlaps.end(),
                   [](const FileOverlap& a, const FileOverlap& b) { return a.start < b.start; });
  return plan;
}

uint64_t MergePlan::BytesToWrite() const {
  uint64_t total = 0;
  for (const PlannedWrite& w : writes) total += w.end - w.start;
  return total;
}

std::vector<ImageSpan> MergePlan::FileBytes() const {
  std::vector<ImageSpan> spans;
  for (const ImageRegion& r : regions) {
    if (r.kind != ImageRegion::Kind::File) continue;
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
  for (const PlannedWrite& w : writes) {
    if (w.start < end) return false;
    end = w.end;
  }
  return true;
}

}  // namespace quarvel
