// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_file.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cfg_file_fixture.h"
#include "cfg_test_support.h"
#include "config/cfg_writer.h"

using namespace quarvel;
using quarvel::testing::CfgFile;
using quarvel::testing::ExampleTable;
using quarvel::testing::ManyRows;
namespace fs = std::filesystem;

namespace {

// Round trip through a file whose name holds Chinese characters. The path travels as UTF-8 text,
// so PathFromUtf8 has to turn it back into a filesystem path before the bytes can be read
// directly.
TEST_F(CfgFile, SaveThenLoad) {
  const std::string path = quarvel::testing::Utf8Of(dir_ / quarvel::testing::PathFromUtf8("项目.Cfg"));
  const FileTable source = ManyRows(3);
  Message error;
  ASSERT_TRUE(SaveCfgFile(source, path, kCfgTableId, &error)) << error;
  EXPECT_EQ(Contents(quarvel::testing::PathFromUtf8(path)), WriteCfg(source));

  // Saving again replaces the file with the new table.
  ASSERT_TRUE(SaveCfgFile(ExampleTable(), path));
  EXPECT_EQ(Contents(quarvel::testing::PathFromUtf8(path)), WriteCfg(ExampleTable()));
  // An extra entry here would be something the two saves left behind beside the target.
  EXPECT_TRUE(Others({"项目.Cfg"}).empty());

  // Starts with six rows (the heading row plus five), so a count of 2 afterwards shows that
  // loading shrank the table instead of filling in over it.
  FileTable loaded = ManyRows(5);
  ASSERT_TRUE(LoadCfgFile(loaded, path, &error)) << error;
  EXPECT_EQ(loaded.RowCount(), 2);
  EXPECT_EQ(loaded.StoredText(colFileName, 1), "C:\\fw\\boot.bin");
}

// Each case loads into its own copy of the same table and checks the whole message: the quoted
// path, a colon, the reason and a full stop. A changed word in any of these reasons breaks the
// test.
TEST_F(CfgFile, LoadFailures) {
  const FileTable before = ExampleTable();
  const fs::path missing = dir_ / "missing.Cfg";
  const fs::path folder = dir_ / "folder.Cfg";
  const fs::path empty = dir_ / "empty.Cfg";
  fs::create_directory(folder);
  // Opening and closing the stream creates a file of zero bytes, so the reader runs out of data at
  // offset 0, as the expected message says.
  std::ofstream(empty).close();
  const std::pair<fs::path, std::string> cases[] = {
      {missing, "文件不存在"},
      {folder, "这是一个文件夹"},
      {empty, "不是有效的配置文件（偏移 0 处：数据在一条记录的中间结束）"},
  };
  for (const auto& [p, reason] : cases) {
    FileTable t = before;
    Message error;
    EXPECT_FALSE(LoadCfgFile(t, p.string(), &error)) << p;
    EXPECT_EQ(Worded(error, Language::Chinese), "\"" + p.string() + "\"：" + reason + "。");
    // Comparing the written form checks the table in one step: a failed load must leave what would
    // be saved unchanged.
    EXPECT_EQ(WriteCfg(t), WriteCfg(before)) << p;
  }
}

// Thousands of rows, texts in all three encodings and one cell text longer
// than any path: the file on disk gives the table the writer was given.
TEST_F(CfgFile, LargeFileLoadsTheTableItHolds) {
  FileTable source = ManyRows(3000);
  // With "/srv/" and ".bin" this is 309 bytes, more than the single length byte of a short string
  // can count (255).
  source.SetCell(colFileName, 2998, "/srv/" + std::string(300, 'q') + ".bin");
  source.SetCell(colFileName, 2999, std::string(200000, 'p') + "/固件.bin");
  source.SetCell(colFileName, 3000, "D:/固件/第3000块.bin");
  const std::string path = (dir_ / "large.Cfg").string();
  Message error;
  ASSERT_TRUE(SaveCfgFile(source, path, kCfgTableId, &error)) << error;
  const std::string bytes = Contents(path);
  ASSERT_GT(bytes.size(), 10u << 20);

  FileTable loaded = ExampleTable();
  ASSERT_TRUE(LoadCfgFile(loaded, path, &error)) << error;
  ASSERT_EQ(loaded.RowCount(), 3001);
  // Sizes were set as "00000100" and are loaded as "0x00000100", yet both tables write the same
  // bytes, because the file holds the text as shown.
  EXPECT_EQ(WriteCfg(loaded), bytes);
  for (int r : {2998, 2999}) {
    EXPECT_EQ(loaded.StoredText(colFileName, r), source.StoredText(colFileName, r)) << r;
  }
  EXPECT_EQ(loaded.StoredText(colFileName, 3000), "D:/固件/第3000块.bin");
  EXPECT_EQ(loaded.StoredText(colSize, 3000), "0x00000100");
  // Rows at the far end follow the ManyRows pattern: 2995 divides by 5 and is grey, 2997 divides
  // by 3 and is locked.
  EXPECT_EQ(loaded.CellAt(colFileName, 2995).fontColor, clGrayText);
  EXPECT_EQ(loaded.CellAt(colDelete, 3000).image, 4);
  EXPECT_TRUE(loaded.IsLocked(2997));
}

// The extension starts at the last dot after the last slash. The dot in "app.v2" belongs to a
// folder and is left alone, while ".hidden" counts as nothing but extension and becomes ".Cfg",
// unlike std::filesystem, which sees no extension there.
TEST(CfgFileName, AutomaticFileReplacesOnlyTheFileNamesExtension) {
  const std::pair<const char*, const char*> cases[] = {
      {"/opt/tools/merge.exe", "/opt/tools/merge.Cfg"},
      {"/opt/tools/quarvel", "/opt/tools/quarvel.Cfg"},
      {"/opt/app.v2/quarvel", "/opt/app.v2/quarvel.Cfg"},
      {"/opt/tools/a.b.c", "/opt/tools/a.b.Cfg"},
      {"/opt/tools/.hidden", "/opt/tools/.Cfg"},
      {"merge.exe", "merge.Cfg"},
      {"quarvel", "quarvel.Cfg"},
  };
  for (const auto& [path, expected] : cases) EXPECT_EQ(WithCfgExtension(path), expected) << path;
}

}  // namespace
