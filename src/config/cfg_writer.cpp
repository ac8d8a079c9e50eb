// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_writer.h"

#include <numeric>
#include <vector>

#include "config/cfg_values.h"

namespace quarvel {

namespace {

std::string JoinNumbers(const int* values, int count) {
  std::string out;
  for (int i = 0; i < count; ++i) {
    if (i > 0) out.push_back(',');
    out.append(std::to_string(values[i]));
  }
  return out;
}

std::string RowHeights(int rows) {
  std::string out;
  out.reserve(3 * static_cast<size_t>(rows));
  const std::string height = std::to_string(kCfgRowHeight);
  for (int r = 0; r < rows; ++r) {
    if (r > 0) out.push_back(',');
    out.append(height);
  }
  return out;
}

// The table keeps only a cell's text colour and image; the other look values
// are those every cell of the table gets, so they are written as constants.
void WriteProperties(RecordWriter& w, int col, const Cell& cell) {
  w.Begin("TGridCellPropIO");
  w.Boolean("CellProperties.IsBaseCell", true);
  w.Integer("CellProperties.CellSpanX", -1);
  w.Integer("CellProperties.CellSpanY", -1);
  w.Ident("CellProperties.Alignment", col == colFileName ? "taLeftJustify" : "taCenter");
  w.Color("CellProperties.BorderColor", clBlack);
  w.Integer("CellProperties.BorderWidth", 0);
  w.Color("CellProperties.BrushColor", clWindow);
  w.Color("CellProperties.BrushColorTo", clNone);
  w.Ident("CellProperties.BrushStyle", "bsSolid");
  w.Integer("CellProperties.CellObject", 0);
  // Besides HasGraphic, the one value of this record that the reader acts on; the rest it only
  // checks.
  w.Color("CellProperties.FontColor", cell.fontColor);
  w.Text("CellProperties.FontName", "Arial");
  w.Integer("CellProperties.FontSize", 8);
  w.EmptySet("CellProperties.FontStyle");
  w.Ident("CellProperties.Editor", "edNormal");
  w.Ident("CellProperties.GradientDirection", "GradientVertical");
  w.Boolean("CellProperties.ReadOnly", false);
  w.Ident("CellProperties.VAlignment", "vtaTop");
  w.Boolean("CellProperties.WordWrap", true);
  w.Integer("CellProperties.NodeLevel", 0);
  w.Boolean("HasGraphic", cell.image.has_value());
  w.End();
}

void WriteGraphic(RecordWriter& w, int image) {
  w.Begin("TGridGraphicIO");
  // The reader accepts no other type here. It also requires CellIndex, but does not miss values
  // left out, such as CellValue.
  w.Ident("CellGraphic.CellType", "ctDataImage");
  w.Ident("CellGraphic.CellVAlign", "vaTop");
  w.Ident("CellGraphic.CellHAlign", "haCenter");
  w.Integer("CellGraphic.CellIndex", image);
  w.Boolean("CellGraphic.CellTransparent", false);
  w.Boolean("CellGraphic.CellCreated", false);
  w.Boolean("CellGraphic.CellBoolean", false);
  w.Ident("CellGraphic.CellCheckBoxState", "cbUnchecked");
  w.Integer("CellGraphic.CellAngle", 0);
  w.Integer("CellGraphic.CellErrFrom", 0);
  w.Integer("CellGraphic.CellErrLen", 0);
  w.End();
}

}  // namespace

std::string WriteCfgRows(const FileTable& table, std::span<const int> rows, int32_t id) {
  RecordWriter w;
  w.Begin("TGridPropIO");
  w.Integer("ColCount", kColumnCount);
  // Counts the whole table even when few rows are listed, since the reader sizes its table from
  // this and checks Row against it.
  w.Integer("RowCount", table.RowCount());
  w.Text("ColWidths", JoinNumbers(kCfgColumnWidths, kColumnCount));
  w.Text("RowHeights", RowHeights(table.RowCount()));
  // Makes Col and Row absolute; otherwise the reader would place cells relative to the first cell
  // record.
  w.Boolean("FullGrid", true);
  w.Integer("ID", id);
  w.End();

  for (const int row : rows) {
    for (int col = 0; col < kColumnCount; ++col) {
      const Cell& cell = table.CellAt(col, row);
      // An image needs the property record even on a cell without properties, because HasGraphic
      // is stored there.
      const bool hasProps = cell.hasProps || cell.image.has_value();
      w.Begin("TGridCellIO");
      w.Integer("Col", col);
      // Rows from 32768 up take the four-byte form, as the two-byte one is signed; the reader
      // accepts up to 65535.
      w.Integer("Row", row);
      w.Text("Cell", table.GetCell(col, row));
      w.Boolean("HasProp", hasProps);
      w.End();
      if (hasProps) WriteProperties(w, col, cell);
      if (cell.image) WriteGraphic(w, *cell.image);
    }
  }
  return w.Take();
}

std::string WriteCfg(const FileTable& table, int32_t id) {
  std::vector<int> rows(static_cast<size_t>(table.RowCount()));
  std::iota(rows.begin(), rows.end(), 0);
  return WriteCfgRows(table, rows, id);
}

}  // namespace quarvel
