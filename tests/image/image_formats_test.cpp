// SPDX-License-Identifier: GPL-3.0-or-later
// The merge written as Intel HEX or S-records, sparse or whole, at a base
// address and padded: the records read back equal the raw image, the
// checksums are the image's, the report is the one the raw merge writes, and
// a refused or broken merge leaves the older outputs and nothing else.

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hex/hex_text.h"
#include "image/allocation_report.h"
#include "image/image_digest.h"
#include "image/image_writer.h"
#include "platform/pending_file.h"
#include "merge_test_support.h"
#include "../records/record_decoder.h"
#include "../sources/elf_maker.h"

using namespace quarvel;
using namespace merge_test;
namespace fs = std::filesystem;

namespace {

// The merge's fill and the expected images both take this value, so the two must not drift apart.
constexpr uint8_t kFillByte = 0xA5;

// The target's name matters beyond the path: the S-record header is checked against "out.img", and
// the leftover checks expect "out.img" with its report "out.txt".
class ImageFormatTest : public MergeFixture {
 protected:
  ImageFormatTest() : MergeFixture("quarvel_formats_", "out.img") {}

  // Base, padding and sparseness keep their defaults here; a test that needs them sets them on the
  // returned copy. The digest is switched on because the layout test compares size, CRC-32 and
  // SHA-256.
  MergeOptions Options(bool insertMode, ImageFormat format) const {
    MergeOptions options;
    options.insertMode = insertMode;
    options.fillByte = [] { return kFillByte; };
    options.format = format;
    options.digest = true;
    return options;
  }
};

// One table with the result worked out by hand. Offsets in `image` and `placed` count from the
// start of the image; `base` is added only when the addresses in records are checked.
struct LayoutCase {
  const char* what;
  bool insertMode;
  uint32_t base;
  std::optional<uint32_t> padTo;
  std::vector<ListedFile> rows;
  std::vector<Span> image;                            // before padding
  // Ascending, with touching ranges joined, because decoded runs are compared one by one. In the
  // insert case the file above keeps [0, 0x80) and the locked file takes [0x80, 0x90), which makes
  // one range {0, 0x90}.
  std::vector<std::pair<uint32_t, uint32_t>> placed;  // image bytes from files: [start, end)
};

TEST_F(ImageFormatTest, RecordsReadBackAsTheImage) {
  // The first file ends 0x10 past the 64 KiB mark and the locked one starts at 0x20008, so the gap
  // is 0x20008 - 0x10010 = 0xFFF8 bytes and the image 0x20018 long.
  const std::vector<ListedFile> acrossSegments = {{"a", 0x10010, 0x10010, 0, false},
                                                  {"b", 0x10, 0x10, 0x20008, true}};
  const std::vector<Span> acrossSegmentsImage = {{0, 0, 0x10010}, {kFill, 0, 0xFFF8}, {1, 0, 0x10}};
  // Some bases are picked for where addresses fall. From 0x0800FFF9 the next 64 KiB boundary,
  // 0x08010000, comes 7 bytes into the first file. From 0xFFFFFF00 an image of 0x100 bytes ends
  // exactly at 4 GiB, the last length that fits.
  const LayoutCase cases[] = {
      {"a file across a 64 KiB segment, a gap, a locked file; base 0", false, 0, std::nullopt,
       acrossSegments, acrossSegmentsImage, {{0, 0x10010}, {0x20008, 0x20018}}},
      {"the same at 0x08000000", false, 0x08000000, std::nullopt,
       acrossSegments, acrossSegmentsImage, {{0, 0x10010}, {0x20008, 0x20018}}},
      {"the same at an odd base, so records meet segments mid-file", false, 0x0800FFF9, std::nullopt,
       acrossSegments, acrossSegmentsImage, {{0, 0x10010}, {0x20008, 0x20018}}},
      {"empty and missing files, a locked offset beyond them", false, 0x08000000, std::nullopt,
       {{"a", 0x10, 0x10, 0, false}, {"e", 0, 0, 0x10, false}, {"m", kMissing, 0, 0x30, true}},
       {{0, 0, 0x10}, {kFill, 0, 0x20}},
       {{0, 0x10}}},
      {"only missing files: an image of fill, no file bytes", false, 0, std::nullopt,
       {{"m1", kMissing, 0, 0, false}, {"m2", kMissing, 0, 0x40, true}},
       {{kFill, 0, 0x40}},
       {}},
      {"nothing at all: an empty image", true, 0x08000000, std::nullopt,
       {{"m1", kMissing, 0, 0, false}},
       {},
       {}},
      {"the last byte at 0xFFFFFFFF", false, 0xFFFFFF00, std::nullopt,
       {{"a", 0xF0, 0xF0, 0, false}, {"b", 0x8, 0x8, 0xF8, true}},
       {{0, 0, 0xF0}, {kFill, 0, 0x8}, {1, 0, 0x8}},
       {{0, 0xF0}, {0xF8, 0x100}}},
      {"insert: the fill after a locked file overwrites the rest of the file above", true, 0x08000000,
       std::nullopt,
       {{"u1", 0x100, 0x100, 0, false}, {"l", 0x10, 0x10, 0x80, true}, {"u2", 0x100, 0x100, 0x110, false}},
       {{0, 0, 0x80}, {1, 0, 0x10}, {kFill, 0, 0x80}, {2, 0, 0x100}},
       {{0, 0x90}, {0x110, 0x210}}},
      {"padded to a whole flash ending at 0xFFFFFFFF", false, 0xFFFFF000, 0x1000,
       {{"a", 0x10, 0x10, 0, false}, {"b", 0x10, 0x10, 0x20, true}},
       {{0, 0, 0x10}, {kFill, 0, 0x10}, {1, 0, 0x10}},
       {{0, 0x10}, {0x20, 0x30}}},
      {"padded to exactly the image's length", false, 0, 0x30,
       {{"a", 0x10, 0x10, 0, false}, {"b", 0x10, 0x10, 0x20, true}},
       {{0, 0, 0x10}, {kFill, 0, 0x10}, {1, 0, 0x10}},
       {{0, 0x10}, {0x20, 0x30}}},
  };
  for (const LayoutCase& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    Load(c.rows);
    // The raw merge without padding: the image as the files make it, and the
    // report every other merge of this table must write too.
    const MergeResult raw = MergeImage(table_, target_, Options(c.insertMode, ImageFormat::Binary));
    ASSERT_TRUE(raw.ok) << raw.message;
    const std::string unpadded = Expected(c.image, kFillByte);
    // Checks the hand-written spans against a real raw merge first, so a wrong table stops here
    // and is not blamed on a record format.
    ASSERT_TRUE(ReadFile(target_) == unpadded);
    // Must be read now: the merges below use the same target and so replace this report.
    const std::string report = ReadFile(ReportPathFor(target_));
    // The folder after a plain merge. Later merges must leave exactly these names, which shows up
    // a temporary file left behind.
    const std::set<std::string> names = Names();

    std::string image = unpadded;
    // resize would cut a longer image, so padTo in the table must not be below the image's length.
    // The cases use 0x1000 and 0x30 for an image of 0x30 bytes.
    if (c.padTo) image.resize(*c.padTo, static_cast<char>(kFillByte));
    // Taken over the padded image and expected of sparse outputs too, though their records leave
    // the fill out: the checksums describe the image, not the text written.
    const ImageDigest digest = DigestOf(image);

    const struct {
      const char* what;
      ImageFormat format;
      bool sparse;
    } outputs[] = {{"raw", ImageFormat::Binary, false},
                   {"Intel HEX", ImageFormat::IntelHex, false},
                   {"sparse Intel HEX", ImageFormat::IntelHex, true},
                   {"S-records", ImageFormat::SRecord, false},
                   {"sparse S-records", ImageFormat::SRecord, true}};
    for (const auto& output : outputs) {
      SCOPED_TRACE(output.what);
      MergeOptions options = Options(c.insertMode, output.format);
      options.padTo = c.padTo;
      if (output.format != ImageFormat::Binary) options.base = c.base;
      options.sparse = output.sparse;
      const MergeResult result = MergeImage(table_, target_, options);
      ASSERT_TRUE(result.ok) << result.message;
      EXPECT_EQ(result.image.size, image.size());
      EXPECT_EQ(Crc32Text(result.image.crc32), Crc32Text(digest.crc32));
      EXPECT_EQ(Sha256Text(result.image.sha256), Sha256Text(digest.sha256));
      // The saved report comes from a merge without padding or base, so this also shows that
      // neither changes it.
      EXPECT_EQ(ReadFile(ReportPathFor(target_)), report);
      EXPECT_EQ(Names(), names);

      const std::string written = ReadFile(target_);
      if (output.format == ImageFormat::Binary) {
        EXPECT_TRUE(written == image);
        continue;
      }
      // The runs the decoder should find. A whole output is one run at the base, or none for an
      // empty image; a sparse one has a run for each placed range, so a table of missing files
      // gives none.
      std::vector<std::pair<uint64_t, std::string>> expected;
      if (!output.sparse && !image.empty()) expected.emplace_back(c.base, image);
      if (output.sparse) {
        // An image offset becomes an address by adding the base: the locked file at 0x20008 with
        // base 0x08000000 is expected at 0x08020008.
        for (const auto& [start, end] : c.placed) expected.emplace_back(uint64_t{c.base} + start, image.substr(start, end - start));
      }
      const record_decoder::Decoded decoded = output.format == ImageFormat::IntelHex
                                                  ? record_decoder::DecodeIntelHex(written)
                                                  : record_decoder::DecodeSRecords(written);
      ASSERT_EQ(decoded.error, "");
      // Has to stop the test on a mismatch, since the loop below indexes the decoded runs by the
      // expected count.
      ASSERT_EQ(decoded.runs.size(), expected.size());
      for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_EQ(decoded.runs[i].first, expected[i].first) << "run " << i;
        EXPECT_TRUE(decoded.runs[i].second == expected[i].second) << "run " << i;
      }
      if (output.format == ImageFormat::SRecord) {
        EXPECT_EQ(decoded.header, "out.img");
        // No source in these tables brings a start address, so the base stands in for it, even
        // when the image is empty.
        EXPECT_EQ(decoded.start, c.base);
      }
    }
  }
}

