// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../test_folder.h"
#include "table/add_file.h"
#include "table/source_file.h"

using namespace quarvel;
namespace fs = std::filesystem;

namespace {

class AddFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quarvel::testing::FreshTestFolder("quarvel_add_");
    SetUpTable(table_);
  }
  void TearDown() override { fs::remove_all(dir_); }
  // The stream is a temporary that closes at the end of its statement, so the bytes are on file
  // before the path is returned. A size of 0 gives an empty file.
  std::string MakeFile(const std::string& name, size_t size) {
    fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << std::string(size, 'a');
    return p.string();
  }
  fs::path dir_;
  FileTable table_;
};

TEST_F(AddFileTest, FirstFileReusesBlankRowThenAppends) {
  const std::string a = MakeFile("a.bin", 0x1234);
  ASSERT_EQ(AddBinFile(table_, a, 0x1000, true), AddOutcome::Added);
  // The blank row was filled, so the count is still header plus one; only the next add appends and
  // makes it 3.
  EXPECT_EQ(table_.RowCount(), 2);
  const std::vector<std::string> row1 = {"1", a, "0x00001234", "0x00001000", "1", "2", "3", "4"};
  for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(table_.GetCell(c, 1), row1[c]) << c;

  // The same path is taken a second time: duplicates are not refused.
  ASSERT_EQ(AddBinFile(table_, a, 0, false), AddOutcome::Added);
  EXPECT_EQ(table_.RowCount(), 3);
  EXPECT_EQ(table_.GetCell(colIndex, 2), "2");
  EXPECT_EQ(table_.GetCell(colLock, 2), "0");
  EXPECT_EQ(table_.CellAt(colDelete, 2).image, 4);
}

TEST_F(AddFileTest, RefusesMissingFilesAndFolders) {
  for (const std::string& path : {(dir_ / "nope.bin").string(), dir_.string(), std::string()}) {
    EXPECT_EQ(AddBinFile(table_, path, 0, false), AddOutcome::FileMissing) << path;
  }
  EXPECT_TRUE(table_.IsEmptyList());
}

// Real files whose names are not UTF-8 or hold control characters: refused
// for the name whether or not they exist, after the limit, table unchanged.
TEST_F(AddFileTest, RefusesNamesThatAreNotUtf8OrHoldControlCharacters) {
  const std::string good = MakeFile("good.bin", 4);
  ASSERT_EQ(AddBinFile(table_, good, 0, false), AddOutcome::Added);
  const FileTable before = table_;
  const struct {
    std::string name;
    AddOutcome outcome;
    std::string shown;
  } cases[] = {
      {"M\xE4rz.bin", AddOutcome::NameNotUtf8, "M\\xE4rz.bin"},
      {"\xCE\xC4.bin", AddOutcome::NameNotUtf8, "\\xCE\\xC4.bin"},
      {"a\nb.bin", AddOutcome::NameHasControl, "a\\nb.bin"},
      {"cr\r.bin", AddOutcome::NameHasControl, "cr\\r.bin"},
      {"\x1B[2J.bin", AddOutcome::NameHasControl, "\\x1B[2J.bin"},
      {"nel\xC2\x85.bin", AddOutcome::NameHasControl, "nel\\u0085.bin"},
  };
  for (const auto& c : cases) {
    const std::string path = MakeFile(c.name, 4);
    // Windows names are UTF-16 without control characters: no such file can
    // be made there, and none of the system's names reaches the core so.
    const bool nameKept = path.size() >= c.name.size() && path.compare(path.size() - c.name.size(), c.name.size(), c.name) == 0;
    if (!nameKept || !IsExistingFile(path)) continue;
    EXPECT_EQ(AddBinFile(table_, path, 0, true), c.outcome) << c.shown;
    EXPECT_EQ(AddBinFile(table_, path + ".gone", 0, true), c.outcome) << c.shown;
    EXPECT_EQ(NameRefusalMessage(c.outcome, path),
              Message(c.outcome == AddOutcome::NameNotUtf8 ? kMsgNameNotUtf8 : kMsgNameHasControl,
                      (dir_ / c.shown).string()));
  }
  ASSERT_EQ(table_.RowCount(), before.RowCount());
  for (int r = 0; r < table_.RowCount(); ++r) {
    for (int c = 0; c < kColumnCount; ++c) EXPECT_EQ(table_.GetCell(c, r), before.GetCell(c, r));
  }

  for (int i = 1; i < 100; ++i) ASSERT_EQ(AddBinFile(table_, good, 0, false), AddOutcome::Added);
  EXPECT_EQ(AddBinFile(table_, (dir_ / "a\nb.bin").string(), 0, false), AddOutcome::TooManyFiles);
}

