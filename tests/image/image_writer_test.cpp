// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <future>
#include <thread>
#include <set>
#include <vector>

#include "hex/hex_text.h"
#include "image/allocation_report.h"
#include "image/chunked_writer.h"
#include "image/image_writer.h"
#include "image/merge_preparation.h"
#include "merge_test_support.h"
#include "platform/pending_file.h"
#include "../sources/record_text.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// The report's row lines, each without its CR LF.
std::vector<std::string> ReportRowLines(const std::string& report) {
  std::vector<std::string> lines;
  size_t start = 0;
  // Splits on CR LF only. Text after the last CR LF never enters the list, so it is not counted
  // when the fixed numbers of leading and trailing lines are cut off. The cut needs at least six
  // complete lines, since the iterators step five from the front and one from the back.
  for (size_t end; (end = report.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(report.substr(start, end - start));
  }
  // Five lines before the rows, one empty line after them.
  return std::vector<std::string>(lines.begin() + 5, lines.end() - 1);
}

// One merge described by its inputs and by the result it must give. A Span names a row by its
// index from 0, or kFill, then the start within that file and the length, so the expected image is
// spelled out as pieces of the sources rather than as bytes.
struct ImageCase {
  const char* what;
  bool insertMode;
  // Goes through FillByteFromText both for the merge and for the expected image, so a case can use
  // text that is no plain byte.
  std::string fillText;
  std::vector<ListedFile> rows;
  std::vector<Span> image;
  // One entry for each row, in row order. These are the lengths the report states, which can
  // differ from the bytes that survive in the image: in insert mode U1 is still reported as 0x100
  // after its upper half is overwritten.
  std::vector<uint32_t> reportedLengths;
};

TEST_F(MergeTest, ImageBytesAndReportedLengths) {
  // Two cases traced. Insert with U1 at 0 to 0x100, L at 0x80 to 0x90 and U2 at 0x110: the gap
  // from 0x90 to 0x110 is 0x80 bytes of fill and takes the rest of U1 with it. Insert with A at 0
  // to 0x40, B at 0x8 and C at 0x18: B and C cover 0x8 to 0x28, and the last 0x18 bytes of A, from
  // 0x28 on, stay. In the large case the fill runs from 0x280003 to 0x400000, which is 0x17FFFD
  // bytes.
  const ImageCase cases[] = {
      {"truncate: A is cut where locked B begins", false, "0xFF",
       {{"a", 0x100, 0x100, 0, false}, {"b", 0x10, 0x10, 0x80, true}},
       {{0, 0, 0x80}, {1, 0, 0x10}},
       {0x80, 0x10}},
      {"insert: the fill after L overwrites the rest of U1", true, "0xFF",
       {{"u1", 0x100, 0x100, 0, false}, {"l", 0x10, 0x10, 0x80, true}, {"u2", 0x100, 0x100, 0x110, false}},
       {{0, 0, 0x80}, {1, 0, 0x10}, {kFill, 0, 0x80}, {2, 0, 0x100}},
       {0x100, 0x10, 0x100}},
      {"insert: a later row overwrites, earlier bytes beyond it stay", true, "0xFF",
       {{"a", 0x40, 0x40, 0, false}, {"b", 0x10, 0x10, 0x8, true}, {"c", 0x10, 0x10, 0x18, false}},
       {{0, 0, 0x8}, {1, 0, 0x10}, {2, 0, 0x10}, {0, 0x28, 0x18}},
       {0x40, 0x10, 0x10}},
      {"all sources missing: fill up to the largest locked offset", false, "0xFF",
       {{"m1", kMissing, 0, 0, false}, {"m2", kMissing, 0, 0x40, true}, {"m3", kMissing, 0, 0x80, true}},
       {{kFill, 0, 0x80}},
       {0, 0, 0}},
      {"all sources missing, none locked: empty image", true, "0xFF",
       {{"m1", kMissing, 0, 0, false}, {"m2", kMissing, 0, 0, false}},
       {},
       {0, 0}},
      {"first row above 0, fill 0x00", false, "0x00",
       {{"a", 0x10, 0x10, 0x20, true}},
       {{kFill, 0, 0x20}, {0, 0, 0x10}},
       {0x10}},
      {"fill text that is no number gives 0", false, "zz",
       {{"a", 0x10, 0x10, 0x20, true}},
       {{kFill, 0, 0x20}, {0, 0, 0x10}},
       {0x10}},
      {"fill above 0xFF keeps its low 8 bits", false, "0x1FF",
       {{"a", 0x10, 0x10, 0x20, true}},
       {{kFill, 0, 0x20}, {0, 0, 0x10}},
       {0x10}},
      {"last row of size 0 still extends the image with fill", false, "0xFF",
       {{"a", 0x10, 0x10, 0, false}, {"m", kMissing, 0, 0x30, true}},
       {{0, 0, 0x10}, {kFill, 0, 0x20}},
       {0x10, 0}},
      {"truncate: last row beyond the row above gets a gap and is written whole", false, "0x5A",
       {{"a", 0x10, 0x10, 0, false}, {"b", 0x20, 0x20, 0x18, true}},
       {{0, 0, 0x10}, {kFill, 0, 0x8}, {1, 0, 0x20}},
       {0x10, 0x20}},
      {"truncate, rows out of address order: the distance wraps, B overwrites", false, "0xFF",
       {{"a", 0x20, 0x20, 0x40, true}, {"b", 0x10, 0x10, 0, true}},
       {{1, 0, 0x10}, {kFill, 0, 0x30}, {0, 0, 0x20}},
       {0x20, 0x10}},
      {"a file that grew after the rebuild gives only its listed size", false, "0xFF",
       {{"a", 0x30, 0x20, 0, false}},
       {{0, 0, 0x20}},
       {0x20}},
      {"files and gaps larger than one buffer", false, "0xA5",
       {{"big", 0x280003, 0x280003, 0, false}, {"b", 0x10, 0x10, 0x400000, true}},
       {{0, 0, 0x280003}, {kFill, 0, 0x17FFFD}, {1, 0, 0x10}},
       {0x280003, 0x10}},
  };
  for (const ImageCase& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from an emptied state, because the names "a" and "b" come back with other
    // sizes and offsets.
    Reset();
    Load(c.rows);

    // Both start at 0, so the first call is held to the same step limit as the later ones, and the
    // empty image passes the final comparison of the two with 0 equal to 0.
    uint64_t lastDone = 0, lastTotal = 0;
    MergeOptions options;
    options.insertMode = c.insertMode;
    options.fillByte = [&] { return FillByteFromText(c.fillText); };
    options.progress = [&](uint64_t done, uint64_t total) {
      // Progress may stand still but not go back, and no step is larger than 1 MiB. A caller that
      // wants to stop therefore gets its chance at least once in every MiB, also inside a long
      // file or a long gap.
      EXPECT_GE(done, lastDone);
      EXPECT_LE(done - lastDone, uint64_t{1} << 20);
      lastDone = done;
      lastTotal = total;
      return true;
    };
    const MergeResult result = MergeImage(table_, target_, options);
    ASSERT_TRUE(result.ok) << result.message;
    EXPECT_TRUE(result.message.empty());

    const std::string expected = Expected(c.image, FillByteFromText(c.fillText));
    const std::string image = ReadFile(target_);
    // The size is asserted first and the contents are compared as a plain bool, so a mismatch in
    // an image of several MiB does not print both strings.
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_TRUE(image == expected);
    EXPECT_EQ(lastDone, lastTotal);

    const std::string report = ReadFile(dir_ / "out.txt");
    // The size line is matched as raw bytes with its line ends on both sides, so it must stand
    // alone on its line. It gives the size of the whole image as eight hex digits, not the sum of
    // the row lengths.
    EXPECT_NE(report.find("\r\n\xCE\xC4\xBC\xFE\xB4\xF3\xD0\xA1: 0x" + FormatHex(expected.size(), 8) + "\r\n"),
              std::string::npos);
    const std::vector<std::string> lines = ReportRowLines(report);
    // Asserted because the loop indexes the case's rows and reported lengths by report line.
    ASSERT_EQ(lines.size(), c.rows.size());
    for (size_t r = 0; r < lines.size(); ++r) {
      // The row number takes a four-character column: " 1  " for one digit, " 10 " for two.
      EXPECT_EQ(lines[r].substr(0, 4), " " + std::to_string(r + 1) + (r < 9 ? "  " : " "));
      // The columns are counted in bytes from the start of the line: length at 78 and offset at
      // 97, each "0x" and eight digits. A change to the report's layout has to be carried over
      // here.
      EXPECT_EQ(lines[r].substr(78, 10), "0x" + FormatHex(c.reportedLengths[r], 8)) << "row " << r + 1;
      EXPECT_EQ(lines[r].substr(97, 10), "0x" + FormatHex(c.rows[r].offset, 8)) << "row " << r + 1;
      // The locked mark is the last two bytes of the line, so nothing may follow it, not even a
      // space.
      EXPECT_EQ(lines[r].substr(lines[r].size() - 2), c.rows[r].locked ? "\xCA\xC7" : "\xB7\xF1");
    }
  }
}

TEST_F(MergeTest, FillByteIsAskedForEveryGap) {
  Load({{"a", 0x4, 0x4, 0x4, true}, {"b", 0x4, 0x4, 0xC, true}});
  uint8_t next = 0x10;
  MergeOptions options;
  // Each call gives the next value, so the image shows how often and in which order the merge
  // asked. The gap at 0 to 0x4 gets 0x10 and the one at 0x8 to 0xC gets 0x11; a byte fetched once
  // and reused would fill both alike.
  options.fillByte = [&] { return next++; };
  ASSERT_TRUE(MergeImage(table_, target_, options).ok);
  // The fill given to Expected is 0 and does not matter, because neither span is a kFill span.
  EXPECT_EQ(ReadFile(target_), std::string(4, '\x10') + Expected({{0, 0, 4}}, 0) +
                                   std::string(4, '\x11') + Expected({{1, 0, 4}}, 0));
}

// The prefix is optional, but only the lower-case "0x" counts: "0X10" gives 0, not 0x10. Longer
// values are cut to their last two digits, so 0x1FF gives 0xFF and 0xFFFFFF5A gives 0x5A.
TEST(FillByteFromText, LowEightBitsOfTheHexValue) {
  const std::pair<const char*, uint8_t> cases[] = {
      {"0xFF", 0xFF}, {"0x00", 0x00}, {"zz", 0x00}, {"", 0x00},
      {"0x1FF", 0xFF}, {"1a", 0x1A}, {"0X10", 0x00}, {"0xFFFFFF5A", 0x5A},
  };
  for (const auto& [text, byte] : cases) EXPECT_EQ(FillByteFromText(text), byte) << text;
}

// Each entry holds a name, a step that spoils the folder or the table, a function giving the
// target and the exact Chinese message. Sources are recognised as files, not by their spelling: a
// path with "." in it and a hard link are both refused. The report counts as an output too, so
// b.hex is refused when its report b.txt is a source. In the last entry the target's name has 253
// + 2 = 255 bytes and fits, while the report's has 253 + 4 = 257 and does not.
TEST_F(MergeTest, FailuresLeaveOlderOutputsAndSayWhatFailed) {
  const std::string a = (dir_ / "a.bin").string();
  const std::string b = (dir_ / "b.bin").string();
  ExpectFailures({
      {"the target folder is missing", [] {}, [&] { return (dir_ / "none" / "out.bin").string(); },
       "无法创建目标文件\"" + (dir_ / "none" / "out.bin").string() + "\"：文件夹不存在。"},
      {"the target is a folder", [&] { fs::create_directory(dir_ / "d.bin"); },
       [&] { return (dir_ / "d.bin").string(); },
       "无法创建目标文件\"" + (dir_ / "d.bin").string() + "\"：这是一个文件夹。"},
      {"a source was removed after the rebuild", [&] { fs::remove(b); }, [&] { return target_; },
       "无法打开源文件\"" + b + "\"。"},
      {"a folder stands where a source was", [&] { fs::remove(b); fs::create_directory(b); },
       [&] { return target_; }, "无法打开源文件\"" + b + "\"。"},
      {"a source shrank after the rebuild", [&] { WriteFile(a, std::string(0x7F, 'x')); },
       [&] { return target_; }, "源文件\"" + a + "\"比表中的大小短，文件可能已被修改。"},
      {"the target is one of the sources", [] {}, [&] { return (dir_ / "." / "a.bin").string(); },
       "目标文件\"" + (dir_ / "." / "a.bin").string() + "\"是源文件之一，不能覆盖。"},
      {"the target is a hard link to a source", [&] { fs::create_hard_link(a, dir_ / "h.bin"); },
       [&] { return (dir_ / "h.bin").string(); },
       "目标文件\"" + (dir_ / "h.bin").string() + "\"是源文件之一，不能覆盖。"},
      {"the report would replace a source", [&] { fs::copy_file(a, dir_ / "b.txt"); table_.SetCell(colFileName, 2, (dir_ / "b.txt").string()); },
       [&] { return (dir_ / "b.hex").string(); },
       "分配报告\"" + (dir_ / "b.txt").string() + "\"是源文件之一，不能覆盖。"},
      {"a source of 4 GiB or more", [&] { fs::resize_file(b, 0x100000010ull); }, [&] { return target_; },
       "源文件\"" + b + "\"达到或超过 4 GiB，无法放入 32 位地址的目标文件。"},
      {"the target is the configuration", [&] { WriteFile(dir_ / "project.Cfg", "cfg"); },
       [&] { return (dir_ / "project.Cfg").string(); },
       "目标文件\"" + (dir_ / "project.Cfg").string() + "\"是配置文件，不能覆盖。"},
      {"the report is the configuration", [&] { WriteFile(dir_ / "notes.txt", "cfg"); },
       [&] { return (dir_ / "notes.bin").string(); },
       "分配报告\"" + (dir_ / "notes.txt").string() + "\"是配置文件，不能覆盖。"},
      {"the report is a folder", [&] { fs::create_directory(dir_ / "r.txt"); },
       [&] { return (dir_ / "r.bin").string(); },
       "无法写入分配报告\"" + (dir_ / "r.txt").string() + "\"：这是一个文件夹。"},
      {"the report's name is longer than a name may be", [] {},
       [&] { return (dir_ / (std::string(253, 'n') + ".b")).string(); },
       "无法替换分配报告\"" + (dir_ / (std::string(253, 'n') + ".txt")).string() + "\"：路径过长。"},
  });
}

// The total counts the gap as well as the files: 0x300000 for A, 0x200000 of fill and 0x10 for B
// make 0x500010. Cancelling after two buffers stops the merge inside A, with the image partly
// written.
TEST_F(MergeTest, CancelLeavesOlderOutputs) {
  Load({{"a.bin", 0x300000, 0x300000, 0, false}, {"b.bin", 0x10, 0x10, 0x500000, true}});
  PlantOldOutputs();
  int calls = 0;
  MergeOptions options;
  options.progress = [&](uint64_t done, uint64_t total) {
    EXPECT_EQ(total, 0x500010u);
    ++calls;
    return done < 2 * ChunkedWriter::kChunkSize;
  };
  const MergeResult result = MergeImage(table_, target_, options);
  EXPECT_FALSE(result.ok);
  EXPECT_TRUE(result.cancelled);
  // Also shows that progress is not called again once it has returned false.
  EXPECT_EQ(calls, 3);  // at the start, after the first and the second buffer
  ExpectOldOutputsAndNoLeftovers({"a.bin", "b.bin", "out.bin", "out.txt"});
}

// Cancelling and putting the files in place are one decision: a cancel
// that comes after the last piece is written, past every progress check,
// is still taken and leaves the older outputs; one that comes while the
// names change is refused, and the merge ends as it would have.
TEST_F(MergeTest, ACancelIsTakenUntilTheNamesChangeAndRefusedAfter) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  MergeDecision inTime;
  MergeOptions options;
  // The callback below returns true throughout, so the only thing that can cancel this merge is
  // the decision object. It cancels at done == total, when no later progress call could report it.
  options.decision = &inTime;
  options.progress = [&](uint64_t done, uint64_t total) {
    if (done == total) {
      EXPECT_TRUE(inTime.Cancel());
    }
    return true;
  };
  const MergeResult cancelled = MergeImage(table_, target_, options);
  EXPECT_TRUE(cancelled.cancelled) << cancelled.message;
  EXPECT_FALSE(inTime.cancelRefused());
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});

  // A fresh decision is needed, since the first one has already been settled as cancelled.
  MergeDecision late;
  options.decision = &late;
  options.progress = {};
  bool refused = false;
  // The hook runs between the two renames, when one output has its new name and the other does
  // not. Stopping there would leave a mixed pair, so Cancel returns false and the merge goes on to
  // place the second file.
  PendingFile::OnPairHalfPlaced([&] { refused = !late.Cancel(); });
  const MergeResult result = MergeImage(table_, target_, options);
  // The hook is set on the class, not on one merge, and its lambda refers to locals of this test.
  // Left in place it would run in later merges with dangling references.
  PendingFile::OnPairHalfPlaced(nullptr);
  EXPECT_TRUE(result.ok) << result.message;
  EXPECT_TRUE(refused);
  EXPECT_TRUE(late.cancelRefused());
  EXPECT_FALSE(late.cancelled());
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x10}}, 0xFF));
}