// The records end with the start address of the one source that has one,
// moved with its data as srec_cat -offset moves it; with none, or with two,
// S-records give --base and Intel HEX gives none.
TEST_F(ImageFormatTest, TheStartAddressIsTheOneSourcesOwnMovedWithIt) {
  // 4 bytes at 0x08000000, starting at 0x08000101.
  const std::string hex05 = ":020000040800F2\r\n:0400000001020304F2\r\n:0400000508000101ED\r\n:00000001FF\r\n";
  // 4 bytes at 0, starting at CS:IP 1234:0010.
  const std::string hex03 = ":0400000001020304F2\r\n:0400000312340010A3\r\n:00000001FF\r\n";
  // 4 bytes at 0x20000000, starting at 0x20000004 (S7).
  const std::string srec = "S30920000000AABBCCDDC8\r\nS70520000004D6\r\n";
  const std::string elf = quarvel::test::MakeElf(false, false, {{0x08000000, 0x08000000, "\x01\x02\x03\x04"}});
  struct Source {
    const char* name;
    std::string bytes;
    // Where the row is locked in the image, counted from the base and not an absolute address.
    uint32_t offset;
  };
  const struct {
    const char* what;
    std::vector<Source> sources;
    uint32_t base;
    int hexType;  // 0: no start record
    // For a type 3 record this holds CS in the upper half and IP in the lower, 0x12340010 for
    // 1234:0010; for type 5 it is the linear address.
    uint32_t hexStart;
    // S-records have no CS:IP form, so the linear address is expected: 0x1234 * 16 + 0x10 =
    // 0x12350.
    uint32_t srecStart;
  } cases[] = {
      {"05, nothing moved", {{"a.hex", hex05, 0}}, 0x08000000, 5, 0x08000101, 0x08000101},
      {"05, moved down to 0", {{"a.hex", hex05, 0}}, 0, 5, 0x101, 0x101},
      {"05, moved to 0x100 above the base", {{"a.hex", hex05, 0x100}}, 0x08000000, 5, 0x08000201, 0x08000201},
      {"03, nothing moved: kept as CS:IP", {{"a.hex", hex03, 0}}, 0, 3, 0x12340010, 0x12350},
      {"03, moved: the linear address", {{"a.hex", hex03, 0x10}}, 0, 5, 0x12360, 0x12360},
      {"S7 beside a raw file", {{"r.bin", "raw bytes", 0}, {"b.srec", srec, 0x10}}, 0x20000000, 5, 0x20000014,
       0x20000014},
      {"an ELF entry point", {{"e.elf", elf, 0}}, 0x08000000, 5, 0x08000000, 0x08000000},
      {"two sources with one each: --base", {{"a.hex", hex05, 0}, {"b.srec", srec, 0x10}}, 0x08000000, 0, 0,
       0x08000000},
      {"raw files only: --base", {{"r.bin", "raw bytes", 0}}, 0x08000000, 0, 0, 0x08000000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    Reset();
    for (const Source& source : c.sources) {
      WriteFile(dir_ / source.name, source.bytes);
      // The size is that of the data, not of the file: "raw bytes" is 9 bytes long, while the HEX,
      // S-record and ELF sources each carry 4 bytes whatever their text or headers add.
      AddRow((dir_ / source.name).string(), source.name == std::string("r.bin") ? 9 : 4, source.offset, true);
    }
    for (const ImageFormat format : {ImageFormat::IntelHex, ImageFormat::SRecord}) {
      MergeOptions options = Options(false, format);
      options.base = c.base;
      const MergeResult result = MergeImage(table_, target_, options);
      ASSERT_TRUE(result.ok) << result.message;
      const std::string text = ReadFile(target_);
      if (format == ImageFormat::IntelHex) {
        const record_decoder::Decoded decoded = record_decoder::DecodeIntelHex(text);
        ASSERT_EQ(decoded.error, "") << text;
        EXPECT_EQ(decoded.startType, c.hexType) << text;
        EXPECT_EQ(decoded.start, c.hexStart) << text;
      } else {
        const record_decoder::Decoded decoded = record_decoder::DecodeSRecords(text);
        ASSERT_EQ(decoded.error, "") << text;
        EXPECT_EQ(decoded.start, c.srecStart) << text;
      }
    }
  }
}

TEST_F(ImageFormatTest, ImagesTheOptionsCannotGiveAreRefusedBeforeWriting) {
  // The table loaded below makes an image of 0x30 bytes. From 0xFFFFFFD1 it would end at
  // 0x100000001, one byte too far. With padding the padded length counts: 0xFFFFF000 + 0x1001 is
  // also one too far, while 0x1000 from that base is accepted in the layout test.
  const struct {
    const char* what;
    ImageFormat format;
    uint32_t base;
    std::optional<uint32_t> padTo;
    MergeFailure::Kind kind;
    std::string message;
  } cases[] = {
      {"padding smaller than the raw image", ImageFormat::Binary, 0, 0x2F, MergeFailure::Kind::LongerThanPadding,
       "映像大小为 0x00000030 字节，超过了要填充到的大小 0x0000002F，不能截断。"},
      {"padding smaller than the image in records", ImageFormat::IntelHex, 0x08000000, 0x10,
       MergeFailure::Kind::LongerThanPadding,
       "映像大小为 0x00000030 字节，超过了要填充到的大小 0x00000010，不能截断。"},
      {"records past 4 GiB", ImageFormat::IntelHex, 0xFFFFFFD1, std::nullopt, MergeFailure::Kind::PastAddressSpace,
       "映像大小为 0x00000030 字节，从基地址 0xFFFFFFD1 起超出了 32 位地址范围。"},
      // Past 4 GiB is said first: for quarvel-cli it is a usage error.
      {"records past 4 GiB and padding smaller", ImageFormat::IntelHex, 0xFFFFFFD1, 0x10,
       MergeFailure::Kind::PastAddressSpace,
       "映像大小为 0x00000030 字节，从基地址 0xFFFFFFD1 起超出了 32 位地址范围。"},
      {"padded records past 4 GiB", ImageFormat::SRecord, 0xFFFFF000, 0x1001, MergeFailure::Kind::PastAddressSpace,
       "映像大小为 0x00001001 字节，从基地址 0xFFFFF000 起超出了 32 位地址范围。"},
  };
  Load({{"a", 0x10, 0x10, 0, false}, {"b", 0x10, 0x10, 0x20, true}});
  // Planted once for the whole loop: as each refusal must leave the old outputs alone, they are
  // still there for the next case.
  PlantOldOutputs();
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    MergeOptions options = Options(false, c.format);
    options.base = c.base;
    options.padTo = c.padTo;
    const MergeResult result = MergeImage(table_, target_, options);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.failure.kind, c.kind);
    EXPECT_EQ(Worded(result.message, Language::Chinese), c.message);
    ExpectOldOutputsAndNoLeftovers({"a", "b", "out.img", "out.txt"});
  }
}