TEST_F(AddFileTest, LimitIsOneHundredFiles) {
  const std::string a = MakeFile("a.bin", 1);
  for (int i = 0; i < 99; ++i) ASSERT_EQ(AddBinFile(table_, a, 0, false), AddOutcome::Added);
  // With 99 files listed, one more makes 100 and fits; two would make 101.
  EXPECT_TRUE(DropFitsLimit(table_, 1));
  EXPECT_FALSE(DropFitsLimit(table_, 2));
  EXPECT_EQ(AddBinFile(table_, a, 0, false), AddOutcome::Added);
  EXPECT_EQ(table_.FileCount(), 100);
  EXPECT_EQ(AddBinFile(table_, a, 0, false), AddOutcome::TooManyFiles);
  EXPECT_EQ(table_.RowCount(), 101);

  FileTable empty;
  SetUpTable(empty);
  EXPECT_TRUE(DropFitsLimit(empty, 100));
  EXPECT_FALSE(DropFitsLimit(empty, 101));
}

TEST_F(AddFileTest, NextIndexFollowsTheLargestNumber) {
  const std::string a = MakeFile("a.bin", 1);
  for (int i = 0; i < 3; ++i) AddBinFile(table_, a, 0, false);
  // The indexes become 1, 5, 3, so the next is 5 + 1 = 6 although the last row holds 3.
  table_.SetCell(colIndex, 2, "5");
  table_.SetCell(colIndex, 3, "3");
  EXPECT_EQ(GetMaxIndex(table_), 5);
  AddBinFile(table_, a, 0, false);
  EXPECT_EQ(table_.GetCell(colIndex, 4), "6");

  // One index that is not a number makes the maximum 0, even with 6 in row 4, and numbering starts
  // again at 1.
  table_.SetCell(colIndex, 2, "x");
  EXPECT_EQ(GetMaxIndex(table_), 0);
  AddBinFile(table_, a, 0, false);
  EXPECT_EQ(table_.GetCell(colIndex, 5), "1");
}

TEST_F(AddFileTest, ErasedNameOnTheOnlyRowIsReused) {
  const std::string a = MakeFile("a.bin", 1);
  AddBinFile(table_, a, 0, false);
  table_.SetCell(colIndex, 1, "7");
  // A sole row without a file name counts as blank: it is filled again and its old 7 is replaced
  // by 1, not followed by 8.
  table_.SetCell(colFileName, 1, "");
  AddBinFile(table_, a, 0, false);
  EXPECT_EQ(table_.RowCount(), 2);
  EXPECT_EQ(table_.GetCell(colIndex, 1), "1");
}

TEST_F(AddFileTest, SizeIsLowBitsOrZeroWhenUnreadable) {
  EXPECT_EQ(ReadSourceFileSize(MakeFile("z.bin", 0)), 0u);
  EXPECT_FALSE(ReadSourceFileSize((dir_ / "missing").string()).has_value());
  EXPECT_FALSE(ReadSourceFileSize(dir_.string()).has_value());
  // A sparse 4 GiB + 16 file reads as 16.
  const fs::path big = dir_ / "big.bin";
  std::ofstream(big, std::ios::binary).put('x');
  // Of 2^32 + 16 the low 32 bits are 16, while ReadSourceFileLength keeps the whole value.
  fs::resize_file(big, (uint64_t{1} << 32) + 16);
  EXPECT_EQ(ReadSourceFileSize(big.string()), 16u);
  EXPECT_EQ(ReadSourceFileLength(big.string()), (uint64_t{1} << 32) + 16);
}

}  // namespace