// With checksums the image is read back once more, behind the writer when
// the files go upwards and from the finished image otherwise: the progress
// counts that pass up to its total, the checksums are the image's, and a
// cancel while they are taken leaves the older outputs.
TEST_F(MergeTest, ChecksumsAreCountedInTheProgressAndCanBeCancelled) {
  // The first case writes upwards to 0x480011 bytes. In the second, A ends at 0x400004 and B is
  // then written below it at 0, so bytes cannot be summed in the order they are written. The odd
  // sizes and offsets keep the file ends off round buffer limits.
  const struct {
    const char* what;
    std::vector<ListedFile> rows;
  } cases[] = {
      {"files upwards", {{"a.bin", 0x300003, 0x300003, 0, false}, {"b.bin", 0x10, 0x10, 0x480001, true}}},
      {"a locked file below the one before it",
       {{"a.bin", 0x300003, 0x300003, 0x100001, true}, {"b.bin", 0x10, 0x10, 0, true}}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Load(c.rows);
    MergeOptions options;
    options.digest = true;
    uint64_t lastDone = 0, lastTotal = 0;
    options.progress = [&](uint64_t done, uint64_t total) {
      EXPECT_GE(done, lastDone);
      lastDone = done;
      lastTotal = total;
      return true;
    };
    const MergeResult result = MergeImage(table_, target_, options);
    ASSERT_TRUE(result.ok) << result.message;
    const std::string image = ReadFile(target_);
    // The total has two parts: the bytes the plan writes, and the finished image once more for the
    // checksum pass.
    EXPECT_EQ(lastTotal, result.plan.BytesToWrite() + image.size());
    EXPECT_EQ(lastDone, lastTotal);
    // Taken from the file on disk, so the checksums in the result are compared with what was
    // really stored.
    const ImageDigest expected = DigestOf(image);
    EXPECT_EQ(result.image.size, expected.size);
    EXPECT_EQ(Crc32Text(result.image.crc32), Crc32Text(expected.crc32));
    EXPECT_EQ(Sha256Text(result.image.sha256), Sha256Text(expected.sha256));

    // The merge above has replaced the outputs, so the older ones are planted again for the
    // cancelled run to leave alone.
    PlantOldOutputs();
    const uint64_t written = result.plan.BytesToWrite();
    // Writing alone cannot bring the count above "written", so a count more than 1 MiB beyond it
    // proves that checksums are being taken. Both images are larger than 4 MiB, so the limit is
    // passed before the end. The plan of the first merge still applies because the rows have not
    // changed.
    options.progress = [&](uint64_t done, uint64_t) { return done <= written + 0x100000; };
    const MergeResult cancelled = MergeImage(table_, target_, options);
    EXPECT_TRUE(cancelled.cancelled) << cancelled.message;
    ExpectOldOutputsAndNoLeftovers({"a.bin", "b.bin", "out.bin", "out.txt"});
  }
}

// Another merge holding the folder: the merge says it waits, for which
// target, about every 100 ms, and either gives up with everything as it was
// or goes on once the folder is free.
TEST_F(MergeTest, AWaitForTheFolderIsToldAndCanBeCancelled) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  // The cancelled round has to come first: it expects the older outputs planted above, and the
  // other round replaces them.
  for (const bool cancel : {true, false}) {
    SCOPED_TRACE(cancel ? "cancelled" : "freed");
    // "held" keeps the merge from starting before the other thread has the lock, and "freed" tells
    // that thread to let go. A promise can be set only once, so each round makes its own pair.
    std::promise<void> held, freed;
    std::thread holder([&] {
      FolderLock other({target_});
      held.set_value();
      freed.get_future().wait();
    });
    held.get_future().wait();
    std::vector<std::chrono::steady_clock::time_point> calls;
    MergeOptions options;
    options.lockWait = [&](const std::string& heldFor) {
      EXPECT_EQ(heldFor, target_);
      calls.push_back(std::chrono::steady_clock::now());
      // The test for exactly the third call matters: more calls may come before the lock is really
      // released, and setting the promise a second time would throw. For the same reason the line
      // after the merge sets it only in the cancelled round.
      if (calls.size() == 3 && !cancel) freed.set_value();
      return !cancel || calls.size() < 3;
    };
    const MergeResult result = MergeImage(table_, target_, options);
    if (cancel) freed.set_value();
    // Joined before the first ASSERT, because an ASSERT that fails returns at once, and destroying
    // a thread that is still joinable ends the whole test program.
    holder.join();
    ASSERT_GE(calls.size(), 3u);
    // Only a lower bound, set below the nominal 100 ms, so a slow machine cannot make the check
    // fail by waiting longer.
    EXPECT_GE(calls[2] - calls[1], std::chrono::milliseconds(80));
    if (cancel) {
      EXPECT_TRUE(result.cancelled);
      EXPECT_EQ(Worded(result.message, Language::Chinese), "合并已取消。");
      ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});
    } else {
      EXPECT_TRUE(result.ok) << result.message;
      EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x10}}, 0xFF));
    }
  }
}

