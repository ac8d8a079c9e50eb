// SPDX-License-Identifier: GPL-3.0-or-later
// Source bytes reach the image two ways: as blocks the file system shares
// between source and image (XFS, block-aligned offsets), or through the
// merge's own buffer everywhere else (ext4, tmpfs, FUSE, other file
// systems, unaligned offsets). Both are tried on real mounts, each skipped
// with its reason where the machine cannot mount; the image and its
// checksums come out the same either way.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/fiemap.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/statvfs.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>
#include <iostream>
#include <optional>
#include <set>
#include <filesystem>
#include <string>
#include <vector>

#include "image/chunked_writer.h"
#include "image/image_digest.h"
#include "image/image_writer.h"
#include "image/output_check.h"
#include "merge_test_support.h"
#include "platform/file_access.h"
#include "test_mount.h"
#include "../sources/elf_maker.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

constexpr uint8_t kFillByte = 0xA5;

MergeOptions DigestOptions() {
  MergeOptions options;
  options.fillByte = [] { return kFillByte; };
  options.digest = true;
  return options;
}

void ExpectDigestOf(const MergeResult& result, const std::string& image) {
  const ImageDigest digest = DigestOf(image);
  EXPECT_EQ(result.image.size, image.size());
  EXPECT_EQ(Crc32Text(result.image.crc32), Crc32Text(digest.crc32));
  EXPECT_EQ(Sha256Text(result.image.sha256), Sha256Text(digest.sha256));
}

struct Range {
  uint64_t start = 0;
  uint64_t end = 0;
  bool operator==(const Range&) const = default;
};
std::ostream& operator<<(std::ostream& out, const Range& r) {
  return out << "[0x" << std::hex << r.start << ", 0x" << r.end << ")" << std::dec;
}

// The byte ranges of a file the file system marks as sharing their blocks
// with another file.
std::vector<Range> SharedRanges(const fs::path& p) {
  const int fd = ::open(p.c_str(), O_RDONLY);
  EXPECT_GE(fd, 0) << p;
  constexpr unsigned kExtents = 512;
  std::vector<char> space(sizeof(fiemap) + kExtents * sizeof(fiemap_extent));
  auto* map = reinterpret_cast<fiemap*>(space.data());
  map->fm_start = 0;
  map->fm_length = FIEMAP_MAX_OFFSET;
  map->fm_flags = FIEMAP_FLAG_SYNC;
  map->fm_extent_count = kExtents;
  EXPECT_EQ(::ioctl(fd, FS_IOC_FIEMAP, map), 0) << std::strerror(errno);
  ::close(fd);
  std::vector<Range> shared;
  for (unsigned i = 0; i < map->fm_mapped_extents; ++i) {
    const fiemap_extent& e = map->fm_extents[i];
    if (!(e.fe_flags & FIEMAP_EXTENT_SHARED)) continue;
    if (!shared.empty() && shared.back().end == e.fe_logical) {
      shared.back().end += e.fe_length;
    } else {
      shared.push_back({e.fe_logical, e.fe_logical + e.fe_length});
    }
  }
  return shared;
}

uint64_t FreeBytes(const fs::path& p) {
  ::sync();
  struct statvfs st {};
  EXPECT_EQ(::statvfs(p.c_str(), &st), 0);
  return uint64_t{st.f_bavail} * st.f_frsize;
}

class CopyPathTest : public MergeTest {
 protected:
  void SetUp() override {
    MergeTest::SetUp();
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount file systems";
  }

  // Rows larger than the buffer, an odd length, fill between, the files in
  // `folder` of the test's folder: every copy runs over several pieces and
  // one starts off any block boundary.
  std::vector<ListedFile> RowsIn(const std::string& folder) {
    names_ = {folder + "/a.bin", folder + "/b.bin", folder + "/c.bin"};
    return {{names_[0].c_str(), 0x280003, 0x280003, 0, false},
            {names_[1].c_str(), 0x1000, 0x1000, 0x300000, true},
            {names_[2].c_str(), 0x120000, 0x120000, 0x301000, false}};
  }

 private:
  std::vector<std::string> names_;
};

const std::vector<Span> kImage = {{0, 0, 0x280003}, {kFill, 0, 0x7FFFD}, {1, 0, 0x1000}, {2, 0, 0x120000}};

