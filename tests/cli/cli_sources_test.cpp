// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX, S-record and ELF sources through quarvel-cli: a bootloader .hex,
// an application .elf and a data .bin give the image srec_cat and objcopy
// give for the same files and offsets, from a list of files and from a
// project made with add --base; broken files are refused by name and line.
#include <cstdlib>

#include "../sources/elf_maker.h"
#include "../sources/record_text.h"
#include "cli_test_support.h"
#include "sources/source_image.h"

using namespace quarvel;
using namespace quarvel::test;

namespace {

bool Have(const char* tool) {
  return std::system((std::string("command -v ") + tool + " >/dev/null 2>&1").c_str()) == 0;
}

// The runs of data a record file holds, read by our own reader.
SourceImage RecordsOf(const std::string& text, SourceFormat format) {
  MemoryInput input(text);
  SourceImage image;
  EXPECT_EQ(Worded(ScanSource(format, input, "out", image), Language::Chinese), "");
  return image;
}

class CliSourcesTest : public CliTest {
 protected:
  void SetUp() override {
    CliTest::SetUp();
    // Bootloader: two runs with a hole, the second across a 64 KiB line.
    boot_ = DataPattern(1, 0x600);
    std::ofstream(dir_ / "boot.hex", std::ios::binary)
        << IntelData(0x08000000, boot_.substr(0, 0x200), 16) + IntelData(0x0800FF00, boot_.substr(0x200), 16) +
               IntelRecord(5, 0, Long(0x08000101)) + IntelRecord(1, 0, "");
    // Application linked at 0x08010000 (boot's span ends at 0x08010300):
    // code, initialised data stored after it, .bss.
    app_ = DataPattern(2, 0x900);
    std::ofstream(dir_ / "app.elf", std::ios::binary)
        << MakeElf(false, false,
                   {{0x08010400, 0x08010400, app_.substr(0, 0x800)},
                    {0x08010C00, 0x20000000, app_.substr(0x800)},
                    {0x20000100, 0x20000100, "", 0x2000}});
    data_ = MakeFile("data.bin", 0x123, 'd');
  }

  // srec_cat's image of the three: boot.hex and app.elf (through objcopy)
  // moved so that their lowest addresses land at `boot` and `app`, data.bin
  // at `data`, the rest 0xFF.
  std::string PeerImage(uint32_t boot, uint32_t app, uint32_t data) {
    const std::string appBin = Path("app.objcopy.bin"), out = Path("peer.bin");
    EXPECT_EQ(std::system(("objcopy -I elf32-little -O binary --gap-fill 0xFF " + Path("app.elf") + " " + appBin).c_str()), 0);
    char command[2048];
    std::snprintf(command, sizeof command,
                  "srec_cat '(' %s -intel -offset -0x08000000 -offset 0x%X %s -binary -offset 0x%X %s -binary "
                  "-offset 0x%X ')' -fill 0xFF 0 0x%X -o %s -binary",
                  Path("boot.hex").c_str(), boot, appBin.c_str(), app, data_.c_str(), data, data + 0x123,
                  out.c_str());
    EXPECT_EQ(std::system(command), 0) << command;
    return ReadAll(out);
  }