TEST_F(MergeTest, ReportBesideTheImageInFull) {
  Load({{"a", 0x100, 0x100, 0, false}, {"b", 0x10, 0x10, 0x80, true}});
  target_ = (dir_ / "flash.txt").string();
  ASSERT_TRUE(Merge(false).ok);
  // The image keeps its ".txt" name; the report goes to ".txt.txt".
  EXPECT_EQ(ReadFile(dir_ / "flash.txt"), Expected({{0, 0, 0x80}, {1, 0, 0x10}}, 0xFF));
  const std::string report = ReadFile(dir_ / "flash.txt.txt");
  // The expected text is built with the report class itself, so this checks what the merge passes
  // to it rather than the layout. Rows count from 1, A has its cut length 0x80 instead of 0x100,
  // and the size is 0x80 + 0x10 = 0x90.
  AllocationReport expected;
  expected.AddRow(1, (dir_ / "a").string(), 0x80, 0, false);
  expected.AddRow(2, (dir_ / "b").string(), 0x10, 0x80, true);
  EXPECT_EQ(report, expected.Complete(target_, 0x90));
}

TEST_F(MergeTest, MissingSourcesStopAMergeOnlyWhenRequired) {
  Load({{"a.bin", 0x10, 0x10, 0, false}, {"gone.bin", kMissing, 0, 0x10, false}});
  PlantOldOutputs();
  MergeOptions options;
  options.requireSources = true;
  const MergeResult refused = MergeImage(table_, target_, options);
  EXPECT_FALSE(refused.ok);
  EXPECT_EQ(Worded(refused.message, Language::Chinese), "第 2 行的源文件\"" + (dir_ / "gone.bin").string() + "\"不存在或无法读取。");
  ExpectOldOutputsAndNoLeftovers({"a.bin", "out.bin", "out.txt"});

  // A folder where a source should be cannot be read either.
  fs::create_directory(dir_ / "gone.bin");
  // Compared with the earlier message as a whole, so a folder and a missing file must be told in
  // the same words, row number included.
  EXPECT_EQ(MergeImage(table_, target_, options).message, refused.message);
  fs::remove(dir_ / "gone.bin");

  options.requireSources = false;
  ASSERT_TRUE(MergeImage(table_, target_, options).ok);
  // The missing row has size 0 and is not locked, so it adds neither bytes nor fill and the image
  // ends with A at 0x10.
  EXPECT_EQ(ReadFile(target_), Expected({{0, 0, 0x10}}, 0xFF));
}