// Cancelled while the records are written, with unnamed files and with the
// named ones other file systems get.
TEST_F(ImageFormatTest, ACancelWhileWritingRecordsLeavesNothingBehind) {
  Load({{"a", 0x40000, 0x40000, 0, false}});
  for (const bool unnamed : {true, false}) {
    SCOPED_TRACE(unnamed ? "unnamed" : "named");
    // A switch on the class, not on one merge, so it outlasts the round and the test. It is set
    // before the merge creates its files.
    PendingFile::UseUnnamedFiles(unnamed);
    // Planted again each round, so the second one doesn't depend on what the first left.
    PlantOldOutputs();
    MergeOptions options = Options(false, ImageFormat::IntelHex);
    // Once the first bytes are in records.
    options.progress = [&](uint64_t done, uint64_t) { return done == 0; };
    const MergeResult result = MergeImage(table_, target_, options);
    EXPECT_TRUE(result.cancelled);
    EXPECT_EQ(Worded(result.message, Language::Chinese), "合并已取消。");
    ExpectOldOutputsAndNoLeftovers({"a", "out.img", "out.txt"});
  }
  // Puts the setting back for tests that run later in the same process. The checks in the loop are
  // EXPECTs, which don't return early and skip this.
  PendingFile::UseUnnamedFiles(true);
}

}  // namespace