  std::string boot_, app_, data_;
};

TEST_F(CliSourcesTest, HexElfAndBinMergeAsSrecCatAndObjcopyMergeThem) {
  if (!Have("objcopy") || !Have("srec_cat")) GTEST_SKIP() << "objcopy or srec_cat (package srecord) missing";
  // Files at offsets of their own.
  CliRun r = Cli({"merge", "-o", Path("pairs.bin"), "0", Path("boot.hex"), "0x10400", Path("app.elf"), "0x11000",
                  data_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadAll(Path("pairs.bin")) == PeerImage(0, 0x10400, 0x11000));

  // A project: the record and ELF files locked at their linked addresses
  // less the base, the data after them.
  const std::string cfg = Path("p.Cfg");
  r = Cli({"add", cfg, "--base", "0x08000000", Path("boot.hex"), Path("app.elf")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  r = Cli({"add", cfg, "--offset", "0x11000", data_});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  CliRun l = Cli({"list", cfg, "--json"});
  EXPECT_NE(l.out.find("boot.hex\", \"size\": \"0x00010300\", \"offset\": \"0x00000000\", \"locked\": true"),
            std::string::npos)
      << l.out;
  EXPECT_NE(l.out.find("app.elf\", \"size\": \"0x00000900\", \"offset\": \"0x00010400\", \"locked\": true"),
            std::string::npos)
      << l.out;
  r = Cli({"merge", cfg, "-o", Path("project.bin")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  const std::string expected = PeerImage(0, 0x10400, 0x11000);
  EXPECT_TRUE(ReadAll(Path("project.bin")) == expected);
  const std::string report = ReadAll(Path("project.txt"));
  EXPECT_NE(report.find("0x00010300"), std::string::npos) << "boot.hex reported as its span";

  // Records at the linked addresses with the fill asked for: every byte back
  // where it was linked, the fill between.
  r = Cli({"merge", cfg, "-o", Path("image.hex"), "--base", "0x08000000", "--fill", "0xFF"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  ASSERT_EQ(std::system(("srec_cat " + Path("image.hex") + " -intel -offset -0x08000000 -o " + Path("back.bin") +
                         " -binary")
                            .c_str()),
            0);
  EXPECT_TRUE(ReadAll(Path("back.bin")) == expected);

  // Without --fill: records for the files' data only, none for boot.hex's
  // hole, as with --sparse.
  r = Cli({"merge", cfg, "-o", Path("sparse.srec"), "--base", "0x08000000", "--sparse"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  fs::create_directories(dir_ / "default");
  r = Cli({"merge", cfg, "-o", (dir_ / "default" / "sparse.srec").string(), "--base", "0x08000000"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_TRUE(ReadAll((dir_ / "default" / "sparse.srec").string()) == ReadAll(Path("sparse.srec")));
  const SourceImage sparse = RecordsOf(ReadAll(Path("sparse.srec")), SourceFormat::SRecord);
  std::vector<std::pair<uint32_t, uint32_t>> runs;
  for (const DataExtent& e : sparse.extents) {
    if (!runs.empty() && runs.back().first + runs.back().second == e.address) {
      runs.back().second += e.length;
    } else {
      runs.push_back({e.address, e.length});
    }
  }
  const std::vector<std::pair<uint32_t, uint32_t>> data = {
      {0x08000000, 0x200}, {0x0800FF00, 0x400}, {0x08010400, 0x900}, {0x08011000, 0x123}};
  EXPECT_EQ(runs, data);
}

TEST_F(CliSourcesTest, BrokenFilesAreRefusedByLineAndHexThatIsNotHexIsRaw) {
  const std::string cfg = Path("p.Cfg");
  std::ofstream(dir_ / "bad.hex", std::ios::binary)
      << IntelRecord(4, 0, Word(0x0800)) + IntelRecord(0, 0, "abcd") + IntelRecord(0, 4, "efgh", 1);
  CliRun r = Cli({"add", cfg, data_, Path("bad.hex")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("bad.hex\"第 3 行：校验和错误。"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(cfg)) << "nothing added";
  r = Cli({"merge", "-o", Path("out.bin"), data_, Path("bad.hex")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("第 3 行：校验和错误"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("out.bin")));

  r = Cli({"add", cfg, "--base", "0x08001000", Path("boot.hex")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("的最低地址 0x08000000 低于基地址 0x08001000"), std::string::npos) << r.err;

  // A .hex of binary bytes is merged as its bytes, and said so; a .hex of
  // text that is not records is refused, naming the line.
  std::ofstream(dir_ / "notes.hex", std::ios::binary) << "; build 42\n" + IntelRecord(0, 0, "ab");
  r = Cli({"merge", "-o", Path("out.bin"), Path("notes.hex")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("notes.hex\"第 1 行：不是 Intel HEX 记录。"), std::string::npos) << r.err;
  EXPECT_FALSE(fs::exists(Path("out.bin")));
  MakeFile("table.hex", 0x40, '\x01');
  r = Cli({"add", cfg, Path("table.hex")});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_NE(r.err.find("table.hex\"的内容不是 Intel HEX，按原始字节读取。"), std::string::npos) << r.err;
  CliRun l = Cli({"list", cfg, "--json"});
  EXPECT_NE(l.out.find("table.hex\", \"size\": \"0x00000040\", \"offset\": \"0x00000000\", \"locked\": false"),
            std::string::npos)
      << l.out;
  // A project whose listed .hex broke since it was added names the line.
  std::ofstream(dir_ / "table.hex", std::ios::binary) << IntelRecord(0, 0, "ab") + IntelRecord(7, 0, "");
  r = Cli({"merge", cfg, "-o", Path("out.bin")});
  EXPECT_EQ(r.exitCode, 1);
  EXPECT_NE(r.err.find("第 2 行：未知的记录类型 07"), std::string::npos) << r.err;
  // rebuild and map go on with it as an empty file, and say why.
  for (const std::string command : {"rebuild", "map"}) {
    r = command == "map" ? Cli({"map", cfg, "-o", Path("m.svg")}) : Cli({"rebuild", cfg});
    EXPECT_EQ(r.exitCode, 0) << command << r.err;
    EXPECT_NE(r.err.find("table.hex\"第 2 行：未知的记录类型 07。\nquarvel-cli: 警告：第 1 行的源文件"),
              std::string::npos)
        << command << r.err;
  }
}

}  // namespace
