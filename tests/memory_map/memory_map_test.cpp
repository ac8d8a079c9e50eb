// SPDX-License-Identifier: GPL-3.0-or-later
// The memory map read back as an SVG document: which files, fill, cut tails,
// overwritten bytes and overlaps it shows for tables of real files, where,
// under which names, and that making it leaves the table alone.

#include "../test_folder.h"
#include "memory_map/memory_map.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <cmath>
#include <set>
#include <sstream>
#include <string>
#include <tuple>
#include <utility>
#include <vector>

#include "alloc/address_assignment.h"
#include "memory_map/memory_map_svg.h"
#include "memory_map/svg_writer.h"
#include "svg_test_reader.h"
#include "table/add_file.h"

using namespace quarvel;
namespace fs = std::filesystem;
using svgtest::Node;

using quarvel::testing::PathFromUtf8;
using quarvel::testing::Utf8Of;
using quarvel::testing::WriteNamedFile;

namespace {

// Writes real files, adds them to a table, draws the map and parses the SVG text back into a tree
// of nodes, so the whole path from disk to document is tested. Small readers then pick blocks,
// spans, labels and ticks out of the tree by element, class and data attribute; a renamed class or
// attribute breaks them even if the picture looks the same. Rows in the document count from 1 in
// the order the files were added, and 0 means no row. Addresses are compared as the text the
// document holds.
struct Row {
  std::string name;
  uint32_t size;
  uint32_t offset;
  bool locked;
};

// A span of the map as the document states it: row (0 where none) and the
// data-start/data-end texts.
using Span = std::tuple<int, std::string, std::string>;

// Gives each test a folder of its own. The files have to stay there until the map is built,
// because building it reads their sizes from disk again.
class MemoryMapTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = quarvel::testing::FreshTestFolder("quarvel_map_");
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Names travel as UTF-8: turned into a path to join the folder, then back into the UTF-8 text
  // the table takes.
  std::string Path(const std::string& name) const { return Utf8Of(dir_ / PathFromUtf8(name)); }

  // Whether the system takes every name of the rows as it stands.
  bool NamesFit(const std::vector<Row>& rows) const {
    // Tries each name by writing an empty file under it; TableOf writes the real contents under
    // the same names afterwards.
    for (const Row& r : rows) {
      if (!WriteNamedFile(dir_, r.name, "")) return false;
    }
    return true;
  }

  // The order of the rows decides their numbers: the first becomes row 1. A file that cannot be
  // added is reported but does not stop the test, and the rows after it then move up by one.
  FileTable TableOf(const std::vector<Row>& rows) {
    FileTable table;
    SetUpTable(table);
    for (const Row& r : rows) {
      // The size reaches the table only through the file: AddBinFile is given a path, an offset
      // and the lock, so the file must hold exactly r.size bytes.
      EXPECT_TRUE(WriteNamedFile(dir_, r.name, std::string(r.size, 'x'))) << r.name;
      EXPECT_EQ(AddBinFile(table, Path(r.name), r.offset, r.locked), AddOutcome::Added) << r.name;
    }
    return table;
  }

  static Node Parsed(const std::string& svg) {
    std::string error;
    // On a parse error the whole document is printed and an empty node returned, so the caller
    // gets a node to look at instead of an empty optional.
    std::optional<Node> doc = svgtest::Parse(svg, error);
    EXPECT_TRUE(doc) << error << "\n" << svg;
    return doc ? *doc : Node{};
  }

  // `insert` chooses between writing files whole and cutting them at the next locked one.
  // `highlight` is a row of the table as passed in, before any rebuild, with 0 for none.
  Node Draw(const FileTable& table, bool insert, int highlight = 0) {
    MemoryMapSvgOptions options;
    options.highlightRow = highlight;
    return Parsed(MemoryMapSvg(BuildMemoryMap(table, insert), options));
  }

  fs::path dir_;
};

// strtod gives 0 for text that holds no number, so a broken coordinate shows up as 0 and not as an
// error of its own.
double Number(const std::string& text) { return std::strtod(text.c_str(), nullptr); }

