// SPDX-License-Identifier: GPL-3.0-or-later
// RebuildAddresses against the rebuild it replaced, which walked the whole
// table again after every climb of a locked row: generated tables must come
// out cell for cell the same, stops included, and a view must see the rows
// move the same way.

#include "../test_folder.h"
#include "alloc/address_rebuild.h"

#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "hex/hex_text.h"

using namespace quarvel;
namespace fs = std::filesystem;

namespace {

// The rebuild as it was: one full checking walk after each climb.
struct ReferenceRun {
  bool complete = true;
  bool stoppedBeforeClimbs = false;
  int climbs = 0;
  int climbsPastLocked = 0;
};

uint32_t OffsetOf(const FileTable& table, int row) {
  return HexStrToInt(table.GetCell(colOffset, row));
}

ReferenceRun ReferenceRebuild(FileTable& table, bool insertMode, const OverlapWarning& warn) {
  ReferenceRun run;
  UpdateAddresses(table, insertMode, false, warn);
  table.RenumberIndexColumn();
  table.SortRows({colOffset, colIndex});
  if (!UpdateAddresses(table, insertMode, true, warn)) {
    run.complete = false;
    run.stoppedBeforeClimbs = true;
    return run;
  }
  for (int r = 2; r < table.RowCount(); ++r) {
    if (table.IsLocked(r) && OffsetOf(table, r) <= OffsetOf(table, r - 1)) {
      ++run.climbs;
      if (table.IsLocked(r - 1)) ++run.climbsPastLocked;
      table.MoveRow(r, r - 1);
      if (!UpdateAddresses(table, insertMode, true, warn)) {
        run.complete = false;
        return run;
      }
    }
  }
  table.RenumberIndexColumn();
  return run;
}

// Follows rows the way a view's persistent indexes do: along with a moved
// row, and kept at their numbers by a sort. Counts what the table announces.
class ViewFollower : public TableObserver {
 public:
  explicit ViewFollower(int rowCount) {
    for (int r = 0; r < rowCount; ++r) at.push_back(r);
  }
  void CellChanged(int, int) override { ++notices; }
  void RowsAboutToBeInserted(int, int) override { ++notices; }
  void RowsInserted() override {}
  void RowsAboutToBeRemoved(int, int) override { ++notices; }
  void RowsRemoved() override {}
  void RowAboutToBeMoved(int from, int to) override {
    ++notices;
    for (int& p : at) {
      if (p == from) {
        p = to;
      } else if (from < to && from < p && p <= to) {
        --p;
      } else if (to < from && to <= p && p < from) {
        ++p;
      }
    }
  }
  void RowMoved() override {}
  void LayoutAboutToChange() override { ++notices; }
  void LayoutChanged() override {}
  void AboutToReset() override { ++notices; }
  void Reset() override {}

  std::vector<int> at;  // where the row first at each position is now
  long notices = 0;
};

// The first difference in any cell's text, colour or image, or "".
std::string Difference(const FileTable& want, const FileTable& got) {
  if (want.RowCount() != got.RowCount()) {
    return "row count " + std::to_string(got.RowCount()) + " instead of " +
           std::to_string(want.RowCount());
  }
  for (int r = 0; r < want.RowCount(); ++r) {
    for (int c = 0; c < kColumnCount; ++c) {
      const Cell& a = want.CellAt(c, r);
      const Cell& b = got.CellAt(c, r);
      if (a.text != b.text || a.hasProps != b.hasProps || a.fontColor != b.fontColor ||
          a.image != b.image) {
        return "row " + std::to_string(r) + " column " + std::to_string(c) + ": \"" + b.text +
               "\" instead of \"" + a.text + "\"";
      }
    }
  }
  return "";
}

std::string Describe(const FileTable& table, bool insertMode) {
  std::ostringstream out;
  out << (insertMode ? "insert" : "truncate") << " mode\n";
  for (int r = 1; r < table.RowCount(); ++r) {
    out << "  " << fs::path(table.StoredText(colFileName, r)).filename().string() << " offset \""
        << table.StoredText(colOffset, r) << "\" lock \"" << table.StoredText(colLock, r) << "\"\n";
  }
  return out.str();
}

// splitmix64: the same tables on every platform and library.
class Rng {
 public:
  explicit Rng(uint64_t seed) : state_(seed) {}
  uint64_t Next() {
    uint64_t z = (state_ += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }
  uint32_t Below(uint32_t n) { return static_cast<uint32_t>(Next() % n); }
  bool Percent(uint32_t p) { return Below(100) < p; }
  template <typename T>
  const T& Pick(const std::vector<T>& items) {
    return items[Below(static_cast<uint32_t>(items.size()))];
  }

 private:
  uint64_t state_;
};

class RebuildMatchesReference : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quarvel::testing::FreshTestFolder("quarvel_rebuild_");
    // The large ones are sparse and make the sums wrap.
    const std::vector<std::pair<std::string, uint64_t>> files = {
        {"empty", 0},      {"one", 1},           {"four", 4},
        {"x10", 0x10},     {"x20", 0x20},        {"x100", 0x100},
        {"x1000", 0x1000}, {"half", 0x80000000}, {"nearly4g", 0xFFFFFF00},
    };
    for (const auto& [name, size] : files) {
      const fs::path path = dir_ / name;
      std::ofstream(path, std::ios::binary) << std::string(size < 0x10000 ? size : 0, '\x5A');
      if (size >= 0x10000) fs::resize_file(path, size);
      (size == 0 ? emptyNames_ : sizedNames_).push_back(path.string());
    }
    emptyNames_.push_back((dir_ / "missing").string());
    emptyNames_.push_back("");
  }
  void TearDown() override { fs::remove_all(dir_); }

