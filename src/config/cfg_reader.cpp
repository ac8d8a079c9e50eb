// SPDX-License-Identifier: GPL-3.0-or-later
#include "config/cfg_reader.h"

#include <array>
#include <charconv>
#include <new>
#include <optional>
#include <span>

#include "config/cfg_colors.h"
#include "config/cfg_values.h"

namespace quarvel {

namespace {

enum class Type { Integer, Word, Boolean, Enum, Color, FontStyle, Text, Float };

struct ValueSpec {
  std::string_view name;
  Type type;
  std::span<const std::string_view> members = {};
};

// clang-format off
constexpr std::string_view kAlignments[] = {"taLeftJustify", "taRightJustify", "taCenter"};
constexpr std::string_view kBrushStyles[] = {
    "bsSolid", "bsClear", "bsHorizontal", "bsVertical", "bsFDiagonal", "bsBDiagonal", "bsCross",
    "bsDiagCross"};
constexpr std::string_view kEditors[] = {
    "edNormal", "edSpinEdit", "edComboEdit", "edComboList", "edEditBtn", "edCheckBox",
    "edDateEdit", "edDateEditUpDown", "edTimeEdit", "edButton", "edDataCheckBox", "edNumeric",
    "edPositiveNumeric", "edFloat", "edCapital", "edMixedCase", "edPassword", "edUnitEditBtn",
    "edLowerCase", "edUpperCase", "edFloatSpinEdit", "edTimeSpinEdit", "edDateSpinEdit",
    "edNumericEditBtn", "edFloatEditBtn", "edCustom", "edRichEdit", "edNone", "edUniEdit",
    "edUniComboEdit", "edUniComboList", "edUniEditBtn", "edUniMemo", "edDateTimeEdit",
    "edValidChars", "edTrackbarDropDown", "edMemoDropDown", "edCalculatorDropDown",
    "edTimePickerDropDown", "edDetailDropDown", "edGridDropDown", "edColorPickerDropDown",
    "edImagePickerDropDown", "edAdvGridDropDown", "edPositiveFloat", "edNumericUnitEditBtn",
    "edFloatUnitEditBtn", "edMaskEditBtn"};
constexpr std::string_view kGradients[] = {"GradientVertical", "GradientHorizontal"};
constexpr std::string_view kVAlignments[] = {"vtaTop", "vtaCenter", "vtaBottom"};
constexpr std::string_view kFontStyles[] = {"fsBold", "fsItalic", "fsUnderline", "fsStrikeOut"};
constexpr std::string_view kCellTypes[] = {
    "ctBitmap", "ctIcon", "ctNone", "ctImageList", "ctCheckBox", "ctDataCheckBox", "ctRotated",
    "ctDataImage", "ctNode", "ctRadio", "ctEmpty", "ctImages", "ctPicture", "ctFilePicture",
    "ctValue", "ctProgress", "ctComment", "ctButton", "ctBitButton", "ctVirtCheckBox",
    "ctRowCheckBox", "ctProgressPie", "ctSummary", "ctRangeIndicator", "ctXPProgress",
    "ctInterface", "ctScrollbar", "ctRadioButton", "ctBalloon", "ctShape", "ctRating",
    "ctTriStateCheckBox", "ctExpand"};
constexpr std::string_view kGraphicVAligns[] = {
    "vaTop", "vaBottom", "vaCenter", "vaUnderText", "vaAboveText", "vaFull"};
constexpr std::string_view kGraphicHAligns[] = {
    "haLeft", "haRight", "haCenter", "haBeforeText", "haAfterText", "haFull"};
constexpr std::string_view kCheckBoxStates[] = {"cbUnchecked", "cbChecked", "cbGrayed"};

// clang-format on

static_assert(std::size(kEditors) == 48);
static_assert(std::size(kCellTypes) == 33);

// Value indexes below follow these lists.
enum TableValue { tvColCount, tvRowCount, tvColWidths, tvRowHeights, tvFullGrid, tvId };
constexpr ValueSpec kTableValues[] = {
    {"ColCount", Type::Integer}, {"RowCount", Type::Integer}, {"ColWidths", Type::Text},
    {"RowHeights", Type::Text},  {"FullGrid", Type::Boolean}, {"ID", Type::Integer},
};

enum CellValue { cvCol, cvRow, cvCell, cvHasProp };
constexpr ValueSpec kCellValues[] = {
    {"Col", Type::Word}, {"Row", Type::Word}, {"Cell", Type::Text}, {"HasProp", Type::Boolean}};

enum PropValue { pvFontColor = 10, pvHasGraphic = 20 };
constexpr ValueSpec kPropValues[] = {
    {"CellProperties.IsBaseCell", Type::Boolean},
    {"CellProperties.CellSpanX", Type::Integer},
    {"CellProperties.CellSpanY", Type::Integer},
    {"CellProperties.Alignment", Type::Enum, kAlignments},
    {"CellProperties.BorderColor", Type::Color},
    {"CellProperties.BorderWidth", Type::Integer},
    {"CellProperties.BrushColor", Type::Color},
    {"CellProperties.BrushColorTo", Type::Color},
    {"CellProperties.BrushStyle", Type::Enum, kBrushStyles},
    {"CellProperties.CellObject", Type::Integer},
    {"CellProperties.FontColor", Type::Color},
    {"CellProperties.FontName", Type::Text},
    {"CellProperties.FontSize", Type::Integer},
    {"CellProperties.FontStyle", Type::FontStyle},
    {"CellProperties.Editor", Type::Enum, kEditors},
    {"CellProperties.GradientDirection", Type::Enum, kGradients},
    {"CellProperties.ReadOnly", Type::Boolean},
    {"CellProperties.VAlignment", Type::Enum, kVAlignments},
    {"CellProperties.WordWrap", Type::Boolean},
    {"CellProperties.NodeLevel", Type::Integer},
    {"HasGraphic", Type::Boolean},
};
static_assert(kPropValues[pvFontColor].type == Type::Color);

enum GraphicValue { gvCellType = 0, gvCellIndex = 3 };
constexpr ValueSpec kGraphicValues[] = {
    {"CellGraphic.CellType", Type::Enum, kCellTypes},
    {"CellGraphic.CellVAlign", Type::Enum, kGraphicVAligns},
    {"CellGraphic.CellHAlign", Type::Enum, kGraphicHAligns},
    {"CellGraphic.CellIndex", Type::Integer},
    {"CellGraphic.CellTransparent", Type::Boolean},
    {"CellGraphic.CellCreated", Type::Boolean},
    {"CellGraphic.CellBoolean", Type::Boolean},
    {"CellGraphic.CellCheckBoxState", Type::Enum, kCheckBoxStates},
    {"CellGraphic.CellAngle", Type::Integer},
    {"CellGraphic.CellValue", Type::Float},
    {"CellGraphic.CellErrFrom", Type::Integer},
    {"CellGraphic.CellErrLen", Type::Integer},
    {"CellGraphic.CellText", Type::Text},
};

bool IsMember(std::span<const std::string_view> members, std::string_view name) {
  for (std::string_view m : members) {
    if (SameName(m, name)) return true;
  }
  return false;
}

bool Fits(const ValueSpec& shape, const TaggedValue& v) {
  switch (shape.type) {
    case Type::Integer:
      return v.IsInteger();
    case Type::Word:
      return v.IsInteger() && v.integer >= 0 && v.integer <= 0xFFFF;
    case Type::Boolean:
      return v.IsBoolean();
    case Type::Enum:
      return v.tag == tagIdent && IsMember(shape.members, v.text);
    case Type::Color:
      return v.IsInteger() || (v.tag == tagIdent && ColorFromName(v.text));
    case Type::FontStyle: {
      if (v.tag != tagSet) return false;
      ByteCursor members(v.set);
      for (std::string_view m = members.ShortString(); !m.empty(); m = members.ShortString()) {
        if (!IsMember(kFontStyles, m)) return false;
      }
      return true;
    }
    case Type::Text:
      return v.IsText();
    case Type::Float:
      return v.tag == tagExtended || v.IsInteger();
  }
  return false;
}

CellColor ColorOf(const TaggedValue& v) {
  if (v.tag == tagIdent) return *ColorFromName(v.text);
  return static_cast<CellColor>(static_cast<int32_t>(v.integer));
}

std::string Printable(std::string_view s) {
  std::string out;
  for (char c : s.substr(0, 64)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
  return out;
}

// The values of one record, by their index in the kind's list; an absent
// value stays empty.
template <size_t N>
using Values = std::array<std::optional<TaggedValue>, N>;

// Reads one record as the kind its position calls for. A name the kind does
// not have, or a tag that does not fit the value, fails. "Tag" is accepted
// on every kind and ignored.
// Files list a record's values in the kind's order, so the search for a
// name starts after the one found last and stops at its match: one
// comparison a value for such files, a whole round only for a name the kind
// does not have.
template <size_t N>
Values<N> ReadRecord(ByteCursor& in, const ValueSpec (&specs)[N]) {
  Values<N> values;
  in.RecordHead();
  size_t next = 0;
  for (std::string_view name = in.NextValueName(); !name.empty(); name = in.NextValueName()) {
    size_t index = N;
    for (size_t k = 0; k < N; ++k) {
      const size_t i = (next + k) % N;
      if (SameName(specs[i].name, name)) {
        index = i;
        next = i + 1;
        break;
      }
    }
    if (index == N && !SameName(name, "Tag")) in.Fail(Message("未知的值 {}", Printable(name)));
    TaggedValue v = in.Value();
    const ValueSpec tagSpec{"Tag", Type::Integer};
    if (!Fits(index == N ? tagSpec : specs[index], v)) {
      in.Fail(Message("值 {} 的类型或取值不对", Printable(name)));
    }
    if (index < N) values[index] = std::move(v);
  }
  return values;
}

template <size_t N>
const TaggedValue& Required(const ByteCursor& in, const Values<N>& values, size_t index,
                            const ValueSpec (&specs)[N]) {
  if (!values[index]) in.Fail(Message("缺少值 {}", specs[index].name));
  return *values[index];
}

// Checks that a list of sizes holds at least `count` decimal numbers. The
// table shows fixed sizes, so the numbers themselves are not kept.
bool HasSizes(std::string_view list, int64_t count) {
  size_t pos = 0;
  for (int64_t i = 0; i < count; ++i) {
    if (pos > list.size()) return false;
    size_t end = list.find(',', pos);
    if (end == std::string_view::npos) end = list.size();
    std::string_view entry = list.substr(pos, end - pos);
    int32_t value = 0;
    auto [last, ec] = std::from_chars(entry.data(), entry.data() + entry.size(), value);
    if (entry.empty() || ec != std::errc() || last != entry.data() + entry.size()) return false;
    pos = end + 1;
  }
  return true;
}

// Longer than any path; a cell text this long comes only from a hand-made file.
constexpr size_t kShortText = 64 * 1024;

bool RowCountInRange(int64_t rowCount) { return rowCount >= 2 && rowCount <= kCfgMaxRows; }

void ReadAll(FileTable& table, ByteCursor& in) {
  // The table record is checked whole before the table is touched.
  const auto head = ReadRecord(in, kTableValues);
  const int64_t colCount = Required(in, head, tvColCount, kTableValues).integer;
  const int64_t rowCount = Required(in, head, tvRowCount, kTableValues).integer;
  const bool fullGrid = Required(in, head, tvFullGrid, kTableValues).tag == tagTrue;
  if (colCount != kColumnCount) in.Fail(Message("表格不是 8 列"));
  if (!RowCountInRange(rowCount)) in.Fail(Message("行数超出范围"));
  if (fullGrid) {
    const std::string_view widths =
        head[tvColWidths] ? std::string_view(head[tvColWidths]->text) : std::string_view();
    const std::string_view heights =
        head[tvRowHeights] ? std::string_view(head[tvRowHeights]->text) : std::string_view();
    if (!HasSizes(widths, colCount)) in.Fail(Message("ColWidths 没有给出每一列的宽度"));
    if (!HasSizes(heights, rowCount)) in.Fail(Message("RowHeights 没有给出每一行的高度"));
    table.ResetCells(static_cast<int>(rowCount));
  }

  // Cell records are placed where they say (a full table) or relative to the
  // first cell record. A single byte left at the end is ignored.
  std::optional<std::pair<int64_t, int64_t>> origin;
  if (fullGrid) origin.emplace(0, 0);
  while (in.Remaining() >= 2) {
    auto cellValues = ReadRecord(in, kCellValues);
    const int64_t fileCol = Required(in, cellValues, cvCol, kCellValues).integer;
    const int64_t fileRow = Required(in, cellValues, cvRow, kCellValues).integer;
    const bool hasProp = Required(in, cellValues, cvHasProp, kCellValues).tag == tagTrue;
    if (!origin) origin.emplace(fileCol, fileRow);
    const int64_t col = fileCol - origin->first;
    const int64_t row = fileRow - origin->second;
    if (col < 0 || col >= kColumnCount || row < 0 || row >= table.RowCount()) {
      in.Fail(Message("单元格位于表格之外"));
    }
    const int c = static_cast<int>(col);
    const int r = static_cast<int>(row);
    // A decoded text may have spare room: a short one is stored at its size,
    // a long one moved so that it is never held twice.
    std::string text = cellValues[cvCell] ? std::move(cellValues[cvCell]->text) : std::string();
    if (text.size() < kShortText) text.shrink_to_fit();
    table.SetCell(c, r, std::move(text));
    if (!hasProp) continue;

    // The cell gets its properties before they are read, with the table's
    // look; a record's values apply once the record is complete. Cells change
    // in place, not through a copy whose text may be as long as the file.
    if (!table.CellAt(c, r).hasProps) table.SetCellFontColor(c, r, clWindowText);
    const auto props = ReadRecord(in, kPropValues);
    const bool hasGraphic = Required(in, props, pvHasGraphic, kPropValues).tag == tagTrue;
    if (props[pvFontColor]) table.SetCellFontColor(c, r, ColorOf(*props[pvFontColor]));
    if (!hasGraphic) continue;

    const auto graphic = ReadRecord(in, kGraphicValues);
    if (!SameName(Required(in, graphic, gvCellType, kGraphicValues).text, "ctDataImage")) {
      in.Fail(Message("单元格图像不是数据图像"));
    }
    const int image = static_cast<int>(Required(in, graphic, gvCellIndex, kGraphicValues).integer);
    if (!table.StoredText(c, r).empty()) {
      table.AttachDataImage(c, r, image);
    } else {
      // AttachDataImage would give the empty cell the image number as its
      // text; the file's cell has none.
      Cell cell = table.CellAt(c, r);
      cell.image = image;
      table.SetCellWhole(c, r, std::move(cell));
    }
  }
}

}  // namespace

Message CfgHeadFault(std::string_view head) {
  // Only the row count is judged here; any other fault, or a head that ends
  // inside a value, is left to the reading of the whole file.
  ByteCursor in(head);
  try {
    in.RecordHead();
    for (std::string_view name = in.NextValueName(); !name.empty(); name = in.NextValueName()) {
      const TaggedValue v = in.Value();
      if (!SameName(name, kTableValues[tvRowCount].name)) continue;
      if (!v.IsInteger() || RowCountInRange(v.integer)) return {};
      return in.FaultHere(Message("行数超出范围"));
    }
  } catch (const CfgFormatError&) {
  }
  return {};
}

bool ReadCfg(FileTable& table, std::string_view data, Message* error) {
  try {
    ByteCursor in(data);
    ReadAll(table, in);
    return true;
  } catch (const CfgFormatError& e) {
    if (error) *error = e.fault();
  } catch (const std::bad_alloc&) {
    if (error) *error = Message("内存不足");
  } catch (const std::exception& e) {
    if (error) *error = Message(kMsgAsItIs, e.what());
  }
  return false;
}

}  // namespace quarvel
