// SPDX-License-Identifier: GPL-3.0-or-later
// What only Windows has: "\" and drive letters in paths, names that differ
// in letter case only, files other programs hold open, the read-only mark,
// the names kept for devices and paths past 260 characters. The merge and
// configuration saves must treat them as a Windows user expects.

#include <windows.h>
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <set>
#include <string>
#include <vector>

#include "../image/merge_test_support.h"
#include "config/cfg_file.h"
#include "image/allocation_report.h"
#include "image/image_writer.h"
#include "language/message.h"
#include "platform/file_access.h"
#include "platform/path_names.h"
#include "platform/pending_file.h"
#include "platform/same_file.h"
#include "table/source_path.h"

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

// Relative names in a list: folders compared without regard to letter case,
// "/" written between names, a rooted name where drives differ.
TEST(WindowsPaths, RelativeNamesAcrossFoldersAndDrives) {
  const struct {
    const char *stored, *from, *to, *rebased;
  } cases[] = {
      {"boot.bin", "C:\\p\\fw\\", "c:\\P\\FW\\", "boot.bin"},
      {"boot.bin", "C:\\p\\fw\\", "C:\\p\\out\\", "../fw/boot.bin"},
      {"sub\\a.bin", "C:\\p\\", "C:/p/sub/", "a.bin"},
      {"boot.bin", "C:\\p\\fw\\", "D:\\out\\", "C:\\p\\fw\\boot.bin"},
      {"D:\\x\\a.bin", "C:\\p\\", "E:\\q\\", "D:\\x\\a.bin"},
      {"\\\\server\\share\\a.bin", "C:\\p\\", "E:\\q\\", "\\\\server\\share\\a.bin"},
      // Typed with "\" and stored in the same folder: "/", which Linux reads.
      {"sub\\cal.bin", "", "", "sub/cal.bin"},
      {"..\\lib\\a.bin", "C:\\p\\", "c:\\P\\", "../lib/a.bin"},
  };
  for (const auto& c : cases) EXPECT_EQ(RebaseSourcePath(c.stored, c.from, c.to), c.rebased) << c.stored << " " << c.to;
  EXPECT_EQ(ResolveSourcePath(FolderOf("C:\\p\\flash.Cfg"), "boot.bin"), "C:\\p\\boot.bin");
  EXPECT_EQ(ResolveSourcePath(FolderOf("C:flash.Cfg"), "boot.bin"), "C:boot.bin");
  EXPECT_EQ(ResolveSourcePath(FolderOf("C:\\p\\flash.Cfg"), "D:\\boot.bin"), "D:\\boot.bin");
}

// Device names are devices in every folder, so add and merge refuse them as
// sources and targets: COM¹ to COM³ and LPT¹ to LPT³ too.
TEST(WindowsPaths, DeviceNamesAreDevices) {
  for (const char* name : {"NUL", "con", "Aux", "COM1", "lpt9", "nul.txt", "C:\\fw\\CON", "prn .bin", "CONOUT$",
                           "COM\xC2\xB9", "com\xC2\xB2.bin", "LPT\xC2\xB3", "C:\\fw\\lpt\xC2\xB9.hex", "COM0"})
    EXPECT_EQ(KindOf(name), FileKind::Device) << name;
  for (const char* name : {"CONSOLE", "COM10", "nullable.bin", "C:\\fw\\COMX", "COM\xE2\x81\xB4", "LPT\xC2\xB9\xC2\xB9"})
    EXPECT_EQ(KindOf(name), FileKind::Missing) << name;
}

// A drive-relative name ("Z:src\a.bin": from Z:'s current folder) is stored
// as the full path it names, not as text that changes meaning with the
// current folder; one rooted on the current drive keeps its text.
TEST(WindowsPaths, DriveRelativeNamesAreStoredWhole) {
  const fs::path before = fs::current_path();
  const fs::path here = fs::temp_directory_path() / "quarvel_drive_relative";
  fs::create_directories(here);
  fs::current_path(here);
  const std::string folder = here.string();
  const std::string drive = folder.substr(0, 2);  // "Z:"
  const std::string underRoot = folder.substr(2);  // "\...\quarvel_drive_relative"
  EXPECT_EQ(RebaseSourcePath(drive + "src\\a.bin", "", ""), folder + "\\src\\a.bin");
  EXPECT_EQ(RebaseSourcePath(underRoot + "\\a.bin", "", ""), underRoot + "\\a.bin");
  EXPECT_EQ(RebaseSourcePath(drive + "a.bin", "", drive + "\\other\\"), folder + "\\a.bin");
  fs::current_path(before);
  fs::remove_all(here);
}

