/*
 * Flattens the merge plan into one placement per row: the plan's files are copied over first, then
 * its fill writes are added to them as gaps.
 */
#include "image/image_layout.h"

#include "image/merge_plan.h"

namespace quarvel {

std::vector<RowPlacement> LayOutImage(const FileTable& table, bool insertMode) {
  const MergePlan plan = PlanMerge(PlanRowsOf(table), insertMode);
  std::vector<RowPlacement> placements;
  for (const PlannedFile& f : plan.files) {
    RowPlacement p;
    p.row = f.row;
    p.path = f.path;
    p.source = f.source;
    p.size = f.size;
    p.offset = f.offset;
    p.writeLength = f.writeLength;
    p.locked = f.locked;
    placements.push_back(std::move(p));
  }
  // Raw files leave no holes in their spans: a file's fill is its gap.
  for (const PlannedWrite& w : plan.writes) {
    // A negative index belongs to no row.
    if (w.kind != PlannedWrite::Kind::Fill || w.file < 0) continue;
    // Placements share the index order of plan.files; a fill from 0x100 to 0x180 gives start
    // 0x100, length 0x80.
    placements[w.file].gapStart = static_cast<uint32_t>(w.start);
    placements[w.file].gapLength = static_cast<uint32_t>(w.end - w.start);
  }
  return placements;
}

}  // namespace quarvel
