// SPDX-License-Identifier: GPL-3.0-or-later
// Texts of configuration files: how each text tag is decoded, and file names
// from any script surviving a save and a load on disk.

#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>

#include "../test_folder.h"
#include "cfg_test_support.h"
#include "config/cfg_file.h"
#include "config/cfg_values.h"
#include "config/cfg_writer.h"
#include "platform/text_conversion.h"

using namespace quarvel;
using quarvel::testing::Hex;
namespace fs = std::filesystem;

namespace {

// Decodes hand-built tag-and-payload bytes with ByteCursor and compares the UTF-8 that comes out,
// then sends file names of several scripts through a save and a load. The expected replacement
// depends on the tag: a bad 8-bit byte gives a question mark, a bad UTF-16 unit or UTF-8 sequence
// gives kFffd. The round trip compares the names first and the re-encoded bytes of both tables
// last.
constexpr const char* kFffd = "\xEF\xBF\xBD";

TEST(CfgText, EachTextTagDecodesToValidUtf8) {
  // GBK leaves A1 40 (its user-defined area) unmapped; Windows' code page 936
  // maps that area to the private use area. Either way the pair is one
  // character and the byte after it is kept.
  const std::string kA140 = CodePage936ToUtf8("\xA1\x40") == "?" ? "?" : "\uE4C6";
  // Tag 06 has a one-byte length; 0C, 12 and 14 have four bytes, lowest first. Under 12 the length
  // counts UTF-16 units: the four characters ending in Hangul say 5, because the emoji is a
  // surrogate pair, and fill 10 bytes. Under 14 it counts bytes. The cut emoji F0 9F 94 gives one
  // replacement, while C0 AF gives two and ED A0 80 three, one for each byte.
  const struct {
    const char* what;
    std::string value;  // tag and payload
    std::string text;
  } cases[] = {
      {"GBK Chinese, short", Hex("06 04 CE C4 BC FE"), "文件"},
      {"GBK Chinese, long", Hex("0C 08 00 00 00 D6 D0 CE C4 2E 62 69 6E"), "中文.bin"},
      {"bad lead byte keeps the space after it", Hex("06 03 81 20 61"), "? a"},
      {"bad lead byte before DEL", Hex("06 03 81 7F 62"), "?\x7F" "b"},
      {"lead and trail without a mapping are one character", Hex("06 03 A1 40 41"), kA140 + "A"},
      {"lone lead byte at the end", Hex("06 02 61 81"), "a?"},
      {"lone lead byte at the end, long", Hex("0C 02 00 00 00 61 81"), "a?"},
      {"0x80 and 0xFF", Hex("06 03 80 FF 41"), "€?A"},
      {"UTF-16 beyond GBK", Hex("12 05 00 00 00 4D 00 E4 00 3D D8 27 DD 5C D5"), "Mä🔧한"},
      {"UTF-16 unpaired high surrogate", Hex("12 02 00 00 00 3D D8 61 00"),
       std::string(kFffd) + "a"},
      {"UTF-16 unpaired low surrogate at the end", Hex("12 02 00 00 00 61 00 27 DD"),
       "a" + std::string(kFffd)},
      {"UTF-8 beyond GBK", Hex("14 08 00 00 00") + "é_ñ_ø", "é_ñ_ø"},
      {"UTF-8 emoji", Hex("14 05 00 00 00") + "🔧x", "🔧x"},
      {"UTF-8 invalid byte", Hex("14 03 00 00 00 61 FF 62"), "a" + std::string(kFffd) + "b"},
      {"UTF-8 cut emoji", Hex("14 04 00 00 00 F0 9F 94 78"), std::string(kFffd) + "x"},
      {"UTF-8 encoded surrogate", Hex("14 03 00 00 00 ED A0 80"),
       std::string(kFffd) + kFffd + kFffd},
      {"UTF-8 overlong slash", Hex("14 02 00 00 00 C0 AF"), std::string(kFffd) + kFffd},
  };
  for (const auto& c : cases) {
    ByteCursor cursor(c.value);
    const TaggedValue v = cursor.Value();
    EXPECT_TRUE(v.IsText()) << c.what;
    EXPECT_EQ(v.text, c.text) << c.what;
    // The cursor must stand right behind the payload even after malformed text, or the next value
    // would be read from the wrong byte.
    EXPECT_EQ(cursor.Remaining(), 0u) << c.what;
  }
}

TEST(CfgText, FileNamesOfAnyScriptSurviveSaveAndLoad) {
  const fs::path dir = quarvel::testing::FreshTestFolder("cfgtext");
  const std::string names[] = {
      "/fw/März.bin", "/fw/한글.bin", "/fw/é_ñ_ø.bin", "/fw/🔧 tool.bin",
      "/固件/引导程序.bin", "D:\\混合\\März_한글_🔧 固件.bin",
  };
  FileTable table;
  SetUpTable(table);
  int r = 1;
  for (const std::string& name : names) {
    // A table fresh from SetUpTable already has row 1 below its header, so the first name uses
    // that row and only later names append one.
    if (r > 1) table.AppendRow();
    table.SetCell(colIndex, r, std::to_string(r));
    table.SetCell(colFileName, r, name);
    table.SetCellFontColor(colFileName, r, clBlack);
    AttachRowImages(table, r, false);
    ++r;
  }
  const std::string path = (dir / "names.Cfg").string();
  Message error;
  ASSERT_TRUE(SaveCfgFile(table, path, kCfgTableId, &error)) << error;
  FileTable loaded;
  SetUpTable(loaded);
  ASSERT_TRUE(LoadCfgFile(loaded, path, &error)) << error;
  ASSERT_EQ(loaded.RowCount(), table.RowCount());
  // Row 0 is the header, so the name of row 1 is names[0].
  for (int row = 1; row < table.RowCount(); ++row) {
    EXPECT_EQ(loaded.GetCell(colFileName, row), names[row - 1]);
  }
  // Writing both tables again also compares what the loop above leaves out, such as the index
  // texts, colours and images.
  EXPECT_EQ(WriteCfg(loaded), WriteCfg(table));
  fs::remove_all(dir);
}

}  // namespace