// The file blocks in address order: the name its label shows, offset,
// length and lock flag as the block states them.
std::vector<std::string> FilesInAddressOrder(const Node& doc) {
  std::vector<std::pair<double, std::string>> files;
  for (const Node* g : doc.Find("g", "file")) {
    const Node* title = g->First("title");
    const Node* block = g->First("rect");
    const Node* line = g->First("line");
    // A file drawn without a rect is placed by its line. With neither it gets -1, which fails the
    // check for rising positions below, as that starts from -1 and wants more.
    const double y = Number(block ? block->Attr("y") : line ? line->Attr("y1") : "-1");
    std::string name;
    for (const Node* label : doc.Find("g", "label"))
      if (label->Attr("data-row") == g->Attr("data-row")) name = label->Find("text").front()->text;
    // The title holds a path and the label only the name, so the file name alone is compared. The
    // label must show it in full: a shortened name fails here, and so does a file without a label.
    EXPECT_TRUE(title && fs::path(title->text).filename() == name) << name;
    files.emplace_back(y, name + " " + g->Attr("data-offset") + " " + g->Attr("data-length") +
                              (g->Attr("data-locked") == "true" ? " locked" : ""));
  }
  std::vector<std::string> out;
  double lastY = -1;
  for (const auto& [y, text] : files) {
    // Blocks come in table order, which after the rebuild is address order.
    EXPECT_GT(y, lastY) << text;
    lastY = y;
    out.push_back(text);
  }
  return out;
}

std::vector<Span> Spans(const Node& doc, const std::string& cls) {
  std::vector<Span> spans;
  for (const Node* g : doc.Find("g", cls))
    spans.emplace_back(g->Has("data-row") ? std::stoi(g->Attr("data-row")) : 0, g->Attr("data-start"),
                       g->Attr("data-end"));
  return spans;
}

// The result points into `doc`, so the document must outlive it. Null when the row has no label.
const Node* LabelOf(const Node& doc, int row) {
  for (const Node* label : doc.Find("g", "label"))
    if (label->Attr("data-row") == std::to_string(row)) return label;
  return nullptr;
}

