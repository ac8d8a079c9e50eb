// SPDX-License-Identifier: GPL-3.0-or-later
// The names a merge or a configuration save replaces, tried as an attacker
// and a careless user would: links made while the image is written, links
// of other users, files of other users replaced by root, and file systems
// that can neither swap two names nor give a file a second one.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <iostream>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "config/cfg_file.h"
#include "image/allocation_report.h"
#include "image/image_writer.h"
#include "merge_child_process.h"
#include "merge_test_support.h"
#include "platform/pending_file.h"
#include "test_mount.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

constexpr uid_t kNobody = 65534;
constexpr gid_t kNogroup = 65534;

struct Owner {
  uid_t uid;
  gid_t gid;
  mode_t mode;
  bool operator==(const Owner&) const = default;
};

Owner OwnerOf(const fs::path& p) {
  struct stat st {};
  EXPECT_EQ(::lstat(p.c_str(), &st), 0) << p;
  return {st.st_uid, st.st_gid, st.st_mode & 07777};
}

void Chown(const fs::path& p, uid_t uid, gid_t gid) { ASSERT_EQ(::lchown(p.c_str(), uid, gid), 0) << p; }

std::string Attribute(const fs::path& p, const char* name) {
  char value[256];
  const ssize_t n = ::getxattr(p.c_str(), name, value, sizeof value);
  return n < 0 ? std::string("none") : std::string(value, static_cast<size_t>(n));
}

// An access list in the system's stored form: the owner rw, user 1 r, the
// owning group r, the mask r, others nothing.
std::string AccessList() {
  std::string acl;
  const auto put32 = [&](uint32_t v) { acl.append(reinterpret_cast<const char*>(&v), 4); };
  const auto entry = [&](uint16_t tag, uint16_t perm, uint32_t id) {
    acl.append(reinterpret_cast<const char*>(&tag), 2);
    acl.append(reinterpret_cast<const char*>(&perm), 2);
    put32(id);
  };
  put32(2);
  entry(0x01, 6, UINT32_MAX);
  entry(0x02, 4, 1);
  entry(0x04, 4, UINT32_MAX);
  entry(0x10, 4, UINT32_MAX);
  entry(0x20, 0, UINT32_MAX);
  return acl;
}

class OutputNamesTest : public MergeTest {
 protected:
  void SetUp() override {
    MergeTest::SetUp();
    Load({{"a.bin", 0x200000, 0x200000, 0, false}});
    WriteFile(dir_ / "project.Cfg", "configuration");
  }
  void TearDown() override {
    PendingFile::OnPairHalfPlaced(nullptr);
    PendingFile::UseUnnamedFiles(true);
    MergeTest::TearDown();
  }
  std::string NewImage() const { return Expected({{0, 0, 0x200000}}, 0xFF); }
};

// A name changed while the image is written, after every check passed: at
// the moment of replacing, what the checks refuse is refused with their
// words, and a link to somewhere else is not followed. The same when the
// sources come read already from the caller's run, as quarvel-cli hands
// them on: the outputs' names are still looked at as they are then.
TEST_F(OutputNamesTest, NamesChangedWhileWritingAreCheckedAgain) {
  struct Case {
    const char* what;
    std::function<void()> plant;
    std::function<std::string()> message;
  };
  const std::string report = ReportPathFor(target_);
  const std::vector<Case> cases = {
      {"a link to the configuration at the report's name",
       [&] { fs::create_symlink("project.Cfg", report); },
       [&] { return "分配报告\"" + report + "\"是配置文件，不能覆盖。"; }},
      {"a link to another file at the report's name",
       [&] { WriteFile(dir_ / "notes.md", "notes"); fs::create_symlink("notes.md", report); },
       [&] { return "无法写入分配报告\"" + report + "\"：检查之后这个名称已指向别处。"; }},
      {"a link to a source at the target's name",
       [&] { fs::create_symlink("a.bin", target_); },
       [&] { return "目标文件\"" + target_ + "\"是源文件之一，不能覆盖。"; }},
      {"a FIFO at the report's name",
       [&] { ASSERT_EQ(::mkfifo(report.c_str(), 0644), 0); },
       [&] { return "分配报告\"" + report + "\"是管道，不是普通文件，不能覆盖。"; }},
  };
  for (const Case& c : cases) {
    for (const bool readFirst : {false, true}) {
      SCOPED_TRACE(std::string(c.what) + (readFirst ? ", sources read by the caller" : ""));
      for (const char* name : {"out.bin", "out.txt", "notes.md"}) fs::remove(dir_ / name);
      MergeOptions options;
      options.configFiles = {(dir_ / "project.Cfg").string()};
      SourceReadings readings;
      if (readFirst) {
        ASSERT_TRUE(readings.Layout((dir_ / "a.bin").string()).opened);
        options.readings = &readings;
      }
      bool planted = false;
      options.progress = [&](uint64_t done, uint64_t) {
        if (done > 0 && !planted) {
          planted = true;
          c.plant();
        }
        return true;
      };
      const MergeResult result = MergeImage(table_, target_, options);
      EXPECT_TRUE(planted);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(Worded(result.message, Language::Chinese), c.message());
      EXPECT_EQ(ReadFile(dir_ / "project.Cfg"), "configuration");
      EXPECT_EQ(ReadFile(dir_ / "a.bin").size(), 0x200000u);
      const std::set<std::string> names = Names();
      EXPECT_FALSE(names.count("out.bin") && !fs::is_symlink(target_)) << "an image was written";
      for (const std::string& name : names) EXPECT_EQ(name.find("quarvel-tmp"), std::string::npos) << name;
    }
  }
}

