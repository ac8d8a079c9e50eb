/*
 * Turns a memory map into the text of one SVG document, on a canvas 1000 units wide whose height
 * follows from the content. The planning steps run first and fill shared members: the header fixes
 * where the map starts, the labels' heights fix how tall the bar is, and then the labels are
 * stacked. The drawing steps read those members and append to one writer, turning addresses into
 * vertical positions through a single linear scale. SVG paints later elements over earlier ones,
 * so the order of drawing matters too: fills, files, lost bytes, overlaps, highlight, labels.
 */
#include "memory_map/memory_map_svg.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "encoding/text_width.h"
#include "language/language.h"
#include "memory_map/svg_writer.h"
#include "platform/path_names.h"
#include "table/file_name.h"

namespace quarvel {

namespace {

using svg::Num;
using Svg = svg::Writer;

// Drawing units; the document scales to the width it is shown at.
constexpr double kWidth = 1000;
// Major ticks start here, at kBarX - 8 = 104, and the ruler's addresses end 6 units earlier, at
// 98. Move this together with kBarX, or the text runs into the ticks.
constexpr double kRulerTextRight = 104;
constexpr double kBarX = 112;
constexpr double kBarWidth = 300;
constexpr double kBarRight = kBarX + kBarWidth;
constexpr double kSideX = kBarRight + 6;  // cut tails and overwritten bytes
constexpr double kSideWidth = 18;
constexpr double kSideRight = kSideX + kSideWidth;
// The side column ends at 112 + 300 + 6 + 18 = 436; the 22 units from there to here carry the
// leader lines from the blocks to their labels.
constexpr double kLabelX = 458;
constexpr double kLabelRight = 990;
constexpr double kMinBarHeight = 420;
constexpr double kMinTickSpacing = 44;

// Simplified Chinese faces first: a Japanese face would draw the names with
// Japanese glyph forms.
constexpr const char* kSans =
    "Noto Sans CJK SC, Source Han Sans SC, WenQuanYi Micro Hei, Microsoft YaHei, PingFang SC, "
    "sans-serif";
constexpr const char* kMono = "DejaVu Sans Mono, Noto Sans Mono, Liberation Mono, Consolas, monospace";

constexpr const char* kInk = "#212121";
constexpr const char* kMuted = "#616161";
// Doubles as the mark of a warning: a line whose color is this very pointer gets the class
// "warning". Addresses are compared, not text, so a warning line must name this constant instead
// of repeating the literal.
constexpr const char* kWarnInk = "#c62828";
constexpr const char* kCutInk = "#b35c00";

struct Palette {
  const char* fill;
  const char* stroke;
};
constexpr Palette kFilePaint{"#cfe2f6", "#3b78b5"};
constexpr Palette kLockedPaint{"#e2d7f3", "#6a4c9c"};
constexpr Palette kFillPaint{"#eeeeee", "#bdbdbd"};
constexpr Palette kUnwrittenPaint{"#ffffff", "#9e9e9e"};
constexpr Palette kCutPaint{"#fff0da", "#e08a1e"};
constexpr Palette kOverwrittenPaint{"#fde2e2", "#c62828"};
constexpr const char* kHighlight = "#f57c00";
constexpr const char* kHighlightBack = "#fff3cf";

// --- numbers and texts ---

std::string Hex(uint64_t v) {
  static const char digits[] = "0123456789ABCDEF";
  // Digits are put in front, lowest first. The do-while yields one digit even for 0, and padding
  // brings short values to eight: 0x800 becomes 0x00000800. Values beyond 32 bits simply get
  // longer.
  std::string s;
  do {
    s.insert(s.begin(), digits[v & 0xF]);
    v >>= 4;
  } while (v);
  if (s.size() < 8) s.insert(0, 8 - s.size(), '0');
  return "0x" + s;
}

// Rounded to tenths in integer arithmetic, with a zero tenth left out: 1536 gives (15360 + 512) /
// 1024 = 15 tenths, "1.5 KiB". The unit is chosen before rounding, so 1048575 is still counted in
// KiB and reads "1024 KiB".
std::string HumanSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB"};
  uint64_t unit = 1024;
  int u = 0;
  while (u < 2 && bytes >= unit * 1024) {
    unit *= 1024;
    ++u;
  }
  const uint64_t tenths = (bytes * 10 + unit / 2) / unit;
  std::string s = std::to_string(tenths / 10);
  if (tenths % 10) s += "." + std::to_string(tenths % 10);
  return s + " " + units[u];
}

// Inclusive, as addresses are read: 0x00000800–0x00000FFF.
std::string RangeText(uint64_t start, uint64_t end) {
  // An empty range has no last byte, so only its address is given; this also keeps end - 1 from
  // wrapping when end is 0.
  if (end <= start) return Hex(start);
  return Hex(start) + "–" + Hex(end - 1);
}

std::string ShownPath(const std::string& path) { return PrintableName(path); }

std::string BaseName(const std::string& path) {
  const std::string shown = ShownPath(path);
  const size_t start = FileNameStart(shown);
  // With nothing after the position found, the whole path is shown instead of an empty name.
  if (start == shown.size()) return shown;
  return shown.substr(start);
}

// --- the document ---

struct Line {
  std::string text;
  double size = 12;
  const char* color = kInk;
  bool bold = false;
  bool padlock = false;  // a padlock drawn in front of the text
};

// The 4 units are the space around the text. PlanHeader, DrawHeader, Label::Height and DrawLabels
// all step by this value, which keeps planned room and drawn text in agreement.
double LineHeight(const Line& line) { return line.size + 4; }

struct Label {
  enum class Kind { File, Region } kind = Kind::File;
  // Into the map's files or its regions, depending on kind; check kind before using it.
  int index = 0;  // file or region
  uint64_t address = 0;
  std::vector<Line> lines;
  double top = 0;
  // Three units of padding above and below the lines. A file label with just its 14 and 12 unit
  // lines takes 6 + 18 + 16 = 40. DrawLabels starts its text 3 below top to match.
  double Height() const {
    double h = 6;
    for (const Line& l : lines) h += LineHeight(l);
    return h;
  }
};

// Sized from the font so that it sits on the text's baseline: the path goes up the left side, over
// a half circle of radius r and down the right side, and the filled rectangle below it is the
// body.
void Padlock(Svg& svg, double x, double baseline, double size, const char* color) {
  const double w = size * 0.72, body = size * 0.48, top = baseline - size * 0.78;
  const double bodyTop = baseline - body;
  const double r = w * 0.3;
  const double cx = x + w / 2;
  svg.Leaf("path", {{"d", "M" + Num(cx - r) + " " + Num(bodyTop) + "V" + Num(top + r) + "A" +
                              Num(r) + " " + Num(r) + " 0 0 1 " + Num(cx + r) + " " +
                              Num(top + r) + "V" + Num(bodyTop)},
                    {"fill", "none"},
                    {"stroke", color},
                    {"stroke-width", Num(size * 0.12)}});
  svg.Leaf("rect", {{"x", Num(x)}, {"y", Num(bodyTop)}, {"width", Num(w)}, {"height", Num(body)},
                    {"rx", Num(size * 0.08)}, {"fill", color}});
}

void TextLine(Svg& svg, const Line& line, double x, double baseline, double maxWidth,
              const char* cls = nullptr) {
  double textX = x;
  if (line.padlock) {
    Padlock(svg, x, baseline, line.size, line.color);
    // The padlock takes its room from the line's own width, so the text is elided sooner and still
    // ends within maxWidth of x.
    textX += line.size * 0.95;
    maxWidth -= line.size * 0.95;
  }
  svg.Element("text",
              {{"class", cls ? cls : "line"},
               {"x", Num(textX)},
               {"y", Num(baseline)},
               {"font-size", Num(line.size)},
               {"font-weight", line.bold ? "bold" : "normal"},
               {"fill", line.color}},
              Elided(line.text, line.size, maxWidth));
}

// Diagonal strokes filling a rectangle, drawn as plain lines so that viewers
// without pattern support show them too.
std::string Hatch(double x, double y, double w, double h, double spacing) {
  std::string d;
  // Each stroke joins the points where the horizontal and vertical distances from the top left
  // corner add up to t, clipped by hand to the rectangle. It starts on the left edge while t <= h
  // and on the bottom edge after that; it ends on the top edge while t <= w, then on the right
  // edge. For 18 by 12 with spacing 6, t = 21 runs from (9, 12) to (18, 3).
  for (double t = spacing / 2; t < w + h; t += spacing) {
    const double x1 = t <= h ? x : x + t - h, y1 = t <= h ? y + t : y + h;
    const double x2 = t <= w ? x + t : x + w, y2 = t <= w ? y : y + t - w;
    d += "M" + Num(x1) + " " + Num(y1) + "L" + Num(x2) + " " + Num(y2);
  }
  return d;
}

// Holds the state of a single rendering. The planning steps append to header_ and labels_ and
// Render takes the text out of the writer, so one object serves for one Render call.
class Drawing {
 public:
  Drawing(const MemoryMap& map, const MemoryMapSvgOptions& options) : map_(map), options_(options) {}