// Rows are given in table order, the expected files in the order they are drawn. An unlocked file
// goes after the one listed before it, whatever its offset says: <script>.bin follows a locked
// file of 0x10 bytes at 0x100 and so stands at 0x110, leaving fill from 0 to 0x100.
TEST_F(MemoryMapTest, LayoutsShowFilesFillCutTailsAndOverlaps) {
  const std::string xmlName = "a<b>&\"c'.bin";
  const struct Case {
    const char* what;
    std::vector<Row> rows;
    bool insert;
    // The length is what the map draws, not the size on disk: big.bin has 0x2000 bytes, but cut at
    // cfg.bin it reads 0x00001000, and the missing half appears under `cuts`.
    std::vector<std::string> files;
    // Spans end one past the last byte, while the warnings name the last byte itself. The 0x100
    // bytes cfg.bin shares with big.bin are 0x00001000 to 0x00001100 here and
    // 0x00001000–0x000010FF in the warning.
    std::vector<Span> fills, cuts, overwritten, overlaps;
    std::vector<std::string> warnings;
  } cases[] = {
      {"fill between locked files",
       {{"boot.bin", 0x1000, 0, true}, {"app.bin", 0x800, 0x4000, true}},
       false,
       {"boot.bin 0x00000000 0x00001000 locked", "app.bin 0x00004000 0x00000800 locked"},
       {{0, "0x00001000", "0x00004000"}}, {}, {}, {}, {}},
      {"a file cut where a locked one begins",
       {{"big.bin", 0x2000, 0, false}, {"cfg.bin", 0x100, 0x1000, true}},
       false,
       {"big.bin 0x00000000 0x00001000", "cfg.bin 0x00001000 0x00000100 locked"},
       {}, {{1, "0x00001000", "0x00002000"}}, {}, {}, {}},
      {"insert mode writes it whole and the locked one over it",
       {{"big.bin", 0x2000, 0, false}, {"cfg.bin", 0x100, 0x1000, true}},
       true,
       {"big.bin 0x00000000 0x00002000", "cfg.bin 0x00001000 0x00000100 locked"},
       {}, {}, {{1, "0x00001000", "0x00001100"}}, {{0, "0x00001000", "0x00001100"}},
       {"重叠：“big.bin” 与 “cfg.bin” 同占 0x00001000–0x000010FF"}},
      {"locked files that overlap",
       {{"x.bin", 0x2000, 0, true}, {"y.bin", 0x2000, 0x1000, true}, {"z.bin", 0x10, 0x8000, true}},
       false,
       {"x.bin 0x00000000 0x00001000 locked", "y.bin 0x00001000 0x00002000 locked",
        "z.bin 0x00008000 0x00000010 locked"},
       {{0, "0x00003000", "0x00008000"}}, {{1, "0x00001000", "0x00002000"}}, {},
       {{0, "0x00001000", "0x00002000"}},
       {"重建地址在锁定文件重叠处停止：文件按合并实际写入的位置绘制。",
        "重叠：“x.bin” 与 “y.bin” 同占 0x00001000–0x00001FFF"}},
      {"Chinese names",
       {{"引导程序.bin", 0x400, 0, true}, {"应用固件.bin", 0x1000, 0, false}},
       false,
       {"引导程序.bin 0x00000000 0x00000400 locked", "应用固件.bin 0x00000400 0x00001000"},
       {}, {}, {}, {}, {}},
      {"names holding markup characters",
       {{xmlName, 0x10, 0x100, true}, {"<script>.bin", 0x10, 0, false}},
       false,
       {xmlName + " 0x00000100 0x00000010 locked", "<script>.bin 0x00000110 0x00000010"},
       {{0, "0x00000000", "0x00000100"}}, {}, {}, {}, {}},
      {"the empty list", {}, false, {}, {}, {}, {}, {}, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Windows takes no <, > or " in a file name: that case is for the rest.
    if (!NamesFit(c.rows)) continue;
    const Node doc = Draw(TableOf(c.rows), c.insert);
    // A document that did not parse comes back without a name. Stopping here keeps front() further
    // down from being called on an empty search.
    ASSERT_EQ(doc.name, "svg");
    EXPECT_TRUE(doc.Has("viewBox"));
    EXPECT_EQ(doc.Attr("width"), "100%");
    EXPECT_NE(doc.Attr("font-family").find("Noto Sans CJK SC"), std::string::npos);
    EXPECT_EQ(FilesInAddressOrder(doc), c.files);
    EXPECT_EQ(Spans(doc, "fill"), c.fills);
    EXPECT_EQ(Spans(doc, "cut"), c.cuts);
    EXPECT_EQ(Spans(doc, "overwritten"), c.overwritten);
    // An overlap belongs to two files, so the row is set to 0 and just the addresses are compared;
    // which rows it names is checked through data-rows in other tests.
    std::vector<Span> overlaps;
    for (const auto& [row, start, end] : Spans(doc, "overlap")) overlaps.emplace_back(0, start, end);
    EXPECT_EQ(overlaps, c.overlaps);
    std::vector<std::string> summaryWarnings;
    for (const Node* g : doc.Find("g", "summary"))
      for (const Node* t : g->Find("text", "warning")) summaryWarnings.push_back(t->text);
    EXPECT_EQ(summaryWarnings, c.warnings);
    const std::string summary = doc.Find("g", "summary").front()->AllText();
    EXPECT_NE(summary.find(c.insert ? "文件插入" : "文件截断"), std::string::npos);
    EXPECT_NE(summary.find(std::to_string(c.rows.size()) + " 个文件"), std::string::npos);
    if (c.rows.empty()) {
      EXPECT_NE(summary.find("列表中没有文件。"), std::string::npos);
    }
  }
}

TEST_F(MemoryMapTest, OverlappingFilesNameEachOtherAndCutTailsSayWhatIsLost) {
  // x.bin covers 0x0000-0x1FFF and y.bin is locked at 0x1000, so x.bin keeps its first 0x1000
  // bytes (4 KiB) and loses the rest, while y.bin keeps all 0x2000 (8 KiB). The label of x.bin
  // therefore has a line about the cut that the label of y.bin lacks.
  const Node doc = Draw(TableOf({{"x.bin", 0x2000, 0, true}, {"y.bin", 0x2000, 0x1000, true}}), false);
  const Node* x = LabelOf(doc, 1);
  const Node* y = LabelOf(doc, 2);
  ASSERT_TRUE(x && y);
  const auto lines = [](const Node* label) {
    std::vector<std::string> texts;
    for (const Node* t : label->Find("text")) texts.push_back(t->text);
    return texts;
  };
  EXPECT_EQ(lines(x), (std::vector<std::string>{
                          "x.bin", "偏移 0x00000000 · 长度 0x00001000（4 KiB） · 锁定 · 第 1 行",
                          "截断：末尾 0x00001000 字节不写入（0x00001000–0x00001FFF）",
                          "重叠：与 “y.bin” 同占 0x00001000–0x00001FFF"}));
  EXPECT_EQ(lines(y), (std::vector<std::string>{
                          "y.bin", "偏移 0x00001000 · 长度 0x00002000（8 KiB） · 锁定 · 第 2 行",
                          "重叠：与 “x.bin” 同占 0x00001000–0x00001FFF"}));
  // A padlock drawn before the names of locked files.
  EXPECT_EQ(x->Find("path").size(), 1u);
  const Node* overlap = doc.Find("g", "overlap").front();
  // Both rows in one attribute, parted by a space; the test of all pairs reads them back in this
  // form.
  EXPECT_EQ(overlap->Attr("data-rows"), "1 2");
  EXPECT_EQ(overlap->First("title")->text, "重叠：“x.bin” 与 “y.bin” 同占 0x00001000–0x00001FFF");
}

TEST_F(MemoryMapTest, TheHighlightFollowsItsFileThroughTheRebuild) {
  // Row 1 sorts below row 2 in address order; row 3 follows row 1.
  const FileTable table = TableOf({{"high.bin", 0x100, 0x8000, true}, {"low.bin", 0x100, 0, true},
                                   {"next.bin", 0x100, 0, false}});
  for (int row : {0, 1, 2, 3}) {
    SCOPED_TRACE(row);
    const Node doc = Draw(table, false, row);
    std::vector<std::string> highlighted;
    for (const Node* g : doc.Find("g", "file"))
      if (g->Attr("data-highlight") == "true")
        highlighted.push_back(fs::path(g->First("title")->text).filename().string() + " " +
                              g->Attr("data-offset"));
    // Indexed by the row asked for, with nothing highlighted at 0. next.bin is unlocked and comes
    // after high.bin, so it lands at 0x8000 + 0x100 = 0x8100.
    const std::vector<std::string> expected[] = {
        {}, {"high.bin 0x00008000"}, {"low.bin 0x00000000"}, {"next.bin 0x00008100"}};
    EXPECT_EQ(highlighted, expected[row]);
    const std::vector<const Node*> frames = doc.Find("g", "highlight");
    ASSERT_EQ(frames.size(), row == 0 ? 0u : 1u);
    // Without a highlight there is no frame, and front() below needs one.
    if (row == 0) continue;
    EXPECT_EQ(frames.front()->Attr("data-row"), std::to_string(row));
    EXPECT_EQ(LabelOf(doc, row)->Attr("data-highlight"), "true");
    int labelsHighlighted = 0;
    for (const Node* label : doc.Find("g", "label")) labelsHighlighted += label->Attr("data-highlight") == "true";
    EXPECT_EQ(labelsHighlighted, 1);
  }
}

TEST_F(MemoryMapTest, EveryPairOfLockedFilesTheRebuildWarnsAboutIsDrawnAsAnOverlap) {
  // Locked files only; the pairs by row in the order listed. Each pair's two
  // files rebuilt alone must warn exactly when the map of the whole case
  // names them.
  const struct Case {
    const char* what;
    // An empty file overlaps another when it lies at that file's start or inside it, but not at
    // its end: for 0x100 bytes at 0x100, offsets 0x100 and 0x180 count and 0x200 does not. A file
    // of 0x200 bytes at 0xFFFFFF00 ends at 0x100000100; cut to 32 bits that would be 0x100, and
    // the file at 0x10 would wrongly seem covered.
    std::vector<std::pair<uint32_t, uint32_t>> files;  // size, offset
    // Pairs of rows counted from 1, the smaller first, which is how minmax orders those read from
    // the document.
    std::set<std::pair<int, int>> overlapping;
  } cases[] = {
      {"empty at the other's offset, listed after it", {{0x100, 0x100}, {0, 0x100}}, {{1, 2}}},
      {"empty at the other's offset, listed before it", {{0, 0x100}, {0x100, 0x100}}, {{1, 2}}},
      {"two empty at one offset", {{0, 0x100}, {0, 0x100}}, {}},
      {"empty at the other's end", {{0x100, 0x100}, {0, 0x200}}, {}},
      {"empty inside the other", {{0x100, 0x100}, {0, 0x180}}, {{1, 2}}},
      {"touching", {{0x100, 0x100}, {0x100, 0x200}}, {}},
      {"one byte shared", {{0x100, 0x100}, {0x100, 0x1FF}}, {{1, 2}}},
      {"nested", {{0x1000, 0}, {0x100, 0x800}}, {{1, 2}}},
      {"the same bytes", {{0x100, 0x100}, {0x100, 0x100}}, {{1, 2}}},
      {"running past 4 GiB does not wrap to 0", {{0x200, 0xFFFFFF00}, {0x10, 0x10}}, {}},
      {"running past 4 GiB", {{0x200, 0xFFFFFF00}, {0x10, 0xFFFFFFF0}}, {{1, 2}}},
      {"two that overlap inside a third",
       {{0x3000, 0}, {0x1F00, 0x100}, {0x100, 0x1800}},
       {{1, 2}, {1, 3}, {2, 3}}},
  };
  // `which` holds rows of the case, counted from 1. Each file keeps the name of its row there,
  // even when just two of them are put in a table.
  const auto rowsOf = [](const Case& c, std::vector<int> which) {
    std::vector<Row> rows;
    for (int f : which)
      rows.push_back({"f" + std::to_string(f) + ".bin", c.files[f - 1].first, c.files[f - 1].second, true});
    return rows;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<int> all;
    for (int f = 1; f <= static_cast<int>(c.files.size()); ++f) all.push_back(f);
    // Locked files stay where they are in both modes, so the same pairs are expected from each.
    for (bool insert : {false, true}) {
      SCOPED_TRACE(insert ? "insert" : "truncate");
      std::set<std::pair<int, int>> drawn;
      const Node doc = Draw(TableOf(rowsOf(c, all)), insert);
      for (const Node* g : doc.Find("g", "overlap")) {
        std::istringstream rows(g->Attr("data-rows"));
        int a = 0, b = 0;
        rows >> a >> b;
        drawn.insert(std::minmax(a, b));
        EXPECT_EQ(g->First("title")->text.rfind("重叠：", 0), 0u);
      }
      EXPECT_EQ(drawn, c.overlapping);
      for (int a = 1; a <= static_cast<int>(c.files.size()); ++a) {
        for (int b = a + 1; b <= static_cast<int>(c.files.size()); ++b) {
          // Each pair is rebuilt in a table of its own, because a rebuild stops at an overlap:
          // with all files together, one pair could hide the next. In the case of three files, all
          // three pairs have to warn by themselves.
          FileTable pair = TableOf(rowsOf(c, {a, b}));
          int warnings = 0;
          const bool complete = RebuildAddresses(pair, insert, [&](const LockedOverlap&) { ++warnings; });
          EXPECT_EQ(!complete, c.overlapping.count({a, b}) == 1) << a << " " << b;
          EXPECT_EQ(warnings, complete ? 0 : 1);
        }
      }
    }
  }
}

TEST_F(MemoryMapTest, TheHolesInADataFileAreDrawnAsFill) {
  // Four bytes at 0x1000 and four at 0x1010: added, the file is locked at
  // 0x1000 with its span as size, and the merge fills 0x1004-0x100F.
  ASSERT_TRUE(WriteNamedFile(dir_, "app.hex",
                             ":04100000DEADBEEFB4\n:0410100001020304D2\n:00000001FF\n"));
  FileTable table;
  SetUpTable(table);
  ASSERT_EQ(AddBinFile(table, Path("app.hex"), 0, false), AddOutcome::Added);
  const Node doc = Draw(table, false);
  EXPECT_EQ(FilesInAddressOrder(doc), (std::vector<std::string>{"app.hex 0x00001000 0x00000014 locked"}));
  // The file's length is 0x1010 + 4 - 0x1000 = 0x14, hole included. The hole is listed like the
  // gap before the file, with row 0, and ends at 0x1010, where the second four bytes begin.
  EXPECT_EQ(Spans(doc, "fill"), (std::vector<Span>{{0, "0x00000000", "0x00001000"}, {0, "0x00001004", "0x00001010"}}));
}

// Counts every announcement a view would get.
class Announcements : public TableObserver {
 public:
  int count = 0;
  void CellChanged(int, int) override { ++count; }
  void RowsAboutToBeInserted(int, int) override { ++count; }
  void RowsInserted() override { ++count; }
  void RowsAboutToBeRemoved(int, int) override { ++count; }
  void RowsRemoved() override { ++count; }
  void RowAboutToBeMoved(int, int) override { ++count; }
  void RowMoved() override { ++count; }
  void LayoutAboutToChange() override { ++count; }
  void LayoutChanged() override { ++count; }
  void AboutToReset() override { ++count; }
  void Reset() override { ++count; }
};

TEST_F(MemoryMapTest, MakingTheMapLeavesTheTableAndItsViewAlone) {
  // a.bin covers 0x0000-0x1FFF and c.bin is locked at 0x1000, so the rebuild behind the map has to
  // stop at an overlap. The table must be left alone in that case too.
  FileTable table = TableOf({{"b.bin", 0x300, 0x9000, true}, {"a.bin", 0x2000, 0, true},
                             {"c.bin", 0x100, 0x1000, true}, {"d.bin", 0x50, 0, false}});
  // A size on disk the table does not know yet.
  std::ofstream(Path("d.bin"), std::ios::binary) << std::string(0x60, 'y');
  std::vector<std::string> before;
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < kColumnCount; ++c)
      before.push_back(table.StoredText(c, r) + "|" + std::to_string(table.CellAt(c, r).fontColor));
  Announcements view;
  // Set only now that the rows are in, so adding them is not counted and a count above 0 can only
  // come from building the map.
  table.SetObserver(&view);

  const MemoryMap map = BuildMemoryMap(table, false);
  EXPECT_TRUE(map.rebuildStopped);
  EXPECT_EQ(view.count, 0);
  std::vector<std::string> after;
  for (int r = 0; r < table.RowCount(); ++r)
    for (int c = 0; c < kColumnCount; ++c)
      after.push_back(table.StoredText(c, r) + "|" + std::to_string(table.CellAt(c, r).fontColor));
  EXPECT_EQ(after, before);
  // `view` is declared after `table` and destroyed before it, so the table must let go of it here.
  table.SetObserver(nullptr);

  // The rebuilt copy read the new size.
  bool sawD = false;
  for (const MapFile& f : map.files)
    if (f.sourceRow == 4) {
      // Without this flag a map that left out d.bin, the fourth row, would pass, since the size
      // check would never run.
      sawD = true;
      EXPECT_EQ(f.placement.size, 0x60u);
    }
  EXPECT_TRUE(sawD);
}

