// SPDX-License-Identifier: GPL-3.0-or-later
// Each reader against the tools users check it with: the span our reader
// gives, its holes filled with 0xFF, equals what objcopy -O binary
// --gap-fill 0xFF writes for the same file, and for records what srec_cat
// writes too; the start address is the one objdump -f gives.
#include <gtest/gtest.h>

#include <cinttypes>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "../test_folder.h"
#include "elf_maker.h"
#include "record_text.h"
#include "sources/source_layout.h"

using namespace quarvel;
using namespace quarvel::test;
namespace fs = std::filesystem;

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

// The span as our reader lays it out, holes 0xFF.
std::string OurSpan(const fs::path& file, uint32_t& lowest, uint32_t& start) {
  const SourceLayout layout = ReadSourceLayout(file.string());
  EXPECT_EQ(Worded(layout.error), "") << file;
  lowest = layout.image.lowest;
  // objdump says 0 for a file without one.
  start = layout.image.start ? layout.image.start->Linear() : 0;
  std::string bytes(layout.image.span, '\xFF');
  OpenedFile opened(OpenSourceFile(file.string()));
  FileInput input(opened.handle());
  ExtentReader reader(input, layout.image);
  for (size_t i = 0; i < layout.image.extents.size(); ++i) {
    const DataExtent& e = layout.image.extents[i];
    EXPECT_EQ(reader.Read(i, 0, e.length, reinterpret_cast<uint8_t*>(bytes.data()) + (e.address - lowest)), ReadStatus::Done);
  }
  return bytes;
}

struct PeerCase {
  const char* name;  // the file's name, which decides its format
  std::string bytes;
  uint32_t lowest;
};

std::vector<PeerCase> Cases() {
  const std::string a = DataPattern(1, 0x300), b = DataPattern(2, 0x1234), c = DataPattern(3, 0x20000);
  std::vector<PeerCase> cases = {
      // Holes between runs, records given out of address order, CR LF lines.
      {"holes.hex",
       [&] {
         std::string text = IntelData(0x08000400, a.substr(0, 0x100)) + IntelData(0x08000000, a.substr(0x100));
         std::string crlf;
         for (char ch : text) crlf += ch == '\n' ? std::string("\r\n") : std::string(1, ch);
         return crlf + IntelRecord(1, 0, "");
       }(),
       0x08000000},
      // 64 KiB crossings by extended linear address records, a start address
      // record (05) and the end record.
      {"linear.ihex", IntelData(0x0001F000, c, 16) + IntelRecord(5, 0, Long(0x0001F101)) + IntelRecord(1, 0, ""),
       0x0001F000},
      // Extended segment addresses (02) and a start segment record (03).
      {"segments.ihx",
       IntelRecord(2, 0, Word(0x1000)) + IntelData(0x0000, b.substr(0, 0x200), 32, false) +
           IntelRecord(2, 0, Word(0x1800)) + IntelData(0x0100, b.substr(0x200), 32, false) +
           IntelRecord(3, 0, Long(0x10000000)) + IntelRecord(1, 0, ""),
       0x10000},
      // Records with no address record at all.
      {"plain.hex", IntelData(0x40, a, 16, false) + IntelRecord(1, 0, ""), 0x40},
  };
  auto srec = [&](int type, uint32_t address, const std::string& data, size_t per) {
    std::string text;
    for (size_t i = 0; i < data.size(); i += per) text += SRecord(type, address + i, data.substr(i, per));
    return text;
  };
  cases.push_back({"s1.s19", SRecord(0, 0, "boot") + srec(1, 0x1000, a, 32) + srec(1, 0x8000, b.substr(0, 0x40), 16) +
                                 SRecord(5, 28, "") + SRecord(9, 0x1000, ""),
                   0x1000});
  cases.push_back({"s2.s28", SRecord(0, 0, "") + srec(2, 0xFF800, c, 64) + SRecord(8, 0xFF800, ""), 0xFF800});
  cases.push_back({"s3.srec", srec(3, 0x08010000, b, 40) + srec(3, 0x0800FF00, a.substr(0, 0x100), 32) +
                                  SRecord(7, 0x08000000, ""),
                   0x0800FF00});
  cases.push_back({"s3.mot", srec(3, 0x20000000, a, 250) + SRecord(7, 0, ""), 0x20000000});
  // ELF of both classes and byte orders: several segments loaded at their
  // physical addresses (one linked elsewhere), a .bss with no file bytes.
  const std::vector<ElfSegment> segments = {{0x08000000, 0x08000000, a},
                                            {0x08000400, 0x20000000, b.substr(0, 0x80)},
                                            {0x20000080, 0x20000080, "", 0x400},
                                            {0x08002000, 0x08002000, b}};
  cases.push_back({"app32le.elf", MakeElf(false, false, segments), 0x08000000});
  cases.push_back({"app32be.axf", MakeElf(false, true, segments), 0x08000000});
  cases.push_back({"app64le.out", MakeElf(true, false, segments), 0x08000000});
  cases.push_back({"app64be.elf", MakeElf(true, true, segments), 0x08000000});
  return cases;
}