  std::string Render() {
    // The order is fixed. PlanHeader sets mapTop_; PlanLabels makes the labels whose heights
    // PlanScale turns into barHeight_; StackLabels needs both values because it calls Y(). Nothing
    // is written until then, since the viewBox at the top of the document needs the final height.
    PlanHeader();
    PlanLabels();
    PlanScale();
    StackLabels();
    // The label column can reach below the bar, so the legend goes under whichever ends lower.
    const double legendTop = std::max(mapTop_ + barHeight_, labelsBottom_) + 28;
    const double height = legendTop + 34;

    svg_.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    svg_.Open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                      {"version", "1.1"},
                      {"width", "100%"},
                      {"viewBox", "0 0 " + Num(kWidth) + " " + Num(height)},
                      {"font-family", kSans},
                      {"font-size", "12"}});
    svg_.Element("title", {}, Translated("内存映射图"));
    svg_.Leaf("rect", {{"width", Num(kWidth)}, {"height", Num(height)}, {"fill", "#ffffff"}});
    DrawHeader();
    // A map with neither files nor image bytes shows just the header and the legend.
    if (!map_.files.empty() || map_.imageEnd > 0) {
      DrawRuler();
      DrawRegions();
      DrawFiles();
      DrawLost();
      DrawOverlaps();
      DrawHighlight();
      DrawLabels();
    }
    DrawLegend(legendTop);
    svg_.Close("svg");
    svg_.Raw("\n");
    return svg_.Take();
  }

 private:
  // Linear from address 0 at mapTop_ to mapEnd at mapTop_ + barHeight_. It is scaled by mapEnd and
  // not imageEnd, so that cut tails past the image still fit. With a mapEnd of 0 every address
  // falls on mapTop_, which avoids dividing by zero.
  double Y(uint64_t address) const {
    if (map_.mapEnd == 0) return mapTop_;
    return mapTop_ + static_cast<double>(address) / static_cast<double>(map_.mapEnd) * barHeight_;
  }

  // The name is elided before it joins a sentence, so size should be the font size of the line it
  // goes into. The quotation marks come on top of maxWidth.
  std::string Quoted(int file, double maxWidth = 240, double size = 12) const {
    return "“" + Elided(BaseName(map_.files[file].placement.path), size, maxWidth) + "”";
  }

  void PlanHeader() {
    header_.push_back({Translated("内存映射图"), 20, kInk, true});
    std::string summary = map_.insertMode ? "文件插入" : "文件截断";
    summary += " · " + std::to_string(map_.files.size()) + " 个文件 · 映像 " + Hex(map_.imageEnd) +
               " 字节（" + HumanSize(map_.imageEnd) + "） · 地址按重建后计算";
    header_.push_back({Translated(summary), 13, kMuted});
    if (map_.files.empty()) header_.push_back({Translated("列表中没有文件。"), 13, kMuted});
    if (map_.rebuildStopped)
      header_.push_back({Translated("重建地址在锁定文件重叠处停止：文件按合并实际写入的位置绘制。"), 13,
                         kWarnInk, true});
    for (const FileOverlap& o : map_.overlaps) {
      header_.push_back({Translated("重叠：" + Quoted(o.first, 300, 13) + " 与 " + Quoted(o.second, 300, 13) +
                                    " 同占 " + RangeText(o.start, o.end)),
                         13, kWarnInk, true});
    }
    double y = 14;
    // Must advance as DrawHeader does, or the header runs into the map. With just the title and
    // the summary, y = 14 + 28 + 21 = 63 and the map starts at 81.
    for (const Line& l : header_) y += LineHeight(l) + 4;
    mapTop_ = y + 18;
  }

  void PlanLabels() {
    std::vector<int> order(map_.files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // Stable, as is the sort of all labels below, so files at the same offset keep their order in
    // the map's files.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return map_.files[a].placement.offset < map_.files[b].placement.offset;
    });
    for (int f : order) labels_.push_back(FileLabel(f));
    for (int r = 0; r < static_cast<int>(map_.regions.size()); ++r) {
      const ImageRegion& region = map_.regions[r];
      // File regions get no label of their own: FileLabel gives each file exactly one, even when
      // overwriting has split it into several regions or left it none.
      if (region.kind == ImageRegion::Kind::File) continue;
      Label label;
      label.kind = Label::Kind::Region;
      label.index = r;
      label.address = region.start;
      const std::string range = RangeText(region.start, region.end) + "（" +
                                Hex(region.end - region.start) + " 字节，" +
                                HumanSize(region.end - region.start) + "）";
      label.lines.push_back({Translated((region.kind == ImageRegion::Kind::Fill ? "填充 " : "未写入 ") + range +
                                        (region.kind == ImageRegion::Kind::Fill ? "" : "，读出为 0x00")),
                             12, kMuted});
      labels_.push_back(std::move(label));
    }
    // Address order; at one address the fill before a file comes first.
    std::stable_sort(labels_.begin(), labels_.end(), [](const Label& a, const Label& b) {
      if (a.address != b.address) return a.address < b.address;
      return a.kind == Label::Kind::Region && b.kind == Label::Kind::File;
    });
  }

  // Gathers all that is said in words about one file. The name comes first because DrawLabels aims
  // the leader line at the first line; what follows depends on the file, and each addition makes
  // the label, and with it perhaps the bar, taller.
  Label FileLabel(int f) const {
    const MapFile& file = map_.files[f];
    const PlannedFile& p = file.placement;
    Label label;
    label.kind = Label::Kind::File;
    label.index = f;
    label.address = p.offset;
    label.lines.push_back({BaseName(p.path), 14, kInk, true, p.locked});
    const uint32_t length = p.reportedLength;
    std::string details = "偏移 " + Hex(p.offset) + " · 长度 " + Hex(length) + "（" +
                          HumanSize(length) + "）";
    if (p.locked) details += " · 锁定";
    details += " · 第 " + std::to_string(file.sourceRow) + " 行";
    label.lines.push_back({Translated(details), 12, kMuted});
    if (file.missing) label.lines.push_back({Translated("文件不存在或无法读取，按空文件合并"), 12, kCutInk});
    for (const LostBytes& lost : map_.lost) {
      if (lost.file != f) continue;
      if (lost.why == LostBytes::Why::Cut) {
        label.lines.push_back({Translated("截断：末尾 " + Hex(lost.end - lost.start) + " 字节不写入（" +
                                          RangeText(lost.start, lost.end) + "）"),
                               12, kCutInk});
      } else {
        // A negative index means that fill did the overwriting, so it must be ruled out before the
        // index is used to look up a file name.
        const std::string by = lost.by < 0 ? "被填充覆盖：" : "被 " + Quoted(lost.by, 200) + " 覆盖：";
        label.lines.push_back({Translated(by + RangeText(lost.start, lost.end)), 12, kWarnInk});
      }
    }
    for (const FileOverlap& o : map_.overlaps) {
      if (o.first != f && o.second != f) continue;
      // The overlap is recorded once for the pair, but both files' labels mention it, each naming
      // the other.
      const int other = o.first == f ? o.second : o.first;
      label.lines.push_back({Translated("重叠：与 " + Quoted(other, 200) + " 同占 " + RangeText(o.start, o.end)),
                             12, kWarnInk, true});
    }
    return label;
  }

  // The bar is made at least as tall as all labels stacked with gaps of 4, so crowded maps grow
  // instead of squeezing their text. Three labels of 40 need 132 and the bar stays at 420; twenty
  // need 880 and set its height. A map of length 0 has nothing to scale and needs no such minimum.
  void PlanScale() {
    double total = 0;
    for (const Label& l : labels_) total += l.Height() + 4;
    barHeight_ = map_.mapEnd == 0 ? std::max(total, 24.0) : std::max(total, kMinBarHeight);
  }

  // Where a label's leader line meets its block: the middle of a small block, but at most 9 units
  // below the top of a tall one, so that the label stays near the start address. A block 10 units
  // high gives 5, one of 100 gives 9. StackLabels and DrawLabels both use it, which keeps labels
  // and lines together.
  double AnchorY(const Label& label) const {
    if (label.kind == Label::Kind::File) {
      const PlannedFile& p = map_.files[label.index].placement;
      // The file's planned extent counts here, not the regions left to it in the image, so a file
      // that was wholly overwritten still has an anchor.
      const double top = Y(p.offset), bottom = Y(uint64_t{p.offset} + p.size);
      return top + std::min((bottom - top) / 2, 9.0);
    }
    const ImageRegion& r = map_.regions[label.index];
    const double top = Y(r.start), bottom = Y(r.end);
    return top + std::min((bottom - top) / 2, 9.0);
  }

  // Labels keep their address order without overlapping and sit as close to
  // their blocks as that allows: a crowd of small files spreads above and
  // below its place rather than only downwards. With the room each label
  // needs taken out, the tops must not decrease; the closest such tops are
  // the running means of the pool-adjacent-violators algorithm.
  void StackLabels() {
    struct Pool {
      double sum;
      int count;
      double Mean() const { return sum / count; }
    };
    std::vector<Pool> pools;
    // before[i] is the room taken by all labels above label i. It is subtracted from each wanted
    // top and added back at the end, which turns "must not overlap" into "must not decrease".
    std::vector<double> before(labels_.size());
    double room = 0;
    for (size_t i = 0; i < labels_.size(); ++i) {
      before[i] = room;
      pools.push_back({AnchorY(labels_[i]) - 12 - room, 1});
      // A new label wanting to stand above the previous pool is merged with it, and the merged
      // mean may in turn upset the pool before. Take two labels of height 40 with anchors at 112
      // and 114: the wanted values are 100 and 114 - 12 - 44 = 58, so both get the mean 79. The
      // tops become 79 and 79 + 44 = 123, each 21 units from its ideal place.
      while (pools.size() > 1 && pools[pools.size() - 2].Mean() > pools.back().Mean()) {
        pools[pools.size() - 2].sum += pools.back().sum;
        pools[pools.size() - 2].count += pools.back().count;
        pools.pop_back();
      }
      room += labels_[i].Height() + 4;
    }
    size_t i = 0;
    for (const Pool& pool : pools) {
      // Keeps the column from rising into the header. Raising low means to a common floor leaves
      // them in non-decreasing order, so the labels still do not overlap.
      const double top = std::max(pool.Mean(), mapTop_ - 8);
      for (int k = 0; k < pool.count; ++k, ++i) labels_[i].top = top + before[i];
    }
    labelsBottom_ = labels_.empty() ? mapTop_ : labels_.back().top + labels_.back().Height() + 4;
  }

  void DrawHeader() {
    svg_.Open("g", {{"class", "summary"}});
    double y = 14;
    for (const Line& l : header_) {
      // LineHeight is added before drawing and the gap of 4 after it, because y is the text's
      // baseline; the sum per line equals PlanHeader's.
      y += LineHeight(l);
      TextLine(svg_, l, 16, y, kWidth - 32, l.color == kWarnInk ? "warning" : "line");
      y += 4;
    }
    svg_.Close("g");
  }

  void DrawRuler() {
    svg_.Open("g", {{"class", "ruler"}, {"font-family", kMono}, {"font-size", "11"},
                    {"fill", kMuted}});
    const double bottom = Y(map_.mapEnd);
    svg_.Leaf("line", {{"x1", Num(kBarX)}, {"y1", Num(mapTop_)}, {"x2", Num(kBarX)},
                       {"y2", Num(bottom)}, {"stroke", kMuted}, {"stroke-width", "1"}});
    // Just the major ticks carry an address; the text is lowered by 4 units to center it roughly
    // on its tick.
    auto tick = [&](uint64_t address, bool major) {
      const double y = Y(address);
      svg_.Leaf("line", {{"x1", Num(kBarX - (major ? 8 : 4))}, {"y1", Num(y)}, {"x2", Num(kBarX)},
                         {"y2", Num(y)}, {"stroke", kMuted}, {"stroke-width", "1"}});
      if (major)
        svg_.Element("text", {{"class", "tick"}, {"x", Num(kRulerTextRight - 6)}, {"y", Num(y + 4)},
                              {"text-anchor", "end"}},
                     Hex(address));
    };
    // Ticks at multiples of a power of two, as round in hexadecimal as the
    // height allows; the end address is always written.
    uint64_t step = 1;
    // Doubling stops once ticks would stand at least kMinTickSpacing apart. For a mapEnd of
    // 0x10000 on a bar of 420, 9.5 ticks fit: a step of 0x1000 would need 16, so 0x2000 with 8 is
    // used, 52.5 units apart.
    const double ticksThatFit = std::max(1.0, barHeight_ / kMinTickSpacing);
    while (static_cast<double>(map_.mapEnd) / static_cast<double>(step) > ticksThatFit) step *= 2;
    for (uint64_t a = 0; map_.mapEnd > 0 && a < map_.mapEnd; a += step) {
      // A tick this close to the end would have its text collide with the end address, which is
      // drawn after the loop and takes precedence.
      if (Y(map_.mapEnd) - Y(a) < 16) break;
      tick(a, true);
      // Half steps need a step of at least 2 to fall on a whole address, and are left out where
      // they would crowd the major ticks or reach the end.
      if (step >= 2 && Y(a + step / 2) - Y(a) >= 10 && a + step / 2 < map_.mapEnd)
        tick(a + step / 2, false);
    }
    tick(map_.mapEnd, true);
    svg_.Close("g");
  }

  // Draws an address range as a rectangle in the given column. The minimum height keeps tiny
  // ranges visible: 16 bytes of 1 MiB on a bar of 420 would be 0.006 units high and are drawn 1.5
  // high, so a small block can cover the start of its neighbor.
  void RegionRect(uint64_t start, uint64_t end, double x, double w, const Palette& paint,
                  const char* cls, double minHeight = 1.5, const char* dash = nullptr) {
    const double top = Y(start);
    const double h = std::max(Y(end) - top, minHeight);
    // Attrs is an initializer list and cannot be extended conditionally, hence a call for each
    // case.
    if (dash) {
      svg_.Leaf("rect", {{"class", cls}, {"x", Num(x)}, {"y", Num(top)}, {"width", Num(w)},
                         {"height", Num(h)}, {"fill", paint.fill}, {"stroke", paint.stroke},
                         {"stroke-width", "1"}, {"stroke-dasharray", dash}});
    } else {
      svg_.Leaf("rect", {{"class", cls}, {"x", Num(x)}, {"y", Num(top)}, {"width", Num(w)},
                         {"height", Num(h)}, {"fill", paint.fill}, {"stroke", paint.stroke},
                         {"stroke-width", "1"}});
    }
  }

  void DrawRegions() {
    svg_.Open("g", {{"class", "fills"}});
    for (const ImageRegion& r : map_.regions) {
      if (r.kind == ImageRegion::Kind::File) continue;
      const bool fill = r.kind == ImageRegion::Kind::Fill;
      svg_.Open("g", {{"class", fill ? "fill" : "unwritten"}, {"data-start", Hex(r.start)},
                      {"data-end", Hex(r.end)}});
      svg_.Element("title", {}, Translated((fill ? "填充 " : "未写入 ") + RangeText(r.start, r.end)));
      RegionRect(r.start, r.end, kBarX, kBarWidth, fill ? kFillPaint : kUnwrittenPaint, "area", 1.5,
                 fill ? nullptr : "4 3");
      const double h = Y(r.end) - Y(r.start);
      // Lower blocks have no room for a word; their title and label still name them.
      if (h >= 18) {
        svg_.Element("text", {{"x", Num(kBarX + kBarWidth / 2)}, {"y", Num(Y(r.start) + h / 2 + 4)},
                              {"text-anchor", "middle"}, {"fill", kMuted}},
                     Translated(fill ? "填充" : "未写入"));
      }
      svg_.Close("g");
    }
    svg_.Close("g");
  }

  void DrawFiles() {
    svg_.Open("g", {{"class", "files"}});
    for (int f = 0; f < static_cast<int>(map_.files.size()); ++f) {
      const MapFile& file = map_.files[f];
      const PlannedFile& p = file.placement;
      const Palette& paint = p.locked ? kLockedPaint : kFilePaint;
      // sourceRow is 0 unless set, so highlightRow 0 has to be excluded first or it would match
      // such files.
      const bool highlighted = options_.highlightRow != 0 && file.sourceRow == options_.highlightRow;
      svg_.Open("g", {{"class", "file"},
                      {"data-row", std::to_string(file.sourceRow)},
                      {"data-offset", Hex(p.offset)},
                      {"data-size", Hex(p.size)},
                      {"data-length", Hex(p.reportedLength)},
                      {"data-locked", p.locked ? "true" : "false"},
                      {"data-highlight", highlighted ? "true" : "false"}});
      svg_.Element("title", {}, ShownPath(p.path));
      // A file can own several regions when others overwrote its middle. All are painted, but the
      // name is written once, in the tallest; at equal length the first one keeps it.
      const ImageRegion* tallest = nullptr;
      for (const ImageRegion& r : map_.regions) {
        if (r.kind != ImageRegion::Kind::File || r.file != f) continue;
        RegionRect(r.start, r.end, kBarX, kBarWidth, paint, "block");
        if (!tallest || r.end - r.start > tallest->end - tallest->start) tallest = &r;
      }
      if (!tallest) {
        // Nothing of it in the image: empty, or every byte replaced.
        const double y = Y(p.offset);
        svg_.Leaf("line", {{"class", "marker"}, {"x1", Num(kBarX)}, {"y1", Num(y)},
                           {"x2", Num(kBarRight)}, {"y2", Num(y)}, {"stroke", paint.stroke},
                           {"stroke-width", "2"}});
      } else {
        const double top = Y(tallest->start), h = Y(tallest->end) - top;
        // The name's baseline is 15 below the top and the detail line's is 30 below, so 19 and 36
        // are the heights at which one and two lines fit inside the block.
        if (h >= 19) {
          Line name{BaseName(p.path), 13, kInk, true, p.locked};
          TextLine(svg_, name, kBarX + 8, top + 15, kBarWidth - 16, "name");
          if (h >= 36) {
            TextLine(svg_, {Hex(p.offset) + " · " + Hex(p.reportedLength), 11, kMuted},
                     kBarX + 8, top + 30, kBarWidth - 16, "detail");
          }
        }
      }
      svg_.Close("g");
    }
    // Happens when a cut tail reaches past the image. The dashed line runs on across the side
    // column to show which part of the tail lies beyond the end.
    if (map_.imageEnd < map_.mapEnd) {
      const double y = Y(map_.imageEnd);
      svg_.Leaf("line", {{"class", "image-end"}, {"x1", Num(kBarX)}, {"y1", Num(y)},
                         {"x2", Num(kSideRight)}, {"y2", Num(y)}, {"stroke", kInk},
                         {"stroke-width", "1"}, {"stroke-dasharray", "6 3"}});
    }
    svg_.Close("g");
  }

  // Lost bytes stand at their own addresses in the column beside the bar, because the bar at that
  // height shows what the image holds there instead.
  void DrawLost() {
    svg_.Open("g", {{"class", "lost"}});
    for (const LostBytes& lost : map_.lost) {
      const bool cut = lost.why == LostBytes::Why::Cut;
      const Palette& paint = cut ? kCutPaint : kOverwrittenPaint;
      const std::string name = BaseName(map_.files[lost.file].placement.path);
      svg_.Open("g", {{"class", cut ? "cut" : "overwritten"},
                      {"data-row", std::to_string(map_.files[lost.file].sourceRow)},
                      {"data-start", Hex(lost.start)},
                      {"data-end", Hex(lost.end)}});
      svg_.Element("title", {},
                   Translated(name + (cut ? " 截断，不写入：" : " 被覆盖：") + RangeText(lost.start, lost.end)));
      RegionRect(lost.start, lost.end, kSideX, kSideWidth, paint, "part", 2);
      // Repeats the minimum of 2 given to RegionRect, so the hatching covers the same rectangle;
      // below 6 units the strokes would only blur.
      const double top = Y(lost.start), h = std::max(Y(lost.end) - top, 2.0);
      if (h >= 6) {
        svg_.Leaf("path", {{"d", Hatch(kSideX, top, kSideWidth, h, 6)}, {"stroke", paint.stroke},
                           {"stroke-width", "1"}, {"fill", "none"}});
      }
      svg_.Close("g");
    }
    svg_.Close("g");
  }

  // Spans the bar and the side column, from 109 to 439, and is translucent, so the blocks and
  // hatching drawn earlier remain readable underneath.
  void DrawOverlaps() {
    svg_.Open("g", {{"class", "overlaps"}});
    for (const FileOverlap& o : map_.overlaps) {
      svg_.Open("g", {{"class", "overlap"},
                      {"data-rows", std::to_string(map_.files[o.first].sourceRow) + " " +
                                        std::to_string(map_.files[o.second].sourceRow)},
                      {"data-start", Hex(o.start)},
                      {"data-end", Hex(o.end)}});
      svg_.Element("title", {},
                   Translated("重叠：" + Quoted(o.first) + " 与 " + Quoted(o.second) + " 同占 " +
                              RangeText(o.start, o.end)));
      const double top = Y(o.start), h = std::max(Y(o.end) - top, 3.0);
      svg_.Leaf("rect", {{"x", Num(kBarX - 3)}, {"y", Num(top)}, {"width", Num(kSideRight - kBarX + 6)},
                         {"height", Num(h)}, {"fill", kWarnInk}, {"fill-opacity", "0.18"},
                         {"stroke", kWarnInk}, {"stroke-width", "2"}});
      svg_.Close("g");
    }
    svg_.Close("g");
  }

  // Frames what the file put into the image and what of it stays out, not
  // its whole length, which may run over other files.
  void DrawHighlight() {
    if (options_.highlightRow == 0) return;
    for (int f = 0; f < static_cast<int>(map_.files.size()); ++f) {
      const MapFile& file = map_.files[f];
      if (file.sourceRow != options_.highlightRow) continue;
      // Fill and stroke are set on the group and inherited, which is why the frames carry nothing
      // but their geometry.
      svg_.Open("g", {{"class", "highlight"}, {"data-row", std::to_string(file.sourceRow)},
                      {"fill", "none"}, {"stroke", kHighlight}, {"stroke-width", "3"}});
      auto frame = [&](uint64_t start, uint64_t end, double x, double w) {
        const double top = Y(start), h = std::max(Y(end) - top, 2.0);
        svg_.Leaf("rect", {{"x", Num(x - 3)}, {"y", Num(top - 2)}, {"width", Num(w + 6)},
                           {"height", Num(h + 4)}});
      };
      bool framed = false;
      for (const ImageRegion& r : map_.regions) {
        if (r.kind != ImageRegion::Kind::File || r.file != f) continue;
        frame(r.start, r.end, kBarX, kBarWidth);
        framed = true;
      }
      // A file with no region in the image is framed at its offset, around the marker line
      // DrawFiles left there; the empty range still gives a frame 2 + 4 = 6 units high.
      if (!framed) frame(file.placement.offset, file.placement.offset, kBarX, kBarWidth);
      for (const LostBytes& lost : map_.lost)
        if (lost.file == f) frame(lost.start, lost.end, kSideX, kSideWidth);
      svg_.Close("g");
    }
  }

  void DrawLabels() {
    svg_.Open("g", {{"class", "labels"}});
    for (const Label& l : labels_) {
      const bool isFile = l.kind == Label::Kind::File;
      const bool highlighted = isFile && options_.highlightRow != 0 &&
                               map_.files[l.index].sourceRow == options_.highlightRow;
      if (isFile) {
        svg_.Open("g", {{"class", "label"},
                        {"data-row", std::to_string(map_.files[l.index].sourceRow)},
                        {"data-highlight", highlighted ? "true" : "false"}});
      } else {
        svg_.Open("g", {{"class", "label"}, {"data-start", Hex(map_.regions[l.index].start)}});
      }
      const double anchor = AnchorY(l);
      // The middle of the first line, lowered by 2. For a file name of size 14 that is 3 + 9 + 2 =
      // 14 below the label's top. The leader line runs level from the block and bends toward this
      // height over its last 10 units.
      const double firstMid = l.top + 3 + LineHeight(l.lines.front()) / 2 + 2;
      svg_.Leaf("polyline",
                {{"points", Num(kSideRight + 2) + "," + Num(anchor) + " " + Num(kLabelX - 14) + "," +
                                Num(anchor) + " " + Num(kLabelX - 4) + "," + Num(firstMid)},
                 {"fill", "none"},
                 {"stroke", "#9e9e9e"},
                 {"stroke-width", "0.8"}});
      // Drawn before the text, which it would otherwise cover.
      if (highlighted) {
        svg_.Leaf("rect", {{"x", Num(kLabelX - 4)}, {"y", Num(l.top)},
                           {"width", Num(kLabelRight - kLabelX + 8)}, {"height", Num(l.Height())},
                           {"rx", "3"}, {"fill", kHighlightBack}, {"stroke", kHighlight},
                           {"stroke-width", "1.5"}});
      }
      double y = l.top + 3;
      for (const Line& line : l.lines) {
        y += LineHeight(line);
        // y is the bottom of the line's room; taking off the 4 units that LineHeight added gives
        // the baseline.
        TextLine(svg_, line, kLabelX, y - 4, kLabelRight - kLabelX,
                 line.color == kWarnInk ? "warning" : "line");
      }
      svg_.Close("g");
    }
    svg_.Close("g");
  }

  void DrawLegend(double top) {
    struct Item {
      const Palette* paint;
      const char* text;
      bool hatch;
    };
    // These two have no block palette to share: overlaps are drawn translucent, so the legend uses
    // an opaque tint, and the highlight is only a frame. The address of highlightPaint also picks
    // out the item with the thicker border.
    static const Palette overlapPaint{"#f6d5d5", kWarnInk};
    static const Palette highlightPaint{"#ffffff", kHighlight};
    const Item items[] = {
        {&kFilePaint, "文件", false},         {&kLockedPaint, "锁定文件", false},
        {&kFillPaint, "填充", false},         {&kCutPaint, "截断（不写入）", true},
        {&kOverwrittenPaint, "被覆盖", true}, {&overlapPaint, "重叠", false},
        {&highlightPaint, "当前行", false},
    };
    svg_.Open("g", {{"class", "legend"}});
    double x = 16;
    for (const Item& item : items) {
      svg_.Leaf("rect", {{"x", Num(x)}, {"y", Num(top)}, {"width", "22"}, {"height", "12"},
                         {"fill", item.paint->fill}, {"stroke", item.paint->stroke},
                         {"stroke-width", item.paint == &highlightPaint ? "2.5" : "1"}});
      if (item.hatch)
        svg_.Leaf("path", {{"d", Hatch(x, top, 22, 12, 6)}, {"stroke", item.paint->stroke},
                           {"stroke-width", "1"}, {"fill", "none"}});
      const std::string text = Translated(item.text);
      svg_.Element("text", {{"x", Num(x + 28)}, {"y", Num(top + 11)}, {"fill", kInk}}, text);
      // The step depends on the width of the translated text, so the entries stay evenly spaced in
      // any language.
      x += 28 + TextWidth(text, 12) + 22;
    }
    svg_.Close("g");
  }

  // Both are references, so the map and the options must outlive the drawing.
  const MemoryMap& map_;
  const MemoryMapSvgOptions& options_;
  Svg svg_;
  std::vector<Line> header_;
  std::vector<Label> labels_;
  double mapTop_ = 0;
  double barHeight_ = 0;
  double labelsBottom_ = 0;
};

}  // namespace

// The drawing lives only within this expression, so the references it keeps stay valid even when
// options is the temporary default.
std::string MemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options) {
  return Drawing(map, options).Render();
}

}  // namespace quarvel
