// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_reader.h"

#include <gtest/gtest.h>

#include "cfg_test_support.h"
#include "config/cfg_values.h"
#include "config/cfg_writer.h"

using namespace quarvel;
using quarvel::testing::ExampleTable;
using quarvel::testing::Hex;
using quarvel::testing::ManyRows;
using quarvel::testing::Short;
using quarvel::testing::CellRecord;
using quarvel::testing::TableRecord;

namespace {

// A table that differs from everything the tests load.
FileTable Sentinel() {
  // Four rows with the heading. The odd name in row 2 reveals cells that a read should have
  // cleared or should have left alone.
  FileTable t = ManyRows(3);
  t.SetCell(colFileName, 2, "sentinel");
  return t;
}

void ExpectSameCells(const FileTable& actual, const FileTable& expected) {
  // A fatal assertion ends this helper, not the calling test; it keeps the loops from asking for
  // rows that one of the tables lacks.
  ASSERT_EQ(actual.RowCount(), expected.RowCount());
  for (int r = 0; r < expected.RowCount(); ++r) {
    for (int c = 0; c < kColumnCount; ++c) {
      const Cell& a = actual.CellAt(c, r);
      const Cell& e = expected.CellAt(c, r);
      EXPECT_EQ(a.text, e.text) << c << "," << r;
      EXPECT_EQ(a.hasProps, e.hasProps) << c << "," << r;
      // The colour is compared only where the expected cell has properties; without them just the
      // flag must agree.
      if (e.hasProps) {
        EXPECT_EQ(a.fontColor, e.fontColor) << c << "," << r;
      }
      EXPECT_EQ(a.image, e.image) << c << "," << r;
    }
  }
}

// Writes 121 rows, reads them over an unrelated table and compares cell by cell, then writes the
// result again to show that a second trip changes nothing.
TEST(CfgReader, RoundTripKeepsTextsColoursLocksAndImages) {
  const FileTable original = ManyRows(120);
  const std::string bytes = WriteCfg(original);
  FileTable loaded = Sentinel();
  Message error;
  ASSERT_TRUE(ReadCfg(loaded, bytes, &error)) << error;

  // Texts come back as they were shown: sizes and offsets with "0x".
  FileTable expected = original;
  // Storing what GetCell shows turns the original into the form the file carries: a size stored as
  // "00000100" becomes "0x00000100".
  for (int r = 0; r < expected.RowCount(); ++r) {
    for (int c = 0; c < kColumnCount; ++c) expected.SetCell(c, r, original.GetCell(c, r));
  }
  ExpectSameCells(loaded, expected);
  EXPECT_EQ(loaded.CellAt(colFileName, 5).fontColor, clGrayText);
  EXPECT_EQ(loaded.CellAt(colFileName, 4).fontColor, clBlack);
  EXPECT_EQ(loaded.StoredText(colFileName, 4), "D:/固件/第4块.bin");
  EXPECT_TRUE(loaded.IsLocked(3));
  EXPECT_FALSE(loaded.IsLocked(4));
  EXPECT_EQ(loaded.StoredText(colSize, 1), "0x00000100");
  EXPECT_EQ(loaded.CellAt(colLock, 3).image, 0);
  EXPECT_EQ(WriteCfg(loaded), bytes);
}

// One leftover byte is tolerated, but two are taken for the start of a record and must form a
// complete one.
TEST(CfgReader, StrayBytesAtTheEnd) {
  const std::string bytes = WriteCfg(ExampleTable());
  FileTable t = Sentinel();
  EXPECT_TRUE(ReadCfg(t, bytes + "\x07"));
  EXPECT_EQ(t.RowCount(), 2);
  EXPECT_EQ(t.StoredText(colFileName, 1), "C:\\fw\\boot.bin");
  Message error;
  EXPECT_FALSE(ReadCfg(t, bytes + "\x07\x07", &error));
  EXPECT_FALSE(error.empty());
  // Two bytes that begin a complete record are just another record.
  EXPECT_TRUE(ReadCfg(t, bytes + CellRecord(0, 1, "9")));
  EXPECT_EQ(t.StoredText(colIndex, 1), "9");
}

// The old four rows shrink to three, and texts, properties and images of the earlier table are
// gone, although no cell record follows to overwrite them.
TEST(CfgReader, TableRecordAloneGivesEmptyCells) {
  FileTable t = Sentinel();
  ASSERT_TRUE(ReadCfg(t, TableRecord(3)));
  ASSERT_EQ(t.RowCount(), 3);
  for (int r = 0; r < 3; ++r) {
    for (int c = 0; c < kColumnCount; ++c) {
      EXPECT_EQ(t.StoredText(c, r), "");
      EXPECT_FALSE(t.CellAt(c, r).hasProps);
      EXPECT_FALSE(t.CellAt(c, r).image.has_value());
    }
  }
}

// The reader adds no "0x" and does not check a text against its column: "00001000" stays bare and
// a lock cell may hold "7". When a cell comes twice, the later record wins.
TEST(CfgReader, TextsAreStoredAsInTheFile) {
  FileTable t;
  const std::string bytes = TableRecord(3) + CellRecord(colSize, 1, "00001000") +
                            CellRecord(colSize, 2, "0x00002000") + CellRecord(colLock, 1, "7") +
                            CellRecord(colIndex, 2, "first") + CellRecord(colIndex, 2, "");
  ASSERT_TRUE(ReadCfg(t, bytes));
  EXPECT_EQ(t.StoredText(colSize, 1), "00001000");
  EXPECT_EQ(t.StoredText(colSize, 2), "0x00002000");
  EXPECT_EQ(t.StoredText(colLock, 1), "7");
  EXPECT_EQ(t.StoredText(colIndex, 2), "");  // a cell record without text empties the cell
}

TEST(CfgReader, TextEncodingsAndCodePage) {
  FileTable t;
  // 8-bit texts are code page 936; UTF-8 and UTF-16 texts are kept whole.
  const std::string gbkText = Short("Cell") + Hex("06 04 CE C4 BC FE");
  // Tag 12 counts 16-bit units, not bytes, in a little-endian 32-bit number. The 3 units are one
  // for 文 and a surrogate pair for the emoji.
  const std::string utf16 = Short("Cell") + Hex("12 03 00 00 00 87 65 3D D8 00 DE");
  // Tag 14 counts bytes: 1 + 3 + 1 = 5.
  const std::string utf8 = Short("Cell") + Hex("14 05 00 00 00") + "a文b";
  // Built by hand because CellRecord passes its text through the writer, which leaves no way to
  // name the encoding. The 00 after the kind name is an empty record name; the last 00 00 end the
  // value list and the list of nested records.
  auto cell = [](int col, const std::string& value) {
    return Hex("54 50 46 30") + Short("TGridCellIO") + Hex("00") + Short("Col") + Hex("02") +
           std::string(1, static_cast<char>(col)) + Short("Row") + Hex("02 01") + value +
           Short("HasProp") + Hex("08 00 00");
  };
  ASSERT_TRUE(ReadCfg(t, TableRecord(2) + cell(0, gbkText) + cell(1, utf16) + cell(2, utf8)));
  EXPECT_EQ(t.StoredText(0, 1), "文件");
  EXPECT_EQ(t.StoredText(1, 1), "文😀");
  EXPECT_EQ(t.StoredText(2, 1), "a文b");
}

TEST(CfgReader, NamesIgnoreCaseAndTagIsAccepted) {
  std::string bytes = WriteCfg(ExampleTable());
  auto replaceAll = [&](const std::string& from, const std::string& to) {
    // The search resumes one byte further on because a replacement may begin with the text it
    // replaces, as the ID value below does; searching from the same place would never end.
    for (size_t at = bytes.find(from); at != std::string::npos; at = bytes.find(from, at + 1)) {
      bytes.replace(at, from.size(), to);
    }
  };
  replaceAll(Short("HasProp"), Short("hASpROP"));
  replaceAll(Short("clBlack"), Short("CLBLACK"));
  replaceAll(Short("taCenter"), Short("TACENTER"));
  replaceAll(Short("TGridCellIO"), Short("TSomethingIO"));  // kind names are not compared
  const std::string idValue = Short("ID") + Hex("04 00 00 01 00");
  // Inserts a value the writer's table record lacks: tag 03 is a 16-bit integer, and 39 30 is
  // 0x3039, or 12345.
  replaceAll(idValue, idValue + Short("Tag") + Hex("03 39 30"));
  FileTable t;
  Message error;
  ASSERT_TRUE(ReadCfg(t, bytes, &error)) << error;
  EXPECT_EQ(t.StoredText(colFileName, 1), "C:\\fw\\boot.bin");
  EXPECT_EQ(t.CellAt(colFileName, 1).fontColor, clBlack);
  EXPECT_EQ(t.CellAt(colDelete, 1).image, 4);
}

// With FullGrid false the first cell record sets the origin: (100, 500) lands on (0, 0), so (107,
// 503) lands on (7, 3). The declared two rows do not resize the table, and cells without a record
// keep their content.
TEST(CfgReader, PartialGridPlacesCellsRelativeToTheFirst) {
  FileTable t = Sentinel();  // 4 rows
  const std::string bytes = TableRecord(2, false) + CellRecord(100, 500, "a") +
                            CellRecord(101, 502, "b") + CellRecord(107, 503, "c");
  Message error;
  ASSERT_TRUE(ReadCfg(t, bytes, &error)) << error;
  EXPECT_EQ(t.RowCount(), 4);
  EXPECT_EQ(t.StoredText(0, 0), "a");
  EXPECT_EQ(t.StoredText(1, 2), "b");
  EXPECT_EQ(t.StoredText(7, 3), "c");
  EXPECT_EQ(t.StoredText(colFileName, 1), Sentinel().StoredText(colFileName, 1));
  EXPECT_TRUE(t.CellAt(colLock, 1).image.has_value());
  // Outside the table the read fails.
  EXPECT_FALSE(ReadCfg(t, TableRecord(2, false) + CellRecord(5, 5, "a") + CellRecord(4, 5, "b")));
  EXPECT_FALSE(ReadCfg(t, TableRecord(2, false) + CellRecord(0, 0, "a") + CellRecord(0, 4, "b")));
}

// The table is changed only after its whole record has been accepted. The 100-byte piece ends
// within the name FullGrid, so even with valid counts, widths and heights already read, nothing
// may have been applied.
TEST(CfgReader, FailureInTheTableRecordLeavesTheTable) {
  const std::string good = WriteCfg(ExampleTable());
  const std::string bad[] = {
      TableRecord(3, true, 8, "18,18"),  // fewer heights than rows
      good.substr(0, 100),
      TableRecord(2, true, 9),
  };
  for (const std::string& bytes : bad) {
    FileTable t = Sentinel();
    EXPECT_FALSE(ReadCfg(t, bytes));
    ExpectSameCells(t, Sentinel());
  }
}

// Once the table record is accepted there is no rollback: the new size and the cells read so far
// stay, in contrast to a fault in the table record itself.
TEST(CfgReader, LaterFailureKeepsWhatWasRead) {
  // Three rows; the fault is in the lock cell of row 1, after its property
  // record was read.
  const FileTable source = ManyRows(2);
  std::string bytes = WriteCfg(source);
  const size_t lockGraphic = bytes.find(Short("ctDataImage"));
  ASSERT_NE(lockGraphic, std::string::npos);
  // The wrong name has the same length, so the length byte still fits and the image kind is the
  // only fault.
  bytes.replace(lockGraphic, Short("ctDataImage").size(), Short("ctDataImagX"));

  FileTable t = Sentinel();
  ASSERT_EQ(t.RowCount(), 4);
  EXPECT_FALSE(ReadCfg(t, bytes));
  ASSERT_EQ(t.RowCount(), 3);
  EXPECT_EQ(t.StoredText(colIndex, 0), "索引");
  EXPECT_EQ(t.StoredText(colFileName, 1), source.StoredText(colFileName, 1));
  EXPECT_EQ(t.CellAt(colFileName, 1).fontColor, clBlack);
  // Compared with GetCell because the file carries the shown text; StoredText of the source would
  // lack the "0x".
  EXPECT_EQ(t.StoredText(colOffset, 1), source.GetCell(colOffset, 1));
  EXPECT_EQ(t.StoredText(colLock, 1), "0");
  EXPECT_TRUE(t.CellAt(colLock, 1).hasProps);
  EXPECT_FALSE(t.CellAt(colLock, 1).image.has_value());
  // Cells come row by row, so the columns after the lock cell were not reached and must be blank.
  for (int c = colMoveUp; c < kColumnCount; ++c) {
    EXPECT_EQ(t.StoredText(c, 1), "") << c;
    EXPECT_FALSE(t.CellAt(c, 1).hasProps) << c;
  }
  for (int c = 0; c < kColumnCount; ++c) {
    // Row 2 held "sentinel" before the read; an empty text shows that the old rows were cleared,
    // not merely left unfilled.
    EXPECT_EQ(t.StoredText(c, 2), "") << c;
    EXPECT_FALSE(t.CellAt(c, 2).image.has_value()) << c;
  }
}

TEST(CfgReader, MalformedInputsFail) {
  const std::string good = WriteCfg(ExampleTable());
  // Edits the first match in a fresh copy of the good bytes. A pattern that is not found is
  // reported by name, so a change in the writer's output shows up here rather than as a puzzling
  // result further down.
  auto replaced = [&](const std::string& from, const std::string& to) {
    std::string s = good;
    const size_t at = s.find(from);
    EXPECT_NE(at, std::string::npos) << from;
    if (at != std::string::npos) s.replace(at, from.size(), to);
    return s;
  };
  // 0A is the length of "0x00001000", the form in which the writer stores the example's size.
  const std::string sizeCell = Short("Cell") + Hex("06 0A") + "0x00001000";
  // Column and row together pick the size cell of row 1; the column alone would match the
  // heading's cell first.
  const std::string sizeFields = Short("Col") + Hex("02 02") + Short("Row") + Hex("02 01");
  struct Case {
    const char* what;
    std::string bytes;
  };
  // Most edits break one rule and keep lengths consistent. The boundary values matter: column
  // 65537 cut to 16 bits would be the valid column 1; 0x7FFFFFFF UTF-16 units double to 0xFFFFFFFE
  // bytes; and 0x80000000 is negative as a signed 32-bit number. For 65537 rows a single height is
  // passed so that the helper does not build the whole list.
  const Case cases[] = {
      {"empty file", ""},
      {"one byte", "T"},
      {"wrong signature", "TPF1" + good.substr(4)},
      {"ends inside a record", good.substr(0, good.size() - 3)},
      {"ends inside the table record", good.substr(0, 50)},
      {"unknown value name", replaced(Short("HasProp") + Hex("08"), Short("HasProq") + Hex("08"))},
      {"text tag for an integer",
       replaced(sizeFields, Short("Col") + Hex("06 01") + "2" + Short("Row") + Hex("02 01"))},
      {"integer tag for a text", replaced(sizeCell, Short("Cell") + Hex("02 05"))},
      {"unknown tag", replaced(sizeCell, Short("Cell") + Hex("0A 00 00 00 00"))},
      {"unknown colour", replaced(Short("clBlack"), Short("clBlick"))},
      {"unknown enumeration name", replaced(Short("taCenter"), Short("taMiddle"))},
      {"unknown font style",
       replaced(Short("CellProperties.FontStyle") + Hex("0B 00"),
                Short("CellProperties.FontStyle") + Hex("0B") + Short("fsBlink") + Hex("00"))},
      {"another image kind", replaced(Short("ctDataImage"), Short("ctBitmap"))},
      {"record name",
       replaced(Short("TGridCellIO") + Hex("00"), Short("TGridCellIO") + Short("x"))},
      {"nested record",
       replaced(Short("HasProp") + Hex("08 00 00"), Short("HasProp") + Hex("08 00 01"))},
      {"too few widths", replaced("32,414,70,70,22,22,22,22", "32,414,70,70,22,22,22,,")},
      {"width not a number", replaced("32,414,70,70,22,22,22,22", "32,414,70,70,22,22,22,2x")},
      {"height with a space", replaced("18,18", "18, 8")},
      {"seven columns",
       replaced(Short("ColCount") + Hex("02 08"), Short("ColCount") + Hex("02 07"))},
      {"one row", replaced(Short("RowCount") + Hex("02 02"), Short("RowCount") + Hex("02 01"))},
      {"too many rows", TableRecord(65537, true, 8, "18")},
      {"negative rows", TableRecord(-5)},
      {"row outside the table", good + CellRecord(0, 2, "x")},
      {"column outside the table", good + CellRecord(8, 1, "x")},
      {"column beyond 16 bits", good + CellRecord(65536 + 1, 1, "x")},
      {"text longer than the data", replaced(sizeCell, Short("Cell") + Hex("0C FF FF FF FF"))},
      {"UTF-16 longer than the data", replaced(sizeCell, Short("Cell") + Hex("12 FF FF FF 7F"))},
      {"UTF-8 longer than the data", replaced(sizeCell, Short("Cell") + Hex("14 00 00 00 80"))},
      {"missing HasProp", replaced(Short("HasProp") + Hex("08"), Short("Tag") + Hex("02 00"))},
      {"missing RowCount", replaced(Short("RowCount") + Hex("02 02"), "")},
  };
  for (const Case& c : cases) {
    // A new table per case, since a failure after the table record leaves a partly read one.
    FileTable t = Sentinel();
    Message error;
    EXPECT_FALSE(ReadCfg(t, c.bytes, &error)) << c.what;
    EXPECT_FALSE(error.empty()) << c.what;
  }
  FileTable t;
  Message error;
  // The unedited bytes must load, which ties the failures above to the edits.
  EXPECT_TRUE(ReadCfg(t, good, &error)) << error;
}

}  // namespace
