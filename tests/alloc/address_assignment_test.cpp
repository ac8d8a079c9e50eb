// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "../test_folder.h"
#include "alloc/address_assignment.h"
#include "hex/hex_text.h"
#include "table/add_file.h"

using namespace quarvel;
namespace fs = std::filesystem;

namespace {

// Unlocked rows are added with this offset; a row the walk never reached
// still shows it.
constexpr uint32_t kUntouched = 0xCCCCCCCC;

// Assign and Check both call UpdateAddresses and differ only in its third argument: Check passes
// true, keeps the listed sizes and reports locked rows that overlap, while Assign reads the sizes
// from disk again. Rebuild goes through RebuildAddresses, which also reorders the rows.
enum class Run { Assign, Check, Rebuild };

struct Row {
  std::string name;  // empty: the blank row of an empty list
  uint32_t size = 0;
  // Empty for an unlocked row; AddRows then passes kUntouched as the offset, so a row that was
  // never assigned an address can be recognised afterwards.
  std::optional<uint32_t> lockedAt;
  std::optional<uint32_t> grownTo;  // the file's size on disk after it was added
};

Row U(std::string name, uint32_t size, std::optional<uint32_t> grownTo = std::nullopt) {
  return {std::move(name), size, std::nullopt, grownTo};
}
// The size comes before the address: L("B", 0x10, 0x80) takes 0x10 bytes from 0x80 to 0x8F.
Row L(std::string name, uint32_t size, uint32_t at) { return {std::move(name), size, at, {}}; }

// One row of the table after the run, top to bottom.
struct Placed {
  std::string name;
  uint32_t offset;
  // The text expected in the index column, not the row's position. The two differ after a stopped
  // rebuild, where Y stands in row 2 but still carries number 3.
  int index;
};

struct Layout {
  std::string title;
  bool insertMode;
  Run run;
  std::vector<Row> rows;
  bool warns;
  std::vector<Placed> after;
  // Ordered as the warning gives them, earlier file first. It is compared in quiet layouts too, so
  // leaving it empty there asserts that no pair was reported.
  std::vector<std::string> overlapping = {};  // the two files the warning names
};

// GoogleTest finds this by argument-dependent lookup and prints the title of a failing layout
// instead of its raw bytes.
std::ostream& operator<<(std::ostream& os, const Layout& layout) { return os << layout.title; }

constexpr bool kTruncate = false;
constexpr bool kInsert = true;

// In LockedInside, A ends at 0x100 and B is locked at 0x80 with 0x10 bytes: truncating puts C at
// 0x80 + 0x10 = 0x90, inserting at 0x100 + 0x10 = 0x110. A signed comparison would rank 0x80000000
// below 0x10, which the 2 GiB layout rules out. Sums wrap at 32 bits, so 0xFFFFFFF0 + 0x20 gives
// 0x10. In RebuildLockedClimbsAboveSharedOffset, U1 and L both start at 0; L moves above U1, which
// then starts at 4 and pushes U2 to 0x14.
const std::vector<Layout> kLayouts = {
    {"LockedInsideTruncate", kTruncate, Run::Assign,
     {U("A", 0x100), L("B", 0x10, 0x80), U("C", 0x20)}, false,
     {{"A", 0, 1}, {"B", 0x80, 2}, {"C", 0x90, 3}}},
    {"LockedInsideInsert", kInsert, Run::Assign,
     {U("A", 0x100), L("B", 0x10, 0x80), U("C", 0x20)}, false,
     {{"A", 0, 1}, {"B", 0x80, 2}, {"C", 0x110, 3}}},
    {"NoLocksTruncate", kTruncate, Run::Assign,
     {U("X", 0x10), U("Y", 0x33), U("Z", 7)}, false,
     {{"X", 0, 1}, {"Y", 0x10, 2}, {"Z", 0x43, 3}}},
    {"NoLocksInsert", kInsert, Run::Assign,
     {U("X", 0x10), U("Y", 0x33), U("Z", 7)}, false,
     {{"X", 0, 1}, {"Y", 0x10, 2}, {"Z", 0x43, 3}}},
    {"LockedRowsTouching", kTruncate, Run::Check,
     {U("P", 0x10), L("L1", 0x20, 0x100), L("L2", 0x10, 0x120), U("Q", 8)}, false,
     {{"P", 0, 1}, {"L1", 0x100, 2}, {"L2", 0x120, 3}, {"Q", 0x130, 4}}},
    {"LockedRowsOverlapByOneByte", kTruncate, Run::Check,
     {U("P", 0x10), L("L1", 0x20, 0x100), L("L2", 0x10, 0x11F), U("Q", 8)}, true,
     {{"P", 0, 1}, {"L1", 0x100, 2}, {"L2", 0x11F, 3}, {"Q", kUntouched, 4}}, {"L1", "L2"}},
    {"LowerLockedRowBelowUpperOne", kTruncate, Run::Assign,
     {L("L1", 0x10, 0x200), L("L2", 8, 0x100), U("V", 4)}, false,
     {{"L1", 0x200, 1}, {"L2", 0x100, 2}, {"V", 0x208, 3}}},
    {"LowerLockedRowBelowUpperOneChecked", kTruncate, Run::Check,
     {L("L1", 0x10, 0x200), L("L2", 8, 0x100), U("V", 4)}, true,
     {{"L1", 0x200, 1}, {"L2", 0x100, 2}, {"V", kUntouched, 3}}, {"L1", "L2"}},
    {"LowerLockedRowBelowEmptyUpperOne", kTruncate, Run::Check,
     {L("L1", 0, 0x200), L("L2", 8, 0x100), U("V", 4)}, false,
     {{"L1", 0x200, 1}, {"L2", 0x100, 2}, {"V", 0x208, 3}}},
    {"LockedAbove2GiBComparesUnsigned", kInsert, Run::Assign,
     {U("U1", 0x10), L("L", 0x10, 0x80000000), U("U2", 0x10)}, false,
     {{"U1", 0, 1}, {"L", 0x80000000, 2}, {"U2", 0x80000010, 3}}},
    {"OffsetsWrapAt4GiB", kTruncate, Run::Assign,
     {L("L", 0x20, 0xFFFFFFF0), U("V", 0x10)}, false,
     {{"L", 0xFFFFFFF0, 1}, {"V", 0x10, 2}}},
    {"OverlapAcrossThe4GiBEnd", kTruncate, Run::Check,
     {L("L1", 0x200, 0xFFFFFF00), L("L2", 4, 0xFFFFFFF0)}, true,
     {{"L1", 0xFFFFFF00, 1}, {"L2", 0xFFFFFFF0, 2}}, {"L1", "L2"}},
    {"GrownFileReadAgain", kTruncate, Run::Assign,
     {U("F", 0x10, 0x30), U("G", 8)}, false,
     {{"F", 0, 1}, {"G", 0x30, 2}}},
    {"GrownFileListedSizeStands", kTruncate, Run::Check,
     {U("F", 0x10, 0x30), U("G", 8)}, false,
     {{"F", 0, 1}, {"G", 0x10, 2}}},
    {"RebuildBlankRow", kTruncate, Run::Rebuild,
     {U("", 0)}, false,
     {{"", 0, 1}}},
    {"RebuildLockedClimbsAboveSharedOffset", kTruncate, Run::Rebuild,
     {U("U1", 0x10), U("U2", 0x10), L("L", 4, 0)}, false,
     {{"L", 0, 1}, {"U1", 4, 2}, {"U2", 0x14, 3}}},
    {"RebuildLockedClimbsOnePlaceOnly", kTruncate, Run::Rebuild,
     {U("U1", 0), U("U2", 4), L("L", 4, 0)}, false,
     {{"U1", 0, 1}, {"L", 0, 2}, {"U2", 4, 3}}},
    {"RebuildLockedInsideTruncate", kTruncate, Run::Rebuild,
     {U("U1", 0x100), U("U2", 0x100), L("L", 0x10, 0x80)}, false,
     {{"U1", 0, 1}, {"L", 0x80, 2}, {"U2", 0x90, 3}}},
    {"RebuildLockedInsideInsert", kInsert, Run::Rebuild,
     {U("U1", 0x100), U("U2", 0x100), L("L", 0x10, 0x80)}, false,
     {{"U1", 0, 1}, {"L", 0x80, 2}, {"U2", 0x110, 3}}},
    // Stops after the sort: the table stays sorted with the numbers it had
    // before, and restoring the order brings back X, W, Y.
    {"RebuildStopsAtLockedRowsSharingAnOffset", kTruncate, Run::Rebuild,
     {L("X", 0x10, 0x40), U("W", 0x20), L("Y", 8, 0x40)}, true,
     {{"X", 0x40, 1}, {"Y", 0x40, 3}, {"W", 0x50, 2}}, {"X", "Y"}},
    // An empty locked file passes the sort's check; the climb of the other
    // one puts it first, and then the empty one overlaps it.
    {"RebuildStopsAfterAClimb", kTruncate, Run::Rebuild,
     {L("E", 0, 0x10), L("K", 4, 0x10)}, true,
     {{"K", 0x10, 2}, {"E", 0x10, 1}}, {"K", "E"}},
};

// Gives each test its own folder, a table holding one blank row, and a callback that records
// warnings. TEST_P cases take a Layout from kLayouts; TEST_F cases on the same fixture run without
// a parameter, so nothing in SetUp or the helpers may call GetParam.
class Addresses : public ::testing::TestWithParam<Layout> {
 protected:
  void SetUp() override {
    dir_ = quarvel::testing::FreshTestFolder("quarvel_alloc_");
    SetUpTable(table_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Truncates an existing file, so a second call with the same name changes its size. The
  // temporary stream closes at the end of its statement, which puts the bytes on disk before the
  // path is returned.
  std::string WriteFile(const std::string& name, uint32_t size) {
    const fs::path path = dir_ / name;
    std::ofstream(path, std::ios::binary | std::ios::trunc) << std::string(size, '\x5A');
    return path.string();
  }

  // Returns void because ASSERT_EQ leaves the function with a plain return.
  void AddRows(const std::vector<Row>& rows) {
    for (const Row& row : rows) {
      if (row.name.empty()) continue;  // SetUpTable left the blank row
      const std::string path = WriteFile(row.name, row.size);
      const bool lock = row.lockedAt.has_value();
      ASSERT_EQ(AddBinFile(table_, path, row.lockedAt.value_or(kUntouched), lock), AddOutcome::Added);
      // Done after the add on purpose: the table keeps row.size while the disk holds grownTo, the
      // gap that separates a walk that reads the disk from one that trusts the list.
      if (row.grownTo) WriteFile(row.name, *row.grownTo);
    }
  }

  // The cells hold full paths in a folder made for the test, so only the last part can be compared
  // with a layout.
  std::string NameAt(int r) const {
    return fs::path(table_.GetCell(colFileName, r)).filename().string();
  }
  std::vector<std::string> Names() const {
    std::vector<std::string> names;
    for (int r = 1; r < table_.RowCount(); ++r) names.push_back(NameAt(r));
    return names;
  }

  fs::path dir_;
  FileTable table_;
  int warnings_ = 0;
  std::vector<std::string> overlapping_;  // the file names of the last warning
  // Replaces the pair on each call, so overlapping_ alone cannot show a repeated warning;
  // warnings_ does. The pointer to the fixture stays valid because the callback is a member of it.
  OverlapWarning warn_ = [this](const LockedOverlap& overlap) {
    ++warnings_;
    overlapping_ = {fs::path(overlap.earlier.path).filename().string(), fs::path(overlap.later.path).filename().string()};
  };
};

TEST_P(Addresses, Layout) {
  const Layout& layout = GetParam();
  AddRows(layout.rows);
  const std::vector<std::string> addedOrder = Names();
  if (layout.run == Run::Rebuild) {
    // As if the rows had been dragged since they were numbered: the rebuild
    // must number them again before it sorts.
    const int n = table_.RowCount() - 1;
    // Three rows get 3, 2, 1. Sorting by these stale numbers would put Y before X where the two
    // share offset 0x40, and the expected order would fail.
    for (int r = 1; r <= n; ++r) table_.SetCell(colIndex, r, std::to_string(n + 1 - r));
  }

  bool complete = false;
  switch (layout.run) {
    case Run::Assign:
      complete = UpdateAddresses(table_, layout.insertMode, false, warn_);
      break;
    case Run::Check:
      complete = UpdateAddresses(table_, layout.insertMode, true, warn_);
      break;
    case Run::Rebuild:
      complete = RebuildAddresses(table_, layout.insertMode, warn_);
      break;
  }
  // False means the walk stopped at overlapping locked rows, so the result must be the exact
  // opposite of the warning.
  EXPECT_EQ(complete, !layout.warns);
  EXPECT_EQ(warnings_, layout.warns ? 1 : 0);
  EXPECT_EQ(overlapping_, layout.overlapping);

  // Must end the test on a mismatch, since the loop below indexes layout.after by row.
  ASSERT_EQ(table_.RowCount() - 1, static_cast<int>(layout.after.size()));
  for (int r = 1; r < table_.RowCount(); ++r) {
    const Placed& want = layout.after[r - 1];
    SCOPED_TRACE("row " + std::to_string(r));
    ASSERT_EQ(NameAt(r), want.name);
    EXPECT_EQ(table_.GetCell(colOffset, r), "0x" + FormatHex(want.offset, 8));
    EXPECT_EQ(table_.GetCell(colIndex, r), std::to_string(want.index));

    // Looks the source row up by name because a rebuild may have moved it. Names are unique within
    // a layout; with duplicates the last one would win.
    const Row* row = nullptr;
    for (const Row& candidate : layout.rows)
      if (candidate.name == want.name) row = &candidate;
    ASSERT_NE(row, nullptr);
    // A checking walk takes the listed size; the others read the disk again.
    const uint32_t size = layout.run == Run::Check ? row->size : row->grownTo.value_or(row->size);
    EXPECT_EQ(table_.GetCell(colSize, r), "0x" + FormatHex(size, 8));
    if (row->lockedAt) {
      // StoredText has no "0x" prefix, unlike GetCell. A locked offset must come out of each kind
      // of run unchanged.
      EXPECT_EQ(table_.StoredText(colOffset, r), FormatHex(*row->lockedAt, 8));
    }
  }

  if (layout.run == Run::Rebuild) {
    const std::vector<std::string> rebuiltOrder = Names();
    RestoreRowOrder(table_);
    // A completed rebuild has numbered the rows in their new order, so restoring changes nothing.
    // A stopped one still has the numbers given before the sort: K and E carry 2 and 1, and
    // restoring puts E first again.
    EXPECT_EQ(Names(), layout.warns ? addedOrder : rebuiltOrder);
  }
}

// The title becomes part of the test name, so it must be unique and made of characters GoogleTest
// accepts there, such as letters and digits.
INSTANTIATE_TEST_SUITE_P(Layouts, Addresses, ::testing::ValuesIn(kLayouts),
                         [](const auto& info) { return info.param.title; });

// Re-reading sizes marks names of files that cannot be opened in grey and
// the others in black, and never creates a missing file.
TEST_F(Addresses, UnreadableFilesTurnGreyAndBackToBlack) {
  AddRows({U("present", 0x10), U("gone", 0x20), U("folder", 0x30)});
  const fs::path gone = dir_ / "gone";
  fs::remove(gone);
  fs::remove(dir_ / "folder");
  // A folder under the listed name exists but is no readable file, so an existence check alone
  // would wrongly leave the row black.
  fs::create_directory(dir_ / "folder");

  ASSERT_TRUE(UpdateAddresses(table_, kTruncate, false, warn_));
  EXPECT_EQ(table_.CellAt(colFileName, 1).fontColor, clBlack);
  EXPECT_EQ(table_.CellAt(colFileName, 2).fontColor, clGrayText);
  EXPECT_EQ(table_.CellAt(colFileName, 3).fontColor, clGrayText);
  EXPECT_EQ(table_.GetCell(colSize, 2), "0x00000000");
  EXPECT_EQ(table_.GetCell(colSize, 3), "0x00000000");
  // The missing file counts as 0 bytes, so row 3 starts right after the 0x10 bytes of "present".
  EXPECT_EQ(table_.GetCell(colOffset, 3), "0x00000010");
  EXPECT_FALSE(fs::exists(gone));
  EXPECT_EQ(UnreadableSources(table_),
            (std::vector<UnreadableSource>{{2, gone.string()}, {3, (dir_ / "folder").string()}}));

  WriteFile("gone", 0x20);
  ASSERT_TRUE(UpdateAddresses(table_, kTruncate, false, warn_));
  EXPECT_EQ(table_.CellAt(colFileName, 2).fontColor, clBlack);
  EXPECT_EQ(table_.GetCell(colSize, 2), "0x00000020");
  // With the file back, 0x10 + 0x20 moves row 3 to 0x30, although that row is still unreadable
  // itself.
  EXPECT_EQ(table_.GetCell(colOffset, 3), "0x00000030");
  EXPECT_EQ(UnreadableSources(table_), (std::vector<UnreadableSource>{{3, (dir_ / "folder").string()}}));

  // The blank row of an empty list names no file at all.
  FileTable empty;
  SetUpTable(empty);
  ASSERT_TRUE(UpdateAddresses(empty, kTruncate, false, warn_));
  EXPECT_EQ(empty.CellAt(colFileName, 1).fontColor, clGrayText);
  EXPECT_EQ(empty.StoredText(colSize, 1), "00000000");
  EXPECT_EQ(empty.StoredText(colOffset, 1), "00000000");
  EXPECT_EQ(warnings_, 0);
}

// How a warning names a locked file: the bytes it takes, the last one
// included, also past the 4 GiB end.
TEST(LockedFileText, NamesTheAddressesAFileTakes) {
  // The fields are path, offset and size; the last address is offset + size - 1, here 0x0F.
  EXPECT_EQ(Worded(LockedFileMessage({"a.bin", 0, 0x10}), Language::Chinese), "\"a.bin\" 0x00000000-0x0000000F");
  // An empty file has no last byte, so the text gives its start and a byte count instead of a
  // range.
  EXPECT_EQ(Worded(LockedFileMessage({"b.bin", 8, 0}), Language::Chinese), "\"b.bin\" 0x00000008 (0 字节)");
  // 0xFFFFFF00 + 0x1FF is 0x1000000FF: the end takes nine digits and must not wrap to 0x000000FF.
  EXPECT_EQ(Worded(LockedFileMessage({"c.bin", 0xFFFFFF00, 0x200}), Language::Chinese), "\"c.bin\" 0xFFFFFF00-0x1000000FF");
}

}  // namespace