std::string ObjcopyInput(const fs::path& file) {
  const std::string bytes = Contents(file);
  if (bytes.compare(0, 4, "\x7F" "ELF") == 0) {
    return std::string(bytes[4] == 2 ? "elf64-" : "elf32-") + (bytes[5] == 2 ? "big" : "little");
  }
  return bytes[0] == 'S' ? "srec" : "ihex";
}

TEST(SourcePeerTools, SpanEqualsObjcopyAndSrecCat) {
  if (!Have("objcopy") || !Have("srec_cat")) GTEST_SKIP() << "objcopy or srec_cat (package srecord) missing";
  const fs::path dir = quarvel::testing::FreshTestFolder("quarvel-peers-");
  for (const PeerCase& c : Cases()) {
    const fs::path file = dir / c.name;
    std::ofstream(file, std::ios::binary) << c.bytes;
    uint32_t lowest = 0, start = 0;
    const std::string ours = OurSpan(file, lowest, start);
    EXPECT_EQ(lowest, c.lowest) << c.name;
    const fs::path header = dir / (std::string(c.name) + ".objdump");
    ASSERT_EQ(std::system(("objdump -f -b " + ObjcopyInput(file) + " '" + file.string() + "' > '" + header.string() + "'").c_str()), 0);
    char startText[32];
    std::snprintf(startText, sizeof startText, "start address 0x%0*" PRIx32, ObjcopyInput(file).starts_with("elf64") ? 16 : 8, start);
    EXPECT_NE(Contents(header).find(startText), std::string::npos) << c.name << ": " << startText << " vs\n" << Contents(header);
    const fs::path objcopied = dir / (std::string(c.name) + ".objcopy");
    ASSERT_EQ(std::system(("objcopy -I " + ObjcopyInput(file) + " -O binary --gap-fill 0xFF '" + file.string() +
                           "' '" + objcopied.string() + "'")
                              .c_str()),
              0)
        << c.name;
    EXPECT_TRUE(ours == Contents(objcopied)) << c.name << ": differs from objcopy";
    const std::string kind = ObjcopyInput(file);
    if (kind == "ihex" || kind == "srec") {
      const std::string in = "'" + file.string() + "' " + (kind == "ihex" ? "-intel" : "-motorola");
      char offset[32];
      std::snprintf(offset, sizeof offset, " -offset -0x%" PRIX32, c.lowest);
      const fs::path catted = dir / (std::string(c.name) + ".srec_cat");
      ASSERT_EQ(std::system(("srec_cat -disable-sequence-warnings " + in + offset + " -fill 0xFF -over '(' " + in + offset + " ')' -o '" +
                             catted.string() + "' -binary")
                                .c_str()),
                0)
          << c.name;
      EXPECT_TRUE(ours == Contents(catted)) << c.name << ": differs from srec_cat";
    }
  }
  fs::remove_all(dir);
}

}  // namespace
