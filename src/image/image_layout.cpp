#include "image/image_layout.h"

#include <algorithm>
#include <set>
#include <tuple>

#include "hex/hex_text.h"

namespace quarvel {

namespace {

// One write of the merge, in the order the merge makes it.
struct Write {
  uint64_t start;
  uint64_t end;
  bool file;
};

std::vector<Write> Writes(const std::vector<RowPlacement>& placements) {
  std::vector<Write> writes;
  for (const RowPlacement& p : placements) {
    if (p.gapLength > 0) writes.push_back({p.gapStart, uint64_t{p.gapStart} + p.gapLength, false});
    if (p.size != 0 && p.writeLength > 0) writes.push_back({p.offset, uint64_t{p.offset} + p.writeLength, true});
  }
  return writes;
}

}  // namespace

std::vector<RowPlacement> LayOutImage(const FileTable& table, bool insertMode) {
  std::vector<RowPlacement> placements;
  const int rows = table.RowCount();
  uint32_t writePos = 0;
  for (int r = 1; r < rows; ++r) {
    RowPlacement p;
    p.row = r;
    p.path = table.GetCell(colFileName, r);
    p.source = table.SourcePath(r);
    p.size = HexStrToInt(table.GetCell(colSize, r));
    p.offset = HexStrToInt(table.GetCell(colOffset, r));
    p.locked = table.IsLocked(r);
    if (p.offset > writePos) {
      p.gapStart = writePos;
      p.gapLength = p.offset - writePos;
    }
    p.writeLength = p.size;
    if (!insertMode && r + 1 < rows) {
      const uint32_t distance = HexStrToInt(table.GetCell(colOffset, r + 1)) - p.offset;
      if (distance < p.size) p.writeLength = distance;
    }
    writePos = p.offset + p.size;
    placements.push_back(std::move(p));
  }
  return placements;
}

uint64_t BytesToWrite(const std::vector<RowPlacement>& placements) {
  uint64_t total = 0;
  for (const RowPlacement& p : placements) total += uint64_t{p.gapLength} + p.writeLength;
  return total;
}

uint64_t ImageLength(const std::vector<RowPlacement>& placements) {
  uint64_t length = 0;
  for (const Write& w : Writes(placements)) length = std::max(length, w.end);
  return length;
}

// A sweep over the write boundaries: between two of them, the latest write
// covering the stretch is what the image holds there.
std::vector<ImageSpan> PlacedFileBytes(const std::vector<RowPlacement>& placements) {
  const std::vector<Write> writes = Writes(placements);
  std::vector<std::tuple<uint64_t, bool, size_t>> events;  // position, starts, write
  for (size_t i = 0; i < writes.size(); ++i) {
    events.emplace_back(writes[i].start, true, i);
    events.emplace_back(writes[i].end, false, i);
  }
  std::sort(events.begin(), events.end());
  std::set<size_t> covering;
  std::vector<ImageSpan> spans;
  uint64_t previous = 0;
  for (size_t e = 0; e < events.size();) {
    const uint64_t position = std::get<0>(events[e]);
    if (!covering.empty() && previous < position && writes[*covering.rbegin()].file) {
      if (!spans.empty() && spans.back().end == previous) {
        spans.back().end = position;
      } else {
        spans.push_back({previous, position});
      }
    }
    for (; e < events.size() && std::get<0>(events[e]) == position; ++e) {
      if (std::get<1>(events[e])) {
        covering.insert(std::get<2>(events[e]));
      } else {
        covering.erase(std::get<2>(events[e]));
      }
    }
    previous = position;
  }
  return spans;
}

}  // namespace quarvel
