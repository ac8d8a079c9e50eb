// SPDX-License-Identifier: GPL-3.0-or-later
// A source changed while the merge runs (a rebuild writing app.bin, a file
// renamed over, a link put in its place) must never give an image of bytes
// the plan did not see: the merge stops naming the file and leaves the older
// image and report. Each change is made at a known point of the merge, from
// the progress it reports or the fill byte it asks for, on every way the
// bytes reach the image.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <functional>
#include <iostream>
#include <string>
#include <vector>

#include "image/image_writer.h"
#include "merge_test_support.h"
#include "test_mount.h"
#include "../sources/elf_maker.h"
#include "../sources/record_text.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// The second file of the list, before and after the change.
struct Second {
  const char* name;
  std::string before;
  std::string after;  // the same length
  uint32_t span;
};

Second RawSecond() {
  return {"b.bin", std::string(0x10000, 'b'), std::string(0x10000, 'B'), 0x10000};
}
// Two data records whose lines trade places: the same image, other lines.
Second HexSecond() {
  const std::string x = test::DataPattern(1, 16), y = test::DataPattern(2, 16);
  const std::string end = test::IntelRecord(1, 0, "");
  return {"b.hex", test::IntelRecord(0, 0, x) + test::IntelRecord(0, 0x100, y) + end,
          test::IntelRecord(0, 0x100, y) + test::IntelRecord(0, 0, x) + end, 0x110};
}
// Two segments that trade addresses.
Second ElfSecond() {
  const std::string p = test::DataPattern(3, 0x100), q = test::DataPattern(4, 0x100);
  return {"b.elf", test::MakeElf(false, false, {{0x1000, 0x1000, p}, {0x2000, 0x2000, q}}),
          test::MakeElf(false, false, {{0x2000, 0x2000, p}, {0x1000, 0x1000, q}}), 0x1100};
}

class ChangedSourceTest : public MergeTest {
 protected:
  // A list of a (3 MiB and 3 bytes at 0x1000) and the second file at
  // 0x400000, both written as they are before the change, with older
  // outputs planted; the names in the folder.
  std::set<std::string> ListPair(const fs::path& a, const fs::path& b, const Second& second) {
    std::string aBytes(0x300003, '\0');
    for (size_t i = 0; i < aBytes.size(); ++i) aBytes[i] = SourceByte(0, static_cast<uint32_t>(i));
    WriteFile(a, aBytes);
    WriteFile(b, second.before);
    table_ = FileTable();
    SetUpTable(table_);
    AddRow(a.string(), 0x300003, 0x1000, true);
    AddRow(b.string(), second.span, 0x400000, true);
    PlantOldOutputs();
    return Names();
  }
};

