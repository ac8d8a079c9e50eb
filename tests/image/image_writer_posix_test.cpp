// SPDX-License-Identifier: GPL-3.0-or-later
// Merges that meet what only POSIX systems have: file modes, symbolic
// links, device nodes, FIFOs and sockets, immutable files, file size limits
// and signals.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/sysmacros.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cstring>
#include <filesystem>
#include <optional>
#include <set>
#include <vector>

#include "image/allocation_report.h"
#include "image/image_writer.h"
#include "platform/pending_file.h"
#include "merge_child_process.h"
#include "merge_test_support.h"
#include "test_mount.h"
#include "../records/record_decoder.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

void MakeNode(const fs::path& p, mode_t kind) {
  ASSERT_EQ(::mknod(p.c_str(), kind | 0666, kind == S_IFCHR ? makedev(1, 3) : 0), 0) << p;
}

void MakeSocket(const fs::path& p) {
  const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  ASSERT_LT(p.string().size(), sizeof address.sun_path);
  std::strcpy(address.sun_path, p.c_str());
  ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  ::close(fd);
}
// Pages of a file in memory, as the kernel's cachestat call counts them;
// nothing where the kernel is older than 6.5.
struct PagesInMemory {
  uint64_t cache, dirty, writeback, evicted, recentlyEvicted;
};
std::optional<PagesInMemory> PagesOf(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return std::nullopt;
  uint64_t all[2] = {0, 0};
  PagesInMemory pages{};
  const long rc = ::syscall(451, fd, all, &pages, 0);
  ::close(fd);
  if (rc != 0) return std::nullopt;
  return pages;
}

// Replacing a large image first gives back the memory the old one's clean
// pages hold, so the cache does not grow by a second image; an old image
// still waiting to be written is left alone rather than written out only to
// be deleted. A second link keeps the old image in sight.
TEST_F(MergeTest, ReplacingAnImageGivesBackItsCleanPagesButWritesOutNothing) {
  Load({{"a", 0x10, 0x10, 0, false}});
  const fs::path kept = dir_ / "kept.bin";
  const std::string old(4 << 20, 'o');
  for (const bool clean : {true, false}) {
    SCOPED_TRACE(clean ? "clean old image" : "old image not yet written out");
    fs::remove(kept);
    fs::remove(target_);
    WriteFile(target_, old);
    fs::create_hard_link(target_, kept);
    if (clean) {
      const int fd = ::open(kept.c_str(), O_RDONLY | O_CLOEXEC);
      ASSERT_EQ(::fsync(fd), 0);
      ::close(fd);
      ASSERT_EQ(ReadFile(kept), old);  // in memory again
    }
    const std::optional<PagesInMemory> before = PagesOf(kept);
    if (!before) GTEST_SKIP() << "this kernel cannot tell which pages of a file are in memory (cachestat)";
    ASSERT_GT(before->cache, 0u);
    ASSERT_TRUE(Merge(false).ok);
    EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x10}}, 0xFF));
    const PagesInMemory after = *PagesOf(kept);
    if (clean) {
      EXPECT_EQ(after.cache, 0u);
    } else {
      EXPECT_EQ(after.dirty, before->dirty);
      EXPECT_EQ(after.writeback, 0u);
    }
    EXPECT_EQ(ReadFile(kept), old);
  }
}