// Windows drops the blanks and dots a name ends with, so a name is used as
// the system will name the file: image and report are one pair of names.
TEST(WindowsPaths, NamesEndingInBlanksOrDotsAreMadeWhole) {
  const std::pair<const char*, const char*> names[] = {
      {"flash.bin.", "flash.bin"},
      {"flash.bin ", "flash.bin"},
      {"fw. \\a.bin . ", "fw\\a.bin"},
      {"C:\\out..\\flash.hex...", "C:\\out\\flash.hex"},
      {"..\\a.bin", "..\\a.bin"},
      {".\\a.bin", ".\\a.bin"},
      {"C:\\x\\", "C:\\x\\"},
      {"\\\\?\\C:\\a.", "\\\\?\\C:\\a."},
      {"a b.bin", "a b.bin"},
  };
  for (const auto& [typed, whole] : names) EXPECT_EQ(WholeName(typed), whole) << typed;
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
  EXPECT_EQ(Worded(result.message, Language::Chinese), "目标文件\"" + target_ + "\"是源文件之一，不能覆盖。");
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
  EXPECT_EQ(Worded(result.message, Language::Chinese), "无法替换目标文件\"" + target_ + "\"：文件正被另一个程序使用。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});

  // Held open while the report is put in place: the new image goes again.
  const MergeResult second = MergeWhileHeldOpen(dir_ / "out.txt", merge);
  EXPECT_FALSE(second.ok);
  EXPECT_EQ(Worded(second.message, Language::Chinese), "无法写入分配报告\"" + ReportPathFor(target_) + "\"：文件正被另一个程序使用。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});

  ASSERT_TRUE(Merge(false).ok);
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x1000}}, 0xFF));
}

// A source another program holds open without sharing it: the merge says
// the file is in use, not that it is missing, and leaves the old pair.
TEST_F(WindowsMergeTest, ASourceHeldWithoutSharingIsToldAsInUse) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  const std::string source = table_.SourcePath(1);
  const HANDLE holder = ::CreateFileW(fs::path(source).wstring().c_str(), GENERIC_READ, 0, nullptr, OPEN_EXISTING, 0, nullptr);
  ASSERT_NE(holder, INVALID_HANDLE_VALUE);
  MergeOptions options;
  options.requireSources = true;
  const MergeResult result = MergeImage(table_, target_, options);
  ::CloseHandle(holder);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(Worded(result.message, Language::Chinese), "第 1 行的源文件\"" + source + "\"正被另一个程序使用，无法读取。");
  EXPECT_EQ(Worded(result.message, Language::English),
            "The source file \"" + source + "\" in row 1 is in use by another program and cannot be read.");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
}

// A report marked read-only is one its owner asked to keep: refused before
// anything is written.
// The system's replace moves the old image to a backup name before the new
// one takes its name: a kill in between leaves no image under the name, the
// old one hidden, and perhaps the killed run's new one hidden beside it. The
// next merge gives the old image its name back instead of removing it as a
// leftover: when that merge cannot place its report, the old image is what
// the name holds again.
TEST_F(WindowsMergeTest, AnOldImageAKillLeftHiddenGetsItsNameBack) {
  Load({{"a.bin", 0x1000, 0x1000, 0, false}});
  const fs::path report = ReportPathFor(target_);
  const fs::path oldImage = dir_ / ".out.bin.quarvel-tmp-Old123";
  const fs::path newImage = dir_ / ".out.bin.quarvel-tmp-New456";
  const auto killedInTheReplace = [&] {
    WriteFile(oldImage, "old image");
    WriteFile(newImage, "new image of the killed run");
    WriteFile(report, "old report");
    const auto now = fs::last_write_time(oldImage);
    fs::last_write_time(oldImage, now - std::chrono::hours(24));
    fs::last_write_time(newImage, now - std::chrono::minutes(1));
  };

  killedInTheReplace();
  PendingFile::OnPairHalfPlaced([&] {
    fs::remove(report);
    fs::create_directories(report / "kept");
  });
  EXPECT_FALSE(MergeImage(table_, target_, {}).ok);
  PendingFile::OnPairHalfPlaced(nullptr);
  EXPECT_EQ(ReadFile(target_), "old image");
  fs::remove_all(report);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.bin", "out.bin"}));

  fs::remove(target_);
  killedInTheReplace();
  const MergeResult merged = MergeImage(table_, target_, {});
  ASSERT_TRUE(merged.ok) << Worded(merged.message, Language::Chinese);
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x1000}}, 0xFF));
  EXPECT_EQ(Names(), (std::set<std::string>{"a.bin", "out.bin", "out.txt"}));
}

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
  EXPECT_EQ(Worded(result.message, Language::Chinese), "无法替换分配报告\"" + ReportPathFor(target_) + "\"：没有访问权限。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
}

