// SPDX-License-Identifier: GPL-3.0-or-later
// Every output of a merge — raw image, Intel HEX, S-records, sparse records,
// padded image, allocation report and memory map — compared byte for byte
// with the files kept under fixtures/, for a table of layouts. Outputs
// larger than kLargestKept are kept as their SHA-256 instead.
// QUARVEL_UPDATE_FIXTURES=1 rewrites the files from what the code makes now.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "image/allocation_report.h"
#include "image/image_digest.h"
#include "image/image_writer.h"
#include "memory_map/memory_map.h"
#include "memory_map/memory_map_svg.h"
#include "merge_test_support.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// The limit is tested with "greater than", so an output of exactly 16 KiB is still kept whole and
// a mismatch in it can be located by byte.
constexpr size_t kLargestKept = 16 * 1024;

// One layout and the options it is merged with. The setters are chained onto a temporary while
// kCases is built, so each entry reads as a constructor call followed by only the settings that
// differ from the defaults.
struct OutputCase {
  OutputCase(const char* name, bool insertMode, uint8_t fill, std::vector<ListedFile> rows)
      : name(name), insertMode(insertMode), fill(fill), rows(std::move(rows)) {}
  // The && lets this run only on a temporary, which is changed and then moved out as the finished
  // case. The setters therefore chain in any order but cannot alter a named case.
  OutputCase Base(uint32_t address) && { base = address; return std::move(*this); }
  OutputCase Pad(uint32_t length) && { padTo = length; return std::move(*this); }
  OutputCase MapOnly(int highlight = 0) && { mapOnly = true; highlightRow = highlight; return std::move(*this); }

  const char* name;  // the fixture folder
  bool insertMode;
  uint8_t fill;
  std::vector<ListedFile> rows;  // a null name: a blank row at that offset
  // Added to the record addresses only: Merge passes 0 for a raw image, whose bytes would not show
  // it.
  uint32_t base = 0;  // of the records
  // Both switches on the three padded outputs and gives their length. The unpadded merges of the
  // same case leave it out.
  std::optional<uint32_t> padTo;
  // The image would be too large to write: only the maps are made.
  bool mapOnly = false;
  // Handed to both SVG drawings of the case and never to a merge, so it has no bearing on the
  // image outputs.
  int highlightRow = 0;
};

// a.bin runs 0x10 bytes past the first 64 KiB boundary and the gap up to 0x20008 crosses the next
// one, so records must change segment inside file data and inside fill. With the base 0x0800FFF9 a
// boundary comes just 7 bytes into the image, where a record of ordinary length would straddle it.
const std::vector<ListedFile> kAcrossSegments = {{"a.bin", 0x10010, 0x10010, 0, false},
                                                 {"b.bin", 0x10, 0x10, 0x20008, true}};