TEST_F(MemoryMapTest, TheRulerTicksAtRoundAddressesWhateverTheSize) {
  // Each end is the offset plus the size: 0x3FFF00 + 0x100 = 0x400000. The last case ends at
  // 0x100000000, one more than 32 bits can hold, so its text has nine digits and addresses are
  // read as 64 bits.
  const struct {
    std::vector<Row> rows;
    const char* end;
  } cases[] = {
      {{{"tiny.bin", 0x10, 0, false}}, "0x00000010"},
      {{{"a.bin", 0x1000, 0, true}, {"b.bin", 0x800, 0x1000, true}}, "0x00001800"},
      {{{"flash.bin", 0x100, 0x3FFF00, true}}, "0x00400000"},
      {{{"top.bin", 0x100, 0xFFFFFF00, true}}, "0x100000000"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.end);
    const Node doc = Draw(TableOf(c.rows), false);
    const std::vector<const Node*> ticks = doc.Find("text", "tick");
    // Checked before front() and back(), which need at least one tick.
    ASSERT_GE(ticks.size(), 4u);
    EXPECT_LE(ticks.size(), 24u);
    EXPECT_EQ(ticks.front()->text, "0x00000000");
    EXPECT_EQ(ticks.back()->text, c.end);
    const auto address = [](const Node* t) { return std::stoull(t->text.substr(2), nullptr, 16); };
    // Round: a multiple of a power of two within 1/64 of its distance from
    // the last tick, or where the scale is stretched for a small file, the
    // start of that file.
    std::set<uint64_t> fileStarts;
    for (const Node* g : doc.Find("g", "file"))
      fileStarts.insert(std::stoull(g->Attr("data-offset").substr(2), nullptr, 16));
    for (size_t i = 1; i < ticks.size(); ++i) {
      const uint64_t a = address(ticks[i]), gap = a - address(ticks[i - 1]);
      EXPECT_GT(a, address(ticks[i - 1]));
      // The last tick is the end of the map, wherever that falls, so it need not be round.
      if (i + 1 < ticks.size()) {
        // The lowest set bit of the address, which is the largest power of two dividing it: 0x1800
        // gives 0x800. Times 64 that is 0x20000, so 0x1800 counts as round for a gap up to that
        // size.
        const uint64_t lowest = a & (~a + 1);
        EXPECT_TRUE(lowest * 64 >= gap || fileStarts.count(a)) << ticks[i]->text;
      }
      EXPECT_GE(Number(ticks[i]->Attr("y")) - Number(ticks[i - 1]->Attr("y")), 16) << ticks[i]->text;
    }
  }
}