// A configuration marked read-only is kept as images and reports are: the
// save is refused and the file stays as it was.
TEST_F(WindowsMergeTest, AReadOnlyConfigurationIsNotReplaced) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  const std::string config = (dir_ / "project.Cfg").string();
  ASSERT_TRUE(SaveCfgFile(table_, config));
  const std::string saved = ReadFile(config);
  const std::wstring wide = fs::path(config).wstring();
  ASSERT_TRUE(::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_READONLY));
  AddRow((dir_ / "a.bin").string(), 0x10, 0x20, true);
  Message error;
  const bool saved_again = SaveCfgFile(table_, config, kCfgTableId, &error);
  ::SetFileAttributesW(wide.c_str(), FILE_ATTRIBUTE_NORMAL);
  EXPECT_FALSE(saved_again);
  const std::string said = Worded(error, Language::Chinese);
  EXPECT_NE(said.find("没有访问权限"), std::string::npos) << said;
  EXPECT_EQ(ReadFile(config), saved);
  EXPECT_EQ(Names(), (std::set<std::string>{"a.bin", "project.Cfg"}));
}

// The names Windows keeps for its devices, in any folder, in any letter case
// and with any extension, are devices as targets: refused as such before
// anything is written.
TEST_F(WindowsMergeTest, DeviceNamesAreRefusedAsDevices) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  const std::set<std::string> names = Names();
  const std::string inFolder[] = {"CON", "con.bin", "NUL", "AUX.hex", "PRN", "COM1", "lpt1",
                                  "LPT9.bin", "CONOUT$", "conin$", "COM3 .bin"};
  std::vector<std::string> targets = {"CON", "LPT1", "CONOUT$"};
  for (const std::string& name : inFolder) targets.push_back((dir_ / name).string());
  for (const std::string& target : targets) {
    target_ = target;
    const MergeResult result = Merge(false);
    EXPECT_FALSE(result.ok) << target;
    EXPECT_EQ(Worded(result.message, Language::Chinese), "目标文件\"" + target + "\"是设备，不是普通文件，不能覆盖。");
    EXPECT_EQ(Names(), names) << target;
  }
}

// Files in folders nested past 260 characters are merged, replaced, saved
// and loaded like any others.
TEST_F(WindowsMergeTest, PathsLongerThan260CharactersWork) {
  const auto prefixed = [](const fs::path& p) { return L"\\\\?\\" + fs::absolute(p).wstring(); };
  fs::path deep = dir_;
  for (char c : {'p', 'q', 'r', 's'}) {
    deep /= std::string(70, c);
    ASSERT_TRUE(::CreateDirectoryW(prefixed(deep).c_str(), nullptr)) << ::GetLastError();
  }
  const auto write = [&](const fs::path& p, const std::string& bytes) {
    const HANDLE h = ::CreateFileW(prefixed(p).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, 0, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD done = 0;
    ::WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    ::CloseHandle(h);
  };
  const auto read = [&](const fs::path& p) {
    std::string bytes(4096, '\0');
    const HANDLE h = ::CreateFileW(prefixed(p).c_str(), GENERIC_READ, FILE_SHARE_READ, nullptr, OPEN_EXISTING,
                                   0, nullptr);
    if (h == INVALID_HANDLE_VALUE) return std::string("(missing)");
    DWORD done = 0;
    ::ReadFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &done, nullptr);
    ::CloseHandle(h);
    bytes.resize(done);
    return bytes;
  };
  const std::string source = (deep / "firmware.bin").string();
  ASSERT_GT(source.size(), 300u);
  write(source, "FIRM");
  AddRow(source, 4, 2, true);
  target_ = (deep / "flash.bin").string();
  write(target_, "old image");
  const MergeResult result = Merge(false);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_EQ(read(target_), std::string("\xFF\xFF" "FIRM", 6));
  EXPECT_NE(read(ReportPathFor(target_)).find("firmware.bin"), std::string::npos);

  const std::string config = (deep / "project.Cfg").string();
  ASSERT_TRUE(SaveCfgFile(table_, config));
  ASSERT_TRUE(SaveCfgFile(table_, config));  // and replaced
  FileTable loaded;
  ASSERT_TRUE(LoadCfgFile(loaded, config));
  EXPECT_EQ(loaded.GetCell(colFileName, 1), source);

  // Removed with the same long names: what else the merge or save left
  // there (nothing, when all went well) goes too.
  std::vector<std::string> left;
  WIN32_FIND_DATAW found;
  const HANDLE search = ::FindFirstFileW((prefixed(deep) + L"\\*").c_str(), &found);
  ASSERT_NE(search, INVALID_HANDLE_VALUE);
  do {
    const std::wstring name = found.cFileName;
    if (name == L"." || name == L"..") continue;
    left.push_back(fs::path(name).string());
    ::DeleteFileW((prefixed(deep) + L"\\" + name).c_str());
  } while (::FindNextFileW(search, &found));
  ::FindClose(search);
  EXPECT_EQ(std::set<std::string>(left.begin(), left.end()),
            (std::set<std::string>{"firmware.bin", "flash.bin", "flash.txt", "project.Cfg"}));
  for (fs::path folder = deep; folder != dir_; folder = folder.parent_path()) {
    EXPECT_TRUE(::RemoveDirectoryW(prefixed(folder).c_str())) << ::GetLastError();
  }
}

}  // namespace