// A report that cannot take its place once the image has taken its own
// puts the old image back: the pair is replaced whole or not at all.
TEST_F(MergeTest, AReportThatCannotBePlacedPutsTheOldImageBack) {
  Load({{"a.bin", 0x200000, 0x200000, 0, false}});
  PlantOldOutputs();
  const fs::path report = ReportPathFor(target_);
  MergeOptions options;
  // Checked just before, the old report could be replaced; once the image
  // has taken its name a folder stands in the report's way.
  PendingFile::OnPairHalfPlaced([&] {
    // The old report is removed first, since a folder cannot be created under a name a file holds.
    // The folder gets an entry of its own so that the test can see that undoing the merge leaves
    // it untouched.
    fs::remove(report);
    fs::create_directories(report / "kept");
  });
  const MergeResult result = MergeImage(table_, target_, options);
  EXPECT_FALSE(result.ok);
  EXPECT_EQ(Worded(result.message, Language::Chinese), "无法写入分配报告\"" + report.string() + "\"：这是一个文件夹。");
  EXPECT_EQ(ReadFile(target_), "old image");
  EXPECT_TRUE(fs::is_directory(report / "kept"));

  // Without an older image the new one is taken away again.
  fs::remove(target_);
  // The hook is still set and will put the folder in the way again during the next merge. Until
  // then the report must be an ordinary file, so that the merge gets past its early checks and
  // fails only between the renames.
  fs::remove_all(report);
  WriteFile(report, "old report");
  EXPECT_FALSE(MergeImage(table_, target_, options).ok);
  PendingFile::OnPairHalfPlaced(nullptr);
  // Here "out.txt" is the folder the hook has made again. The missing "out.bin" is the point: with
  // no older image to put back, the new one must not stay.
  EXPECT_EQ(Names(), (std::set<std::string>{"a.bin", "out.txt"}));
}