// Sixty files, small ones crowded between large ones and locked blocks far
// up: each label stands beside its block, its leader line level with it
// rather than running diagonally past its neighbours.
TEST_F(MemoryMapTest, EveryLabelStandsBesideItsBlock) {
  std::vector<Row> rows;
  for (uint32_t i = 0; i < 60; ++i) {
    // The remainders mix sizes the same way on each run. i = 0 gives 0x6000 + 0x100 = 0x6100,
    // while i = 3 gives 0x30000 + 0x700 = 0x30700.
    const uint32_t size = (i % 7 == 0 ? 0x6000 : 0) + ((i * 7919) % 13 + 1) * 0x100 + (i % 11 == 3 ? 0x30000 : 0);
    // Locks i = 4, 13, 22 and so on up to 58. The first stands at 0x100000 + 4 * 0x2000 =
    // 0x108000, and each next one 0x12000 higher, more than any but the last of them is long, so
    // no two locked files overlap.
    const bool locked = i % 9 == 4;
    rows.push_back({"f" + std::to_string(i) + ".bin", size, locked ? 0x100000 + i * 0x2000 : 0, locked});
  }
  for (bool insert : {false, true}) {
    SCOPED_TRACE(insert ? "insert" : "truncate");
    const Node doc = Draw(TableOf(rows), insert);
    const std::vector<const Node*> labels = doc.Find("g", "label");
    ASSERT_GE(labels.size(), 60u);
    double lastAnchor = -1;
    for (const Node* label : labels) {
      const Node* leader = label->First("polyline");
      ASSERT_TRUE(leader);
      std::vector<double> ys;
      std::istringstream points(leader->Attr("points"));
      // Points are written as x,y with spaces between; just the part after the comma is kept.
      for (std::string point; points >> point;) ys.push_back(Number(point.substr(point.find(',') + 1)));
      ASSERT_EQ(ys.size(), 3u);
      // The leader starts level with the block and ends level with the text, so the first and last
      // heights tell how far the label has been pushed away.
      const double anchor = ys.front(), text = ys.back();
      // Labels of one address stack below the first.
      if (anchor != lastAnchor) {
        EXPECT_LE(std::abs(text - anchor), 12) << label->AllText();
      }
      lastAnchor = anchor;
    }
  }
}

