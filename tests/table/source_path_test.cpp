// SPDX-License-Identifier: GPL-3.0-or-later
// Relative file names in a list are read from the folder of the list's
// configuration file; saving the list elsewhere keeps every name leading to
// the same file.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>

#include "../test_folder.h"
#include "config/cfg_file.h"
#include "table/add_file.h"
#include "table/file_table.h"
#include "table/source_path.h"

using namespace quarvel;
namespace fs = std::filesystem;

namespace {

TEST(SourcePath, ResolvedFromTheConfigurationsFolder) {
  const struct {
    std::string configuration, stored, resolved;
  } cases[] = {
      {"fw/flash.Cfg", "boot.bin", "fw/boot.bin"},
      {"flash.Cfg", "boot.bin", "boot.bin"},        // the current folder
      {"/p/flash.Cfg", "../lib/a.bin", "/p/../lib/a.bin"},
      {"fw/flash.Cfg", "/abs/a.bin", "/abs/a.bin"},  // rooted names stay
      {"fw/flash.Cfg", "", ""},                      // a blank row names nothing
  };
  for (const auto& c : cases) {
    EXPECT_EQ(ResolveSourcePath(FolderOf(c.configuration), c.stored), c.resolved) << c.configuration << " " << c.stored;
  }
}

TEST(SourcePath, RebasedToAnotherFolder) {
  const struct {
    std::string stored, from, to, rebased;
  } cases[] = {
      {"boot.bin", "/p/fw/", "/p/fw/", "boot.bin"},
      {"./x/../boot.bin", "/p/fw", "/p/./fw/", "./x/../boot.bin"},  // one folder: the text stays
      {"boot.bin", "/p/fw/", "/p/out/", "../fw/boot.bin"},
      {"sub/a.bin", "/p/", "/p/sub/", "a.bin"},
      {"a.bin", "/p/sub/", "/p/", "sub/a.bin"},
      {"../lib/a.bin", "/p/fw/", "/p/", "lib/a.bin"},
      {"a.bin", "/p/fw/", "/", "p/fw/a.bin"},
      {"/abs/a.bin", "/p/", "/q/", "/abs/a.bin"},
      {"", "/p/", "/q/", ""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(RebaseSourcePath(c.stored, c.from, c.to), c.rebased) << c.stored << " " << c.from << " " << c.to;
  }
  // From the current folder, as names typed in a terminal are given.
  EXPECT_EQ(RebaseSourcePath("fw/boot.bin", "", "fw/"), "boot.bin");
  EXPECT_EQ(RebaseSourcePath("boot.bin", "", "fw/"), "../boot.bin");
  EXPECT_EQ(RebaseSourcePath("boot.bin", "", ""), "boot.bin");
}

// A list made with relative names, saved to another folder and opened from
// there, still merges the same files; rooted names are kept as they were.
TEST(SourcePath, ConfigurationsKeepTheirFilesWhenSavedElsewhere) {
  const fs::path dir = quarvel::testing::FreshTestFolder("quarvel_paths_");
  fs::create_directories(dir / "fw");
  fs::create_directories(dir / "elsewhere" / "deeper");
  std::ofstream(dir / "fw" / "boot.bin", std::ios::binary) << std::string(0x10, 'B');
  std::ofstream(dir / "app.bin", std::ios::binary) << std::string(0x20, 'A');
  const std::string fwConfig = quarvel::testing::Utf8Of(dir / "fw" / "flash.Cfg");

  FileTable table;
  SetUpTable(table);
  table.SetSourceFolder(FolderOf(fwConfig));
  ASSERT_EQ(AddBinFile(table, "boot.bin", 0, true), AddOutcome::Added);
  ASSERT_EQ(AddBinFile(table, "../app.bin", 0, false), AddOutcome::Added);
  const std::string rooted = quarvel::testing::Utf8Of(dir / "app.bin");
  ASSERT_EQ(AddBinFile(table, rooted, 0, false), AddOutcome::Added);
  EXPECT_EQ(table.GetCell(colSize, 1), "0x00000010");  // read from the configuration's folder
  EXPECT_EQ(table.GetCell(colSize, 2), "0x00000020");
  ASSERT_TRUE(SaveCfgFile(table, fwConfig));

  const std::string other = quarvel::testing::Utf8Of(dir / "elsewhere" / "deeper" / "copy.Cfg");
  ASSERT_TRUE(SaveCfgFile(table, other));
  EXPECT_EQ(table.StoredText(colFileName, 1), "boot.bin");  // the table itself is not changed

  FileTable loaded;
  SetUpTable(loaded);
  ASSERT_TRUE(LoadCfgFile(loaded, other));
  EXPECT_EQ(loaded.StoredText(colFileName, 1), "../../fw/boot.bin");
  EXPECT_EQ(loaded.StoredText(colFileName, 2), "../../app.bin");
  EXPECT_EQ(loaded.StoredText(colFileName, 3), rooted);
  for (int r = 1; r <= 3; ++r) {
    EXPECT_TRUE(fs::equivalent(quarvel::testing::PathFromUtf8(loaded.SourcePath(r)),
                               quarvel::testing::PathFromUtf8(table.SourcePath(r))))
        << loaded.SourcePath(r);
  }

  // Saved back into its own folder, the rows read as they did at first.
  RebaseSourcePaths(loaded, FolderOf(fwConfig));
  EXPECT_EQ(loaded.StoredText(colFileName, 1), "boot.bin");
  EXPECT_EQ(loaded.StoredText(colFileName, 2), "../app.bin");
  fs::remove_all(dir);
}

}  // namespace
