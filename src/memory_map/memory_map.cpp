#include "memory_map/memory_map.h"

#include <algorithm>
#include <map>
#include <set>
#include <tuple>
#include <utility>

#include "alloc/address_assignment.h"

namespace quarvel {

namespace {

// One pwrite of the merge, in the order the merge makes them: a later write
// replaces what an earlier one put at the same addresses.
struct Write {
  uint64_t start = 0;
  uint64_t end = 0;
  int file = -1;  // index into MemoryMap::files; -1 for fill
};

void AddRegion(std::vector<MapRegion>& regions, MapRegion::Kind kind, uint64_t start, uint64_t end,
               int file) {
  if (!regions.empty()) {
    MapRegion& last = regions.back();
    if (last.kind == kind && last.file == file && last.end == start) {
      last.end = end;
      return;
    }
  }
  regions.push_back(MapRegion{kind, start, end, file});
}

// Joins a part to the one before it of the same file, cause and writer.
class LostParts {
 public:
  explicit LostParts(std::vector<MapLostPart>& lost) : lost_(lost) {}
  void Add(MapLostPart::Why why, int file, uint64_t start, uint64_t end, int by) {
    const auto key = std::make_tuple(file, static_cast<int>(why), by);
    if (auto it = last_.find(key); it != last_.end() && lost_[it->second].end == start) {
      lost_[it->second].end = end;
      return;
    }
    last_[key] = lost_.size();
    lost_.push_back(MapLostPart{why, file, start, end, by});
  }

 private:
  std::vector<MapLostPart>& lost_;
  std::map<std::tuple<int, int, int>, size_t> last_;
};

void ExtendOverlap(std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>>& pairs, int a,
                   int b, uint64_t start, uint64_t end) {
  const auto key = std::minmax(a, b);
  auto [it, added] = pairs.try_emplace({key.first, key.second}, start, end);
  if (!added) {
    it->second.first = std::min(it->second.first, start);
    it->second.second = std::max(it->second.second, end);
  }
}

// Sweeps the writes once: who owns each stretch of the image, and which
// files lose bytes to a later write there.
void Sweep(MemoryMap& map, const std::vector<Write>& writes,
           std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>>& pairs) {
  struct Event {
    uint64_t at;
    bool opens;
    int write;
  };
  std::vector<Event> events;
  for (int w = 0; w < static_cast<int>(writes.size()); ++w) {
    events.push_back({writes[w].start, true, w});
    events.push_back({writes[w].end, false, w});
  }
  std::sort(events.begin(), events.end(), [](const Event& a, const Event& b) {
    if (a.at != b.at) return a.at < b.at;
    return a.opens < b.opens;  // closing first: a write ending here owns nothing beyond
  });

  std::set<int> active;
  LostParts lost(map.lost);
  uint64_t pos = 0;
  size_t e = 0;
  while (e < events.size()) {
    const uint64_t at = events[e].at;
    if (at > pos) {
      if (active.empty()) {
        AddRegion(map.regions, MapRegion::Kind::Unwritten, pos, at, -1);
      } else {
        const Write& owner = writes[*active.rbegin()];
        AddRegion(map.regions, owner.file < 0 ? MapRegion::Kind::Fill : MapRegion::Kind::File, pos,
                  at, owner.file);
        for (int w : active) {
          const Write& under = writes[w];
          if (under.file < 0 || &under == &owner) continue;
          lost.Add(MapLostPart::Why::Overwritten, under.file, pos, at, owner.file);
          if (owner.file >= 0 && owner.file != under.file)
            ExtendOverlap(pairs, under.file, owner.file, pos, at);
        }
      }
      pos = at;
    }
    for (; e < events.size() && events[e].at == at; ++e) {
      if (events[e].opens)
        active.insert(events[e].write);
      else
        active.erase(events[e].write);
    }
  }
  map.imageEnd = pos;
}

// Locked files whose whole lengths meet, every pair the rebuild's overlap
// test names.
void FindLockedOverlaps(const MemoryMap& map,
                        std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>>& pairs) {
  std::vector<int> locked;
  std::vector<LockedSpan> spans;
  for (int f = 0; f < static_cast<int>(map.files.size()); ++f) {
    const RowPlacement& p = map.files[f].placement;
    if (!p.locked) continue;
    locked.push_back(f);
    spans.push_back({p.offset, p.size});
  }
  for (const LockedPair& o : OverlappingLockedFiles(spans))
    ExtendOverlap(pairs, locked[o.first], locked[o.second], o.start, o.end);
}

}  // namespace

MemoryMap MapLayout(const FileTable& table, bool insertMode) {
  MemoryMap map;
  map.insertMode = insertMode;
  std::vector<Write> writes;
  for (RowPlacement& p : LayOutImage(table, insertMode)) {
    if (p.gapLength > 0)
      writes.push_back({p.gapStart, uint64_t{p.gapStart} + p.gapLength, -1});
    // A blank row places no file, though its offset can still call for fill.
    if (p.path.empty()) continue;
    const int file = static_cast<int>(map.files.size());
    if (p.writeLength > 0) writes.push_back({p.offset, uint64_t{p.offset} + p.writeLength, file});
    MapFile entry;
    entry.sourceRow = p.row;
    entry.missing = table.CellAt(colFileName, p.row).fontColor == clGrayText;
    entry.placement = std::move(p);
    map.files.push_back(std::move(entry));
  }

  std::map<std::pair<int, int>, std::pair<uint64_t, uint64_t>> pairs;
  Sweep(map, writes, pairs);
  FindLockedOverlaps(map, pairs);

  map.mapEnd = map.imageEnd;
  for (int f = 0; f < static_cast<int>(map.files.size()); ++f) {
    const RowPlacement& p = map.files[f].placement;
    const uint64_t end = uint64_t{p.offset} + p.size;
    map.mapEnd = std::max(map.mapEnd, end);
    if (p.writeLength < p.size)
      map.lost.push_back(MapLostPart{MapLostPart::Why::Cut, f, uint64_t{p.offset} + p.writeLength, end, -1});
  }
  std::stable_sort(map.lost.begin(), map.lost.end(), [](const MapLostPart& a, const MapLostPart& b) {
    if (a.file != b.file) return a.file < b.file;
    return a.start < b.start;
  });
  for (const auto& [files, range] : pairs)
    map.overlaps.push_back(MapOverlap{files.first, files.second, range.first, range.second});
  std::stable_sort(map.overlaps.begin(), map.overlaps.end(),
                   [](const MapOverlap& a, const MapOverlap& b) { return a.start < b.start; });
  return map;
}

MemoryMap BuildMemoryMap(const FileTable& table, bool insertMode) {
  FileTable copy = table;
  // The copy must not announce its changes to the original's view.
  copy.SetObserver(nullptr);
  // The delete button's stored text is never read by the rebuild or the
  // layout and travels with its row, so it carries each row's number in
  // `table` through the rebuild's moves and sorts.
  for (int r = 1; r < copy.RowCount(); ++r) copy.SetCell(colDelete, r, std::to_string(r));
  LockedOverlap stoppedAt;
  const bool complete = RebuildAddresses(copy, insertMode, [&](const LockedOverlap& o) { stoppedAt = o; });
  MemoryMap map = MapLayout(copy, insertMode);
  map.rebuildStopped = !complete;
  map.stoppedAt = std::move(stoppedAt);
  for (MapFile& f : map.files) f.sourceRow = std::stoi(copy.StoredText(colDelete, f.placement.row));
  return map;
}

}  // namespace quarvel