TEST_F(MemoryMapTest, LongNamesGiveWayInTheMiddleAndKeepTheirExtension) {
  const std::string latin = "firmware_" + std::string(150, 'w') + "_end.bin";
  const std::string chinese = "应用程序固件" + std::string(60, 'x') + "很长的名字也要显示结尾.bin";
  const Node doc = Draw(TableOf({{latin, 0x8000, 0, true}, {chinese, 0x8000, 0, false}}), false);
  for (int row : {1, 2}) {
    const Node* label = LabelOf(doc, row);
    ASSERT_TRUE(label);
    const std::string shown = label->Find("text").front()->text;
    const std::string& full = row == 1 ? latin : chinese;
    EXPECT_NE(shown.find("…"), std::string::npos) << shown;
    EXPECT_EQ(shown.substr(shown.size() - 4), ".bin");
    // What stands before the … must be the beginning of the full name, byte for byte. With the
    // check above, a name is shown by its start and its extension.
    EXPECT_EQ(full.rfind(shown.substr(0, shown.find("…")), 0), 0u) << shown;
    EXPECT_LT(shown.size(), full.size());
  }
  // Inside the blocks too, where there is less room.
  for (const Node* name : doc.Find("text", "name")) {
    EXPECT_NE(name->text.find("…"), std::string::npos) << name->text;
    EXPECT_LT(name->text.size(), 60u);
  }
  // Counted as well, because the loop above would pass without checking anything if no name were
  // drawn inside a block.
  EXPECT_EQ(doc.Find("text", "name").size(), 2u);
}

