// What only Windows has: "\" and drive letters in paths, names that differ
// in letter case only, files other programs hold open, and the read-only
// mark. The merge must treat them as a Windows user expects.

#include <windows.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <set>
#include <string>

#include "../merge/merge_test_support.h"
#include "config/cfg_file.h"
#include "merge/allocation_report.h"
#include "merge/image_writer.h"
#include "platform/same_file.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

TEST(WindowsPaths, NamesEndAtBackslashesAndDriveColons) {
  const std::pair<const char*, const char*> reports[] = {
      {"C:\\fw.v2\\flash", "C:\\fw.v2\\flash.txt"},
      {"C:\\fw.v2\\flash.BIN", "C:\\fw.v2\\flash.txt"},
      {"D:flash.bin", "D:flash.txt"},
      {"out.d/flash", "out.d/flash.txt"},
      {"\\\\server\\share.x\\image", "\\\\server\\share.x\\image.txt"},
  };
  for (const auto& [target, report] : reports) EXPECT_EQ(ReportPathFor(target), report) << target;
  EXPECT_EQ(WithCfgExtension("C:\\Program Files\\Quarvel.v1\\quarvel"), "C:\\Program Files\\Quarvel.v1\\quarvel.Cfg");
  EXPECT_EQ(WithCfgExtension("C:\\tools\\quarvel.exe"), "C:\\tools\\quarvel.Cfg");
}

class WindowsMergeTest : public MergeTest {};

TEST_F(WindowsMergeTest, NamesDifferingInLetterCaseAreOneFile) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  EXPECT_TRUE(NamesSameFile((dir_ / "A.BIN").string(), (dir_ / "a.bin").string()));
  EXPECT_TRUE(NamesSameFile((dir_ / "NEW.bin").string(), (dir_ / "new.BIN").string()));
  target_ = (dir_ / "A.Bin").string();
  const MergeResult result = Merge(false);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "目标文件\"" + target_ + "\"是源文件之一，不能覆盖。");
}

// The merge run while another program holds `held` open for reading and
// writing without letting others delete or rename it, as most editors and
// viewers do.
MergeResult MergeWhileHeldOpen(const fs::path& held, const std::function<MergeResult()>& merge) {
  const HANDLE viewer = ::CreateFileW(held.wstring().c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                                      nullptr, OPEN_EXISTING, 0, nullptr);
  EXPECT_NE(viewer, INVALID_HANDLE_VALUE) << held;
  const MergeResult result = merge();
  if (viewer != INVALID_HANDLE_VALUE) ::CloseHandle(viewer);
  return result;
}

// An old image held open elsewhere: the merge fails and says so, and leaves
// both old files and nothing else.
TEST_F(WindowsMergeTest, AnOldImageHeldOpenElsewhereIsLeftWhole) {
  Load({{"a.bin", 0x1000, 0x1000, 0, false}});
  PlantOldOutputs();
  const auto merge = [this] { return Merge(false); };
  const MergeResult result = MergeWhileHeldOpen(dir_ / "out.bin", merge);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(result.message, "无法替换目标文件\"" + target_ + "\"：没有访问权限。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});

  // Held open while the report is put in place: the new image goes again.
  const MergeResult second = MergeWhileHeldOpen(dir_ / "out.txt", merge);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(second.message, "无法写入分配报告\"" + ReportPathFor(target_) + "\"：没有访问权限。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});

  ASSERT_TRUE(Merge(false).ok);
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x1000}}, 0xFF));
}

// A report marked read-only is one its owner asked to keep: refused before
// anything is written.
TEST_F(WindowsMergeTest, AReadOnlyOldReportIsFoundBeforeWriting) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  const std::wstring report = fs::path(ReportPathFor(target_)).wstring();
  ASSERT_TRUE(::SetFileAttributesW(report.c_str(), FILE_ATTRIBUTE_READONLY));
  int progressCalls = 0;
  MergeOptions options;
  options.progress = [&](uint64_t, uint64_t) { return ++progressCalls > 0; };
  const MergeResult result = MergeImage(table_, target_, options);
  ::SetFileAttributesW(report.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(progressCalls, 0);
  EXPECT_EQ(result.message, "无法替换分配报告\"" + ReportPathFor(target_) + "\"：没有访问权限。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
}

}  // namespace
