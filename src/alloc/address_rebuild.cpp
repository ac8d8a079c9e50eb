// SPDX-License-Identifier: GPL-3.0-or-later
// The rebuild into address order. Its climb pass runs on row records with
// one running walk state instead of walking the table after every climb, and
// the table is written once at the end, so tens of thousands of climbing rows
// take n log n time, not n walks of n rows.

#include "alloc/address_rebuild.h"

#include <algorithm>
#include <numeric>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "alloc/address_walk.h"
#include "hex/hex_text.h"

namespace quarvel {

namespace {

// A data row as the checking walk sees it. Record k is the row at position k
// (table row k + 1) right after the sort.
struct RowRecord {
  bool locked = false;
  uint32_t size = 0;
  uint32_t own = 0;  // the locked offset
  std::string path;  // where a locked row's name leads, for the warning
};

void Pass(AddressWalk& walk, const RowRecord& row) {
  if (row.locked) {
    walk.PassLocked(row.own, row.size);
  } else {
    walk.PassUnlocked(row.size);
  }
}

struct Climbs {
  std::vector<int> order;  // record at each position
  // Rows that sank: a run of climbs at consecutive positions carries the row
  // above the first climber down to the last climber's place.
  std::vector<std::pair<int, int>> sinks;  // position from, position to
  // When a climb made two locked rows overlap: the position of the row whose
  // test failed, and the lower of the two positions that climb swapped.
  std::optional<int> failedAt;
  int failedClimb = 0;
};

// A climb past an unlocked row leaves the sequence of locked rows as it was,
// so every overlap test still passes. A climb past a locked row changes the
// tests of the two swapped rows and of the next locked row below them; all
// others see the same locked rows before them as in the last walk, which
// passed. Positions below the current one still hold the sorted order.
Climbs RunClimbs(const std::vector<RowRecord>& rows, bool insertMode) {
  const int n = static_cast<int>(rows.size());
  Climbs climbs;
  climbs.order.resize(n);
  std::iota(climbs.order.begin(), climbs.order.end(), 0);

  std::vector<int> nextLocked(n + 1, n);
  for (int p = n - 1; p >= 0; --p) nextLocked[p] = rows[p].locked ? p : nextLocked[p + 1];

  AddressWalk above;  // the walk entering position i - 1
  for (int i = 1; i < n; ++i) {
    const RowRecord& upper = rows[climbs.order[i - 1]];
    const RowRecord& lower = rows[climbs.order[i]];
    const uint32_t upperOffset = upper.locked ? upper.own : above.UnlockedOffset(insertMode);
    if (lower.locked && lower.own <= upperOffset) {
      std::swap(climbs.order[i - 1], climbs.order[i]);
      if (!climbs.sinks.empty() && climbs.sinks.back().second == i - 1) {
        climbs.sinks.back().second = i;
      } else {
        climbs.sinks.emplace_back(i - 1, i);
      }
      if (upper.locked) {
        AddressWalk walk = above;
        std::optional<int> failed;
        if (walk.Overlaps(lower.own)) {
          failed = i - 1;
        } else {
          walk.PassLocked(lower.own, lower.size);
          if (walk.Overlaps(upper.own)) {
            failed = i;
          } else {
            walk.PassLocked(upper.own, upper.size);
            const int next = nextLocked[i + 1];
            if (next < n && walk.Overlaps(rows[next].own)) failed = next;
          }
        }
        if (failed) {
          climbs.failedAt = failed;
          climbs.failedClimb = i;
          return climbs;
        }
      }
    }
    Pass(above, rows[climbs.order[i - 1]]);
  }
  return climbs;
}

// Offsets a walk over `order` gives the unlocked rows at positions
// [from, to), stored by record.
void WalkOffsets(const std::vector<RowRecord>& rows, const std::vector<int>& order, bool insertMode,
                 int from, int to, std::vector<uint32_t>& offsets) {
  AddressWalk walk;
  for (int p = 0; p < to; ++p) {
    const RowRecord& row = rows[order[p]];
    if (!row.locked && p >= from) offsets[order[p]] = walk.UnlockedOffset(insertMode);
    Pass(walk, row);
  }
}

// Puts the rows, still in sorted order, into climbs.order.
void Reorder(FileTable& table, const Climbs& climbs, bool keepIndexTexts, size_t moveBudget) {
  if (climbs.sinks.empty()) return;
  if (climbs.sinks.size() <= moveBudget / static_cast<size_t>(table.RowCount())) {
    for (const auto& [from, to] : climbs.sinks) table.MoveRow(from + 1, to + 1);
    return;
  }
  // The index column carries each row's final place into the sort.
  const int n = static_cast<int>(climbs.order.size());
  std::vector<std::string> kept;
  if (keepIndexTexts) {
    kept.reserve(n);
    for (int k = 0; k < n; ++k) kept.push_back(table.StoredText(colIndex, k + 1));
  }
  for (int p = 0; p < n; ++p) table.SetCell(colIndex, climbs.order[p] + 1, std::to_string(p + 1));
  table.SortRows({colIndex});
  if (keepIndexTexts) {
    for (int p = 0; p < n; ++p) table.SetCell(colIndex, p + 1, std::move(kept[climbs.order[p]]));
  }
}

// The walk's test of a locked file against the locked file before it.
bool FailsAfter(const LockedSpan& earlier, const LockedSpan& later) {
  AddressWalk walk;
  walk.PassLocked(earlier.offset, earlier.size);
  return walk.Overlaps(later.offset);
}

void SetCellIfChanged(FileTable& table, int col, int row, std::string text) {
  if (table.StoredText(col, row) != text) table.SetCell(col, row, std::move(text));
}

}  // namespace

bool RebuildAddressesWithMoveBudget(FileTable& table, bool insertMode, const OverlapWarning& warn,
                                    size_t moveBudget, const SizeLookup& sizeOf) {
  UpdateAddresses(table, insertMode, false, warn, sizeOf);
  // The numbers record the order before sorting: the sort's tie-break, and
  // what RestoreRowOrder returns to if the rebuild stops.
  table.RenumberIndexColumn();
  table.SortRows({colOffset, colIndex});
  if (!UpdateAddresses(table, insertMode, true, warn)) return false;

  // A locked file sharing its place with the file above goes first. One
  // climb per row and rebuild; running it again lets it climb further.
  std::vector<RowRecord> rows(table.RowCount() - 1);
  for (int k = 0; k < static_cast<int>(rows.size()); ++k) {
    RowRecord& row = rows[k];
    row.locked = table.IsLocked(k + 1);
    row.size = table.HexValue(colSize, k + 1);
    if (row.locked) {
      row.own = table.HexValue(colOffset, k + 1);
      row.path = table.SourcePath(k + 1);
    }
  }
  const Climbs climbs = RunClimbs(rows, insertMode);

  // A stop leaves what the failing walk wrote above the failing row and what
  // the walk before that climb left from it down.
  const int n = static_cast<int>(rows.size());
  std::vector<uint32_t> offsets(n);
  if (!climbs.failedAt) {
    WalkOffsets(rows, climbs.order, insertMode, 0, n, offsets);
  } else {
    WalkOffsets(rows, climbs.order, insertMode, 0, *climbs.failedAt, offsets);
    std::vector<int> before = climbs.order;
    std::swap(before[climbs.failedClimb - 1], before[climbs.failedClimb]);
    WalkOffsets(rows, before, insertMode, *climbs.failedAt, n, offsets);
  }

  // The failing row and the locked row before it in the order of that walk.
  LockedOverlap overlap;
  if (climbs.failedAt) {
    const RowRecord& later = rows[climbs.order[*climbs.failedAt]];
    overlap.later = {later.path, later.own, later.size};
    for (int p = *climbs.failedAt - 1; p >= 0; --p) {
      const RowRecord& earlier = rows[climbs.order[p]];
      if (!earlier.locked) continue;
      overlap.earlier = {earlier.path, earlier.own, earlier.size};
      break;
    }
  }

  Reorder(table, climbs, climbs.failedAt.has_value(), moveBudget);
  for (int p = 0; p < n; ++p) {
    const int k = climbs.order[p];
    if (!rows[k].locked) SetCellIfChanged(table, colOffset, p + 1, FormatHex(offsets[k], 8));
  }
  if (climbs.failedAt) {
    if (warn) warn(overlap);
    return false;
  }
  for (int p = 0; p < n; ++p) SetCellIfChanged(table, colIndex, p + 1, std::to_string(p + 1));
  return true;
}

bool LockedFilesOverlap(const LockedSpan& a, const LockedSpan& b) {
  // In offset order the later file is tested against the earlier one; two
  // at one offset climb past each other, so both orders are tested.
  if (a.offset == b.offset) return FailsAfter(a, b) || FailsAfter(b, a);
  return a.offset < b.offset ? FailsAfter(a, b) : FailsAfter(b, a);
}

std::vector<LockedPair> OverlappingLockedFiles(const std::vector<LockedSpan>& files) {
  std::vector<int> order(files.size());
  std::iota(order.begin(), order.end(), 0);
  std::stable_sort(order.begin(), order.end(),
                   [&](int a, int b) { return files[a].offset < files[b].offset; });
  const auto end = [&](int f) { return uint64_t{files[f].offset} + files[f].size; };
  std::vector<LockedPair> pairs;
  // Files met so far that can still meet a later one: those reaching past
  // the current offset, and those starting at it.
  std::vector<int> open;
  for (int f : order) {
    const uint32_t start = files[f].offset;
    std::erase_if(open, [&](int e) { return files[e].offset < start && end(e) <= start; });
    for (int e : open) {
      if (!LockedFilesOverlap(files[e], files[f])) continue;
      pairs.push_back({std::min(e, f), std::max(e, f), start, std::min(end(e), end(f))});
    }
    open.push_back(f);
  }
  return pairs;
}

bool RebuildAddresses(FileTable& table, bool insertMode, const OverlapWarning& warn,
                      const SizeLookup& sizeOf) {
  return RebuildAddressesWithMoveBudget(table, insertMode, warn, kRebuildMoveBudget, sizeOf);
}

}  // namespace quarvel