// Each name is also a fixture folder, so it must be unique, and renaming a case means renaming its
// folder. The cases are independent and may be reordered. Several sit on an exact limit: in
// last_byte_at_top, 0xFFFFFF00 + 0xF8 + 8 is 0x100000000, so the last byte lands on 0xFFFFFFFF,
// the highest 32-bit address.
const OutputCase kCases[] = {
    OutputCase("truncate_cut_by_locked", false, 0xFF,
               {{"a.bin", 0x100, 0x100, 0, false}, {"b.bin", 0x10, 0x10, 0x80, true}}),
    OutputCase("insert_fill_after_locked_overwrites", true, 0xFF,
               {{"u1.bin", 0x100, 0x100, 0, false}, {"l.bin", 0x10, 0x10, 0x80, true},
                {"u2.bin", 0x100, 0x100, 0x110, false}})
        .Base(0x08000000),
    OutputCase("insert_later_row_overwrites", true, 0xFF,
               {{"a.bin", 0x40, 0x40, 0, false}, {"b.bin", 0x10, 0x10, 0x8, true}, {"c.bin", 0x10, 0x10, 0x18, false}}),
    OutputCase("all_missing_fill_to_locked", false, 0xFF,
               {{"m1.bin", kMissing, 0, 0, false}, {"m2.bin", kMissing, 0, 0x40, true},
                {"m3.bin", kMissing, 0, 0x80, true}}),
    OutputCase("all_missing_empty_image", true, 0xFF,
               {{"m1.bin", kMissing, 0, 0, false}, {"m2.bin", kMissing, 0, 0, false}})
        .Base(0x08000000),
    OutputCase("first_row_above_zero", false, 0x00, {{"a.bin", 0x10, 0x10, 0x20, true}}),
    OutputCase("last_row_empty_extends_with_fill", false, 0xFF,
               {{"a.bin", 0x10, 0x10, 0, false}, {"m.bin", kMissing, 0, 0x30, true}}),
    OutputCase("truncate_last_row_beyond_gap", false, 0x5A,
               {{"a.bin", 0x10, 0x10, 0, false}, {"b.bin", 0x20, 0x20, 0x18, true}}),
    OutputCase("truncate_out_of_order_wraps", false, 0xFF,
               {{"a.bin", 0x20, 0x20, 0x40, true}, {"b.bin", 0x10, 0x10, 0, true}}),
    OutputCase("grown_file_gives_listed_size", false, 0xFF, {{"a.bin", 0x30, 0x20, 0, false}}),
    OutputCase("blank_row_calls_for_fill", false, 0xFF,
               {{"a.bin", 0x10, 0x10, 0, false}, {nullptr, 0, 0, 0x20, false}, {"b.bin", 0x10, 0x10, 0x30, true}}),
    OutputCase("larger_than_one_buffer", false, 0xA5,
               {{"big.bin", 0x280003, 0x280003, 0, false}, {"b.bin", 0x10, 0x10, 0x400000, true}}),
    OutputCase("across_segments_base_0", false, 0xA5, kAcrossSegments),
    OutputCase("across_segments_base_08000000", false, 0xA5, kAcrossSegments).Base(0x08000000),
    OutputCase("across_segments_odd_base", false, 0xA5, kAcrossSegments).Base(0x0800FFF9),
    OutputCase("empty_and_missing_files", false, 0xA5,
               {{"a.bin", 0x10, 0x10, 0, false}, {"e.bin", 0, 0, 0x10, false}, {"m.bin", kMissing, 0, 0x30, true}})
        .Base(0x08000000),
    OutputCase("last_byte_at_top", false, 0xA5, {{"a.bin", 0xF0, 0xF0, 0, false}, {"b.bin", 0x8, 0x8, 0xF8, true}})
        .Base(0xFFFFFF00),
    OutputCase("padded_to_top_of_flash", false, 0xA5,
               {{"a.bin", 0x10, 0x10, 0, false}, {"b.bin", 0x10, 0x10, 0x20, true}})
        .Base(0xFFFFF000)
        .Pad(0x1000),
    OutputCase("padded_to_exact_length", false, 0xA5,
               {{"a.bin", 0x10, 0x10, 0, false}, {"b.bin", 0x10, 0x10, 0x20, true}})
        .Pad(0x30),
    OutputCase("fill_between_locked", false, 0xFF,
               {{"boot.bin", 0x1000, 0x1000, 0, true}, {"app.bin", 0x800, 0x800, 0x4000, true}}),
    OutputCase("cut_where_locked_begins", false, 0xFF,
               {{"big.bin", 0x2000, 0x2000, 0, false}, {"cfg.bin", 0x100, 0x100, 0x1000, true}}),
    OutputCase("insert_whole_and_locked_over_it", true, 0xFF,
               {{"big.bin", 0x2000, 0x2000, 0, false}, {"cfg.bin", 0x100, 0x100, 0x1000, true}}),
    OutputCase("locked_files_overlap", false, 0xFF,
               {{"x.bin", 0x2000, 0x2000, 0, true}, {"y.bin", 0x2000, 0x2000, 0x1000, true},
                {"z.bin", 0x10, 0x10, 0x8000, true}}),
    OutputCase("empty_locked_file_inside_another", false, 0xFF,
               {{"x.bin", 0x100, 0x100, 0, true}, {"e.bin", 0, 0, 0, true}, {"f.bin", 0, 0, 0x80, true}}),
    OutputCase("chinese_names", false, 0xFF,
               {{"引导程序.bin", 0x400, 0x400, 0, true}, {"应用固件.bin", 0x1000, 0x1000, 0x400, false}}),
    OutputCase("markup_in_names", false, 0xFF,
               {{"a<b>&\"c'.bin", 0x10, 0x10, 0x100, true}, {"<script>.bin", 0x10, 0x10, 0x110, false}}),
    OutputCase("empty_list", false, 0xFF, {}),
    OutputCase("top_of_address_space", false, 0xFF, {{"top.bin", 0x100, 0x100, 0xFFFFFF00, true}}).MapOnly(),
    OutputCase("runs_over_4_gib", false, 0xFF,
               {{"low.bin", 0x10, 0x10, 0, true}, {"over.bin", 0x200, 0x200, 0xFFFFFF80, true}})
        .MapOnly(),
    OutputCase("highlight_through_rebuild", false, 0xFF,
               {{"high.bin", 0x100, 0x100, 0x8000, true}, {"low.bin", 0x100, 0x100, 0, true},
                {"next.bin", 0x100, 0x100, 0, false}})
        .MapOnly(3),
};