// A merge killed between its renames can leave a hidden name behind; the
// next merge of the same target removes it, and nothing of the user's that
// only looks alike, nor such a file made after the merge began (another
// merge's, still being written).
TEST_F(MergeTest, TheNextMergeRemovesOnlyWhatAKilledOneLeftBehind) {
  Load({{"a.bin", 0x10, 0x10, 0, false}});
  PlantOldOutputs();
  // The flag says whether the next merge must remove the file. A leftover is a dot, the name of
  // this target or its report, ".quarvel-tmp-" and exactly six letters or digits. The entries kept
  // each miss one part: no marker, a "-" among the six, another target's name, or a seventh
  // character.
  const std::vector<std::pair<const char*, bool>> files = {
      {".out.bin.quarvel-tmp-Ab12Cd", true},   {".out.txt.quarvel-tmp-XyZ789", true},
      {".out.bin.backup", false},              {".out.bin.Ab12Cd", false},
      {".out.bin.quarvel-tmp-Ab12C-", false},  {".other.bin.quarvel-tmp-Ab12Cd", false},
      {".out.bin.quarvel-tmp-Ab12Cdx", false},
  };
  std::set<std::string> kept = {"a.bin", "out.bin", "out.txt", ".out.bin.quarvel-tmp-NewOne"};
  for (const auto& [name, removed] : files) {
    WriteFile(dir_ / name, "left");
    // Set back by an hour because age decides as well as the name: only a file older than the
    // merge can be a leftover of an earlier one.
    fs::last_write_time(dir_ / name, fs::file_time_type::clock::now() - std::chrono::hours(1));
    if (!removed) kept.insert(name);
  }
  MergeOptions options;
  options.progress = [&](uint64_t, uint64_t) {
    // This name fits the pattern in full, so only its time, later than the start of the merge,
    // protects it. It is written on the first call and left alone afterwards.
    if (!fs::exists(dir_ / ".out.bin.quarvel-tmp-NewOne")) WriteFile(dir_ / ".out.bin.quarvel-tmp-NewOne", "new");
    return true;
  };
  ASSERT_TRUE(MergeImage(table_, target_, options).ok);
  EXPECT_EQ(Names(), kept);
}