TEST_F(MergeTest, ReplacesAnOlderImageKeepingItsModeAndFollowingLinks) {
  Load({{"a", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  fs::permissions(target_, fs::perms(0640));
  ASSERT_TRUE(Merge(false).ok);
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x10}}, 0xFF));
  EXPECT_EQ(fs::status(target_).permissions() & fs::perms::all, fs::perms(0640));

  // A new file gets the mode any new file gets.
  const mode_t mask = ::umask(022);
  ::umask(mask);
  fs::remove(target_);
  ASSERT_TRUE(Merge(false).ok);
  EXPECT_EQ(static_cast<mode_t>(fs::status(target_).permissions() & fs::perms::all), 0666 & ~mask);

  // A link as the target: the file it points to is replaced, the link stays.
  fs::create_directory(dir_ / "real");
  WriteFile(dir_ / "real" / "img.bin", "old");
  fs::create_symlink(dir_ / "real" / "img.bin", dir_ / "link.bin");
  target_ = (dir_ / "link.bin").string();
  ASSERT_TRUE(Merge(false).ok);
  EXPECT_TRUE(fs::is_symlink(dir_ / "link.bin"));
  EXPECT_EQ(ReadFile(dir_ / "real" / "img.bin"), Expected({{0, 0, 0x10}}, 0xFF));

  // A name near the 255-byte limit still leaves room for the temporary name.
  const std::string longName = std::string(251, 'n') + ".bin";
  target_ = (dir_ / longName).string();
  ASSERT_TRUE(Merge(false).ok);
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x10}}, 0xFF));

  EXPECT_EQ(Names(), (std::set<std::string>{"a", "out.bin", "out.txt", "real", "link.bin", "link.txt",
                                          longName, std::string(251, 'n') + ".txt"}));
}
TEST_F(MergeTest, SpecialFilesLeaveOlderOutputsAndSayWhatFailed) {
  ExpectFailures({
      {"the target is a device node", [&] { MakeNode(dir_ / "dev.bin", S_IFCHR); },
       [&] { return (dir_ / "dev.bin").string(); },
       "目标文件\"" + (dir_ / "dev.bin").string() + "\"是设备，不是普通文件，不能覆盖。"},
      {"the target is a link to a device node",
       [&] { MakeNode(dir_ / "dev", S_IFCHR); fs::create_symlink(dir_ / "dev", dir_ / "l.bin"); },
       [&] { return (dir_ / "l.bin").string(); },
       "目标文件\"" + (dir_ / "l.bin").string() + "\"是设备，不是普通文件，不能覆盖。"},
      {"the target is a FIFO", [&] { MakeNode(dir_ / "p.bin", S_IFIFO); },
       [&] { return (dir_ / "p.bin").string(); },
       "目标文件\"" + (dir_ / "p.bin").string() + "\"是管道，不是普通文件，不能覆盖。"},
      {"the target is a socket", [&] { MakeSocket(dir_ / "s.bin"); },
       [&] { return (dir_ / "s.bin").string(); },
       "目标文件\"" + (dir_ / "s.bin").string() + "\"是套接字，不是普通文件，不能覆盖。"},
      {"the report is a FIFO", [&] { MakeNode(dir_ / "q.txt", S_IFIFO); },
       [&] { return (dir_ / "q.bin").string(); },
       "分配报告\"" + (dir_ / "q.txt").string() + "\"是管道，不是普通文件，不能覆盖。"},
      {"the report is a link to the image",
       [&] { WriteFile(dir_ / "flash.img", "image"); fs::create_symlink(dir_ / "flash.img", dir_ / "flash.txt"); },
       [&] { return (dir_ / "flash.img").string(); },
       "分配报告\"" + (dir_ / "flash.txt").string() + "\"与目标文件\"" + (dir_ / "flash.img").string() +
           "\"是同一个文件，不能覆盖。"},
      {"the report is a link to the image not yet written",
       [&] { fs::create_symlink("flash.img", dir_ / "flash.txt"); },
       [&] { return (dir_ / "flash.img").string(); },
       "分配报告\"" + (dir_ / "flash.txt").string() + "\"与目标文件\"" + (dir_ / "flash.img").string() +
           "\"是同一个文件，不能覆盖。"},
      {"a name holds a line break",
       [&] { WriteFile(dir_ / "x\ny.bin", "x"); table_.SetCell(colFileName, 2, (dir_ / "x\ny.bin").string()); },
       [&] { return target_; },
       "第 2 行的文件名含有控制字符，不能合并：\"" + (dir_ / "x\\ny.bin").string() + "\"。"},
  });
}

TEST_F(MergeTest, DiskFullLeavesOlderOutputs) {
  Load({{"a.bin", 0x40000, 0x40000, 0, false}});
  PlantOldOutputs();
  const ChildEnd end = RunInChild([&](int fd) {
    // The child can write files of at most 64 KiB, as on a full disk.
    std::signal(SIGXFSZ, SIG_IGN);
    const rlimit limit{0x10000, 0x10000};
    ::setrlimit(RLIMIT_FSIZE, &limit);
    TellResult(fd, MergeImage(table_, target_, MergeOptions{}));
  });
  EXPECT_EQ(end.said, "failed:写入目标文件\"" + target_ + "\"失败：文件超过允许的大小。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
}
TEST_F(MergeTest, AnImmutableOldReportIsFoundBeforeWriting) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  const std::string report = ReportPathFor(target_);
  const int fd = ::open(report.c_str(), O_RDONLY);
  int flags = 0;
  ASSERT_EQ(::ioctl(fd, FS_IOC_GETFLAGS, &flags), 0);
  flags |= FS_IMMUTABLE_FL;
  if (::ioctl(fd, FS_IOC_SETFLAGS, &flags) != 0) {
    ::close(fd);
    GTEST_SKIP() << "this file system or container cannot mark files immutable";
  }
  const MergeResult result = Merge(false);
  flags &= ~FS_IMMUTABLE_FL;
  ::ioctl(fd, FS_IOC_SETFLAGS, &flags);
  ::close(fd);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(Worded(result.message, Language::Chinese), "无法替换分配报告\"" + report + "\"：没有访问权限。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
}

// A merge ended by a signal half-way leaves the older outputs and nothing
// else: an unnamed file vanishes with the process; a named temporary file
// (file systems without unnamed files) is removed by the catchable signals.
TEST_F(MergeTest, ASignalMidMergeLeavesNothingBehind) {
  Load({{"a.bin", 0x300000, 0x300000, 0, false}});
  for (const bool unnamed : {true, false}) {
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      if (!unnamed && sig == SIGKILL) continue;  // nothing can run after SIGKILL
      SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + strsignal(sig));
      PlantOldOutputs();
      const ChildEnd end = RunInChild([&](int fd) {
        PendingFile::UseUnnamedFiles(unnamed);
        MergeOptions options;
        options.progress = [&](uint64_t done, uint64_t) {
          if (done < 0x100000) return true;
          // Tells the parent how many names the half-written image has.
          char hidden = '0';
          for (const auto& entry : fs::directory_iterator(dir_)) {
            if (entry.path().filename().string().rfind(".out.bin.", 0) == 0) ++hidden;
          }
          (void)!::write(fd, &hidden, 1);
          ::raise(sig);
          return true;
        };
        MergeImage(table_, target_, options);
      });
      EXPECT_EQ(end.said, unnamed ? "0" : "1");
      EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == sig) << end.status;
      ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
    }
  }
}

