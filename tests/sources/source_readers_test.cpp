// SPDX-License-Identifier: GPL-3.0-or-later
// The readers on their own: broken input refused with the file and line (or
// ELF field), runs read back from any point, and the format decided from the
// name and the content together.
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "../test_folder.h"
#include "elf_maker.h"
#include "record_text.h"
#include "source_fuzz_check.h"
#include "sources/source_layout.h"

using namespace quarvel;
using namespace quarvel::test;
using namespace std::string_literals;

namespace {

// Checks how source files are scanned, refused and read back. Most tests wrap made-up bytes in a
// MemoryInput and let ScanSource fill a SourceImage with extents, lowest address, span and start,
// or return an error that is compared as worded text. The bytes are not in the image: ExtentReader
// and DataSource fetch them later from the same input, so input and image must both outlive the
// reader. The last tests go through real files, where ReadSourceLayout also decides the format and
// SourceReadings handles a whole list of names.
struct BadInput {
  const char* what;
  SourceFormat format;
  std::string bytes;
  std::string message;
};

// The 32-bit little-endian form is the one the fixed offsets in the cases below assume: 28 for
// e_phoff, 32 for e_shoff, 42 for e_phentsize, 44 for e_phnum and 52 for the first program header.
std::string Elf32(const std::vector<ElfSegment>& segments) { return MakeElf(false, false, segments); }

// Sets a field of a made ELF file: `size` bytes little-endian at `at`.
std::string Patched(std::string elf, size_t at, uint64_t value, int size) {
  // The file is taken by value, so the caller's copy stays intact and patches can be nested. at()
  // throws if an offset lies outside the file, where [] would write out of bounds.
  for (int i = 0; i < size; ++i) elf.at(at + i) = static_cast<char>(value >> (8 * i));
  return elf;
}

// A field of a made little-endian ELF file.
uint64_t FieldOf(const std::string& elf, size_t at, int size) {
  uint64_t value = 0;
  // Goes from the highest byte down: 34 12 gives 0x12, then 0x1234. The cast to uint8_t keeps
  // bytes from 0x80 up from being sign-extended into the upper bits.
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(elf.at(at + i));
  return value;
}

// Where section 0's sh_info lies in a made little-endian file.
size_t ShInfo0(const std::string& elf, bool wide = false) {
  // Reads e_shoff, which is where section 0 begins, and adds the place of sh_info within a section
  // header: 44 in the 64-bit layout, 28 in the 32-bit one. It must be given a file whose e_shoff
  // is still intact.
  return wide ? FieldOf(elf, 40, 8) + 44 : FieldOf(elf, 32, 4) + 28;
}

TEST(SourceReaders, RefuseBrokenInputNamingTheFileAndTheLineOrField) {
  const std::string ok = IntelRecord(0, 0x10, "ABCD");
  const std::string seg = IntelRecord(4, 0, Word(0x0800));
  // Eight bytes at file offset 96 in a file of 240 bytes. A p_filesz of 0x10000 therefore runs
  // past the end, and a cut at 40 falls inside the 52-byte ELF header.
  const std::string elf = Elf32({{0x1000, 0x1000, "abcdefgh"}});
  const std::vector<BadInput> cases = {
      {"checksum", SourceFormat::IntelHex, seg + IntelRecord(0, 0, "AB", 1),
       "源文件\"f\"第 2 行：校验和错误。"},
      {"unknown type", SourceFormat::IntelHex, ok + IntelRecord(6, 0, ""), "源文件\"f\"第 2 行：未知的记录类型 06。"},
      {"count larger than the data", SourceFormat::IntelHex, ":0400000041429A\n",
       "源文件\"f\"第 1 行：记录长度错误。"},
      {"odd digit count", SourceFormat::IntelHex, ok + ":0000000\n", "源文件\"f\"第 2 行：记录长度错误。"},
      {"extended address of one byte", SourceFormat::IntelHex, IntelRecord(4, 0, "\x08"),
       "源文件\"f\"第 1 行：记录长度错误。"},
      {"line far too long", SourceFormat::IntelHex, ok + ":" + std::string(3000, '0') + "\n",
       "源文件\"f\"第 2 行：记录长度错误。"},
      {"not a record", SourceFormat::IntelHex, ok + "\n" + "hello\n", "源文件\"f\"第 3 行：不是 Intel HEX 记录。"},
      {"not hex digits", SourceFormat::IntelHex, ":02000000AZ0012\n", "源文件\"f\"第 1 行：记录含有非十六进制字符。"},
      {"record past 4 GiB", SourceFormat::IntelHex, IntelRecord(4, 0, Word(0xFFFF)) + IntelRecord(0, 0xFFFC, "12345"),
       "源文件\"f\"第 2 行：记录超出 4 GiB 地址范围。"},
      {"records overlapping", SourceFormat::IntelHex, ok + IntelRecord(0, 0x100, "xy") + IntelRecord(0, 0x12, "EF"),
       "源文件\"f\"第 3 行：与第 1 行起的数据重叠（地址 0x00000012）。"},
      {"span of 4 GiB", SourceFormat::IntelHex,
       IntelRecord(0, 0, "a") + IntelRecord(4, 0, Word(0xFFFF)) + IntelRecord(0, 0xFFFF, "z"),
       "源文件\"f\"的数据从 0x00000000 到 0xFFFFFFFF，跨度达到 4 GiB，无法放入 32 位地址的目标文件。"},
      {"S-record checksum", SourceFormat::SRecord, SRecord(0, 0, "hdr") + SRecord(1, 0x100, "data", 3),
       "源文件\"f\"第 2 行：校验和错误。"},
      {"S4", SourceFormat::SRecord, SRecord(1, 0, "a") + "S4030000FC\n", "源文件\"f\"第 2 行：未知的记录类型 S4。"},
      {"S-record count", SourceFormat::SRecord, "S107000041BB\n", "源文件\"f\"第 1 行：记录长度错误。"},
      {"S3 count shorter than its address", SourceFormat::SRecord, "S3020000\n", "源文件\"f\"第 1 行：记录长度错误。"},
      {"S5 count of fewer records", SourceFormat::SRecord,
       SRecord(1, 0, "ab") + SRecord(1, 2, "cd") + SRecord(1, 4, "") + SRecord(5, 2, ""),
       "源文件\"f\"第 4 行：计数记录写有 2 条数据记录，此前实有 3 条。"},
      {"S6 count of more records", SourceFormat::SRecord, SRecord(2, 0x10000, "ab") + SRecord(6, 0x10002, ""),
       "源文件\"f\"第 2 行：计数记录写有 65538 条数据记录，此前实有 1 条。"},
      {"S3 past 4 GiB", SourceFormat::SRecord, SRecord(3, 0xFFFFFFFE, "abc"),
       "源文件\"f\"第 1 行：记录超出 4 GiB 地址范围。"},
      {"S-records overlapping", SourceFormat::SRecord, SRecord(2, 0x10000, "abcd") + SRecord(2, 0xFFFE, "xyz"),
       "源文件\"f\"第 2 行：与第 1 行起的数据重叠（地址 0x00010000）。"},
      {"ELF cut in its header", SourceFormat::Elf, elf.substr(0, 40), "源文件\"f\"的 ELF 字段 e_ehsize：超出文件范围。"},
      {"ELF class", SourceFormat::Elf, Patched(elf, 4, 3, 1), "源文件\"f\"的 ELF 字段 e_ident[EI_CLASS]：取值无效。"},
      {"ELF byte order", SourceFormat::Elf, Patched(elf, 5, 0, 1), "源文件\"f\"的 ELF 字段 e_ident[EI_DATA]：取值无效。"},
      {"program headers past the end", SourceFormat::Elf, Patched(elf, 28, 0xFFFFFF00, 4),
       "源文件\"f\"的 ELF 字段 e_phoff：程序头表超出文件范围。"},
      {"e_phnum 0xFFFF, section 0 counting 0x10000 headers in a small file", SourceFormat::Elf,
       Patched(Patched(elf, 44, 0xFFFF, 2), ShInfo0(elf), 0x10000, 4), "源文件\"f\"的 ELF 字段 e_phoff：程序头表超出文件范围。"},
      {"e_phnum 0xFFFF, section 0 counting fewer", SourceFormat::Elf, Patched(elf, 44, 0xFFFF, 2),
       "源文件\"f\"的 ELF 字段 shdr[0].sh_info：取值无效。"},
      {"e_phnum 0xFFFF without section headers", SourceFormat::Elf, Patched(Patched(elf, 44, 0xFFFF, 2), 32, 0, 4),
       "源文件\"f\"的 ELF 字段 e_shoff：超出文件范围。"},
      {"program header entry too small", SourceFormat::Elf, Patched(elf, 42, 16, 2),
       "源文件\"f\"的 ELF 字段 e_phentsize：取值无效。"},
      {"segment past the end", SourceFormat::Elf, Patched(elf, 52 + 16, 0x10000, 4),
       "源文件\"f\"的 ELF 字段 phdr[0].p_offset/p_filesz：段超出文件范围。"},
      {"segment past 4 GiB", SourceFormat::Elf, MakeElf(true, false, {{0xFFFFFFFC, 0, "abcdefgh"}}),
       "源文件\"f\"的 ELF 字段 phdr[0].p_paddr：段超出 4 GiB 地址范围。"},
      {"segments overlapping", SourceFormat::Elf, Elf32({{0x1000, 0, "abcdefgh"}, {0x2000, 0, "x"}, {0x1004, 0, "ijkl"}}),
       "源文件\"f\"的 ELF 字段 phdr[2].p_paddr：与程序头 0 的数据重叠（地址 0x00001004）。"},
  };
  for (const BadInput& c : cases) {
    MemoryInput input(c.bytes);
    SourceImage image;
    // The language is given explicitly because the expected texts are Chinese. The "f" passed to
    // the scan is the file name the messages quote.
    EXPECT_EQ(Worded(ScanSource(c.format, input, "f", image), Language::Chinese), c.message) << c.what;
    // A refused file must leave no extents, even when good records came before the bad line, so
    // that a caller cannot use half a file.
    EXPECT_TRUE(image.extents.empty()) << c.what;
    // The shared check must have nothing to report for refused input either.
    EXPECT_EQ(CheckSourceInput(c.format, c.bytes), "") << c.what;
  }
}

// More program headers than e_phnum holds: it says 0xFFFF and section 0's
// sh_info has the count, so segments past the 65535th are read too.
TEST(SourceReaders, ElfProgramHeaderCountBeyondSixteenBits) {
  for (const bool wide : {false, true}) {
    // 65537 headers of type 0, which carry no data. MakeElf writes the count into two bytes, where
    // 0x10001 would become 1, so the real count has to be patched in afterwards.
    std::vector<ElfSegment> segments(0x10001, ElfSegment{0, 0, "", 0, /*type=*/0});
    // One loadable segment near the start and one at index 65536, which is reached only if the
    // count comes from sh_info.
    segments[5] = {0x1000, 0, "head"};
    segments.back() = {0x3000, 0, "tail"};
    std::string elf = MakeElf(wide, false, segments);
    // e_phnum lies at 56 in the 64-bit header and at 44 in the 32-bit one. Both fields are needed:
    // 0xFFFF sends the reader to section 0, and sh_info there holds the count.
    elf = Patched(Patched(elf, wide ? 56 : 44, 0xFFFF, 2), ShInfo0(elf, wide), segments.size(), 4);
    MemoryInput input(elf);
    SourceImage image;
    ASSERT_EQ(Worded(ScanSource(SourceFormat::Elf, input, "f", image), Language::Chinese), "") << wide;
    ASSERT_EQ(image.extents.size(), 2u) << wide;
    EXPECT_EQ(image.extents[1].address, 0x3000u) << wide;
    // From 0x1000 to the end of "tail" at 0x3004, the hole between the two included.
    EXPECT_EQ(image.span, 0x2004u) << wide;
  }
}

// An S-record whose address (or count) field is `field` as given, any width.
std::string SRecordRaw(int type, const std::string& field) {
  // The count covers the field and the checksum byte. Word(1) as the field gives 03 00 01, sum 04
  // and checksum FB. No width is checked here, which is how the tests get counts of zero or five
  // bytes.
  std::string bytes(1, static_cast<char>(field.size() + 1));
  bytes += field;
  uint8_t sum = 0;
  for (unsigned char b : bytes) sum = static_cast<uint8_t>(sum + b);
  return "S" + std::to_string(type) + HexPairs(bytes + static_cast<char>(~sum)) + "\n";
}

// The extents of a file read back as address and bytes.
std::vector<std::pair<uint32_t, std::string>> ReadBack(ByteInput& input, const SourceImage& image) {
  std::vector<std::pair<uint32_t, std::string>> runs;
  ExtentReader reader(input, image);
  for (size_t i = 0; i < image.extents.size(); ++i) {
    std::string bytes(image.extents[i].length, '\0');
    EXPECT_EQ(reader.Read(i, 0, image.extents[i].length, reinterpret_cast<uint8_t*>(bytes.data())), ReadStatus::Done);
    // Extents that touch are joined, so the expected runs describe the data and not how the scan
    // divided it. Only the last run is compared, which relies on the extents coming in ascending
    // address order.
    if (!runs.empty() && runs.back().first + runs.back().second.size() == image.extents[i].address) {
      runs.back().second += bytes;
    } else {
      runs.emplace_back(image.extents[i].address, bytes);
    }
  }
  return runs;
}

// Record files at the edges where readers part ways, after the kinds of bad
// record python-intelhex and SRecord refuse: each refused naming its line,
// or read as its data.
TEST(SourceReaders, RecordFilesAtTheEdgesRefusedOrRead) {
  using Runs = std::vector<std::pair<uint32_t, std::string>>;
  const std::string data = IntelRecord(0, 0x10, "ABCD");
  const std::string end = IntelRecord(1, 0, "");
  // Sixteen bytes from 0xFFF8 put eight on each side of a 64 KiB border. After an 02 record that
  // is refused; under an 04 base or none, the data reads on above, from 0x0800FFF8 into
  // 0x08010000. From 0xFFF0 the bytes end exactly at the segment's last address and are accepted.
  const std::string sixteen = DataPattern(5, 16);
  struct Case {
    const char* what;
    SourceFormat format;
    std::string bytes;
    std::string refusal;  // empty: read as `runs`
    // Left empty for a refused case, which then also demands that nothing can be read back.
    Runs runs = {};
  } cases[] = {
      {"a comment as the first line", SourceFormat::IntelHex, "; build 42\n" + data,
       "源文件\"f\"第 1 行：不是 Intel HEX 记录。"},
      {"a lone colon as the first line", SourceFormat::IntelHex, ":\n" + data, "源文件\"f\"第 1 行：记录长度错误。"},
      {"a comment after blank lines", SourceFormat::IntelHex, "\n\r\n# v1.2\n" + data,
       "源文件\"f\"第 3 行：不是 Intel HEX 记录。"},
      {"a byte-order mark before the first record", SourceFormat::IntelHex, "\xEF\xBB\xBF" + data + end, "",
       {{0x10, "ABCD"}}},
      {"a byte-order mark before a comment", SourceFormat::IntelHex, "\xEF\xBB\xBF; x\n" + data,
       "源文件\"f\"第 1 行：不是 Intel HEX 记录。"},
      {"lower-case digits, CR LF, blanks around records and empty lines", SourceFormat::IntelHex,
       "  :0400100041424344e2 \r\n\r\n\n\t" + end, "", {{0x10, "ABCD"}}},
      {"a line of blanks", SourceFormat::IntelHex, data + "   \n" + end, "源文件\"f\"第 2 行：行中只有空白字符。"},
      {"a line of a tab and a CR", SourceFormat::IntelHex, data + "\t\r\n" + end,
       "源文件\"f\"第 2 行：行中只有空白字符。"},
      {"an end record with data", SourceFormat::IntelHex, data + ":0100000100FE\n",
       "源文件\"f\"第 2 行：结束记录带有数据。"},
      {"an end record at another address", SourceFormat::IntelHex, data + ":00123401B9\n", "", {{0x10, "ABCD"}}},
      {"records after the end record", SourceFormat::IntelHex, data + end + "garbage\n", "", {{0x10, "ABCD"}}},
      {"an 04 record with an address field", SourceFormat::IntelHex, ":020001040000F9\n" + data,
       "源文件\"f\"第 1 行：扩展地址记录的地址字段不是 0000。"},
      {"an 02 record with an address field", SourceFormat::IntelHex, data + IntelRecord(2, 0x10, Word(0x1000)),
       "源文件\"f\"第 2 行：扩展地址记录的地址字段不是 0000。"},
      {"an 02 record of three bytes", SourceFormat::IntelHex, IntelRecord(2, 0, "abc"),
       "源文件\"f\"第 1 行：记录长度错误。"},
      {"an 03 record of two bytes", SourceFormat::IntelHex, data + IntelRecord(3, 0, Word(0x1000)),
       "源文件\"f\"第 2 行：记录长度错误。"},
      {"an 05 record with an address field", SourceFormat::IntelHex, data + IntelRecord(5, 4, Long(0x100)),
       "源文件\"f\"第 2 行：起始地址记录的地址字段不是 0000。"},
      {"two 05 records", SourceFormat::IntelHex,
       IntelRecord(5, 0, Long(0x100)) + data + IntelRecord(5, 0, Long(0x100)) + end,
       "源文件\"f\"第 3 行：起始地址记录重复，第 1 行已有一条。"},
      {"an 03 and an 05 record", SourceFormat::IntelHex, data + IntelRecord(3, 0, Long(0x100)) + IntelRecord(5, 0, Long(0x100)),
       "源文件\"f\"第 3 行：起始地址记录重复，第 2 行已有一条。"},
      {"data past the end of its 02 segment", SourceFormat::IntelHex,
       IntelRecord(2, 0, Word(0x1000)) + IntelRecord(0, 0xFFF8, sixteen),
       "源文件\"f\"第 2 行：数据越过所在 64 KiB 段的末尾，各读取工具对此理解不一。"},
      {"data up to the end of its 02 segment", SourceFormat::IntelHex,
       IntelRecord(2, 0, Word(0x1000)) + IntelRecord(0, 0xFFF0, sixteen) + end, "", {{0x1FFF0, sixteen}}},
      {"data past 64 KiB under an 04 base, read on above", SourceFormat::IntelHex,
       IntelRecord(4, 0, Word(0x0800)) + IntelRecord(0, 0xFFF8, sixteen) + end, "", {{0x0800FFF8, sixteen}}},
      {"data past 64 KiB without a base record, read on above", SourceFormat::IntelHex,
       IntelRecord(0, 0xFFF8, sixteen) + end, "", {{0xFFF8, sixteen}}},
      {"a count larger than the record", SourceFormat::IntelHex, ":10001000414243449A\n",
       "源文件\"f\"第 1 行：记录长度错误。"},
      {"text after the checksum", SourceFormat::IntelHex, ":00000001FF ; end\n", "源文件\"f\"第 1 行：记录含有非十六进制字符。"},
      {"an S-record file whose first line is S", SourceFormat::SRecord, "S\n" + SRecord(1, 0, "a"),
       "源文件\"f\"第 1 行：记录长度错误。"},
      {"an S-record file of Intel HEX", SourceFormat::SRecord, data, "源文件\"f\"第 1 行：不是 S-record 记录。"},
      {"an S-record line of blanks", SourceFormat::SRecord, SRecord(1, 0, "a") + " \n", "源文件\"f\"第 2 行：行中只有空白字符。"},
      {"S5 with a count of four bytes", SourceFormat::SRecord,
       SRecord(1, 0, "a") + SRecord(1, 1, "b") + SRecord(1, 2, "c") + "S50500000003F7\n" + SRecord(9, 0, ""), "",
       {{0, "abc"}}},
      {"S5 with a count of four bytes that disagrees", SourceFormat::SRecord,
       SRecord(1, 0, "a") + SRecord(1, 1, "b") + "S50500000003F7\n",
       "源文件\"f\"第 3 行：计数记录写有 3 条数据记录，此前实有 2 条。"},
      {"S6 with a count of two bytes", SourceFormat::SRecord, SRecord(1, 0, "a") + SRecordRaw(6, Word(1)), "",
       {{0, "a"}}},
      {"S5 with a count of five bytes", SourceFormat::SRecord, SRecord(1, 0, "a") + SRecordRaw(5, "\0\0\0\0\1"s),
       "源文件\"f\"第 2 行：记录长度错误。"},
      {"S5 without a count", SourceFormat::SRecord, SRecord(1, 0, "a") + SRecordRaw(5, ""),
       "源文件\"f\"第 2 行：记录长度错误。"},
      {"an S-record byte-order mark", SourceFormat::SRecord, "\xEF\xBB\xBF" + SRecord(3, 0x08000000, "xy"), "",
       {{0x08000000, "xy"}}},
  };
  for (const Case& c : cases) {
    MemoryInput input(c.bytes);
    // Must hold for the refused cases too, even for Intel HEX text asked about as S-records:
    // finding the faulty line is left to the scan. The scan then uses the same input, so this look
    // at the content must not use it up.
    EXPECT_TRUE(ContentIs(c.format, input)) << c.what;
    SourceImage image;
    EXPECT_EQ(Worded(ScanSource(c.format, input, "f", image), Language::Chinese), c.refusal) << c.what;
    // After a refusal the image has no extents, so ReadBack gives an empty list that equals the
    // default runs.
    EXPECT_EQ(ReadBack(input, image), c.runs) << c.what;
    EXPECT_EQ(CheckSourceInput(c.format, c.bytes), "") << c.what;
  }
}

// Reading a run from its middle decodes from the run's first record; reading
// on continues without starting again; an extended address record between
// two records of a run is passed over.
TEST(SourceReaders, RunsReadBackFromAnyPointInPieces) {
  const std::string data = DataPattern(3, 200000);
  // The data starts 0x1000 bytes below a 64 KiB border and ends at 0x0803FD3F, so the Intel HEX
  // text has three further 04 records in the middle of continuous data. The S-record file needs no
  // such records, and the ELF file holds the bytes as one block.
  const std::vector<std::pair<SourceFormat, std::string>> files = {
      {SourceFormat::IntelHex, IntelData(0x0800F000, data, 16)},
      {SourceFormat::SRecord, [&] {
         std::string text = SRecord(0, 0, "x");
         for (size_t i = 0; i < data.size(); i += 64) text += SRecord(3, 0x0800F000 + i, data.substr(i, 64));
         return text + SRecord(7, 0, "");
       }()},
      {SourceFormat::Elf, MakeElf(true, true, {{0x0800F000, 0, data}})},
  };
  for (const auto& [format, bytes] : files) {
    MemoryInput input(bytes);
    SourceImage image;
    ASSERT_EQ(Worded(ScanSource(format, input, "f", image), Language::Chinese), "");
    EXPECT_EQ(image.lowest, 0x0800F000u);
    EXPECT_EQ(image.span, data.size());
    // One reader serves all reads of a file, so a position it keeps from an earlier read is put to
    // the test by the jumps below.
    ExtentReader reader(input, image);
    std::string back(data.size(), '\0');
    // Odd piece sizes, each extent from its end half first, then its start.
    for (size_t i = 0; i < image.extents.size(); ++i) {
      const DataExtent& e = image.extents[i];
      uint8_t* at = reinterpret_cast<uint8_t*>(back.data()) + (e.address - image.lowest);
      // Never more than the length, since an extent has at least one byte: a length of 1 gives
      // half 1 and a read of 0 bytes from the end, and 200000 gives 100001 and 99999.
      const uint32_t half = e.length / 2 + 1;
      // Starting in the middle makes the reader find its way in without having read the beginning.
      // The loop after it then has to go back to offset 0.
      ASSERT_EQ(reader.Read(i, half, e.length - half, at + half), ReadStatus::Done);
      for (uint32_t done = 0; done < half;) {
        // 777 is a multiple of neither 16 nor 64, so pieces end inside records: after 48 records
        // of 16 bytes, 9 bytes of the next are taken. The next call must carry on from there
        // without losing or repeating bytes.
        const uint32_t n = std::min<uint32_t>(777, half - done);
        ASSERT_EQ(reader.Read(i, done, n, at + done), ReadStatus::Done);
        done += n;
      }
    }
    EXPECT_TRUE(back == data) << static_cast<int>(format);
    EXPECT_EQ(CheckSourceInput(format, bytes), "");
  }
}

// The byte source of a file of many runs (one byte at every other address)
// reads any stretch from anywhere: forwards, backwards, across runs.
TEST(SourceReaders, ByteSourceOfManyRunsReadsAnyStretch) {
  const std::string data = DataPattern(5, 1000);
  std::string text;
  // Addresses run 0, 2, 4 up to 1998, so no two bytes touch and each record becomes an extent of
  // its own.
  for (size_t i = 0; i < data.size(); ++i) text += IntelRecord(0, static_cast<uint16_t>(2 * i), data.substr(i, 1));
  text += IntelRecord(1, 0, "");
  MemoryInput input(text);
  SourceImage image;
  ASSERT_EQ(Worded(ScanSource(SourceFormat::IntelHex, input, "f", image), Language::Chinese), "");
  ASSERT_EQ(image.extents.size(), data.size());
  DataSource source(input, image);
  // Offsets count data bytes and skip the holes: offset 640 is the byte at address 1280. The order
  // jumps back and forth, and some stretches lie right beside offsets 64 and 128, so the source
  // cannot rely on being read forwards.
  for (const auto& [from, length] : std::vector<std::pair<uint32_t, uint32_t>>{
           {0, 1000}, {999, 1}, {0, 3}, {640, 200}, {63, 2}, {64, 1}, {500, 499}, {1, 998}, {128, 1}, {127, 1}}) {
    std::string back(length, '\0');
    ASSERT_EQ(source.Read(from, length, reinterpret_cast<uint8_t*>(back.data())), ReadStatus::Done) << from;
    EXPECT_EQ(back, data.substr(from, length)) << from;
  }
  uint8_t past[2] = {};
  // Valid offsets are 0 to 999. Asking beyond them gives Changed rather than a short read, and the
  // next line shows that a stretch starting on the last valid byte is treated alike.
  EXPECT_EQ(source.Read(1000, 1, past), ReadStatus::Changed);
  EXPECT_EQ(source.Read(999, 2, past), ReadStatus::Changed);
}

// The start address each format gives, as data beside the extents.
TEST(SourceReaders, StartAddressAsTheFileGivesIt) {
  const std::string data = IntelRecord(0, 0x10, "ab");
  struct Case {
    const char* what;
    SourceFormat format;
    std::string bytes;
    // No start address and a start address of 0 are different results. An S7 of 0 counts as given,
    // while an ELF entry of 0 or one that needs more than 32 bits counts as none. MakeElf takes
    // the entry from the first segment's vaddr, so the cases set it there.
    std::optional<StartAddress> start;
  } cases[] = {
      {"HEX 05", SourceFormat::IntelHex, data + IntelRecord(5, 0, Long(0x08000131)) + IntelRecord(1, 0, ""),
       StartAddress{0x08000131}},
      {"HEX 03 before the data", SourceFormat::IntelHex, IntelRecord(3, 0, Long(0x12340010)) + data,
       StartAddress{0x12340010, true}},
      {"HEX without one", SourceFormat::IntelHex, data + IntelRecord(1, 0, ""), std::nullopt},
      {"S9", SourceFormat::SRecord, SRecord(1, 0x100, "x") + SRecord(9, 0x1234, ""), StartAddress{0x1234}},
      {"S7 of 0", SourceFormat::SRecord, SRecord(3, 0x100, "x") + SRecord(7, 0, ""), StartAddress{0}},
      {"S8", SourceFormat::SRecord, SRecord(2, 0x100, "x") + SRecord(8, 0xABCDEF, ""), StartAddress{0xABCDEF}},
      {"S-records without an end", SourceFormat::SRecord, SRecord(1, 0x100, "x"), std::nullopt},
      {"ELF entry", SourceFormat::Elf, MakeElf(true, true, {{0x100, 0x08000101, "abcd"}}), StartAddress{0x08000101}},
      {"ELF entry 0", SourceFormat::Elf, MakeElf(false, false, {{0x100, 0, "abcd"}}), std::nullopt},
      {"ELF entry past 32 bits", SourceFormat::Elf, MakeElf(true, false, {{0x100, 0x100000000, "abcd"}}),
       std::nullopt},
  };
  for (const Case& c : cases) {
    MemoryInput input(c.bytes);
    SourceImage image;
    ASSERT_EQ(Worded(ScanSource(c.format, input, "f", image), Language::Chinese), "") << c.what;
    EXPECT_EQ(image.start, c.start) << c.what;
  }
  // The flag marks a segment and offset pair: 0x1234 * 16 + 0x0010 = 0x12350. Without it the value
  // would be taken as a linear address.
  EXPECT_EQ((StartAddress{0x12340010, true}).Linear(), 0x12350u);
}

TEST(SourceLayout, FormatFromTheNameAndTheContentTogether) {
  namespace fs = std::filesystem;
  const fs::path dir = quarvel::testing::FreshTestFolder("quarvel-sources-");
  const std::string hex = IntelData(0x08000000, "ABCD") + IntelRecord(1, 0, "");
  const std::string srec = SRecord(1, 0x100, "xyz") + SRecord(9, 0, "");
  const std::string elf = MakeElf(false, true, {{0x2000, 0, "elf!"}});
  struct Case {
    const char* name;
    std::string bytes;
    SourceFormat read;
    // True where the name promises a format the content does not bear out, so the file is read as
    // raw bytes. It is false for hex.bin, whose name promises nothing although its content is
    // Intel HEX. The content alone never picks another format: ELF bytes named .srec are read as
    // raw.
    bool rawDespiteName;
    // For records and ELF this is the span of the data, for raw files the file's length:
    // "#!/bin/sh" with its newline gives 10.
    uint32_t size;
  } cases[] = {
      {"boot.hex", hex, SourceFormat::IntelHex, false, 4},
      {"BOOT.IHX", "\r\n  " + hex, SourceFormat::IntelHex, false, 4},
      {"table.hex", "\x01\x02\x03", SourceFormat::Raw, true, 3},
      {"hex.bin", hex, SourceFormat::Raw, false, static_cast<uint32_t>(hex.size())},
      {"app.s19", srec, SourceFormat::SRecord, false, 3},
      {"app.mot", srec, SourceFormat::SRecord, false, 3},
      {"app.srec", "\x7F" "ELF\x01\x01", SourceFormat::Raw, true, 6},
      {"app.AXF", elf, SourceFormat::Elf, false, 4},
      {"a.out", "#!/bin/sh\n", SourceFormat::Raw, true, 10},
      {"empty.hex", "", SourceFormat::Raw, true, 0},
  };
  for (const Case& c : cases) {
    // The temporary stream is destroyed at the end of this statement, which flushes and closes the
    // file before the layout is read.
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    const SourceLayout layout = ReadSourceLayout((dir / c.name).string());
    EXPECT_TRUE(layout.opened) << c.name;
    EXPECT_EQ(Worded(layout.error, Language::Chinese), "") << c.name;
    EXPECT_EQ(layout.image.format, c.read) << c.name;
    EXPECT_EQ(layout.RawDespiteName(), c.rawDespiteName) << c.name;
    EXPECT_EQ(layout.Size(), c.size) << c.name;
  }
  const SourceLayout missing = ReadSourceLayout((dir / "none.hex").string());
  EXPECT_FALSE(missing.opened);
  // A file that could not be opened has no content to contradict its name, so this must not be
  // reported as raw despite the name.
  EXPECT_FALSE(missing.RawDespiteName());
  fs::remove_all(dir);
}

// A list of some thousand names read several at a time gives each name the
// reading it gets on its own: the files, their data, the refusals and the
// names nothing can be opened under, a name listed twice read once.
TEST(SourceReadings, ReadAheadReadsWhatEachNameReadsAlone) {
  namespace fs = std::filesystem;
  const fs::path dir = quarvel::testing::FreshTestFolder("quarvel-readings-");
  // Kinds and name patterns share the index i % 4, so each content meets its fitting extension.
  // The third kind has a wrong checksum and must be refused.
  const std::string kinds[] = {
      "raw bytes", IntelData(0x08000000, "ABCD") + IntelRecord(1, 0, ""), IntelRecord(0, 0, "AB", 1),
      SRecord(1, 0x100, "xyz") + SRecord(9, 0, "")};
  const char* names[] = {"r%d.bin", "h%d.hex", "bad%d.hex", "s%d.s19"};
  std::vector<std::string> paths;
  for (int i = 0; i < 1200; ++i) {
    char name[32];
    std::snprintf(name, sizeof name, names[i % 4], i);
    const fs::path p = dir / name;
    // Folders are tested for first, so i = 0, a multiple of both 97 and 89, becomes a folder. The
    // checks on paths[0] at the end depend on that.
    if (i % 97 == 0) {
      fs::create_directory(p);
    } else if (i % 89 != 0) {
      // Multiples of 89 get no file, but their path is still listed. Raw files grow by i bytes, 9
      // + i in all, so a result handed to the wrong name shows up as a wrong size.
      std::ofstream(p, std::ios::binary) << kinds[i % 4] << std::string(i % 4 ? 0 : i, 'x');
    }
    paths.push_back(p.string());
    if (i % 50 == 0) paths.push_back(p.string());
  }
  paths.push_back("");

  SourceReadings readings;
  // Has to run before the comparisons, which then ask for each name's result one at a time in list
  // order.
  readings.ReadAhead(paths);
  for (const std::string& path : paths) {
    if (path.empty()) continue;
    const SourceLayout& ahead = readings.Layout(path);
    // An independent reading of the same unchanged file serves as the reference, so the version
    // can be compared as well.
    const SourceLayout alone = ReadSourceLayout(path);
    // Stops at the first disagreement, as the fields below mean little when only one of the two
    // readings opened the file.
    ASSERT_EQ(ahead.opened, alone.opened) << path;
    EXPECT_EQ(ahead.openError, alone.openError) << path;
    EXPECT_EQ(ahead.version, alone.version) << path;
    EXPECT_EQ(ahead.image.format, alone.image.format) << path;
    EXPECT_EQ(ahead.image.extents.size(), alone.image.extents.size()) << path;
    EXPECT_EQ(ahead.Size(), alone.Size()) << path;
    EXPECT_EQ(Worded(ahead.error, Language::Chinese), Worded(alone.error, Language::Chinese)) << path;
  }
  // A folder says so, whatever the calls before it left behind.
  EXPECT_FALSE(readings.Layout(paths[0]).opened);
  EXPECT_EQ(readings.Layout(paths[0]).openError, EISDIR);
  // Fixed expectations for single names, since comparing two readings would miss a mistake that
  // both make alike. Indices 1 and 2 are multiples of neither 97 nor 89, so both files exist.
  EXPECT_EQ(readings.Layout((dir / "h1.hex").string()).image.format, SourceFormat::IntelHex);
  EXPECT_NE(Worded(readings.Layout((dir / "bad2.hex").string()).error, Language::Chinese), "");
  fs::remove_all(dir);
}

}  // namespace