TEST_F(ChangedSourceTest, ASourceChangedMidMergeStopsItNamingTheFile) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to mount a tmpfs";
  TestMount tmpfs("tmpfs", dir_, 32 << 20);

  // How the bytes reach the image: the kernel copies within one file system
  // (in one call per file when nothing watches, in pieces for the progress
  // dialog and for checksums taken behind the writer) and the buffer copies
  // from another one.
  const struct Path {
    const char* what;
    const char* folder;
    bool progress;
    bool digest;
    bool mounted;
  } paths[] = {
      {"kernel copy, one call per file", ".", false, false, true},
      {"kernel copy in pieces, progress shown", ".", true, false, true},
      {"checksums behind the writer (--json)", ".", false, true, true},
      {"buffered copy from another file system", "tmpfs_mnt", true, false, tmpfs.mounted()},
      {"buffered copy, checksums, no progress", "tmpfs_mnt", false, true, tmpfs.mounted()},
  };
  // When: while a.bin is copied (after its first piece where progress is
  // told, else once it is open), or once b is open, before its gap is
  // filled.
  enum class When { DuringA, BOpened };
  const struct Change {
    const char* what;
    Second (*second)();
    When when;
    bool namesA;
    std::function<void(const fs::path& a, const fs::path& b, const Second& second)> make;
  } changes[] = {
      {"b.bin renamed over", RawSecond, When::DuringA, false,
       [](const fs::path&, const fs::path& b, const Second& s) {
         WriteFile(b.string() + ".new", s.after);
         fs::rename(b.string() + ".new", b);
       }},
      {"b.bin renamed over once it is open", RawSecond, When::BOpened, false,
       [](const fs::path&, const fs::path& b, const Second& s) {
         WriteFile(b.string() + ".new", s.after);
         fs::rename(b.string() + ".new", b);
       }},
      {"a.bin rewritten in place", RawSecond, When::DuringA, true,
       [](const fs::path& a, const fs::path&, const Second&) {
         const int fd = ::open(a.c_str(), O_WRONLY);
         ASSERT_GE(fd, 0);
         const std::string other(0x1000, 'X');
         ASSERT_EQ(::pwrite(fd, other.data(), other.size(), 0x200000), static_cast<ssize_t>(other.size()));
         ::close(fd);
       }},
      {"b.bin replaced by a link to /dev/zero", RawSecond, When::DuringA, false,
       [](const fs::path&, const fs::path& b, const Second&) {
         fs::remove(b);
         fs::create_symlink("/dev/zero", b);
       }},
      {"b.hex rewritten with two records swapped", HexSecond, When::DuringA, false,
       [](const fs::path&, const fs::path& b, const Second& s) { WriteFile(b, s.after); }},
      {"b.hex rewritten once it is open", HexSecond, When::BOpened, false,
       [](const fs::path&, const fs::path& b, const Second& s) { WriteFile(b, s.after); }},
      {"b.elf rewritten with its segments' addresses traded", ElfSecond, When::DuringA, false,
       [](const fs::path&, const fs::path& b, const Second& s) { WriteFile(b, s.after); }},
  };

  for (const Path& path : paths) {
    if (!path.mounted) {
      std::cout << "[  SKIPPED ] " << path.what << ": this machine cannot mount a tmpfs\n";
      continue;
    }
    for (const Change& change : changes) {
      SCOPED_TRACE(std::string(path.what) + ", " + change.what);
      const Second second = change.second();
      const fs::path folder = dir_ / path.folder;
      const fs::path a = folder / "a.bin", b = folder / second.name;
      for (const fs::path& p : {a, b, fs::path(target_), fs::path(ReportPathFor(target_))}) fs::remove(p);
      const std::set<std::string> names = ListPair(a, b, second);

      bool changed = false;
      const auto changeOnce = [&] {
        if (changed) return;
        changed = true;
        change.make(a, b, second);
      };
      MergeOptions options;
      options.digest = path.digest;
      int gaps = 0;
      options.fillByte = [&] {
        ++gaps;
        if ((change.when == When::DuringA && !path.progress && gaps == 1) ||
            (change.when == When::BOpened && gaps == 2)) {
          changeOnce();
        }
        return uint8_t{0xFF};
      };
      if (path.progress) {
        options.progress = [&](uint64_t done, uint64_t) {
          if (change.when == When::DuringA && done >= 0x1000 + 0x100000) changeOnce();
          return true;
        };
      }
      const MergeResult result = MergeImage(table_, target_, options);
      EXPECT_TRUE(changed);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.failure.kind, MergeFailure::Kind::SourceChanged);
      EXPECT_EQ(Worded(result.message, Language::Chinese), "源文件\"" + (change.namesA ? a : b).string() + "\"在读取之后已被更改，请重新合并。");
      // Compared whole, not printed: a wrong image is megabytes.
      EXPECT_TRUE(ReadFile(target_) == "old image");
      EXPECT_EQ(ReadFile(ReportPathFor(target_)), "old report");
      EXPECT_EQ(Names(), names);
    }
  }
}

// Records read every source while they are made, all of them open from the
// start: a source written in place meanwhile stops the merge naming it,
// whether its bytes were read before the change or after it.
TEST_F(ChangedSourceTest, ASourceWrittenWhileRecordsAreMadeStopsTheMerge) {
  const struct {
    const char* what;
    Second (*second)();
    bool changeA;
    bool sparse;
  } cases[] = {
      {"a.bin, read before the change, whole records", RawSecond, true, false},
      {"a.bin, sparse records", RawSecond, true, true},
      {"b.hex, read after the change", HexSecond, false, false},
      {"b.elf, sparse records", ElfSecond, false, true},
  };
  for (const auto& c : cases) {
    for (const ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord}) {
      SCOPED_TRACE(std::string(c.what) + (format == ImageFormat::IntelHex ? ", Intel HEX" : ", S-records"));
      const Second second = c.second();
      const fs::path a = dir_ / "a.bin", b = dir_ / second.name;
      const std::set<std::string> names = ListPair(a, b, second);

      bool changed = false;
      MergeOptions options;
      options.format = format;
      options.sparse = c.sparse;
      options.progress = [&](uint64_t done, uint64_t) {
        if (done > 0 && !changed) {
          changed = true;
          if (c.changeA) {
            const int fd = ::open(a.c_str(), O_WRONLY);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(::pwrite(fd, "X", 1, 0x10), 1);
            ::close(fd);
          } else {
            const int fd = ::open(b.c_str(), O_WRONLY | O_TRUNC);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(::write(fd, second.after.data(), second.after.size()), static_cast<ssize_t>(second.after.size()));
            ::close(fd);
          }
        }
        return true;
      };
      const MergeResult result = MergeImage(table_, target_, options);
      EXPECT_TRUE(changed);
      EXPECT_FALSE(result.ok);
      EXPECT_EQ(result.failure.kind, MergeFailure::Kind::SourceChanged);
      EXPECT_EQ(result.failure.path, (c.changeA ? a : b).string());
      EXPECT_TRUE(ReadFile(target_) == "old image");
      EXPECT_EQ(ReadFile(ReportPathFor(target_)), "old report");
      EXPECT_EQ(Names(), names);
    }
  }
}

}  // namespace