// Stopped by a signal or a full disk while the records are written, with
// unnamed files and with the named ones other file systems get.
TEST_F(MergeTest, ASignalOrFullDiskWhileWritingRecordsLeavesNothingBehind) {
  Load({{"a.bin", 0x40000, 0x40000, 0, false}});
  for (const bool unnamed : {true, false}) {
    for (const bool diskFull : {false, true}) {
      SCOPED_TRACE(std::string(unnamed ? "unnamed " : "named ") + (diskFull ? "disk full" : "SIGTERM"));
      PlantOldOutputs();
      const ChildEnd end = RunInChild([&](int fd) {
        PendingFile::UseUnnamedFiles(unnamed);
        if (diskFull) {
          // Room for a part of the records only.
          std::signal(SIGXFSZ, SIG_IGN);
          const rlimit limit{0x60000, 0x60000};
          ::setrlimit(RLIMIT_FSIZE, &limit);
        }
        MergeOptions options;
        options.format = ImageFormat::IntelHex;
        options.progress = [&](uint64_t done, uint64_t) {
          if (done > 0 && !diskFull) ::raise(SIGTERM);  // records of the first bytes written
          return true;
        };
        TellResult(fd, MergeImage(table_, target_, options));
      });
      if (diskFull) {
        EXPECT_EQ(end.said, "failed:写入目标文件\"" + target_ + "\"失败：文件超过允许的大小。");
      } else {
        EXPECT_TRUE(WIFSIGNALED(end.status) && WTERMSIG(end.status) == SIGTERM) << end.said;
      }
      ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
    }
  }
}

// Records are made from the files themselves: sparse records of two files a
// GiB or nearly 4 GiB apart need no room for the span between them, so they
// fit a tmpfs of 100 MB and hold just the two files.
TEST_F(MergeTest, SparseRecordsOfFilesFarApartNeedNoRoomForTheSpan) {
  for (const uint32_t far : {0x3FFFFC00u, 0xFFFFFC00u}) {
    for (const ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord}) {
      SCOPED_TRACE(std::to_string(far) + (format == ImageFormat::IntelHex ? " Intel HEX" : " S-records"));
      Reset();
      TestMount tmpfs("tmpfs", dir_, 100 << 20);
      if (!tmpfs.mounted()) GTEST_SKIP() << "this machine cannot mount a tmpfs";
      Load({{"tmpfs_mnt/a.bin", 0x400, 0x400, 0, true}, {"tmpfs_mnt/b.bin", 0x400, 0x400, far, true}});
      target_ = (tmpfs.point() / "out.hex").string();
      MergeOptions options;
      options.format = format;
      options.sparse = true;
      const MergeResult result = MergeImage(table_, target_, options);
      ASSERT_TRUE(result.ok) << result.message;
      EXPECT_EQ(result.image.size, uint64_t{far} + 0x400);
      const std::string text = ReadFile(target_);
      const record_decoder::Decoded decoded = format == ImageFormat::IntelHex ? record_decoder::DecodeIntelHex(text)
                                                                              : record_decoder::DecodeSRecords(text);
      ASSERT_EQ(decoded.error, "");
      const std::vector<std::pair<uint64_t, std::string>> runs = {{0, Expected({{0, 0, 0x400}}, 0xFF)},
                                                                  {far, Expected({{1, 0, 0x400}}, 0xFF)}};
      EXPECT_TRUE(decoded.runs == runs);
    }
  }
}

}  // namespace
