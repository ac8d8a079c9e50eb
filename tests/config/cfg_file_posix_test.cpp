// SPDX-License-Identifier: GPL-3.0-or-later
// Configuration files meeting what only POSIX systems have: resource
// limits, symbolic links and file modes.

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>

#include "cfg_file_fixture.h"
#include "cfg_test_support.h"
#include "config/cfg_file.h"
#include "config/cfg_writer.h"

using namespace quarvel;
using quarvel::testing::CfgFile;
using quarvel::testing::ExampleTable;
using quarvel::testing::Hex;
using quarvel::testing::ManyRows;
using quarvel::testing::Short;
namespace fs = std::filesystem;

namespace {

// A file over the size limit, or one whose first record declares more rows
// than a file may have, is refused before it is read: with the address space
// held far below the file's size, any attempt to read it into memory would
// fail with another reason. Each head is otherwise a valid table.
TEST_F(CfgFile, FilesOverTheLimitsAreRefusedUnread) {
  const std::string head = WriteCfg(ManyRows(2));
  const std::string rowCount = Short("RowCount") + Hex("02 03");
  ASSERT_NE(head.find(rowCount), std::string::npos);
  std::string tooManyRows = head;
  tooManyRows.replace(head.find(rowCount), rowCount.size(), Short("RowCount") + Hex("04 01 00 01 00"));
  const struct {
    const char* what;
    std::string head;
    uint64_t size;
    std::string reason;
  } cases[] = {
      {"larger than the limit", head, kCfgMaxFileSize + 1, "超过了配置文件的上限"},
      {"65537 rows declared", tooManyRows, kCfgMaxFileSize - 1, "行数超出范围"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const fs::path path = dir_ / "disk.img";
    {
      std::ofstream out(path, std::ios::binary | std::ios::trunc);
      out << c.head;
    }
    fs::resize_file(path, c.size);

    std::ifstream status("/proc/self/status");
    uint64_t vmSize = 0;
    for (std::string line; std::getline(status, line);) {
      if (line.rfind("VmSize:", 0) == 0) vmSize = std::stoull(line.substr(7)) * 1024;
    }
    ASSERT_GT(vmSize, 0u);
    struct rlimit old {};
    ASSERT_EQ(getrlimit(RLIMIT_AS, &old), 0);
    struct rlimit tight = old;
    tight.rlim_cur = vmSize + kCfgMaxFileSize / 4;
    FileTable t = ExampleTable();
    Message error;
    ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
    const bool loaded = LoadCfgFile(t, path.string(), &error);
    setrlimit(RLIMIT_AS, &old);

    EXPECT_FALSE(loaded);
    EXPECT_NE(Worded(error, Language::Chinese).find(c.reason), std::string::npos) << error;
    EXPECT_EQ(WriteCfg(t), WriteCfg(ExampleTable()));
  }

  // The same head in a file of ordinary size is read, and fails on what
  // follows it.
  const fs::path path = dir_ / "short.Cfg";
  {
    std::ofstream out(path, std::ios::binary);
    out << head;
  }
  fs::resize_file(path, 4096);
  FileTable t;
  Message error;
  EXPECT_FALSE(LoadCfgFile(t, path.string(), &error));
  EXPECT_EQ(Worded(error, Language::Chinese).find("超过了配置文件的上限"), std::string::npos) << error;
}

TEST_F(CfgFile, FailedSaveLeavesNoTraceAndTheEarlierFile) {
  const fs::path path = dir_ / "a.Cfg";
  ASSERT_TRUE(SaveCfgFile(ExampleTable(), path.string()));
  const std::string earlier = Contents(path);

  // The file size limit makes the write itself fail part-way; root is not
  // exempt from it.
  struct rlimit old {};
  ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
  struct rlimit small = old;
  small.rlim_cur = 64 * 1024;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  Message error;
  const bool saved = SaveCfgFile(ManyRows(100), path.string(), kCfgTableId, &error);
  setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldHandler);

  EXPECT_FALSE(saved);
  EXPECT_FALSE(error.empty());
  EXPECT_EQ(Contents(path), earlier);
  EXPECT_TRUE(Others({"a.Cfg"}).empty());

  // A folder where the file should be: the rename fails, nothing remains.
  const fs::path folder = dir_ / "b.Cfg";
  fs::create_directory(folder);
  EXPECT_FALSE(SaveCfgFile(ExampleTable(), folder.string()));
  EXPECT_TRUE(fs::is_directory(folder));
  EXPECT_TRUE(fs::is_empty(folder));
  EXPECT_TRUE(Others({"a.Cfg", "b.Cfg"}).empty());

  // A folder that does not exist.
  EXPECT_FALSE(SaveCfgFile(ExampleTable(), (dir_ / "no" / "c.Cfg").string()));
}

// Saving over an existing name must act like writing that file: a link keeps
// pointing at the file it names, which gets the new table; the file keeps
// its permissions; and any name the folder takes can be saved to.
TEST_F(CfgFile, SaveReplacesTheFileTheNameLeadsTo) {
  const fs::path own = dir_ / "private.Cfg";
  ASSERT_TRUE(SaveCfgFile(ManyRows(2), own.string()));
  fs::permissions(own, fs::perms(0600));
  ASSERT_TRUE(SaveCfgFile(ExampleTable(), own.string()));
  EXPECT_EQ(fs::status(own).permissions() & fs::perms::all, fs::perms(0600));

  fs::create_directory(dir_ / "shared");
  const fs::path real = dir_ / "shared" / "project.Cfg";
  const fs::path link = dir_ / "project.Cfg";
  ASSERT_TRUE(SaveCfgFile(ManyRows(2), real.string()));
  fs::create_symlink(real, link);
  ASSERT_TRUE(SaveCfgFile(ExampleTable(), link.string()));
  EXPECT_TRUE(fs::is_symlink(link));
  EXPECT_TRUE(Contents(real) == WriteCfg(ExampleTable()));
  EXPECT_EQ(Others({"private.Cfg", "shared", "project.Cfg"}), std::vector<std::string>{});

  // 82 Chinese characters take 246 bytes; with ".Cfg" the name is 250 bytes.
  std::string longName;
  for (int i = 0; i < 82; ++i) longName += "固";
  const fs::path longPath = dir_ / (longName + ".Cfg");
  Message error;
  EXPECT_TRUE(SaveCfgFile(ExampleTable(), longPath.string(), kCfgTableId, &error)) << error;
  EXPECT_TRUE(Contents(longPath) == WriteCfg(ExampleTable()));
}

}  // namespace
