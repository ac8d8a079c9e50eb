#include "config/cfg_file.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "cfg_test_support.h"
#include "config/cfg_writer.h"

using namespace quarvel;
using quarvel::testing::ExampleTable;
using quarvel::testing::ManyRows;
namespace fs = std::filesystem;

namespace {

class CfgFile : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "cfgfileXXXXXX").string();
    ASSERT_NE(mkdtemp(pattern.data()), nullptr);
    dir_ = pattern;
  }
  void TearDown() override { fs::remove_all(dir_); }

  static std::string Contents(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Everything in the folder except the named entries.
  std::vector<std::string> Others(std::initializer_list<std::string> known) const {
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir_)) {
      const std::string name = e.path().filename().string();
      if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
  }

  fs::path dir_;
};

TEST_F(CfgFile, SaveThenLoad) {
  const std::string path = (dir_ / "项目.Cfg").string();
  const FileTable source = ManyRows(3);
  std::string error;
  ASSERT_TRUE(SaveCfgFile(source, path, kCfgTableId, &error)) << error;
  EXPECT_EQ(Contents(path), WriteCfg(source));

  // Saving again replaces the file with the new table.
  ASSERT_TRUE(SaveCfgFile(ExampleTable(), path));
  EXPECT_EQ(Contents(path), WriteCfg(ExampleTable()));
  EXPECT_TRUE(Others({"项目.Cfg"}).empty());

  FileTable loaded = ManyRows(5);
  ASSERT_TRUE(LoadCfgFile(loaded, path, &error)) << error;
  EXPECT_EQ(loaded.RowCount(), 2);
  EXPECT_EQ(loaded.StoredText(colFileName, 1), "C:\\fw\\boot.bin");
}

TEST_F(CfgFile, LoadFailures) {
  const FileTable before = ExampleTable();
  const fs::path missing = dir_ / "missing.Cfg";
  const fs::path folder = dir_ / "folder.Cfg";
  const fs::path empty = dir_ / "empty.Cfg";
  fs::create_directory(folder);
  std::ofstream(empty).close();
  for (const fs::path& p : {missing, folder, empty}) {
    FileTable t = before;
    std::string error;
    EXPECT_FALSE(LoadCfgFile(t, p.string(), &error)) << p;
    EXPECT_FALSE(error.empty()) << p;
    EXPECT_EQ(WriteCfg(t), WriteCfg(before)) << p;
  }
}

// A file over the limit is refused on its size alone: with the address space
// held far below the limit, any attempt to read it into memory would fail
// with another reason. Its head is a valid table, so reading it would not
// be refused as too large either.
TEST_F(CfgFile, FileOverTheLimitIsRefusedUnread) {
  const fs::path path = dir_ / "disk.img";
  {
    std::ofstream out(path, std::ios::binary);
    out << WriteCfg(ManyRows(2));
  }
  fs::resize_file(path, kCfgMaxFileSize + 1);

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
  std::string error;
  ASSERT_EQ(setrlimit(RLIMIT_AS, &tight), 0);
  const bool loaded = LoadCfgFile(t, path.string(), &error);
  setrlimit(RLIMIT_AS, &old);

  EXPECT_FALSE(loaded);
  EXPECT_NE(error.find("too large"), std::string::npos) << error;
  EXPECT_EQ(WriteCfg(t), WriteCfg(ExampleTable()));

  // The same head in a file of ordinary size is read, and fails on what
  // follows it.
  fs::resize_file(path, 4096);
  EXPECT_FALSE(LoadCfgFile(t, path.string(), &error));
  EXPECT_EQ(error.find("too large"), std::string::npos) << error;
}

// Thousands of rows, texts in all three encodings and one cell text longer
// than any path: the file on disk gives the table the writer was given.
TEST_F(CfgFile, LargeFileLoadsTheTableItHolds) {
  FileTable source = ManyRows(3000);
  source.SetCell(colFileName, 2998, "/srv/" + std::string(300, 'q') + ".bin");
  source.SetCell(colFileName, 2999, std::string(200000, 'p') + "/固件.bin");
  source.SetCell(colFileName, 3000, "D:/固件/第3000块.bin");
  const std::string path = (dir_ / "large.Cfg").string();
  std::string error;
  ASSERT_TRUE(SaveCfgFile(source, path, kCfgTableId, &error)) << error;
  const std::string bytes = Contents(path);
  ASSERT_GT(bytes.size(), 10u << 20);

  FileTable loaded = ExampleTable();
  ASSERT_TRUE(LoadCfgFile(loaded, path, &error)) << error;
  ASSERT_EQ(loaded.RowCount(), 3001);
  EXPECT_EQ(WriteCfg(loaded), bytes);
  for (int r : {2998, 2999}) {
    EXPECT_EQ(loaded.StoredText(colFileName, r), source.StoredText(colFileName, r)) << r;
  }
  EXPECT_EQ(loaded.StoredText(colFileName, 3000), "D:/固件/第3000块.bin");
  EXPECT_EQ(loaded.StoredText(colSize, 3000), "0x00000100");
  EXPECT_EQ(loaded.CellAt(colFileName, 2995).fontColor, clGrayText);
  EXPECT_EQ(loaded.CellAt(colDelete, 3000).image, 4);
  EXPECT_TRUE(loaded.IsLocked(2997));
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
  std::string error;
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
  std::string error;
  EXPECT_TRUE(SaveCfgFile(ExampleTable(), longPath.string(), kCfgTableId, &error)) << error;
  EXPECT_TRUE(Contents(longPath) == WriteCfg(ExampleTable()));
}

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