  FileTable Generate(Rng& rng) {
    // Offsets cluster round these; none: anywhere.
    const std::vector<std::vector<uint32_t>> anchorSets = {{0x1000},
                                                           {0, 0x10, 0x20, 0x30},
                                                           {0xFFFFFF00, 0xFFFFFFF0, 0xFFFFFFFF, 0},
                                                           {0x7FFFFFF0, 0x80000000},
                                                           {}};
    const std::vector<uint32_t> nudges = {0, 0, 0, 0, 1, 4, 0x10, 0x100};
    const std::vector<uint32_t> lockShares = {0, 30, 60, 90, 100};
    // Unlocked files of any size cannot overlap; a locked one with a size
    // overlaps a locked one below it at the same offset.
    const std::vector<uint32_t> emptyShares = {100, 97, 93, 85, 60};
    const std::vector<std::string> unlockedFlags = {"0", "", "x", "11"};
    const std::vector<int> columns = {colIndex, colFileName, colSize, colOffset, colLock};
    const std::vector<CellColor> colors = {clBlack, clGrayText, clWindow, 0x000000FF};

    const std::vector<uint32_t>& anchors = rng.Pick(anchorSets);
    const uint32_t lockShare = rng.Pick(lockShares);
    const uint32_t emptyShare = rng.Pick(emptyShares);
    // Only the last row a sized locked file: it sorts below the empty locked
    // ones at its offset, passes the first check, and overlaps once one of
    // them has climbed past it.
    const bool sizedLast = rng.Percent(30);
    const int rows = static_cast<int>(rng.Percent(85) ? rng.Below(25) : rng.Below(70));

    FileTable table;
    SetUpTable(table);
    table.SetRowCount(rows + 1);
    for (int r = 1; r <= rows; ++r) {
      const bool locked = (sizedLast && r == rows) || rng.Percent(lockShare);
      const bool empty = !locked ? rng.Percent(50) : sizedLast ? r < rows : rng.Percent(emptyShare);
      const std::vector<std::string>& names = empty ? emptyNames_ : sizedNames_;
      table.SetCell(colFileName, r, rng.Pick(names));
      const uint32_t offset =
          (anchors.empty() ? static_cast<uint32_t>(rng.Next()) : rng.Pick(anchors)) +
          rng.Pick(nudges);
      // Hand-made configurations spell offsets in many ways; they sort by value.
      const std::vector<std::string> spellings = {FormatHex(offset, 8),
                                                  FormatHex(offset, 8),
                                                  "0x" + FormatHex(offset, 8),
                                                  FormatHex(offset, 1),
                                                  "",
                                                  "zz"};
      table.SetCell(colOffset, r, rng.Pick(spellings));
      if (rng.Percent(70)) {
        AttachRowImages(table, r, locked);
      } else {
        table.SetCell(colLock, r, locked ? "1" : rng.Pick(unlockedFlags));
      }
      table.SetCell(colIndex, r, rng.Percent(80) ? std::to_string(rng.Below(200)) : "n");
      if (rng.Percent(30)) table.SetCellFontColor(rng.Pick(columns), r, rng.Pick(colors));
      if (rng.Percent(10)) table.AttachDataImage(colFileName, r, static_cast<int>(rng.Below(5)));
    }
    return table;
  }

  fs::path dir_;
  std::vector<std::string> emptyNames_;
  std::vector<std::string> sizedNames_;
};