// A data file's losses are found run by run, each stretch checked for fill
// bytes on its own: a stretch of 0xFF in its first run is a note, the
// stretch of its second run that follows is a loss of data.
TEST_F(MergeTest, EachLostStretchOfADataFileIsCheckedOnItsOwn) {
  const fs::path hex = dir_ / "d.hex";
  // The data covers 0 to 0x10 with 0xFF and 0x20 to 0x30 with "d"; the last record ends the file.
  // The row's size of 0x30 is where the data ends, including the hole from 0x10 to 0x20, and not
  // the 0x20 bytes the records hold.
  WriteFile(hex, test::IntelRecord(0, 0, std::string(0x10, '\xFF')) + test::IntelRecord(0, 0x20, std::string(0x10, 'd')) +
                     test::IntelRecord(1, 0, ""));
  AddRow(hex.string(), 0x30, 0, false);
  WriteFile(dir_ / "x.bin", "xxxx");
  // x.bin covers 0x8 to 0xC and y.bin goes on from 0xC to 0x28, so together they overwrite 0x8 to
  // 0x28 of the data file without a break.
  AddRow((dir_ / "x.bin").string(), 4, 0x8, false);
  WriteFile(dir_ / "y.bin", std::string(0x1C, 'y'));
  AddRow((dir_ / "y.bin").string(), 0x1C, 0xC, false);
  MergeOptions options;
  options.insertMode = true;
  const Preparation p = PrepareMerge(table_, target_, options);
  // The part lost from the first run is 0x8 to 0x10. It is one entry although two files overwrite
  // it, and it is only a note because those bytes are all 0xFF.
  ASSERT_EQ(p.fillOnly.size(), 1u);
  EXPECT_EQ(p.fillOnly[0].start, 0x8u);
  EXPECT_EQ(p.fillOnly[0].end, 0x10u);
  EXPECT_EQ(p.fillOnly[0].bytes, 0x8u);
  // The hole from 0x10 to 0x20 holds no data and is not counted, so the loss starts at 0x20, where
  // the second run begins, and ends at 0x28 with y.bin. Had both stretches been judged together,
  // the "d" bytes would have turned the fill into a loss too.
  ASSERT_EQ(p.losses.size(), 1u);
  EXPECT_EQ(p.losses[0].start, 0x20u);
  EXPECT_EQ(p.losses[0].end, 0x28u);
  EXPECT_EQ(p.losses[0].bytes, 0x8u);
}

}  // namespace
