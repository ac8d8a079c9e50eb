// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_map/memory_map.h"

#include <algorithm>
#include <utility>

#include "alloc/address_assignment.h"
#include "sources/source_layout.h"
#include "table/source_file.h"

namespace quarvel {

namespace {

MemoryMap MapRead(const FileTable& table, bool insertMode, SourceReadings& readings) {
  MemoryMap map;
  map.insertMode = insertMode;
  std::vector<PlanRow> rows = PlanRowsOf(table);
  // Data files place their extents as the merge reads them; a broken one,
  // which the merge refuses, is drawn whole.
  for (PlanRow& row : rows) {
    if (row.size == 0) continue;
    Message refusal;
    PlaceSourceExtents(row, readings.Layout(row.source), refusal);
  }
  MergePlan plan = PlanMerge(rows, insertMode);
  map.regions = plan.Regions();
  // The plan keeps blank rows, which place no file (their offsets can still
  // call for fill); the map leaves them out and numbers its files anew.
  std::vector<int> fileOf(plan.files.size(), -1);
  for (size_t f = 0; f < plan.files.size(); ++f) {
    PlannedFile& p = plan.files[f];
    if (p.path.empty()) continue;
    fileOf[f] = static_cast<int>(map.files.size());
    MapFile entry;
    entry.sourceRow = p.row;
    entry.missing = table.CellAt(colFileName, p.row).fontColor == clGrayText;
    entry.placement = std::move(p);
    map.files.push_back(std::move(entry));
  }
  const auto renumber = [&](int& f) {
    if (f >= 0) f = fileOf[f];
  };
  for (ImageRegion& r : map.regions) renumber(r.file);
  map.lost = std::move(plan.lost);
  for (LostBytes& l : map.lost) {
    renumber(l.file);
    renumber(l.by);
  }
  map.overlaps = std::move(plan.overlaps);
  for (FileOverlap& o : map.overlaps) {
    renumber(o.first);
    renumber(o.second);
  }
  map.imageEnd = plan.imageLength;
  map.mapEnd = map.imageEnd;
  for (const MapFile& f : map.files)
    map.mapEnd = std::max(map.mapEnd, uint64_t{f.placement.offset} + f.placement.size);
  return map;
}

}  // namespace

MemoryMap MapLayout(const FileTable& table, bool insertMode) {
  SourceReadings readings;
  return MapRead(table, insertMode, readings);
}

MemoryMap BuildMemoryMap(const FileTable& table, bool insertMode) {
  SourceReadings readings;
  return BuildMemoryMap(FileTable(table), insertMode, readings);
}

MemoryMap BuildMemoryMap(FileTable&& table, bool insertMode, SourceReadings& readings) {
  FileTable copy = std::move(table);
  // The delete button's stored text is never read by the rebuild or the
  // layout and travels with its row, so it carries each row's number in
  // `table` through the rebuild's moves and sorts.
  std::vector<std::string> sources;
  for (int r = 1; r < copy.RowCount(); ++r) {
    copy.SetCell(colDelete, r, std::to_string(r));
    sources.push_back(copy.SourcePath(r));
  }
  readings.ReadAhead(sources);
  LockedOverlap stoppedAt;
  // Each file is looked at once, for its size and for where its data lies.
  const bool complete = RebuildAddresses(copy, insertMode, [&](const LockedOverlap& o) { stoppedAt = o; },
                                         [&](const std::string& path) { return SourceFileSize(readings.Layout(path)); });
  MemoryMap map = MapRead(copy, insertMode, readings);
  map.rebuildStopped = !complete;
  map.stoppedAt = std::move(stoppedAt);
  for (MapFile& f : map.files) f.sourceRow = std::stoi(copy.StoredText(colDelete, f.placement.row));
  return map;
}

}  // namespace quarvel