// As root, a link another user made is followed only into a folder of that
// user's, who could replace the file there anyway; merges and
// configuration saves alike.
TEST_F(OutputNamesTest, AnotherUsersLinkIsFollowedOnlyIntoTheirOwnFolder) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to make links of another user";
  fs::create_directories(dir_ / "elsewhere");
  WriteFile(dir_ / "elsewhere" / "secret", "secret");
  fs::permissions(dir_ / "elsewhere" / "secret", fs::perms(0600));
  fs::create_directories(dir_ / "theirs");
  Chown(dir_ / "theirs", kNobody, kNogroup);
  for (const char* name : {"img.bin", "p.Cfg"}) {
    WriteFile(dir_ / "theirs" / name, "theirs");
    Chown(dir_ / "theirs" / name, kNobody, kNogroup);
  }
  struct Case {
    const char* folder;
    mode_t mode;
    uid_t folderOwner;
    fs::path leadsTo;  // the folder the links lead into
    bool followed;
  };
  const std::vector<Case> cases = {
      {"sticky", 01777, 0, dir_ / "elsewhere", false},
      {"their own", 0755, kNobody, dir_ / "elsewhere", false},
      {"into theirs", 0755, kNobody, dir_ / "theirs", true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.folder);
    const fs::path folder = dir_ / c.folder;
    fs::create_directories(folder);
    fs::permissions(folder, fs::perms(c.mode));
    Chown(folder, c.folderOwner, c.folderOwner == 0 ? 0 : kNogroup);
    for (const auto& [name, leadsTo] : {std::pair{"out.bin", c.followed ? "img.bin" : "secret"},
                                         std::pair{"p.Cfg", c.followed ? "p.Cfg" : "secret"}}) {
      fs::create_symlink(c.leadsTo / leadsTo, folder / name);
      Chown(folder / name, kNobody, kNogroup);
    }
    target_ = (folder / "out.bin").string();
    const MergeResult result = Merge(false);
    FileTable saved;
    SetUpTable(saved);
    const bool cfgSaved = SaveCfgFile(saved, (folder / "p.Cfg").string());
    EXPECT_EQ(ReadFile(dir_ / "elsewhere" / "secret"), "secret");
    EXPECT_EQ(OwnerOf(dir_ / "elsewhere" / "secret"), (Owner{0, 0, 0600}));
    if (c.followed) {
      EXPECT_TRUE(result.ok) << result.message;
      EXPECT_TRUE(cfgSaved);
      EXPECT_TRUE(fs::is_symlink(folder / "out.bin"));
      EXPECT_EQ(ReadFile(dir_ / "theirs" / "img.bin"), NewImage());
      EXPECT_NE(ReadFile(dir_ / "theirs" / "p.Cfg"), "theirs");
      EXPECT_EQ(OwnerOf(dir_ / "theirs" / "img.bin").uid, kNobody);
    } else {
      EXPECT_EQ(Worded(result.message, Language::Chinese), "目标文件\"" + target_ + "\"是另一个用户的符号链接，不能跟随。");
      EXPECT_FALSE(cfgSaved);
      EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"out.bin", "p.Cfg"}));
    }
  }
}

