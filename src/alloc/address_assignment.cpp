#include "alloc/address_assignment.h"

#include "alloc/address_walk.h"
#include "hex/hex_text.h"
#include "table/source_file.h"

namespace quarvel {

namespace {

uint32_t OffsetOf(const FileTable& table, int row) {
  return HexStrToInt(table.GetCell(colOffset, row));
}

}  // namespace

bool UpdateAddresses(FileTable& table, bool insertMode, bool check, const OverlapWarning& warn,
                     const SizeLookup& sizeOf) {
  if (table.RowCount() <= 1) return true;

  AddressWalk walk;
  for (int r = 1; r < table.RowCount(); ++r) {
    uint32_t size = 0;
    if (check) {
      size = HexStrToInt(table.GetCell(colSize, r));
    } else {
      const std::string path = table.GetCell(colFileName, r);
      const auto onDisk = sizeOf ? sizeOf(path) : ReadSourceFileSize(path);
      table.SetCellFontColor(colFileName, r, onDisk ? clBlack : clGrayText);
      size = onDisk.value_or(0);
      table.SetCell(colSize, r, FormatHex(size, 8));
    }

    if (!table.IsLocked(r)) {
      table.SetCell(colOffset, r, FormatHex(walk.UnlockedOffset(insertMode), 8));
      walk.PassUnlocked(size);
    } else {
      const uint32_t own = OffsetOf(table, r);
      if (check && walk.Overlaps(own)) {
        if (warn) warn();
        return false;
      }
      walk.PassLocked(own, size);
    }
  }
  return true;
}

void RestoreRowOrder(FileTable& table) { table.SortRows({colIndex}); }

}  // namespace quarvel
