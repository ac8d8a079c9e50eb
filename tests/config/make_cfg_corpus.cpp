// SPDX-License-Identifier: GPL-3.0-or-later
// Writes the fuzzing seed corpus into the folder given as the argument:
// files the writer makes, a few with what only foreign files hold (a
// partial grid, Tag values, a floating-point value, long 8-bit texts), and
// a table at the row limit.
#include <fstream>
#include <iostream>

#include "cfg_test_support.h"
#include "config/cfg_reader.h"
#include "config/cfg_values.h"
#include "config/cfg_writer.h"

using namespace quarvel;

namespace {

void Put(const std::string& dir, const std::string& name, const std::string& bytes) {
  std::ofstream(dir + "/" + name, std::ios::binary) << bytes;
}

std::string ForeignFile() {
  RecordWriter w;
  w.Begin("TGridPropIO");
  w.Integer("Tag", 7);
  w.Integer("ColCount", 8);
  w.Integer("RowCount", 3);
  w.Boolean("FullGrid", false);
  w.End();
  w.Begin("TGridCellIO");
  w.Integer("Col", 200);
  w.Integer("Row", 40000);
  w.Text("Cell", std::string(300, 'x'));
  w.Boolean("HasProp", true);
  w.End();
  w.Begin("TGridCellPropIO");
  w.Color("CellProperties.FontColor", 0x00123456);
  w.Ident("CellProperties.Editor", "edMaskEditBtn");
  w.Boolean("HasGraphic", true);
  w.End();
  std::string bytes = w.Take();
  RecordWriter g;
  g.Begin("TGridGraphicIO");
  g.Ident("CellGraphic.CellType", "ctDataImage");
  g.Integer("CellGraphic.CellIndex", 1);
  g.Text("CellGraphic.CellText", "图");
  std::string graphic = g.Take();
  // CellValue 1.0 as an 80-bit number.
  graphic += std::string(1, 21) + "CellGraphic.CellValue" + '\x05' +
             std::string("\x00\x00\x00\x00\x00\x00\x00\x80\xFF\x3F", 10);
  graphic += std::string(2, '\0');
  return bytes + graphic + "\x01";
}

// A full grid of kCfgMaxRows rows with cells only in the last one: the
// table record alone takes about 197 KB, so the fuzzer reaches row counts
// near the limit from here rather than by growing small inputs.
std::string RowLimitFile() {
  const int last = kCfgMaxRows - 1;
  RecordWriter nameProps;
  nameProps.Begin("TGridCellPropIO");
  nameProps.Color("CellProperties.FontColor", clGrayText);
  nameProps.Boolean("HasGraphic", false);
  nameProps.End();
  RecordWriter lockImage;
  lockImage.Begin("TGridCellPropIO");
  lockImage.Boolean("HasGraphic", true);
  lockImage.End();
  lockImage.Begin("TGridGraphicIO");
  lockImage.Ident("CellGraphic.CellType", "ctDataImage");
  lockImage.Integer("CellGraphic.CellIndex", 0);
  lockImage.End();
  return testing::TableRecord(kCfgMaxRows) +
         testing::CellRecord(colFileName, last, "/srv/fw/最后.bin", true) + nameProps.Take() +
         testing::CellRecord(colOffset, last, "0xFFFF0000") +
         testing::CellRecord(colLock, last, "1", true) + lockImage.Take();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: make_cfg_corpus <folder>\n";
    return 2;
  }
  const std::string dir = argv[1];
  FileTable empty;
  SetUpTable(empty);
  Put(dir, "empty_table.Cfg", WriteCfg(empty));
  Put(dir, "one_row.Cfg", WriteCfg(testing::ExampleTable()));
  Put(dir, "three_rows.Cfg", WriteCfg(testing::ManyRows(3)));
  FileTable cleared = testing::ManyRows(2);
  cleared.EmptyRowCompletely(2);
  cleared.SetCellFontColor(colSize, 1, 0x00ABCDEF);
  Put(dir, "emptied_row.Cfg", WriteCfg(cleared));
  Put(dir, "partial_grid.Cfg", ForeignFile());
  Put(dir, "row_limit.Cfg", RowLimitFile());
  return 0;
}