TEST_F(MemoryMapTest, TheSameTableGivesTheSameBytes) {
  const FileTable table = TableOf({{"b.bin", 0x300, 0x9000, true}, {"a.bin", 0x2000, 0, true},
                                   {"c.bin", 0x100, 0x1000, true}});
  // Both sides build the map afresh and the raw text is compared, so neither building nor drawing
  // may depend on anything but the table and the options.
  EXPECT_EQ(MemoryMapSvg(BuildMemoryMap(table, true)), MemoryMapSvg(BuildMemoryMap(table, true)));
  MemoryMapSvgOptions highlight;
  highlight.highlightRow = 2;
  EXPECT_EQ(MemoryMapSvg(BuildMemoryMap(table, false), highlight),
            MemoryMapSvg(BuildMemoryMap(table, false), highlight));
}

TEST(XmlEscapedTest, EscapesMarkupAndWhatXmlCannotCarry) {
  const struct {
    std::string in, out;
  } cases[] = {
      {"a<b>&\"c'", "a&lt;b&gt;&amp;&quot;c&apos;"},
      {"固件.bin", "固件.bin"},
      {"a\x01" "b", "a\\u0001b"},
      {"tab\tkept", "tab\tkept"},
      {"bad\xFF", "bad\xEF\xBF\xBD"},
      {"\xEF\xBF\xBF", "\\uFFFF"},
      // Escapes between runs that stand as they are.
      {"固&件\x7F\r\n\xC3<\x1F>x", "固&amp;件\x7F\r\n\xEF\xBF\xBD&lt;\\u001F&gt;x"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(XmlEscaped(c.in), c.out) << c.in;
    std::string error;
    // Parsed both as an attribute and as content, because a bare double quote would break only the
    // attribute.
    EXPECT_TRUE(svgtest::Parse("<t a=\"" + XmlEscaped(c.in) + "\">" + XmlEscaped(c.in) + "</t>", error))
        << error;
  }
}

}  // namespace
