// SPDX-License-Identifier: GPL-3.0-or-later
// The merge plan worked out from rows alone: the writes in merge order, what
// the image holds where, what each file loses and to whom, for files of one
// extent and of several with holes between them.

#include "image/merge_plan.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <optional>
#include <string>
#include <vector>

using namespace quarvel;

namespace {

// Each extent is its start within the row's span, its length and its source offset: {0x4, 0x8,
// 0x100} in a row at 0x10 fills 14-1c from source byte 0x100. The path comes from the offset
// alone, so rows at the same offset share a path.
PlanRow Row(uint32_t size, uint32_t offset, bool locked, std::vector<SourceExtent> extents) {
  PlanRow row;
  row.path = "f" + std::to_string(offset);
  row.size = size;
  row.offset = offset;
  row.locked = locked;
  row.extents = std::move(extents);
  return row;
}
// A file without holes: one extent covers the whole span from source byte 0. Size 0 gives no
// extents at all rather than one of zero length.
PlanRow Raw(uint32_t size, uint32_t offset, bool locked = false) {
  return Row(size, offset, locked, size ? std::vector<SourceExtent>{{0, size, 0}} : std::vector<SourceExtent>{});
}

// Writes, regions and lost parts as short texts: "F1 10-20 @4" is file 1's
// bytes from source offset 4, "- 0-10" fill, "? 0-10" unwritten;
// "cut F0 80-100", "F0 80-90 by F1" (by -: fill).
std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(value));
  return text;
}
// The end is exclusive, as in the plan, so 0-80 and 80-90 touch without overlapping.
std::string Range(uint64_t start, uint64_t end) { return Hex(start) + "-" + Hex(end); }
std::string FileBytes(int file, uint64_t start, uint64_t end, uint64_t from) {
  return "F" + std::to_string(file) + " " + Range(start, end) + " @" + Hex(from);
}

// Keeps the plan's order, which is merge order and not address order. Later entries may lie over
// earlier ones, and touching fills stay separate, as in "- 0-10", "- 10-14".
std::vector<std::string> Writes(const MergePlan& plan) {
  std::vector<std::string> out;
  for (const PlannedWrite& w : plan.Writes()) {
    out.push_back(w.kind == PlannedWrite::Kind::File ? FileBytes(w.file, w.start, w.end, w.from)
                                                     : "- " + Range(w.start, w.end));
  }
  return out;
}
// Shows what remains once all writes are done: ascending, without overlaps, and with touching
// fills joined, so the writes "- 0-10" and "- 10-14" appear as the single region "- 0-14".
std::vector<std::string> Regions(const MergePlan& plan) {
  std::vector<std::string> out;
  for (const ImageRegion& r : plan.Regions()) {
    out.push_back(r.kind == ImageRegion::Kind::File   ? FileBytes(r.file, r.start, r.end, r.from)
                  : r.kind == ImageRegion::Kind::Fill ? "- " + Range(r.start, r.end)
                                                      : "? " + Range(r.start, r.end));
  }
  return out;
}
// A cut part was never written, so no overwriter is shown for it. For the rest, a negative by
// stands for fill and anything else is the index of the row that wrote over the bytes.
std::vector<std::string> Lost(const MergePlan& plan) {
  std::vector<std::string> out;
  for (const LostBytes& l : plan.lost) {
    const std::string file = "F" + std::to_string(l.file) + " " + Range(l.start, l.end);
    out.push_back(l.why == LostBytes::Why::Cut ? "cut " + file
                  : l.by < 0                   ? file + " by -"
                                               : file + " by F" + std::to_string(l.by));
  }
  return out;
}

