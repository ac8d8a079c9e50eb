#include "alloc/address_assignment.h"

#include "hex/hex_text.h"
#include "table/source_file.h"

namespace quarvel {

namespace {

uint32_t OffsetOf(const FileTable& table, int row) {
  return HexStrToInt(table.GetCell(colOffset, row));
}

}  // namespace

bool UpdateAddresses(FileTable& table, bool insertMode, bool check, const OverlapWarning& warn) {
  if (table.RowCount() <= 1) return true;

  uint32_t nextOffset = 0;
  uint32_t totalSize = 0;
  uint32_t lockedMax = 0;
  uint32_t prevLockedOffset = 0;
  uint32_t prevLockedSize = 0;

  for (int r = 1; r < table.RowCount(); ++r) {
    uint32_t size = 0;
    if (check) {
      size = HexStrToInt(table.GetCell(colSize, r));
    } else {
      auto onDisk = ReadSourceFileSize(table.GetCell(colFileName, r));
      table.SetCellFontColor(colFileName, r, onDisk ? clBlack : clGrayText);
      size = onDisk.value_or(0);
      table.SetCell(colSize, r, FormatHex(size, 8));
    }

    if (!table.IsLocked(r)) {
      const uint32_t offset = insertMode && totalSize > nextOffset ? totalSize : nextOffset;
      table.SetCell(colOffset, r, FormatHex(offset, 8));
    } else {
      const uint32_t own = OffsetOf(table, r);
      if (own > lockedMax) {
        lockedMax = own;
        nextOffset = own;
      } else {
        nextOffset = lockedMax;
      }
      // The end of the previous locked file is taken without wrapping: a file
      // that runs past 4 GiB would otherwise seem to end near 0 and slip past.
      const uint64_t prevLockedEnd = uint64_t{prevLockedOffset} + prevLockedSize;
      if (check && prevLockedEnd > nextOffset) {
        if (warn) warn();
        return false;
      }
      prevLockedOffset = own;
      prevLockedSize = size;
    }

    totalSize += size;
    nextOffset += size;
  }
  return true;
}

bool RebuildAddresses(FileTable& table, bool insertMode, const OverlapWarning& warn) {
  UpdateAddresses(table, insertMode, false, warn);
  // The numbers record the order before sorting: the sort's tie-break, and
  // what RestoreRowOrder returns to if the rebuild stops.
  table.RenumberIndexColumn();
  table.SortRows({colOffset, colIndex});
  if (!UpdateAddresses(table, insertMode, true, warn)) return false;

  // A locked file sharing its place with the file above goes first. One
  // climb per row and rebuild; running it again lets it climb further.
  for (int r = 2; r < table.RowCount(); ++r) {
    if (table.IsLocked(r) && OffsetOf(table, r) <= OffsetOf(table, r - 1)) {
      table.MoveRow(r, r - 1);
      if (!UpdateAddresses(table, insertMode, true, warn)) return false;
    }
  }

  table.RenumberIndexColumn();
  return true;
}

void RestoreRowOrder(FileTable& table) { table.SortRows({colIndex}); }

}  // namespace quarvel