// The newline belongs to the kept text and is compared too, so a .sha256 file edited by hand must
// end with exactly one.
std::string Sha256Of(const std::string& bytes) {
  ImageDigester digester;
  digester.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return Sha256Text(digester.Finish().sha256) + "\n";
}

// Only the exact text "1" turns updating on. Unset, empty or any other value such as "true" leaves
// the test comparing.
bool Updating() {
  const char* update = std::getenv("QUARVEL_UPDATE_FIXTURES");
  return update && std::string(update) == "1";
}

// The offset of the first byte where two texts differ.
size_t FirstDifference(const std::string& a, const std::string& b) {
  // When one text is the start of the other, the result is the shorter length; for equal texts it
  // is their common size.
  size_t i = 0;
  while (i < a.size() && i < b.size() && a[i] == b[i]) ++i;
  return i;
}

// For each case the table is loaded with LoadRelative, then each output is made from table_ and
// passed to Expect, which compares or rewrites depending on the environment. Merge also checks the
// report by itself, so callers only deal with the target's bytes.
class MergeOutputsTest : public MergeFixture {
 protected:
  MergeOutputsTest() : MergeFixture("quarvel_outputs_", "out.bin") {}

  // Rows named relative to the folder, so the report and the map name them
  // the same wherever the folder is.
  void LoadRelative(const std::vector<ListedFile>& rows) {
    // Reset replaces the table, so the folder has to be set again here, before rows with relative
    // names are added.
    table_.SetSourceFolder(quarvel::testing::Utf8Of(dir_));
    for (size_t r = 0; r < rows.size(); ++r) {
      const ListedFile& file = rows[r];
      // A blank row or a missing file puts nothing on disk, yet its row is still added below.
      // Skipping it would shift the later row numbers and with them the SourceByte patterns.
      if (file.name && file.fileLength != kMissing) {
        // The file gets fileLength bytes while the table is told size. They differ in
        // grown_file_gives_listed_size, where 0x30 bytes lie on disk behind a row that lists 0x20.
        std::string bytes(file.fileLength, '\0');
        for (uint32_t i = 0; i < file.fileLength; ++i) bytes[i] = SourceByte(static_cast<int>(r), i);
        WriteFile(dir_ / quarvel::testing::PathFromUtf8(file.name), bytes);
      }
      AddRow(file.name ? file.name : "", file.size, file.offset, file.locked);
    }
  }

  // Compares `bytes` with the kept file `name` of the case, or keeps it.
  void Expect(const OutputCase& c, const std::string& name, const std::string& bytes) {
    SCOPED_TRACE(name);
    const fs::path folder = fs::path(QUARVEL_TEST_DATA_DIR) / "fixtures" / c.name;
    // Judged on the output itself rather than on the text kept for it, so the same output selects
    // the same file name when updating and when comparing.
    const bool large = bytes.size() > kLargestKept;
    const fs::path kept = folder / (large ? name + ".sha256" : name);
    const std::string expected = large ? Sha256Of(bytes) : bytes;
    if (Updating()) {
      fs::create_directories(folder);
      // Both forms are removed first, because an output that has crossed the size limit since the
      // last update would otherwise leave its old form beside the new one.
      fs::remove(folder / name);
      fs::remove(folder / (name + ".sha256"));
      WriteFile(kept, expected);
      // An update run writes without comparing, so it takes a second run without the variable to
      // check anything.
      return;
    }
    // A fatal assertion leaves only this function. The test goes on to the remaining outputs, so
    // one run lists every missing file.
    ASSERT_TRUE(fs::exists(kept)) << kept << " is missing; QUARVEL_UPDATE_FIXTURES=1 writes it";
    const std::string old = ReadFile(kept);
    // Comparing to a bool keeps gtest from printing whole images on a mismatch. For a large output
    // the size shown is that of the output, but the differing byte is a position in the digest
    // text.
    EXPECT_TRUE(old == expected) << kept << ": " << bytes.size() << " bytes, first difference at byte "
                                 << FirstDifference(old, expected);
  }

