// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include "table/file_table.h"

using namespace quarvel;

namespace {

// A table whose data rows carry the given indexes and offsets, with a
// distinct colour and image on each row's file-name cell so that tests can
// see whether cell attributes travel with their rows.
FileTable MakeTable(const std::vector<std::pair<std::string, std::string>>& indexAndOffset) {
  FileTable t;
  SetUpTable(t);
  for (size_t i = 0; i < indexAndOffset.size(); ++i) {
    // SetUpTable already supplies row 1, so the first pair fills it and only later pairs append.
    if (i > 0) t.AppendRow();
    const int r = static_cast<int>(i) + 1;
    t.SetCell(colIndex, r, indexAndOffset[i].first);
    t.SetCell(colFileName, r, "file" + indexAndOffset[i].first);
    t.SetCell(colOffset, r, indexAndOffset[i].second);
    t.SetCellFontColor(colFileName, r, static_cast<CellColor>(r));
    AttachRowImages(t, r, false);
  }
  return t;
}

std::vector<std::string> Column(const FileTable& t, int col) {
  std::vector<std::string> out;
  // Starts at 1 to leave out the header, and collects shown texts, not stored ones.
  for (int r = 1; r < t.RowCount(); ++r) out.push_back(t.GetCell(col, r));
  return out;
}

TEST(FileTable, SetUpGivesTheEmptyList) {
  FileTable t;
  SetUpTable(t);
  ASSERT_EQ(t.RowCount(), 2);
  EXPECT_TRUE(t.IsEmptyList());
  EXPECT_EQ(t.FileCount(), 0);
  const std::vector<std::string> header = {"索引", "文件名", "大小", "偏移地址", "", "", "", ""};
  const std::vector<std::string> blank = {"1", "", "", "", "0", "2", "3", "4"};
  for (int c = 0; c < kColumnCount; ++c) {
    EXPECT_EQ(t.GetCell(c, 0), header[c]);
    EXPECT_EQ(t.GetCell(c, 1), blank[c]);
    EXPECT_EQ(t.CellAt(c, 1).image.has_value(), c >= colLock) << c;
  }
  EXPECT_EQ(t.CellAt(colLock, 1).image, 0);
  EXPECT_EQ(t.CellAt(colDelete, 1).image, 4);
  EXPECT_FALSE(t.CellAt(colFileName, 1).hasProps);
}

TEST(FileTable, DisplayRule) {
  struct Case {
    int col;
    const char* stored;
    const char* shown;
  };
  // Sizes and offsets gain "0x" unless they are empty or already begin with a lowercase "0x",
  // hence "0x0X10". The lock shows "1" for exactly "1" and "0" for other texts, even " 1". The
  // move and delete columns show fixed digits whatever is stored.
  const Case cases[] = {
      {colSize, "00001000", "0x00001000"}, {colSize, "0x10", "0x10"},
      {colSize, "0X10", "0x0X10"},         {colSize, "", ""},
      {colOffset, "FF", "0xFF"},           {colLock, "1", "1"},
      {colLock, "0", "0"},                 {colLock, "", "0"},
      {colLock, "2", "0"},                 {colLock, " 1", "0"},
      {colMoveUp, "x", "2"},               {colMoveDown, "", "3"},
      {colDelete, "anything", "4"},        {colFileName, "0x1", "0x1"},
      {colIndex, "07", "07"},
  };
  FileTable t;
  SetUpTable(t);
  for (const auto& c : cases) {
    t.SetCell(c.col, 1, c.stored);
    EXPECT_EQ(t.GetCell(c.col, 1), c.shown) << c.col << " '" << c.stored << "'";
    EXPECT_EQ(t.StoredText(c.col, 1), c.stored);
  }
  // The display rule leaves the header alone, or this would read with "0x" in front.
  EXPECT_EQ(t.GetCell(colSize, 0), "大小");
}

TEST(FileTable, SortOrdersNumbersByValueAndOffsetsByText) {
  FileTable t = MakeTable({{"10", "00000010"}, {"9", "00000010"}, {"1", "00000010"}});
  // Compared as text, "10" would come before "9".
  t.SortRows({colIndex});
  EXPECT_EQ(Column(t, colIndex), (std::vector<std::string>{"1", "9", "10"}));
  // Attributes travel with their rows.
  EXPECT_EQ(t.CellAt(colFileName, 3).text, "file10");
  EXPECT_EQ(t.CellAt(colFileName, 3).fontColor, 1u);

  FileTable u = MakeTable({{"1", "00000100"}, {"2", "0000000F"}, {"3", "00000100"}, {"4", "A0000000"}});
  // Rows 1 and 3 share offset 00000100, so the second key, the index, orders them.
  u.SortRows({colOffset, colIndex});
  EXPECT_EQ(Column(u, colIndex), (std::vector<std::string>{"2", "1", "3", "4"}));

  // Offsets that are not 8 digits (a hand-made configuration) still sort by value.
  FileTable v = MakeTable({{"1", "0x20"}, {"2", "0x10"}, {"3", "00000018"}, {"4", "zz"}});
  // By value 0x10 < 0x18 < 0x20, giving rows 2, 3, 1; "zz" is no number and goes first. Plain text
  // order would put 00000018 before 0x10.
  v.SortRows({colOffset, colIndex});
  EXPECT_EQ(Column(v, colIndex), (std::vector<std::string>{"4", "2", "3", "1"}));
  EXPECT_EQ(t.GetCell(colIndex, 0), "索引");
}

// Counts what it is told.
struct CountingObserver : TableObserver {
  int calls = 0;
  void CellChanged(int, int) override { ++calls; }
  void RowsAboutToBeInserted(int, int) override { ++calls; }
  void RowsInserted() override { ++calls; }
  void RowsAboutToBeRemoved(int, int) override { ++calls; }
  void RowsRemoved() override { ++calls; }
  void RowAboutToBeMoved(int, int) override { ++calls; }
  void RowMoved() override { ++calls; }
  void LayoutAboutToChange() override { ++calls; }
  void LayoutChanged() override { ++calls; }
  void AboutToReset() override { ++calls; }
  void Reset() override { ++calls; }
};

// A copy (handed to another thread, rebased for a save) changes without a
// word to the view of the table it was copied from; a table assigned to
// keeps its own view and tells it.
TEST(FileTable, CopiesStartWithoutTheObserver) {
  FileTable original = MakeTable({{"1", "0"}, {"2", "0"}});
  CountingObserver view;
  original.SetObserver(&view);
  FileTable copied(original);
  FileTable assigned;
  assigned = original;
  for (FileTable* t : {&copied, &assigned}) {
    t->SetCell(colOffset, 1, "10");
    t->AppendRow();
    t->SortRows({colOffset});
  }
  EXPECT_EQ(view.calls, 0);
  original = copied;
  EXPECT_EQ(view.calls, 2);
  EXPECT_EQ(original.RowCount(), 4);
  original.SetObserver(nullptr);
}

TEST(FileTable, MoveAndRemoveCarryWholeRows) {
  FileTable t = MakeTable({{"1", "0"}, {"2", "0"}, {"3", "0"}});
  t.SetCell(colLock, 3, "1");
  t.MoveRow(3, 2);
  EXPECT_EQ(Column(t, colIndex), (std::vector<std::string>{"1", "3", "2"}));
  EXPECT_EQ(t.CellAt(colFileName, 2).fontColor, 3u);
  EXPECT_EQ(t.GetCell(colLock, 2), "1");
  // SetCell changed the lock's text but not its image, so image 0 moves along with the "1".
  EXPECT_EQ(t.CellAt(colLock, 2).image, 0);

  t.RemoveRow(2);
  EXPECT_EQ(Column(t, colIndex), (std::vector<std::string>{"1", "2"}));
  EXPECT_EQ(t.CellAt(colFileName, 2).fontColor, 2u);

  t.RenumberIndexColumn();
  EXPECT_EQ(Column(t, colIndex), (std::vector<std::string>{"1", "2"}));
}

TEST(FileTable, DeleteKeyOnTheOnlyRowEmptiesItCompletely) {
  FileTable t = MakeTable({{"3", "00001000"}});
  t.EmptyRowCompletely(1);
  // Emptying wipes the index too; renumbering writes the "1" back.
  t.RenumberIndexColumn();
  ASSERT_EQ(t.RowCount(), 2);
  for (int c = 0; c < kColumnCount; ++c) {
    EXPECT_FALSE(t.CellAt(c, 1).image.has_value());
    EXPECT_FALSE(t.CellAt(c, 1).hasProps);
  }
  EXPECT_EQ(t.GetCell(colIndex, 1), "1");
  // Nothing is stored for the lock, and the display rule turns that into "0".
  EXPECT_EQ(t.StoredText(colLock, 1), "");
  EXPECT_EQ(t.GetCell(colLock, 1), "0");
}

TEST(FileTable, ClearingKeepsBlankRowAttributes) {
  FileTable t = MakeTable({{"1", "0"}, {"2", "0"}});
  t.SetCell(colLock, 1, "1");
  // Unlike EmptyRowCompletely, this keeps the colour and images of the row that remains, while its
  // name and lock are reset.
  ClearRows(t);
  ASSERT_EQ(t.RowCount(), 2);
  EXPECT_TRUE(t.IsEmptyList());
  EXPECT_EQ(t.GetCell(colIndex, 1), "1");
  EXPECT_EQ(t.GetCell(colLock, 1), "0");
  EXPECT_EQ(t.CellAt(colFileName, 1).fontColor, 1u);  // colour stays
  EXPECT_EQ(t.CellAt(colDelete, 1).image, 4);
}

TEST(FileTable, AttachDataImageFillsOnlyAnEmptyText) {
  FileTable t;
  // Works without SetUpTable, as a new table already has row 1. The empty cell receives the image
  // number as its text; below, the stored "2" stays although image 7 is attached.
  t.AttachDataImage(colLock, 1, 0);
  EXPECT_EQ(t.StoredText(colLock, 1), "0");
  t.SetCell(colMoveUp, 1, "2");
  t.AttachDataImage(colMoveUp, 1, 7);
  EXPECT_EQ(t.StoredText(colMoveUp, 1), "2");
  EXPECT_EQ(t.CellAt(colMoveUp, 1).image, 7);
}

}  // namespace