TEST_F(RebuildMatchesReference, GeneratedTables) {
  struct Coverage {
    int stoppedAtSort = 0, stoppedAtClimb = 0, stoppedAfterOtherClimbs = 0;
    int completedWithClimbs = 0, completedPastLocked = 0, longChains = 0;
  } seen;

  Rng rng(20240611);
  for (int n = 0; n < 4000; ++n) {
    const FileTable input = Generate(rng);
    const bool insertMode = rng.Percent(50);
    SCOPED_TRACE("table " + std::to_string(n) + ", " + Describe(input, insertMode));

    FileTable want = input;
    ViewFollower wantView(want.RowCount());
    want.SetObserver(&wantView);
    // Each warning names the two files and the bytes they claim.
    const auto noting = [](int& warnings, std::string& pair) {
      return [&](const LockedOverlap& o) {
        ++warnings;
        pair = Worded(LockedFileMessage(o.earlier), Language::Chinese) + " / " + Worded(LockedFileMessage(o.later), Language::Chinese);
      };
    };
    int wantWarnings = 0;
    std::string wantPair;
    const ReferenceRun reference = ReferenceRebuild(want, insertMode, noting(wantWarnings, wantPair));
    want.SetObserver(nullptr);

    FileTable moved = input;
    ViewFollower movedView(moved.RowCount());
    moved.SetObserver(&movedView);
    int movedWarnings = 0;
    std::string movedPair;
    const bool movedComplete = RebuildAddresses(moved, insertMode, noting(movedWarnings, movedPair));
    moved.SetObserver(nullptr);

    FileTable sorted = input;
    int sortedWarnings = 0;
    std::string sortedPair;
    const bool sortedComplete = RebuildAddressesWithMoveBudget(
        sorted, insertMode, noting(sortedWarnings, sortedPair), 0);

    EXPECT_EQ(movedComplete, reference.complete);
    EXPECT_EQ(movedWarnings, wantWarnings);
    EXPECT_EQ(movedPair, wantPair);
    EXPECT_EQ(sortedPair, wantPair);
    EXPECT_EQ(Difference(want, moved), "");
    EXPECT_EQ(movedView.at, wantView.at) << "a view's rows followed other moves";
    EXPECT_EQ(sortedComplete, reference.complete);
    EXPECT_EQ(sortedWarnings, wantWarnings);
    EXPECT_EQ(Difference(want, sorted), "") << "reordered by one sort";
    ASSERT_EQ(wantWarnings, reference.complete ? 0 : 1);
    if (HasFailure()) return;

    if (reference.stoppedBeforeClimbs) {
      ++seen.stoppedAtSort;
    } else if (!reference.complete) {
      ++seen.stoppedAtClimb;
      if (reference.climbs > 1) ++seen.stoppedAfterOtherClimbs;
    } else if (reference.climbs > 0) {
      ++seen.completedWithClimbs;
      if (reference.climbsPastLocked > 0) ++seen.completedPastLocked;
      if (reference.climbs >= 8) ++seen.longChains;
    }
  }
  // The generator reaches every way the rebuild can end.
  EXPECT_GE(seen.stoppedAtSort, 100);
  EXPECT_GE(seen.stoppedAtClimb, 100);
  EXPECT_GE(seen.stoppedAfterOtherClimbs, 50);
  EXPECT_GE(seen.completedWithClimbs, 300);
  EXPECT_GE(seen.completedPastLocked, 100);
  EXPECT_GE(seen.longChains, 50);
}

// The largest hand-made configuration: empty locked files all at one offset.
// Each climbs past the one above, so the first sinks to the bottom.
TEST_F(RebuildMatchesReference, SixtyFiveThousandLockedRowsAtOneOffset) {
  constexpr int kRows = 65536;
  FileTable table;
  SetUpTable(table);
  table.SetRowCount(kRows + 1);
  for (int r = 1; r <= kRows; ++r) {
    table.SetCell(colFileName, r, (dir_ / ("absent" + std::to_string(r))).string());
    table.SetCell(colOffset, r, "00400000");
    AttachRowImages(table, r, true);
  }
  ViewFollower view(table.RowCount());
  table.SetObserver(&view);
  int warnings = 0;
  ASSERT_TRUE(RebuildAddresses(table, false, [&](const LockedOverlap&) { ++warnings; }));
  table.SetObserver(nullptr);

  EXPECT_EQ(warnings, 0);
  for (int r = 1; r <= kRows; ++r) {
    const int added = r < kRows ? r + 1 : 1;
    ASSERT_EQ(fs::path(table.StoredText(colFileName, r)).filename().string(),
              "absent" + std::to_string(added));
    ASSERT_EQ(table.StoredText(colIndex, r), std::to_string(r));
    ASSERT_EQ(table.GetCell(colOffset, r), "0x00400000");
    ASSERT_EQ(table.GetCell(colSize, r), "0x00000000");
    ASSERT_EQ(table.CellAt(colFileName, r).fontColor, clGrayText);
  }
  // A view hears of each row a few times, not once per climb.
  EXPECT_LE(view.notices, 5L * kRows);
}

}  // namespace