// Root replacing another user's image, report and configuration: each keeps
// its owner, group, mode, access list and user attributes.
TEST_F(OutputNamesTest, RootReplacingAnotherUsersFilesKeepsWhatIsTheirs) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to replace another user's files";
  const std::string acl = AccessList();
  const std::vector<fs::path> files = {target_, ReportPathFor(target_), dir_ / "u.Cfg"};
  bool aclsKept = true;
  for (const fs::path& f : files) {
    WriteFile(f, "theirs");
    Chown(f, kNobody, kNogroup);
    fs::permissions(f, fs::perms(0640));
    ASSERT_EQ(::setxattr(f.c_str(), "user.origin", "build 7", 7, 0), 0) << "user attributes on " << f;
    if (::setxattr(f.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0) aclsKept = false;
  }
  ASSERT_TRUE(Merge(false).ok);
  FileTable table;
  SetUpTable(table);
  ASSERT_TRUE(SaveCfgFile(table, (dir_ / "u.Cfg").string()));
  EXPECT_EQ(ReadFile(target_), NewImage());
  for (const fs::path& f : files) {
    SCOPED_TRACE(f.string());
    EXPECT_NE(ReadFile(f), "theirs");
    EXPECT_EQ(OwnerOf(f), (Owner{kNobody, kNogroup, 0640}));
    EXPECT_EQ(Attribute(f, "user.origin"), "build 7");
    if (aclsKept) {
      EXPECT_EQ(Attribute(f, "system.posix_acl_access"), acl);
    }
  }
}

// Where names cannot be swapped nor files linked twice: the old image is
// moved aside under a name of ours first, so a report that cannot take its
// name gets the old pair back; and what a merge killed there leaves is
// removed by the next one, and nothing of the user's.
TEST_F(OutputNamesTest, FileSystemsWithoutSwapOrHardLinksKeepThePair) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
  for (const std::string kind : {"exfat", "bindfs"}) {
    SCOPED_TRACE(kind);
    TestMount mount(kind, dir_);
    if (!mount.mounted()) {
      std::cout << "[  SKIPPED ] " << kind << ": this machine cannot mount it (no FUSE or loop devices)\n";
      continue;
    }
    const fs::path folder = mount.point();
    target_ = (folder / "out.bin").string();
    const fs::path report = ReportPathFor(target_);
    WriteFile(target_, "old image");
    WriteFile(report, "old report");
    WriteFile(folder / ".out.bin.backup", "the user's");

    PendingFile::OnPairHalfPlaced([&] {
      fs::remove(report);
      fs::create_directories(report / "kept");
    });
    const MergeResult failed = Merge(false);
    PendingFile::OnPairHalfPlaced(nullptr);
    EXPECT_EQ(Worded(failed.message, Language::Chinese), "无法写入分配报告\"" + report.string() + "\"：这是一个文件夹。");
    EXPECT_EQ(ReadFile(target_), "old image");
    fs::remove_all(report);
    WriteFile(report, "old report");
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"out.bin", "out.txt", ".out.bin.backup"}));

    // Killed while writing: the half-written image and report stay under
    // their hidden names, for the next merge there to remove once they are
    // older than that merge.
    const ChildEnd end = RunInChild([&](int) {
      MergeOptions options;
      options.progress = [&](uint64_t done, uint64_t) {
        if (done > 0) ::raise(SIGKILL);
        return true;
      };
      MergeImage(table_, target_, options);
    });
    EXPECT_TRUE(WIFSIGNALED(end.status));
    std::vector<fs::path> left;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().filename().string().find(".quarvel-tmp-") != std::string::npos) left.push_back(e.path());
    }
    ASSERT_EQ(left.size(), 2u);
    // An hour passes. The file system may still be closing the killed
    // merge's files, which sets their time again: set until it stays.
    const auto hourAgo = fs::file_time_type::clock::now() - std::chrono::hours(1);
    for (int tries = 0; tries < 100; ++tries) {
      for (const fs::path& p : left) fs::last_write_time(p, hourAgo);
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
      if (std::all_of(left.begin(), left.end(), [&](const fs::path& p) { return fs::last_write_time(p) < hourAgo + std::chrono::minutes(1); })) break;
    }
    const MergeResult merged = Merge(false);
    EXPECT_TRUE(merged.ok) << merged.message;
    EXPECT_EQ(ReadFile(target_), NewImage());
    EXPECT_EQ(ReadFile(folder / ".out.bin.backup"), "the user's");
    EXPECT_EQ(NamesIn(folder), (std::set<std::string>{"out.bin", "out.txt", ".out.bin.backup"}));
  }
}

}  // namespace
