// The readers on their own: broken input refused with the file and line (or
// ELF field), runs read back from any point, and the format decided from the
// name and the content together.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "../test_folder.h"
#include "elf_maker.h"
#include "record_text.h"
#include "source_fuzz_check.h"
#include "sources/source_layout.h"

using namespace quarvel;
using namespace quarvel::test;

namespace {

struct BadInput {
  const char* what;
  SourceFormat format;
  std::string bytes;
  std::string message;
};

std::string Elf32(const std::vector<ElfSegment>& segments) { return MakeElf(false, false, segments); }

// Sets a field of a made ELF file: `size` bytes little-endian at `at`.
std::string Patched(std::string elf, size_t at, uint64_t value, int size) {
  for (int i = 0; i < size; ++i) elf.at(at + i) = static_cast<char>(value >> (8 * i));
  return elf;
}

// A field of a made little-endian ELF file.
uint64_t FieldOf(const std::string& elf, size_t at, int size) {
  uint64_t value = 0;
  for (int i = size - 1; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(elf.at(at + i));
  return value;
}

// Where section 0's sh_info lies in a made little-endian file.
size_t ShInfo0(const std::string& elf, bool wide = false) {
  return wide ? FieldOf(elf, 40, 8) + 44 : FieldOf(elf, 32, 4) + 28;
}

TEST(SourceReaders, RefuseBrokenInputNamingTheFileAndTheLineOrField) {
  const std::string ok = IntelRecord(0, 0x10, "ABCD");
  const std::string seg = IntelRecord(4, 0, Word(0x0800));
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
    EXPECT_EQ(Worded(ScanSource(c.format, input, "f", image), quarvel::Language::Chinese), c.message) << c.what;
    EXPECT_TRUE(image.extents.empty()) << c.what;
    EXPECT_EQ(CheckSourceInput(c.format, c.bytes), "") << c.what;
  }
}

// More program headers than e_phnum holds: it says 0xFFFF and section 0's
// sh_info has the count, so segments past the 65535th are read too.
TEST(SourceReaders, ElfProgramHeaderCountBeyondSixteenBits) {
  for (const bool wide : {false, true}) {
    std::vector<ElfSegment> segments(0x10001, ElfSegment{0, 0, "", 0, /*type=*/0});
    segments[5] = {0x1000, 0, "head"};
    segments.back() = {0x3000, 0, "tail"};
    std::string elf = MakeElf(wide, false, segments);
    elf = Patched(Patched(elf, wide ? 56 : 44, 0xFFFF, 2), ShInfo0(elf, wide), segments.size(), 4);
    MemoryInput input(elf);
    SourceImage image;
    ASSERT_EQ(Worded(ScanSource(SourceFormat::Elf, input, "f", image), quarvel::Language::Chinese), "") << wide;
    ASSERT_EQ(image.extents.size(), 2u) << wide;
    EXPECT_EQ(image.extents[1].address, 0x3000u) << wide;
    EXPECT_EQ(image.span, 0x2004u) << wide;
  }
}

// Reading a run from its middle decodes from the run's first record; reading
// on continues without starting again; an extended address record between
// two records of a run is passed over.
TEST(SourceReaders, RunsReadBackFromAnyPointInPieces) {
  const std::string data = DataPattern(3, 200000);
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
    ASSERT_EQ(Worded(ScanSource(format, input, "f", image), quarvel::Language::Chinese), "");
    EXPECT_EQ(image.lowest, 0x0800F000u);
    EXPECT_EQ(image.span, data.size());
    ExtentReader reader(input, image, "f");
    std::string back(data.size(), '\0');
    // Odd piece sizes, each extent from its end half first, then its start.
    for (size_t i = 0; i < image.extents.size(); ++i) {
      const DataExtent& e = image.extents[i];
      uint8_t* at = reinterpret_cast<uint8_t*>(back.data()) + (e.address - image.lowest);
      const uint32_t half = e.length / 2 + 1;
      ASSERT_TRUE(reader.Read(i, half, e.length - half, at + half).empty());
      for (uint32_t done = 0; done < half;) {
        const uint32_t n = std::min<uint32_t>(777, half - done);
        ASSERT_TRUE(reader.Read(i, done, n, at + done).empty());
        done += n;
      }
    }
    EXPECT_TRUE(back == data) << static_cast<int>(format);
    EXPECT_EQ(CheckSourceInput(format, bytes), "");
  }
}

// The start address each format gives, as data beside the extents.
TEST(SourceReaders, StartAddressAsTheFileGivesIt) {
  const std::string data = IntelRecord(0, 0x10, "ab");
  struct Case {
    const char* what;
    SourceFormat format;
    std::string bytes;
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
    ASSERT_EQ(Worded(ScanSource(c.format, input, "f", image), quarvel::Language::Chinese), "") << c.what;
    EXPECT_EQ(image.start, c.start) << c.what;
  }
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
    bool rawDespiteName;
    uint32_t size;
  } cases[] = {
      {"boot.hex", hex, SourceFormat::IntelHex, false, 4},
      {"BOOT.IHX", "\r\n  " + hex, SourceFormat::IntelHex, false, 4},
      {"table.hex", "\x01\x02\x03", SourceFormat::Raw, true, 3},
      {"hex.bin", hex, SourceFormat::Raw, false, static_cast<uint32_t>(hex.size())},
      {"app.s19", srec, SourceFormat::SRecord, false, 3},
      {"app.mot", srec, SourceFormat::SRecord, false, 3},
      {"app.srec", hex, SourceFormat::Raw, true, static_cast<uint32_t>(hex.size())},
      {"app.AXF", elf, SourceFormat::Elf, false, 4},
      {"a.out", "#!/bin/sh\n", SourceFormat::Raw, true, 10},
      {"empty.hex", "", SourceFormat::Raw, true, 0},
  };
  for (const Case& c : cases) {
    std::ofstream(dir / c.name, std::ios::binary) << c.bytes;
    const SourceLayout layout = ReadSourceLayout((dir / c.name).string());
    EXPECT_TRUE(layout.opened) << c.name;
    EXPECT_EQ(Worded(layout.error, quarvel::Language::Chinese), "") << c.name;
    EXPECT_EQ(layout.image.format, c.read) << c.name;
    EXPECT_EQ(layout.RawDespiteName(), c.rawDespiteName) << c.name;
    EXPECT_EQ(layout.Size(), c.size) << c.name;
  }
  const SourceLayout missing = ReadSourceLayout((dir / "none.hex").string());
  EXPECT_FALSE(missing.opened);
  EXPECT_FALSE(missing.RawDespiteName());
  fs::remove_all(dir);
}

}  // namespace
