/*
 * Turns the table's rows, from row 1 on and in table order, into placements holding the source,
 * the gap before it and the bytes to write. BytesToWrite adds these up.
 */
#include "merge/image_layout.h"

#include "hex/hex_text.h"

namespace quarvel {

std::vector<RowPlacement> LayOutImage(const FileTable& table, bool insertMode) {
  std::vector<RowPlacement> placements;
  const int rows = table.RowCount();
  uint32_t writePos = 0;
  for (int r = 1; r < rows; ++r) {
    RowPlacement p;
    p.row = r;
    p.path = table.GetCell(colFileName, r);
    p.size = HexStrToInt(table.GetCell(colSize, r));
    p.offset = HexStrToInt(table.GetCell(colOffset, r));
    p.locked = table.IsLocked(r);
    if (p.offset > writePos) {
      p.gapStart = writePos;
      p.gapLength = p.offset - writePos;
    }
    p.writeLength = p.size;
    // Without insert mode the next row cuts this one short: offset 0x100, size 0x80 and next
    // offset 0x140 write 0x40 bytes.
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

}  // namespace quarvel