TEST_F(CopyPathTest, KernelCopiesAndTheirFallbackGiveTheSameImage) {
  TestMount tmpfs("tmpfs", dir_, 64 << 20);
  TestMount fuse("bindfs", dir_);
  const std::string image = Expected(kImage, kFillByte);
  const struct {
    const char* what;
    const char* sources;  // folder in dir_
    const char* target;   // folder in dir_
    bool mounted;
  } places[] = {
      {"sources beside the target", ".", ".", true},
      {"sources on a tmpfs", "tmpfs_mnt", ".", tmpfs.mounted()},
      {"sources on a FUSE mount", "bindfs_mnt", ".", fuse.mounted()},
      {"the target on a FUSE mount", ".", "bindfs_mnt", fuse.mounted()},
      {"sources and target on one FUSE mount", "bindfs_mnt", "bindfs_mnt", fuse.mounted()},
  };
  for (const auto& place : places) {
    SCOPED_TRACE(place.what);
    if (!place.mounted) {
      std::cout << "[  SKIPPED ] " << place.what << ": this machine cannot mount it\n";
      continue;
    }
    table_ = FileTable();
    SetUpTable(table_);
    Load(RowsIn(place.sources));
    target_ = (dir_ / place.target / "out.bin").string();

    // None of these file systems shares blocks: the buffer copies, a file
    // at an image offset off any block boundary too.
    {
      const fs::path direct = dir_ / place.target / "direct.bin";
      OpenedFile target(::open(direct.c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
      OpenedFile source(OpenSourceFile((dir_ / place.sources / "a.bin").string()));
      ChunkedWriter writer(target.handle(), nullptr);
      ASSERT_EQ(writer.Fill(0, 0x123, kFillByte), ChunkedWriter::Status::Done);
      ASSERT_EQ(writer.CopyAt(source.handle(), 0, 0x123, 0x280003), ChunkedWriter::Status::Done);
      // A fill long enough to be shared where blocks can be is written.
      ASSERT_EQ(writer.Fill(0x280126, 0x300001, kFillByte), ChunkedWriter::Status::Done);
      EXPECT_EQ(writer.sharedBlocks(), 0u);
      EXPECT_TRUE(ReadFile(direct) ==
                  Expected({{kFill, 0, 0x123}, {0, 0, 0x280003}, {kFill, 0, 0x300001}}, kFillByte));
      fs::remove(direct);
    }

    const MergeResult result = MergeImage(table_, target_, DigestOptions());
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(ReadFile(target_) == image);
    ExpectDigestOf(result, image);
    fs::remove(target_);
    fs::remove(ReportPathFor(target_));
  }
}

// A copy that fails part-way (the disk full) names the target as the file
// that failed.
TEST_F(CopyPathTest, AFullDiskInAKernelCopyNamesTheTarget) {
  TestMount tmpfs("tmpfs", dir_, 1 << 20);
  if (!tmpfs.mounted()) GTEST_SKIP() << "this machine cannot mount a tmpfs";
  const std::vector<ListedFile> rows = {{"tmpfs_mnt/a.bin", 0x60000, 0x60000, 0, false},
                                        {"tmpfs_mnt/b.bin", 0x30000, 0x30000, 0x60000, false}};
  Load(rows);
  target_ = (tmpfs.point() / "out.bin").string();
  PlantOldOutputs();
  const MergeResult result = MergeImage(table_, target_, DigestOptions());
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(Worded(result.message, Language::Chinese), "写入目标文件\"" + target_ + "\"失败：" + Worded(FileErrorMessage(ENOSPC), Language::Chinese) + "。");
  EXPECT_EQ(ReadFile(target_), "old image");
  EXPECT_EQ(NamesIn(tmpfs.point()), (std::set<std::string>{"a.bin", "b.bin", "out.bin", "out.txt"}));
}

// On XFS as mkfs.xfs makes it, files at block-aligned offsets go into the
// image as shared blocks: the image costs the disk little more than its
// fill. A file at an odd offset is copied, and the bytes are right either
// way, checksums taken behind the writer included.
TEST_F(CopyPathTest, OnXfsTheImageSharesTheSourcesBlocks) {
  TestMount xfs("xfs", dir_, 512 << 20);
  if (!xfs.mounted()) GTEST_SKIP() << "this machine cannot mount XFS on a loop device";
  std::vector<std::string> names;
  std::vector<ListedFile> rows;
  std::vector<Span> spans;
  uint32_t end = 0;
  for (int i = 0; i < 8; ++i) names.push_back("xfs_mnt/s" + std::to_string(i) + ".bin");
  for (int i = 0; i < 7; ++i) {
    const uint32_t size = 0x100000 + static_cast<uint32_t>(i) * 0x41000;
    rows.push_back({names[i].c_str(), size, size, end, false});
    spans.push_back({i, 0, size});
    end += size;
  }
  const uint32_t shared = end;
  rows.push_back({names[7].c_str(), 0x10001, 0x10001, end + 0x123, true});
  spans.push_back({kFill, 0, 0x123});
  spans.push_back({7, 0, 0x10001});
  Load(rows);
  target_ = (xfs.point() / "out.bin").string();

  const uint64_t freeBefore = FreeBytes(xfs.point());
  const MergeResult result = MergeImage(table_, target_, DigestOptions());
  ASSERT_TRUE(result.ok) << result.message;
  const uint64_t freeAfter = FreeBytes(xfs.point());
  const std::string image = Expected(spans, kFillByte);
  EXPECT_TRUE(ReadFile(target_) == image);
  ExpectDigestOf(result, image);

  EXPECT_EQ(SharedRanges(target_), (std::vector<Range>{{0, shared}}));
  EXPECT_LT(freeBefore - std::min(freeBefore, freeAfter), image.size() / 100);
}

// On XFS a long fill is written a buffer long once and the rest of its
// whole blocks made of those: the image takes little more disk than its
// files. The part blocks at either end are written, and so is a fill too
// short to be worth sharing; the padding is a fill like a gap.
TEST_F(CopyPathTest, OnXfsALongFillSharesItsFirstBlocks) {
  TestMount xfs("xfs", dir_, 512 << 20);
  if (!xfs.mounted()) GTEST_SKIP() << "this machine cannot mount XFS on a loop device";
  const struct {
    const char* what;
    uint32_t gap;  // between the two files; the second starts off any block boundary
    std::optional<uint64_t> padTo;
    std::vector<Range> shared;  // the first file's whole block, and the fill's
  } cases[] = {
      {"a gap of 64 MiB", 0x4000000, {}, {{0, 0x1000}, {0x2000, 0x4001000}}},
      {"a gap of a little over 2 MiB", 0x202000, {}, {{0, 0x1000}, {0x2000, 0x203000}}},
      {"a gap shorter than that", 0x1FE000, {}, {{0, 0x1000}}},
      {"padding of 96 MiB after a short gap", 0x10000, 0x6000000, {{0, 0x1000}, {0x14000, 0x6000000}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    table_ = FileTable();
    SetUpTable(table_);
    Load({{"xfs_mnt/a.bin", 0x1003, 0x1003, 0, false}, {"xfs_mnt/b.bin", 0x2001, 0x2001, 0x1003 + c.gap, true}});
    target_ = (xfs.point() / "out.bin").string();
    MergeOptions options = DigestOptions();
    options.padTo = c.padTo;
    const uint64_t freeBefore = FreeBytes(xfs.point());
    const MergeResult result = MergeImage(table_, target_, options);
    ASSERT_TRUE(result.ok) << result.message;
    const uint64_t taken = freeBefore - std::min(freeBefore, FreeBytes(xfs.point()));
    std::vector<Span> spans = {{0, 0, 0x1003}, {kFill, 0, c.gap}, {1, 0, 0x2001}};
    const uint32_t end = 0x1003 + c.gap + 0x2001;
    if (c.padTo) spans.push_back({kFill, 0, static_cast<uint32_t>(*c.padTo - end)});
    const std::string image = Expected(spans, kFillByte);
    EXPECT_TRUE(ReadFile(target_) == image);
    ExpectDigestOf(result, image);
    EXPECT_EQ(SharedRanges(target_), c.shared);
    // Where the fill is long, sharing it is what keeps the disk it takes
    // far below the image's size; the first piece written, the block map
    // of a thousand extents and the report make the rest, and vary with
    // what else the log holds.
    if (c.shared.size() > 1 && image.size() >= (32u << 20)) {
      EXPECT_LT(taken, image.size() / 8);
    }
    fs::remove(target_);
    fs::remove(ReportPathFor(target_));
  }
}

// An ELF file's segments are its own bytes at their file offsets: a
// segment at a block-aligned file offset placed at a block-aligned image
// offset shares its blocks as a raw file does; the hole between segments
// takes the fill, the part block at a segment's end is copied.
TEST_F(CopyPathTest, OnXfsAnElfFilesSegmentsShareItsBlocks) {
  TestMount xfs("xfs", dir_, 512 << 20);
  if (!xfs.mounted()) GTEST_SKIP() << "this machine cannot mount XFS on a loop device";
  std::string code(0x100000, '\0'), data(0x2001, '\0');
  for (size_t i = 0; i < code.size(); ++i) code[i] = static_cast<char>(i * 7 + (i >> 12));
  for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<char>(i * 13 + 5);
  const fs::path elf = xfs.point() / "app.elf";
  WriteFile(elf, quarvel::test::MakeElf(false, false, {{0x08000000, 0x08000000, code}, {0x08180000, 0x08180000, data}},
                                        0x1000));
  AddRow(elf.string(), 0x182001, 0, true);
  target_ = (xfs.point() / "out.bin").string();

  const MergeResult result = MergeImage(table_, target_, DigestOptions());
  ASSERT_TRUE(result.ok) << result.message;
  std::string image(0x182001, static_cast<char>(kFillByte));
  image.replace(0, code.size(), code);
  image.replace(0x180000, data.size(), data);
  EXPECT_TRUE(ReadFile(target_) == image);
  ExpectDigestOf(result, image);
  EXPECT_EQ(SharedRanges(target_), (std::vector<Range>{{0, 0x100000}, {0x180000, 0x182000}}));
}

}  // namespace