  // A merge of the loaded table: the target's bytes, the report checked
  // against the one every merge of the case writes.
  std::string Merge(const OutputCase& c, ImageFormat format, bool sparse, bool padded) {
    MergeOptions options;
    options.insertMode = c.insertMode;
    const uint8_t fill = c.fill;
    // The option takes a function rather than a value; capturing a local copy keeps the lambda
    // independent of the case object.
    options.fillByte = [fill] { return fill; };
    options.format = format;
    options.base = format == ImageFormat::Binary ? 0 : c.base;
    options.sparse = sparse;
    if (padded) options.padTo = c.padTo;
    const MergeResult result = MergeImage(table_, target_, options);
    EXPECT_TRUE(result.ok) << result.message;
    std::string report = ReadFile(ReportPathFor(target_));
    // The report's first line names the target wherever the folder is.
    if (const size_t at = report.find(target_); at != std::string::npos) report.replace(at, target_.size(), "out.bin");
    // All merges of a case share one out.txt, so the report must come out the same for each
    // format, sparse or not, padded or not. In an update run the last merge's report is the one
    // that stays.
    Expect(c, "out.txt", report);
    return ReadFile(target_);
  }
};

TEST_F(MergeOutputsTest, EveryOutputAsKept) {
  for (const OutputCase& c : kCases) {
    SCOPED_TRACE(c.name);
    Reset();
    // Some file systems refuse characters such as < or a quote, so each name is first tried with
    // an empty file. A case whose names do not all fit is skipped without a failure.
    bool namesFit = true;
    for (const ListedFile& file : c.rows)
      namesFit = namesFit && (!file.name || quarvel::testing::WriteNamedFile(dir_, file.name, ""));
    if (!namesFit) continue;
    // Clears away the trial files; otherwise a file listed as missing would exist on disk, empty.
    Reset();
    LoadRelative(c.rows);
    // Must come before the first Expect of the case. It drops outputs the case no longer makes,
    // and leaves no old layout.svg to satisfy the existence check below.
    if (Updating()) fs::remove_all(fs::path(QUARVEL_TEST_DATA_DIR) / "fixtures" / c.name);

    const std::string map = MemoryMapSvg(BuildMemoryMap(table_, c.insertMode), {c.highlightRow});
    Expect(c, "map.svg", map);
    // The table as it stands, without the rebuild: kept only where it differs.
    const std::string layout = MemoryMapSvg(MapLayout(table_, c.insertMode), {c.highlightRow});
    const fs::path folder = fs::path(QUARVEL_TEST_DATA_DIR) / "fixtures" / c.name;
    // A kept layout is compared even when the two drawings are now equal. Otherwise a layout that
    // stopped differing from the map would go unnoticed, with its old file left behind.
    if (layout != map || fs::exists(folder / "layout.svg") || fs::exists(folder / "layout.svg.sha256")) {
      Expect(c, "layout.svg", layout);
    }
    if (c.mapOnly) continue;

    // Merge runs while the argument is evaluated, so the report is checked before the image. Each
    // later merge writes over the same target, which is why the bytes are returned and compared at
    // once.
    Expect(c, "out.bin", Merge(c, ImageFormat::Binary, false, false));
    Expect(c, "out.hex", Merge(c, ImageFormat::IntelHex, false, false));
    Expect(c, "out.srec", Merge(c, ImageFormat::SRecord, false, false));
    Expect(c, "sparse.hex", Merge(c, ImageFormat::IntelHex, true, false));
    Expect(c, "sparse.srec", Merge(c, ImageFormat::SRecord, true, false));
    // Padding is tried on one output of each format, with the S-records also sparse, so padding
    // and sparse records are tested together.
    if (c.padTo) {
      Expect(c, "padded.bin", Merge(c, ImageFormat::Binary, false, true));
      Expect(c, "padded.hex", Merge(c, ImageFormat::IntelHex, false, true));
      Expect(c, "padded_sparse.srec", Merge(c, ImageFormat::SRecord, true, true));
    }
  }
}

}  // namespace
