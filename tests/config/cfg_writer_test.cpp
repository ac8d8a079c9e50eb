// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_writer.h"

#include <gtest/gtest.h>

#include "cfg_test_support.h"
#include "config/cfg_values.h"

using namespace quarvel;
using quarvel::testing::ExampleTable;
using quarvel::testing::Hex;
using quarvel::testing::RecordSizes;
using quarvel::testing::Short;

namespace {

// Compares the bytes of WriteCfg with records spelled out by hand, and checks the integer and text
// encoders on their limits. An image cell is three records in a row: the cell (48 bytes), its
// properties (668) and its graphic (340). The worked example first pins the list of record sizes,
// then adds those sizes up to find single records, so a record that changes length moves every
// offset after it. Tables with many rows, with no file and with an unnamed colour cover what the
// example does not reach.
std::vector<size_t> ImageCellRecords(int cells) {
  std::vector<size_t> out;
  for (int i = 0; i < cells; ++i) out.insert(out.end(), {48, 668, 340});
  return out;
}

TEST(CfgWriter, WorkedExampleRecordByRecord) {
  // The second argument ends up as the ID of the table record: 0x10000 is written there as 04 00
  // 00 01 00.
  const std::string bytes = WriteCfg(ExampleTable(), 0x10000);
  EXPECT_EQ(bytes.size(), 5610u);

  // The table record comes first, then the eight header cells (54 to the last 40), then row 1:
  // index 48, file name 61 with its properties 668, size 57 and offset 57. The four image cells
  // follow.
  std::vector<size_t> expected = {113, 54, 56, 54, 58, 40, 40, 40, 40, 48, 61, 668, 57, 57};
  const auto images = ImageCellRecords(4);
  expected.insert(expected.end(), images.begin(), images.end());
  EXPECT_EQ(RecordSizes(bytes), expected);

  // Each name has its length in front and a tagged value behind: 02 is a one-byte integer, 06 a
  // short text, 09 true. The length 18 of ColWidths is hexadecimal, for 24 characters. Two zero
  // bytes end the record.
  const std::string tableRecord =
      Hex("54 50 46 30") + Short("TGridPropIO") + Hex("00") + Short("ColCount") + Hex("02 08") +
      Short("RowCount") + Hex("02 02") + Short("ColWidths") + Hex("06 18") +
      "32,414,70,70,22,22,22,22" + Short("RowHeights") + Hex("06 05") + "18,18" +
      Short("FullGrid") + Hex("09") + Short("ID") + Hex("04 00 00 01 00") + Hex("00 00");
  ASSERT_EQ(tableRecord.size(), 113u);
  EXPECT_EQ(bytes.substr(0, 113), tableRecord);

  // Row 1, column 2: the size as shown, with its prefix.
  const std::string sizeCell = Hex("54 50 46 30") + Short("TGridCellIO") + Hex("00") +
                               Short("Col") + Hex("02 02") + Short("Row") + Hex("02 01") +
                               Short("Cell") + Hex("06 0A") + "0x00001000" + Short("HasProp") +
                               Hex("08 00 00");
  ASSERT_EQ(sizeCell.size(), 57u);
  // Skips the table record, the eight header cells, the index cell and the file-name cell with its
  // properties, which gives 1272.
  const size_t sizeCellAt = 113 + 54 + 56 + 54 + 58 + 4 * 40 + 48 + 61 + 668;
  EXPECT_EQ(bytes.substr(sizeCellAt, 57), sizeCell);

  // Row 0, column 4: no text, so no Cell value.
  const std::string emptyCell = Hex("54 50 46 30") + Short("TGridCellIO") + Hex("00") +
                                Short("Col") + Hex("02 04") + Short("Row") + Hex("02 00") +
                                Short("HasProp") + Hex("08 00 00");
  EXPECT_EQ(bytes.substr(113 + 54 + 56 + 54 + 58, 40), emptyCell);

  // The lock cell's property record starts with these values.
  const size_t lockProps = sizeCellAt + 57 + 57 + 48;
  // The property record starts at 1434, behind the size cell, the offset cell and the lock cell's
  // own 48 bytes. The spans 02 FF are the integer -1.
  const std::string propHead = Hex("54 50 46 30") + Short("TGridCellPropIO") + Hex("00") +
                               Short("CellProperties.IsBaseCell") + Hex("09") +
                               Short("CellProperties.CellSpanX") + Hex("02 FF") +
                               Short("CellProperties.CellSpanY") + Hex("02 FF") +
                               Short("CellProperties.Alignment") + Hex("07") + Short("taCenter") +
                               Short("CellProperties.BorderColor") + Hex("07") + Short("clBlack");
  EXPECT_EQ(bytes.substr(lockProps, propHead.size()), propHead);
  const std::string props = bytes.substr(lockProps, 668);
  EXPECT_NE(props.find(Short("CellProperties.FontStyle") + Hex("0B 00")), std::string::npos);
  EXPECT_NE(props.find(Short("CellProperties.FontName") + Hex("06 05") + "Arial"),
            std::string::npos);
  EXPECT_NE(props.find(Short("CellProperties.FontColor") + Hex("07") + Short("clWindowText")),
            std::string::npos);
  // 09 is true and announces the graphic record that follows. The two zero bytes in the pattern
  // show that HasGraphic is the last value.
  EXPECT_NE(props.find(Short("HasGraphic") + Hex("09 00 00")), std::string::npos);

  // The file-name cell: left-aligned, black, no image.
  const std::string nameProps = bytes.substr(sizeCellAt - 668, 668);
  EXPECT_NE(nameProps.find(Short("CellProperties.Alignment") + Hex("07") + Short("taLeftJustify")),
            std::string::npos);
  EXPECT_NE(nameProps.find(Short("CellProperties.FontColor") + Hex("07") + Short("clBlack")),
            std::string::npos);
  // 08 is false, and the size cell follows directly with no graphic record between.
  EXPECT_NE(nameProps.find(Short("HasGraphic") + Hex("08 00 00")), std::string::npos);

  // The images keep the index they were attached with: 0, 2, 3, 4.
  size_t graphic = lockProps + 668;
  for (int index : {0, 2, 3, 4}) {
    const std::string record = bytes.substr(graphic, 340);
    // Skips the four signature bytes; 15 is the length byte plus the 14 letters of the name.
    EXPECT_EQ(record.substr(4, 15), Short("TGridGraphicIO")) << index;
    EXPECT_NE(record.find(Short("CellGraphic.CellType") + Hex("07") + Short("ctDataImage")),
              std::string::npos);
    EXPECT_NE(record.find(Short("CellGraphic.CellIndex") + Hex("02") +
                          std::string(1, static_cast<char>(index))),
              std::string::npos)
        << index;
    // From one graphic to the next lie its own 340 bytes and the next cell's 48 and 668. The
    // fourth starts at 5270 and ends at 5610, the end of the file.
    graphic += 340 + 48 + 668;
  }
}

TEST(CfgWriter, SmallestIntegerTag) {
  // Values are signed, lowest byte first, in the narrowest of one, two or four bytes that holds
  // them. 128 needs two bytes because 02 80 already means -128, and 65535 needs four because 03 FF
  // FF would be read as -1.
  const std::pair<int64_t, const char*> cases[] = {
      {0, "02 00"},
      {127, "02 7F"},
      {-1, "02 FF"},
      {-128, "02 80"},
      {128, "03 80 00"},
      {-129, "03 7F FF"},
      {32767, "03 FF 7F"},
      {-32768, "03 00 80"},
      {32768, "04 00 80 00 00"},
      {-32769, "04 FF 7F FF FF"},
      {65535, "04 FF FF 00 00"},
  };
  for (const auto& [value, hex] : cases) EXPECT_EQ(EncodeInteger(value), Hex(hex)) << value;
}

TEST(CfgWriter, TextTagFollowsTheShorterEncoding) {
  struct Case {
    std::string text;
    std::string head;  // tag and length
  };
  const std::string nineAscii = "D:/fw/b/a";
  // ASCII text takes tag 06 up to 255 bytes and 0C beyond. Other text takes the shorter of UTF-16
  // and UTF-8, with UTF-16 on a tie: two ASCII and two Chinese characters need 8 bytes either way,
  // while with three ASCII characters it is 10 against 9.
  const Case cases[] = {
      {std::string(255, 'a'), Hex("06 FF")}, {std::string(256, 'a'), Hex("0C 00 01 00 00")},
      {"文件名", Hex("12 03 00 00 00")},     {nineAscii + "固件", Hex("14 0F 00 00 00")},
      {"ab固件", Hex("12 04 00 00 00")},   // as many Chinese as ASCII characters
      {"abc固件", Hex("14 09 00 00 00")},  // fewer Chinese than ASCII characters
      {"固件ab", Hex("12 04 00 00 00")},
  };
  for (const Case& c : cases) {
    const std::string encoded = EncodeText(c.text);
    EXPECT_EQ(encoded.substr(0, c.head.size()), c.head) << c.text;
    // A UTF-16 payload cannot equal the UTF-8 text, so these cases check only the head; one whole
    // payload is compared below.
    if (c.head[0] != tagWString) {
      EXPECT_EQ(encoded.substr(c.head.size()), c.text) << c.text;
    }
  }
  EXPECT_EQ(EncodeText("文件名"), Hex("12 03 00 00 00 87 65 F6 4E 0D 54"));
  EXPECT_EQ(EncodeText("1"), Hex("06 01 31"));
}

TEST(CfgWriter, ColumnAndRowFrom128TakeTwoBytes) {
  FileTable t;
  SetUpTable(t);
  // The count includes the header, so the last row is 299, or 0x012B, written as 2B 01.
  t.SetRowCount(300);
  const std::string bytes = WriteCfg(t);
  const std::string row127 = Short("Col") + Hex("02 00") + Short("Row") + Hex("02 7F");
  const std::string row128 = Short("Col") + Hex("02 00") + Short("Row") + Hex("03 80 00");
  const std::string row299 = Short("Col") + Hex("02 07") + Short("Row") + Hex("03 2B 01");
  EXPECT_NE(bytes.find(row127), std::string::npos);
  EXPECT_NE(bytes.find(row128), std::string::npos);
  EXPECT_NE(bytes.find(row299), std::string::npos);
  EXPECT_NE(bytes.find(Short("RowCount") + Hex("03 2C 01")), std::string::npos);
}

TEST(CfgWriter, EmptyTable) {
  FileTable t;
  SetUpTable(t);
  const std::string bytes = WriteCfg(t);
  // Header cells, then row 1: index "1", three empty cells without
  // properties, four image cells.
  std::vector<size_t> expected = {113, 54, 56, 54, 58, 40, 40, 40, 40, 48, 40, 40, 40};
  const auto images = ImageCellRecords(4);
  expected.insert(expected.end(), images.begin(), images.end());
  EXPECT_EQ(RecordSizes(bytes), expected);
  // This is 723 less than the worked example: its name cell with properties and its two number
  // cells take 61 + 668 + 57 + 57 = 843 bytes, the three empty cells here 120.
  EXPECT_EQ(bytes.size(), 4887u);
  EXPECT_NE(bytes.find(Short("RowHeights") + Hex("06 05") + "18,18"), std::string::npos);

  // Once the file name has a colour, its cell carries a property record.
  t.SetCellFontColor(colFileName, 1, clGrayText);
  const auto sizes = RecordSizes(WriteCfg(t));
  ASSERT_GT(sizes.size(), 12u);
  // Entry 10 is the file-name cell, behind the table record, eight header cells and the index
  // cell. It stays at 40 bytes because HasProp only turns from 08 to 09; the new record is entry
  // 11.
  EXPECT_EQ(sizes[10], 40u);
  EXPECT_EQ(sizes[11], 668u + 3);  // clGrayText is three letters longer than clBlack
}

TEST(CfgWriter, ColoursWithoutANameAreIntegers) {
  FileTable t = ExampleTable();
  t.SetCellFontColor(colFileName, 1, 0x00123456);
  const std::string bytes = WriteCfg(t);
  EXPECT_NE(bytes.find(Short("CellProperties.FontColor") + Hex("04 56 34 12 00")),
            std::string::npos);
}

}  // namespace