// In the first case the locked file at 0x80 cuts F0 from 0x100 to 0x80 bytes, so 80-100 is lost.
// F1 ends the image at 0x90, and padding to 0x100 adds the fill 90-100 without changing
// imageLength.
TEST(MergePlanTest, WritesRegionsAndLosses) {
  const struct {
    const char* what;
    std::vector<PlanRow> rows;
    bool insertMode;
    std::optional<uint32_t> padTo;
    std::vector<std::string> writes, regions, lost;
    // These need 64 bits. In the last case 0xFFFFFF00 + 0x200 gives an end of 0x100000100, while
    // the next gap starts at that value modulo 2^32, 0x100. Without padTo the two lengths are
    // equal.
    uint64_t imageLength, paddedLength;
    // One length per row, after cuts but with holes and overwritten bytes still counted: the row
    // of 0x40 holding only 0x18 bytes of data reports 0x40.
    std::vector<uint32_t> reported;
  } cases[] = {
      {"truncate: a file cut where a locked one begins, padded",
       {Raw(0x100, 0), Raw(0x10, 0x80, true)}, false, 0x100,
       {"F0 0-80 @0", "F1 80-90 @0", "- 90-100"},
       {"F0 0-80 @0", "F1 80-90 @0", "- 90-100"},
       {"cut F0 80-100"}, 0x90, 0x100, {0x80, 0x10}},
      {"insert: the locked file and the fill after it overwrite the file above",
       {Raw(0x100, 0), Raw(0x10, 0x80, true), Raw(0x100, 0x110)}, true, std::nullopt,
       {"F0 0-100 @0", "F1 80-90 @0", "- 90-110", "F2 110-210 @0"},
       {"F0 0-80 @0", "F1 80-90 @0", "- 90-110", "F2 110-210 @0"},
       {"F0 80-90 by F1", "F0 90-100 by -"}, 0x210, 0x210, {0x100, 0x10, 0x100}},
      {"extents: holes inside the span are fill, each extent from its own source offset",
       {Row(0x40, 0x10, false, {{0x4, 0x8, 0x100}, {0x20, 0x10, 0x108}})}, false, std::nullopt,
       {"- 0-10", "- 10-14", "F0 14-1c @100", "- 1c-30", "F0 30-40 @108", "- 40-50"},
       {"- 0-14", "F0 14-1c @100", "- 1c-30", "F0 30-40 @108", "- 40-50"},
       {}, 0x50, 0x50, {0x40}},
      {"extents: a cut ends the last extent inside, a later file overwrites the first",
       {Row(0x40, 0, true, {{0x0, 0x10, 0}, {0x20, 0x20, 0x10}}), Raw(0x8, 0x28, true), Raw(0x4, 0x4, true)},
       false, std::nullopt,
       {"F0 0-10 @0", "- 10-20", "F0 20-28 @10", "F1 28-30 @0", "F2 4-8 @0"},
       {"F0 0-4 @0", "F2 4-8 @0", "F0 8-10 @8", "- 10-20", "F0 20-28 @10", "F1 28-30 @0"},
       {"F0 4-8 by F2", "cut F0 28-40"}, 0x30, 0x30, {0x28, 0x8, 0x4}},
      {"extents: a later file's data and its holes overwrite an earlier one's data",
       {Row(0x20, 0, false, {{0x0, 0x8, 0}, {0x10, 0x8, 0x8}}), Row(0x20, 0x4, true, {{0x0, 0x4, 0}, {0xe, 0x8, 0x4}})},
       true, std::nullopt,
       {"F0 0-8 @0", "- 8-10", "F0 10-18 @8", "- 18-20", "F1 4-8 @0", "- 8-12", "F1 12-1a @4", "- 1a-24"},
       {"F0 0-4 @0", "F1 4-8 @0", "- 8-12", "F1 12-1a @4", "- 1a-24"},
       {"F0 4-8 by F1", "F0 10-12 by -", "F0 12-18 by F1"}, 0x24, 0x24, {0x20, 0x20}},
      {"a file running past 4 GiB: the next gap starts from its end modulo 2^32",
       {Raw(0x200, 0xFFFFFF00, true), Raw(0x10, 0x200, true)}, true, std::nullopt,
       {"- 0-ffffff00", "F0 ffffff00-100000100 @0", "- 100-200", "F1 200-210 @0"},
       {"- 0-200", "F1 200-210 @0", "- 210-ffffff00", "F0 ffffff00-100000100 @0"},
       {}, 0x100000100, 0x100000100, {0x200, 0x10}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const MergePlan plan = PlanMerge(c.rows, c.insertMode, c.padTo);
    EXPECT_EQ(Writes(plan), c.writes);
    EXPECT_EQ(Regions(plan), c.regions);
    EXPECT_EQ(Lost(plan), c.lost);
    EXPECT_EQ(plan.imageLength, c.imageLength);
    EXPECT_EQ(plan.paddedLength, c.paddedLength);
    std::vector<uint32_t> reported;
    for (const PlannedFile& f : plan.files) reported.push_back(f.reportedLength);
    EXPECT_EQ(reported, c.reported);
  }
}

TEST(MergePlanTest, FileBytesJoinNeighboursAndOnlyAscendingWritesAscend) {
  // The first two files touch at 0x10 and join into 0-20. The third has data only at 28-30, so the
  // fill around it keeps that span apart, though BytesToWrite counts the fill as well: 0x10 + 0x10
  // + 0x20 is 0x40.
  const MergePlan ascending = PlanMerge({Raw(0x10, 0), Raw(0x10, 0x10), Row(0x20, 0x20, false, {{0x8, 0x8, 0}})}, true);
  EXPECT_EQ(ascending.FileBytes(), (std::vector<ImageSpan>{{0, 0x20}, {0x28, 0x30}}));
  EXPECT_TRUE(ascending.WritesAscend());
  EXPECT_EQ(ascending.BytesToWrite(), 0x40u);

  // F1 goes back to 0x80 after F0 was written up to 0x100, so the writes do not ascend.
  // Overwritten bytes count twice: 0x100 + 0x10 is 0x110.
  const MergePlan overwriting = PlanMerge({Raw(0x100, 0), Raw(0x10, 0x80, true)}, true);
  EXPECT_FALSE(overwriting.WritesAscend());
  EXPECT_EQ(overwriting.BytesToWrite(), 0x110u);
  // Fatal, since the lines below index the first overlap and would read past an empty list.
  ASSERT_EQ(overwriting.overlaps.size(), 1u);
  EXPECT_EQ(overwriting.overlaps[0].first, 0);
  EXPECT_EQ(overwriting.overlaps[0].second, 1);
  EXPECT_EQ(overwriting.overlaps[0].start, 0x80u);
  EXPECT_EQ(overwriting.overlaps[0].end, 0x90u);

  // Where a later file's holes lie over an earlier one's data, the data is
  // lost to fill: the two overlap only where both hold data.
  const MergePlan holes = PlanMerge({Row(0x20, 0, false, {{0x0, 0x8, 0}, {0x10, 0x8, 0x8}}),
                                     Row(0x20, 0x4, false, {{0x0, 0x4, 0}, {0xe, 0x8, 0x4}})},
                                    true);
  ASSERT_EQ(holes.overlaps.size(), 1u);
  // Both hold data at 4-8 and 12-18. The pair gets one entry running from the first shared byte to
  // the last, with the stretch between included.
  EXPECT_EQ(holes.overlaps[0].start, 0x4u);
  EXPECT_EQ(holes.overlaps[0].end, 0x18u);
  // F0 holds 0x10 bytes of data. Only 0-4 survives; it loses 4 bytes at 4-8, 2 to fill at 10-12
  // and 6 at 12-18, which makes 0xC. Written and lost together give its data, holes left out.
  EXPECT_EQ(holes.files[0].bytesWritten, 0x4u);
  EXPECT_EQ(holes.files[0].bytesLost, 0xCu);
  EXPECT_EQ(holes.files[1].bytesWritten, 0xCu);
}

}  // namespace
