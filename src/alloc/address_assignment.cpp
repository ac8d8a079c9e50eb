// SPDX-License-Identifier: GPL-3.0-or-later
#include "alloc/address_assignment.h"

#include <cinttypes>
#include <cstdio>

#include "alloc/address_walk.h"
#include "hex/hex_text.h"
#include "table/source_file.h"

namespace quarvel {

namespace {

uint32_t OffsetOf(const FileTable& table, int row) {
  return table.HexValue(colOffset, row);
}

}  // namespace

Message LockedFileMessage(const LockedFile& file) {
  const std::string start = "\"" + file.path + "\" 0x" + FormatHex(file.offset, 8);
  if (file.size == 0) return Message("{} (0 字节)", start);
  // Widened to 64 bits so a range past 4 GiB does not wrap: offset 0xFFFFFFFF with size 2 ends at
  // 0x100000000. Size 0 has already returned, so the subtraction cannot land before the offset.
  const uint64_t last = uint64_t{file.offset} + file.size - 1;
  char end[24];
  std::snprintf(end, sizeof end, "0x%08" PRIX64, last);
  return Message(kMsgAsItIs, start + "-" + end);
}

Message OverlapMessage(const LockedFile& earlier, const LockedFile& later) {
  return Message("相邻两个锁定文件地址空间不允许重叠。 {} 与 {}", LockedFileMessage(earlier), LockedFileMessage(later));
}

// The rebuild calls this without check to fill sizes and offsets, sorts on those offsets, then
// calls it again with check. On false, unlocked rows above the failing one already have new
// offsets, while later rows are untouched.
bool UpdateAddresses(FileTable& table, bool insertMode, bool check, const OverlapWarning& warn,
                     const SizeLookup& sizeOf) {
  if (table.RowCount() <= 1) return true;

  AddressWalk walk;
  int previousLocked = 0;
  for (int r = 1; r < table.RowCount(); ++r) {
    uint32_t size = 0;
    if (check) {
      size = table.HexValue(colSize, r);
    } else {
      const std::string path = table.SourcePath(r);
      const auto onDisk = sizeOf ? sizeOf(path) : ReadSourceFileSize(path);
      // This colour is the only record of a failed size lookup that UnreadableSources has to go
      // by.
      table.SetCellFontColor(colFileName, r, onDisk ? clBlack : clGrayText);
      size = onDisk.value_or(0);
      table.SetCell(colSize, r, FormatHex(size, 8));
    }

    if (!table.IsLocked(r)) {
      table.SetCell(colOffset, r, FormatHex(walk.UnlockedOffset(insertMode), 8));
      walk.PassUnlocked(size);
    } else {
      const uint32_t own = OffsetOf(table, r);
      // Tested before PassLocked, since the warning still needs the earlier file's offset and size
      // from the walk. Without a warn callback the walk stops just the same.
      if (check && walk.Overlaps(own)) {
        if (warn) {
          warn({{table.SourcePath(previousLocked), walk.prevLockedOffset, walk.prevLockedSize},
                {table.SourcePath(r), own, size}});
        }
        return false;
      }
      walk.PassLocked(own, size);
      previousLocked = r;
    }
  }
  return true;
}

// Undoes the sort of a rebuild that stopped at an overlap, because the rebuild renumbers the index
// column just before sorting.
void RestoreRowOrder(FileTable& table) { table.SortRows({colIndex}); }

// Goes by the name colours in the table and does not open the files again.
std::vector<UnreadableSource> UnreadableSources(const FileTable& table) {
  std::vector<UnreadableSource> sources;
  for (int r = 1; r < table.RowCount(); ++r) {
    // A blank row names no file to leave out.
    if (table.CellAt(colFileName, r).fontColor == clGrayText && !table.StoredText(colFileName, r).empty()) {
      sources.push_back({r, table.SourcePath(r)});
    }
  }
  return sources;
}

}  // namespace quarvel
