// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_map/memory_map_scene.h"

#include <algorithm>
#include <cstdint>
#include <utility>
#include <vector>

#include "encoding/text_width.h"
#include "language/message.h"
#include "platform/path_names.h"
#include "table/file_name.h"

namespace quarvel {

namespace {

// Drawing units; the document scales to the width it is shown at.
constexpr double kWidth = 1000;
// Major tick marks begin at kBarX - 8, which is this same 104. The address text ends 6 units to
// its left, so text and tick never touch.
constexpr double kRulerTextRight = 104;
constexpr double kBarX = 112;
constexpr double kBarWidth = 300;
constexpr double kBarRight = kBarX + kBarWidth;
// The side column runs from 418 to 436. Leader lines start 2 units past it and end 4 units before
// kLabelX, so moving one of these columns means checking the others.
constexpr double kSideX = kBarRight + 6;  // cut tails and overwritten bytes
constexpr double kSideWidth = 18;
constexpr double kSideRight = kSideX + kSideWidth;
constexpr double kLabelX = 458;
constexpr double kLabelRight = 990;
constexpr double kMinBarHeight = 420;
// DrawRuler doubles a stretch's tick step until two ticks are at least this far apart, so a larger
// value gives fewer, rounder addresses.
constexpr double kMinTickSpacing = 44;

// Simplified Chinese faces first: a Japanese face would draw the names with
// Japanese glyph forms.
constexpr const char* kSans =
    "Noto Sans CJK SC, Source Han Sans SC, WenQuanYi Micro Hei, Microsoft YaHei, PingFang SC, "
    "sans-serif";
constexpr const char* kMono = "DejaVu Sans Mono, Noto Sans Mono, Liberation Mono, Consolas, monospace";

constexpr const char* kInk = "#212121";
constexpr const char* kMuted = "#616161";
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
  // A 64-bit value has at most 16 hexadecimal digits, and the prefix takes two more. There is no
  // terminator, as the string is built from the length.
  char buffer[18];
  size_t n = 0;
  // Digits come out lowest first and are reversed at the end. The body runs at least once, so zero
  // also yields a digit before the padding to eight.
  do {
    buffer[n++] = digits[v & 0xF];
    v >>= 4;
  } while (v);
  while (n < 8) buffer[n++] = '0';
  // The prefix goes in backwards because the reversal follows: 0x800 is held as "00800000x0" and
  // becomes "0x00000800".
  buffer[n++] = 'x';
  buffer[n++] = '0';
  std::reverse(buffer, buffer + n);
  return std::string(buffer, n);
}

// Shows at most one decimal, rounded in integers: for 1536 bytes the unit is 1024, tenths is
// (15360 + 512) / 1024 = 15, and the text is "1.5 KiB". A zero decimal is dropped, so 2048 gives
// "2 KiB".
std::string HumanSize(uint64_t bytes) {
  if (bytes < 1024) return std::to_string(bytes) + " B";
  const char* units[] = {"KiB", "MiB", "GiB"};
  uint64_t unit = 1024;
  int u = 0;
  // The bound on u keeps the index inside units: sizes of 1024 GiB and more stay in GiB with a
  // larger number.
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
  // `end` is exclusive, so an empty range has no last byte to show. Returning early also keeps end
  // - 1 from wrapping below zero when both are 0.
  if (end <= start) return Hex(start);
  return Hex(start) + "–" + Hex(end - 1);
}

std::string BaseNameOf(const std::string& shown) {
  const size_t start = FileNameStart(shown);
  // When no name follows the folder part, the whole text is kept, so that a label or a quoted name
  // does not come out blank.
  if (start == shown.size()) return shown;
  return shown.substr(start);
}

// --- the layout ---

struct Line {
  std::string text;
  double size = 12;
  // DrawHeader and DrawLabels compare this pointer with kWarnInk to give the line its "warning"
  // class. A warning line must therefore use that constant, not another string with the same
  // colour.
  const char* color = kInk;
  bool bold = false;
  bool padlock = false;  // a padlock drawn in front of the text
};

// Planning and drawing both advance by this height, so a change here moves the reserved room and
// the drawn text together.
double LineHeight(const Line& line) { return line.size + 4; }

// One block of text to the right of the bar. PlanLabels fills in everything except `top`, which
// StackLabels sets once the scale is known. `index` points into the map's files or its regions,
// depending on `kind`.
struct Label {
  enum class Kind { File, Region } kind = Kind::File;
  int index = 0;  // file or region
  uint64_t address = 0;
  std::vector<Line> lines;
  double top = 0;
  // The 6 units are padding above and below the lines. A file label with just its name (size 14)
  // and details (size 12) is 6 + 18 + 16 = 40 high; callers add 4 more as the gap to the next
  // label.
  double Height() const {
    double h = 6;
    for (const Line& l : lines) h += LineHeight(l);
    return h;
  }
};

// Turns a memory map into drawing items in two passes: the Plan and Stack steps fix all positions,
// then the Draw steps send items to the sink. It keeps references to the map and options, which
// must outlive it. Run() moves the label texts and the scene out, so an object serves for one run.
class Layout {
 public:
  Layout(const MemoryMap& map, const MemoryMapSvgOptions& options) : map_(map), options_(options) {
    // What belongs to each file, gathered once: the drawing visits every
    // file, and walking all regions for each would cost rows × regions.
    printable_.reserve(map_.files.size());
    names_.reserve(map_.files.size());
    for (const MapFile& f : map_.files) {
      printable_.push_back(PrintableName(f.placement.path));
      names_.push_back(BaseNameOf(printable_.back()));
    }
    // Files without regions, losses or overlaps get empty lists, so the drawing can index these by
    // file without a check.
    regionsOf_.resize(map_.files.size());
    lostOf_.resize(map_.files.size());
    overlapsOf_.resize(map_.files.size());
    for (size_t r = 0; r < map_.regions.size(); ++r) {
      const ImageRegion& region = map_.regions[r];
      if (region.kind == ImageRegion::Kind::File && region.file >= 0)
        regionsOf_[region.file].push_back(static_cast<int>(r));
    }
    for (size_t l = 0; l < map_.lost.size(); ++l)
      if (map_.lost[l].file >= 0) lostOf_[map_.lost[l].file].push_back(static_cast<int>(l));
    for (size_t o = 0; o < map_.overlaps.size(); ++o) {
      overlapsOf_[map_.overlaps[o].first].push_back(static_cast<int>(o));
      // An overlap is listed under both of its files, but once if both indexes are the same, so
      // that its line is not repeated in one label.
      if (map_.overlaps[o].second != map_.overlaps[o].first)
        overlapsOf_[map_.overlaps[o].second].push_back(static_cast<int>(o));
    }
  }

  // Hands the scene to `sink`, items and all; the returned scene has none.
  MemoryMapScene Run(SceneSink& sink) {
    sink_ = &sink;
    // The order of these four steps matters. The header fixes where the bar starts, the labels'
    // heights decide the scale, and stacking needs Y(), which reads the finished stretches.
    PlanHeader();
    PlanLabels();
    PlanScale();
    StackLabels();
    // Labels can reach below the bar when they are crowded near its end, so the legend goes under
    // whichever of the two is lower.
    const double legendTop = std::max(mapTop_ + barHeight_, labelsBottom_) + 28;
    scene_.width = kWidth;
    scene_.height = legendTop + 34;
    scene_.title = Worded(Message("内存映射图"));
    scene_.background = "#ffffff";
    // The sink receives the size, title and background before the first item, so they must be
    // complete here. The count is an estimate that lets a sink reserve memory; nothing here
    // depends on its being exact.
    sink.Start(scene_, map_.files.size() * 24 + map_.regions.size() * 6 + map_.lost.size() * 6 + 64);
    DrawHeader();
    // A list without files can still produce an image, for example one made of fill alone, and
    // that is drawn too.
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
    return std::move(scene_);
  }

 private:
  void Add(SceneItem item) { sink_->Add(std::move(item)); }
  // Every Open needs a matching Close on the same path, since later items belong to the innermost
  // group still open.
  void Open(std::vector<std::pair<const char*, std::string>> attrs) {
    Add(SceneGroup{std::move(attrs)});
  }
  void Close() { Add(SceneGroupEnd{}); }
  void Title(std::string text) { Add(SceneTitle{std::move(text)}); }

  // Takes the line by value so that a caller done with it can move its text in. `baseline` is
  // where the letters stand, not the top of the line.
  void TextLine(Line line, double x, double baseline, double maxWidth, const char* cls = nullptr) {
    double textX = x;
    if (line.padlock) {
      Add(ScenePadlock{x, baseline, line.size, line.color});
      // The padlock takes its width from the text: at size 14 the text starts 13.3 units further
      // right and may be 13.3 units narrower, so the right edge stays where it was.
      textX += line.size * 0.95;
      maxWidth -= line.size * 0.95;
    }
    SceneText text;
    text.cls = cls ? cls : "line";
    text.x = textX;
    text.y = baseline;
    text.size = line.size;
    text.bold = line.bold;
    text.color = line.color;
    text.text = std::move(line.text);
    text.maxWidth = maxWidth;
    Add(std::move(text));
  }

  // Within each stretch the scale is linear; stretches are as tall as their
  // bytes ask or their labels need, whichever is more.
  double Y(uint64_t address) const {
    // Before PlanScale has run, or when the map covers no bytes, all addresses fall on the top of
    // the bar.
    if (map_.mapEnd == 0 || stretches_.empty()) return mapTop_;
    // Clamps the exclusive end of the last range to the bottom of the bar. Any address that gets
    // past this lies in a stretch with at least one byte, so the division below is by a positive
    // number.
    if (address >= map_.mapEnd) return mapTop_ + barHeight_;
    const Stretch& s = stretches_[StretchOf(address)];
    // In a stretch from 0x800 with 0x800 bytes, a top of 50 and a height of 100, address 0xC00 is
    // halfway through and lands at mapTop_ + 100.
    return mapTop_ + s.top + static_cast<double>(address - s.start) / static_cast<double>(s.bytes) * s.height;
  }

  // The last stretch starting at or below `address`. The map is drawn in
  // address order, so the one asked for last, or the next, is nearly always
  // it; otherwise a search.
  size_t StretchOf(uint64_t address) const {
    // The last stretch has no upper limit here; Y() has already dealt with addresses at or past
    // mapEnd.
    const auto holds = [&](size_t i) {
      return i < stretches_.size() && stretches_[i].start <= address &&
             (i + 1 == stretches_.size() || address < stretches_[i + 1].start);
    };
    if (!holds(lastStretch_)) {
      if (holds(lastStretch_ + 1)) {
        ++lastStretch_;
      } else {
        const auto it = std::upper_bound(stretches_.begin(), stretches_.end(), address,
                                         [](uint64_t a, const Stretch& s) { return a < s.start; });
        // upper_bound finds the first stretch that starts after the address, and the one before it
        // holds the address. With starts 0, 0x800 and 0x1000, address 0x900 finds index 2 and
        // gives 1. The first stretch starts at 0, so there is always one before.
        lastStretch_ = static_cast<size_t>(it - stretches_.begin()) - 1;
      }
    }
    return lastStretch_;
  }

  // `size` must be the font size the text will be drawn at, because the name is shortened to
  // `maxWidth` by its measured width.
  std::string Quoted(int file, double maxWidth = 240, double size = 12) const {
    return "“" + Elided(names_[file], size, maxWidth) + "”";
  }

  void PlanHeader() {
    header_.push_back({Worded(Message("内存映射图")), 20, kInk, true});
    const Message insertType(map_.insertMode ? "文件插入" : "文件截断");
    // One file has a message of its own, without a count part, so that a translation can use the
    // singular.
    const Message summary =
        map_.files.size() == 1
            ? Message("{} · 1 个文件 · 映像 {} 字节（{}） · 地址按重建后计算", insertType, Hex(map_.imageEnd),
                      HumanSize(map_.imageEnd))
            : Message("{} · {} 个文件 · 映像 {} 字节（{}） · 地址按重建后计算", insertType, map_.files.size(),
                      Hex(map_.imageEnd), HumanSize(map_.imageEnd));
    header_.push_back({Worded(summary), 13, kMuted});
    if (map_.files.empty()) header_.push_back({Worded(Message("列表中没有文件。")), 13, kMuted});
    if (map_.rebuildStopped)
      header_.push_back({Worded(Message("重建地址在锁定文件重叠处停止：文件按合并实际写入的位置绘制。")), 13,
                         kWarnInk, true});
    for (const FileOverlap& o : map_.overlaps) {
      header_.push_back({Worded(Message("重叠：{} 与 {} 同占 {}", Quoted(o.first, 300, 13), Quoted(o.second, 300, 13),
                                        RangeText(o.start, o.end))),
                         13, kWarnInk, true});
    }
    // Repeats the steps DrawHeader takes, and the two must agree or the map would run into the
    // header. A title of size 20 and one line of size 13 give 14 + 28 + 21 = 63, so the bar starts
    // at 81.
    double y = 14;
    for (const Line& l : header_) y += LineHeight(l) + 4;
    mapTop_ = y + 18;
  }

  void PlanLabels() {
    std::vector<int> order(map_.files.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = static_cast<int>(i);
    // A stable sort, so files at the same offset keep their table order in the labels.
    std::stable_sort(order.begin(), order.end(), [&](int a, int b) {
      return map_.files[a].placement.offset < map_.files[b].placement.offset;
    });
    labels_.reserve(map_.files.size() + map_.regions.size());
    for (int f : order) labels_.push_back(FileLabel(f));
    for (int r = 0; r < static_cast<int>(map_.regions.size()); ++r) {
      const ImageRegion& region = map_.regions[r];
      // File regions get no label of their own: the file's one label covers all its pieces,
      // however many it was split into.
      if (region.kind == ImageRegion::Kind::File) continue;
      Label label;
      label.kind = Label::Kind::Region;
      label.index = r;
      label.address = region.start;
      const bool fill = region.kind == ImageRegion::Kind::Fill;
      label.lines.push_back({Worded(Message(fill ? "填充 {}（{} 字节，{}）" : "未写入 {}（{} 字节，{}），读出为 0x00",
                                            RangeText(region.start, region.end), Hex(region.end - region.start),
                                            HumanSize(region.end - region.start))),
                             12, kMuted});
      labels_.push_back(std::move(label));
    }
    // Address order; at one address the fill before a file comes first.
    std::stable_sort(labels_.begin(), labels_.end(), [](const Label& a, const Label& b) {
      if (a.address != b.address) return a.address < b.address;
      return a.kind == Label::Kind::Region && b.kind == Label::Kind::File;
    });
  }

  Label FileLabel(int f) const {
    const MapFile& file = map_.files[f];
    const PlannedFile& p = file.placement;
    Label label;
    label.kind = Label::Kind::File;
    label.index = f;
    label.address = p.offset;
    // `missing` counts as 0 or 1 here, for its extra line.
    label.lines.reserve(2 + file.missing + lostOf_[f].size() + overlapsOf_[f].size());
    label.lines.push_back({names_[f], 14, kInk, true, p.locked});
    // The label gives the reported length, while the drawing and AnchorY use placement.size; the
    // two are separate values and both are written to the file's group.
    const uint32_t length = p.reportedLength;
    const Message details(p.locked ? "偏移 {} · 长度 {}（{}） · 锁定 · 第 {} 行" : "偏移 {} · 长度 {}（{}） · 第 {} 行",
                          Hex(p.offset), Hex(length), HumanSize(length), file.sourceRow);
    label.lines.push_back({Worded(details), 12, kMuted});
    if (file.missing) label.lines.push_back({Worded(Message("文件不存在或无法读取，按空文件合并")), 12, kCutInk});
    for (int l : lostOf_[f]) {
      const LostBytes& lost = map_.lost[l];
      if (lost.why == LostBytes::Why::Cut) {
        label.lines.push_back({Worded(Message("截断：末尾 {} 字节不写入（{}）", Hex(lost.end - lost.start),
                                              RangeText(lost.start, lost.end))),
                               12, kCutInk});
      } else {
        // A negative `by` means that no file took the bytes: they were replaced by fill, so there
        // is no name to quote.
        const Message by = lost.by < 0 ? Message("被填充覆盖：{}", RangeText(lost.start, lost.end))
                                       : Message("被 {} 覆盖：{}", Quoted(lost.by, 200), RangeText(lost.start, lost.end));
        label.lines.push_back({Worded(by), 12, kWarnInk});
      }
    }
    for (int i : overlapsOf_[f]) {
      const FileOverlap& o = map_.overlaps[i];
      // The label names the opposite file of the pair, whichever side of the overlap this file is
      // on.
      const int other = o.first == f ? o.second : o.first;
      label.lines.push_back({Worded(Message("重叠：与 {} 同占 {}", Quoted(other, 200), RangeText(o.start, o.end))),
                             12, kWarnInk, true});
    }
    return label;
  }

  // The bar is cut into stretches, one from each labelled address to the
  // next. A stretch is as tall as its bytes ask at the bar's scale, or as its
  // labels need if that is more: each label then stands beside its block
  // however small the block is next to its neighbours, and the leader lines
  // stay apart. The scale is the one that makes the bar, stretched, as tall
  // as it is given: room for every label and a quarter more, or
  // kMinBarHeight where that is more.
  void PlanScale() {
    double total = 0;
    for (const Label& l : labels_) total += l.Height() + 4;
    // With no bytes to scale, the stretches stay empty and Y() returns the top for everything. The
    // bar is then as tall as the labels need, or 24 where they need less.
    if (map_.mapEnd == 0) {
      barHeight_ = std::max(total, 24.0);
      return;
    }
    for (size_t i = 0; i < labels_.size(); ++i) {
      // An empty file at or past the end would open a stretch with no bytes, which Y() could not
      // divide by. Its label still counts in `total`.
      if (labels_[i].address >= map_.mapEnd) continue;
      // The labels are sorted by address, so those that share one are neighbours and add their
      // needs to a single stretch.
      if (stretches_.empty() || stretches_.back().start != labels_[i].address) {
        // When the first label is above address 0, a stretch with no labels covers the bytes
        // before it. StretchOf relies on the first stretch starting at 0.
        if (stretches_.empty() && labels_[i].address > 0) stretches_.push_back({0, 0, 0, 0, 0});
        stretches_.push_back({labels_[i].address, 0, 0, 0, 0});
      }
      stretches_.back().need += labels_[i].Height() + 4;
    }
    if (stretches_.empty()) stretches_.push_back({0, 0, 0, 0, 0});
    for (size_t i = 0; i < stretches_.size(); ++i) {
      const uint64_t end = i + 1 < stretches_.size() ? stretches_[i + 1].start : map_.mapEnd;
      stretches_[i].bytes = end - stretches_[i].start;
    }
    barHeight_ = std::max(total * 1.25, kMinBarHeight);
    // The pixels per byte k solve sum(max(need, k × bytes)) = barHeight_.
    // Taken in the order of need / bytes, the first stretches grow with k
    // and the others keep their need; the split moves on while k would
    // make the next one taller than its need too.
    std::vector<const Stretch*> byRatio;
    double needs = 0;
    for (const Stretch& st : stretches_) {
      byRatio.push_back(&st);
      needs += st.need;
    }
    // Compares need / bytes by cross-multiplying, which avoids a division.
    std::sort(byRatio.begin(), byRatio.end(), [](const Stretch* a, const Stretch* b) {
      return a->need * static_cast<double>(b->bytes) < b->need * static_cast<double>(a->bytes);
    });
    // With needs of 44 each, 900 bytes in A, 100 in B and a bar of 420, A comes first: k = (420 -
    // 44) / 900 = 0.418. B would get 41.8, less than its 44, so the loop stops. A becomes 376 tall
    // and B keeps 44, together 420.
    double k = 0, growing = 0;
    for (size_t i = 0; i < byRatio.size() && byRatio[i]->bytes > 0; ++i) {
      // `needs` holds the room of the stretches that keep their need. Taking this one out leaves
      // its share of the bar to be divided by bytes.
      needs -= byRatio[i]->need;
      growing += static_cast<double>(byRatio[i]->bytes);
      k = (barHeight_ - needs) / growing;
      const Stretch* next = i + 1 < byRatio.size() ? byRatio[i + 1] : nullptr;
      if (!next || next->bytes == 0 || k * static_cast<double>(next->bytes) <= next->need) break;
    }
    double top = 0;
    for (Stretch& st : stretches_) {
      st.top = top;
      st.height = std::max(st.need, k * static_cast<double>(st.bytes));
      top += st.height;
    }
    // The sum of the heights replaces the target, so the bottom of the bar and the end of the last
    // stretch agree exactly.
    barHeight_ = top;
  }

  // Where the leader line touches the block: its middle, but at most 9 units below its top. A
  // block 10 tall is met at 5, one 100 tall at 9, near the name written inside it.
  double AnchorY(const Label& label) const {
    if (label.kind == Label::Kind::File) {
      const PlannedFile& p = map_.files[label.index].placement;
      // The end is added in 64 bits, so an offset near the 32-bit limit does not wrap round to the
      // top of the bar.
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
    // A run of labels that touch and move as one. Its mean is the position that suits its members
    // best once the room of the labels before them is taken out.
    struct Pool {
      double sum;
      int count;
      double Mean() const { return sum / count; }
    };
    std::vector<Pool> pools;
    std::vector<double> before(labels_.size());
    double room = 0;
    for (size_t i = 0; i < labels_.size(); ++i) {
      before[i] = room;
      // The wish is a top 12 units above the anchor, about level with the label's first line.
      // Subtracting `room` turns "no overlap" into "not decreasing".
      pools.push_back({AnchorY(labels_[i]) - 12 - room, 1});
      // Anchors at 100 and 110 with labels of 44 wish for tops 88 and 98, stored as 88 and 54. As
      // 88 > 54 they merge to a mean of 71, giving tops 71 and 115: one moves up by 17, the other
      // down by 17. A merge can upset the pool before it, hence the loop.
      while (pools.size() > 1 && pools[pools.size() - 2].Mean() > pools.back().Mean()) {
        pools[pools.size() - 2].sum += pools.back().sum;
        pools[pools.size() - 2].count += pools.back().count;
        pools.pop_back();
      }
      room += labels_[i].Height() + 4;
    }
    size_t i = 0;
    for (const Pool& pool : pools) {
      // Keeps the labels from rising into the header. Raising low pools to one common limit keeps
      // the tops in order, so labels still do not overlap.
      const double top = std::max(pool.Mean(), mapTop_ - 8);
      for (int k = 0; k < pool.count; ++k, ++i) labels_[i].top = top + before[i];
    }
    labelsBottom_ = labels_.empty() ? mapTop_ : labels_.back().top + labels_.back().Height() + 4;
  }

  void DrawHeader() {
    Open({{"class", "summary"}});
    double y = 14;
    for (const Line& l : header_) {
      y += LineHeight(l);
      // The line is copied, not moved, so header_ stays intact. The class follows from the colour
      // pointer.
      TextLine(l, 16, y, kWidth - 32, l.color == kWarnInk ? "warning" : "line");
      y += 4;
    }
    Close();
  }

  void DrawRuler() {
    Open({{"class", "ruler"}, {"font-family", kMono}, {"font-size", "11"}, {"fill", kMuted}});
    const double bottom = Y(map_.mapEnd);
    Add(SceneLine{nullptr, kBarX, mapTop_, kBarX, bottom, kMuted, 1, nullptr});
    // A minor tick is a short mark without text; a major one is longer and has its address.
    auto tick = [&](uint64_t address, bool major) {
      const double y = Y(address);
      Add(SceneLine{nullptr, kBarX - (major ? 8 : 4), y, kBarX, y, kMuted, 1, nullptr});
      if (major) {
        SceneText text;
        text.cls = "tick";
        text.x = kRulerTextRight - 6;
        text.y = y + 4;
        text.anchor = SceneText::Anchor::End;
        text.size = 11;
        text.color = kMuted;
        text.face = SceneFace::Mono;
        text.text = Hex(address);
        // The surrounding group already sets the font and the colour, so the text need not repeat
        // them.
        text.ownFont = false;
        text.ownColor = false;
        Add(std::move(text));
      }
    };
    // Ticks at multiples of a power of two, as round in hexadecimal as the
    // scale of each stretch allows; no two written closer than a line of
    // text; the end address is always written.
    const double end = Y(map_.mapEnd);
    // Starts far enough above the bar that the first tick passes the spacing test even at the very
    // top.
    double lastWritten = -kMinTickSpacing;
    for (const Stretch& st : stretches_) {
      const double perByte = st.height / static_cast<double>(st.bytes);
      // At 0.05 units per byte the step doubles from 1 to 1024, where ticks are 51.2 units apart;
      // 512 would give 25.6, which is below the minimum of 44.
      uint64_t step = 1;
      while (static_cast<double>(step) * perByte < kMinTickSpacing && step < (uint64_t{1} << 40)) step *= 2;
      const uint64_t stop = st.start + st.bytes;
      // Rounds the start up to a multiple of the step: a stretch from 0x900 with step 0x400 gets
      // its first tick at 0xC00. Neighbouring stretches may use different steps.
      for (uint64_t a = (st.start + step - 1) / step * step; a < stop; a += step) {
        const double y = Y(a);
        // Leaves room for the end address written after the loop. Later ticks in this stretch
        // would be closer still, so it stops rather than skips.
        if (end - y < 16) break;
        if (y - lastWritten < 16) continue;
        tick(a, true);
        lastWritten = y;
        // A mark halfway to the next address, left out where it would be less than 10 units away
        // or fall outside this stretch.
        if (step >= 2 && static_cast<double>(step / 2) * perByte >= 10 && a + step / 2 < stop)
          tick(a + step / 2, false);
      }
    }
    tick(map_.mapEnd, true);
    Close();
  }

  void RegionRect(uint64_t start, uint64_t end, double x, double w, const Palette& paint,
                  const char* cls, double minHeight = 1.5, const char* dash = nullptr) {
    const double top = Y(start);
    SceneRect rect;
    rect.cls = cls;
    rect.x = x;
    rect.y = top;
    rect.w = w;
    // A range too small for the scale is still drawn `minHeight` tall so that it can be seen; the
    // extra goes downwards, over what follows.
    rect.h = std::max(Y(end) - top, minHeight);
    rect.fill = paint.fill;
    rect.stroke = paint.stroke;
    rect.dash = dash;
    Add(rect);
  }

  void DrawRegions() {
    Open({{"class", "fills"}});
    for (const ImageRegion& r : map_.regions) {
      if (r.kind == ImageRegion::Kind::File) continue;
      const bool fill = r.kind == ImageRegion::Kind::Fill;
      Open({{"class", fill ? "fill" : "unwritten"}, {"data-start", Hex(r.start)}, {"data-end", Hex(r.end)}});
      Title(Worded(Message(fill ? "填充 {}" : "未写入 {}", RangeText(r.start, r.end))));
      RegionRect(r.start, r.end, kBarX, kBarWidth, fill ? kFillPaint : kUnwrittenPaint, "area", 1.5,
                 fill ? nullptr : "4 3");
      const double h = Y(r.end) - Y(r.start);
      // The word is written inside the block only where a line of text fits. Smaller blocks still
      // have their title and their label at the side.
      if (h >= 18) {
        SceneText text;
        text.x = kBarX + kBarWidth / 2;
        text.y = Y(r.start) + h / 2 + 4;
        text.anchor = SceneText::Anchor::Middle;
        text.color = kMuted;
        text.text = Worded(Message(fill ? "填充" : "未写入"));
        text.ownFont = false;
        Add(std::move(text));
      }
      Close();
    }
    Close();
  }

  void DrawFiles() {
    Open({{"class", "files"}});
    for (int f = 0; f < static_cast<int>(map_.files.size()); ++f) {
      const MapFile& file = map_.files[f];
      const PlannedFile& p = file.placement;
      const Palette& paint = p.locked ? kLockedPaint : kFilePaint;
      // Row 0 stands for no highlight. Rows are matched by their number in the source table, not
      // by the file's position in the map.
      const bool highlighted = options_.highlightRow != 0 && file.sourceRow == options_.highlightRow;
      Open({{"class", "file"},
            {"data-row", std::to_string(file.sourceRow)},
            {"data-offset", Hex(p.offset)},
            {"data-size", Hex(p.size)},
            {"data-length", Hex(p.reportedLength)},
            {"data-locked", p.locked ? "true" : "false"},
            {"data-highlight", highlighted ? "true" : "false"}});
      Title(printable_[f]);
      const ImageRegion* tallest = nullptr;
      for (int i : regionsOf_[f]) {
        const ImageRegion& r = map_.regions[i];
        RegionRect(r.start, r.end, kBarX, kBarWidth, paint, "block");
        // A file split by overwriting has several blocks, and its name goes into the one with the
        // most bytes; the first wins a tie.
        if (!tallest || r.end - r.start > tallest->end - tallest->start) tallest = &r;
      }
      if (!tallest) {
        // Nothing of it in the image: empty, or every byte replaced.
        const double y = Y(p.offset);
        Add(SceneLine{"marker", kBarX, y, kBarRight, y, paint.stroke, 2, nullptr});
      } else {
        const double top = Y(tallest->start), h = Y(tallest->end) - top;
        // The baselines lie 15 and 30 units below the block's top, so the name needs a block of 19
        // and the second line one of 36.
        if (h >= 19) {
          Line name{names_[f], 13, kInk, true, p.locked};
          TextLine(std::move(name), kBarX + 8, top + 15, kBarWidth - 16, "name");
          if (h >= 36) {
            TextLine({Hex(p.offset) + " · " + Hex(p.reportedLength), 11, kMuted}, kBarX + 8, top + 30,
                     kBarWidth - 16, "detail");
          }
        }
      }
      Close();
    }
    // A cut tail reaches past the image. The dashed line shows where the image ends and runs on
    // across the side column, where the tail is drawn.
    if (map_.imageEnd < map_.mapEnd) {
      const double y = Y(map_.imageEnd);
      Add(SceneLine{"image-end", kBarX, y, kSideRight, y, kInk, 1, "6 3"});
    }
    Close();
  }

  void DrawLost() {
    Open({{"class", "lost"}});
    for (const LostBytes& lost : map_.lost) {
      const bool cut = lost.why == LostBytes::Why::Cut;
      const Palette& paint = cut ? kCutPaint : kOverwrittenPaint;
      const std::string& name = names_[lost.file];
      Open({{"class", cut ? "cut" : "overwritten"},
            {"data-row", std::to_string(map_.files[lost.file].sourceRow)},
            {"data-start", Hex(lost.start)},
            {"data-end", Hex(lost.end)}});
      Title(Worded(Message(cut ? "{} 截断，不写入：{}" : "{} 被覆盖：{}", name, RangeText(lost.start, lost.end))));
      RegionRect(lost.start, lost.end, kSideX, kSideWidth, paint, "part", 2);
      const double top = Y(lost.start), h = std::max(Y(lost.end) - top, 2.0);
      // Blocks lower than the hatch spacing of 6 keep their plain fill, and the colour alone tells
      // them apart.
      if (h >= 6) Add(SceneHatch{kSideX, top, kSideWidth, h, 6, paint.stroke});
      Close();
    }
    Close();
  }

  void DrawOverlaps() {
    Open({{"class", "overlaps"}});
    for (const FileOverlap& o : map_.overlaps) {
      Open({{"class", "overlap"},
            {"data-rows", std::to_string(map_.files[o.first].sourceRow) + " " +
                              std::to_string(map_.files[o.second].sourceRow)},
            {"data-start", Hex(o.start)},
            {"data-end", Hex(o.end)}});
      Title(Worded(Message("重叠：{} 与 {} 同占 {}", Quoted(o.first), Quoted(o.second), RangeText(o.start, o.end))));
      const double top = Y(o.start), h = std::max(Y(o.end) - top, 3.0);
      SceneRect rect;
      rect.x = kBarX - 3;
      rect.y = top;
      // The frame reaches 3 units past the bar on the left and past the side column on the right,
      // from 109 to 439. It is drawn after the files and mostly transparent, so what lies below
      // shows through.
      rect.w = kSideRight - kBarX + 6;
      rect.h = h;
      rect.fill = kWarnInk;
      rect.fillOpacity = 0.18;
      rect.stroke = kWarnInk;
      rect.strokeWidth = 2;
      Add(rect);
      Close();
    }
    Close();
  }

  // Frames what the file put into the image and what of it stays out, not
  // its whole length, which may run over other files.
  void DrawHighlight() {
    if (options_.highlightRow == 0) return;
    for (int f = 0; f < static_cast<int>(map_.files.size()); ++f) {
      const MapFile& file = map_.files[f];
      if (file.sourceRow != options_.highlightRow) continue;
      Open({{"class", "highlight"}, {"data-row", std::to_string(file.sourceRow)},
            {"fill", "none"}, {"stroke", kHighlight}, {"stroke-width", "3"}});
      auto frame = [&](uint64_t start, uint64_t end, double x, double w) {
        const double top = Y(start), h = std::max(Y(end) - top, 2.0);
        SceneRect rect;
        rect.x = x - 3;
        rect.y = top - 2;
        rect.w = w + 6;
        rect.h = h + 4;
        rect.stroke = kHighlight;
        rect.strokeWidth = 3;
        // The group already gives no fill and the highlight stroke, so these rectangles take their
        // paint from it.
        rect.paintFromGroup = true;
        Add(rect);
      };
      for (int i : regionsOf_[f]) frame(map_.regions[i].start, map_.regions[i].end, kBarX, kBarWidth);
      // A file with nothing in the image has just a marker line at its offset. The empty range
      // gives a frame 6 units tall around that line.
      if (regionsOf_[f].empty()) frame(file.placement.offset, file.placement.offset, kBarX, kBarWidth);
      for (int l : lostOf_[f]) frame(map_.lost[l].start, map_.lost[l].end, kSideX, kSideWidth);
      Close();
    }
  }

  void DrawLabels() {
    Open({{"class", "labels"}});
    // The last use of the labels: their texts move into the scene.
    for (Label& l : labels_) {
      const bool isFile = l.kind == Label::Kind::File;
      const bool highlighted = isFile && options_.highlightRow != 0 &&
                               map_.files[l.index].sourceRow == options_.highlightRow;
      if (isFile) {
        Open({{"class", "label"},
              {"data-row", std::to_string(map_.files[l.index].sourceRow)},
              {"data-highlight", highlighted ? "true" : "false"}});
      } else {
        Open({{"class", "label"}, {"data-start", Hex(map_.regions[l.index].start)}});
      }
      const double anchor = AnchorY(l);
      // The middle of the first line of text, where the leader should end: for a name of size 14
      // this is 14 units below the label's top, with the baseline at 17.
      const double firstMid = l.top + 3 + LineHeight(l.lines.front()) / 2 + 2;
      // The leader runs level for a few units from the side column and then slants to the label,
      // which may have been moved away from its block.
      Add(ScenePolyline{{{kSideRight + 2, anchor}, {kLabelX - 14, anchor}, {kLabelX - 4, firstMid}},
                        "#9e9e9e", 0.8});
      // Drawn before the text, which would otherwise be hidden behind it.
      if (highlighted) {
        SceneRect back;
        back.x = kLabelX - 4;
        back.y = l.top;
        back.w = kLabelRight - kLabelX + 8;
        back.h = l.Height();
        back.rx = 3;
        back.fill = kHighlightBack;
        back.stroke = kHighlight;
        back.strokeWidth = 1.5;
        Add(back);
      }
      double y = l.top + 3;
      for (Line& line : l.lines) {
        y += LineHeight(line);
        // The colour is read before the line is moved into TextLine.
        const char* cls = line.color == kWarnInk ? "warning" : "line";
        TextLine(std::move(line), kLabelX, y - 4, kLabelRight - kLabelX, cls);
      }
      Close();
    }
    Close();
  }

  void DrawLegend(double top) {
    struct Item {
      const Palette* paint;
      const char* text;
      bool hatch;
    };
    static const Palette overlapPaint{"#f6d5d5", kWarnInk};
    static const Palette highlightPaint{"#ffffff", kHighlight};
    const Item items[] = {
        {&kFilePaint, "文件", false},         {&kLockedPaint, "锁定文件", false},
        {&kFillPaint, "填充", false},         {&kCutPaint, "截断（不写入）", true},
        {&kOverwrittenPaint, "被覆盖", true}, {&overlapPaint, "重叠", false},
        {&highlightPaint, "当前行", false},
    };
    Open({{"class", "legend"}});
    double x = 16;
    for (const Item& item : items) {
      SceneRect swatch;
      swatch.x = x;
      swatch.y = top;
      swatch.w = 22;
      swatch.h = 12;
      swatch.fill = item.paint->fill;
      swatch.stroke = item.paint->stroke;
      // The swatch is recognised by its palette's address, so the current row's entry must keep
      // using highlightPaint itself.
      swatch.strokeWidth = item.paint == &highlightPaint ? 2.5 : 1;
      Add(swatch);
      if (item.hatch) Add(SceneHatch{x, top, 22, 12, 6, item.paint->stroke});
      SceneText text;
      text.x = x + 28;
      text.y = top + 11;
      text.color = kInk;
      text.text = Worded(Message(item.text));
      text.ownFont = false;
      // Measures the text before it is moved away. The next swatch starts 22 units after this
      // one's text, so the spacing follows the width of the words in the chosen language.
      x += 28 + TextWidth(text.text, 12) + 22;
      Add(std::move(text));
    }
    Close();
  }

  const MemoryMap& map_;
  const MemoryMapSvgOptions& options_;
  std::vector<std::string> printable_;        // each file's path as shown
  std::vector<std::string> names_;            // the same without its folder
  std::vector<std::vector<int>> regionsOf_;   // file regions by file
  std::vector<std::vector<int>> lostOf_;      // lost bytes by file
  std::vector<std::vector<int>> overlapsOf_;  // overlaps by file
  // A span of addresses with its own linear scale. PlanScale fills `need` and `bytes` first, then
  // `height` and `top`.
  struct Stretch {
    uint64_t start;
    uint64_t bytes;
    double need;    // the room its labels take
    double top;     // from the bar's top
    double height;
  };
  std::vector<Stretch> stretches_;  // address order, from 0 to mapEnd
  // Remembers the last stretch found, and changes even in const methods, so one Layout must not be
  // used from two threads at once.
  mutable size_t lastStretch_ = 0;
  MemoryMapScene scene_;
  SceneSink* sink_ = nullptr;
  std::vector<Line> header_;
  std::vector<Label> labels_;
  double mapTop_ = 0;
  double barHeight_ = 0;
  double labelsBottom_ = 0;
};

}  // namespace

const char* SceneFaceList(SceneFace face) { return face == SceneFace::Mono ? kMono : kSans; }

MemoryMapScene LayOutMemoryMap(const MemoryMap& map, const MemoryMapSvgOptions& options) {
  // The items kept in the scene.
  struct Keep : SceneSink {
    std::vector<SceneItem> items;
    void Start(const MemoryMapScene&, size_t expected) override { items.reserve(expected); }
    void Add(SceneItem&& item) override { items.push_back(std::move(item)); }
  } keep;
  MemoryMapScene scene = Layout(map, options).Run(keep);
  // Run() returns a scene without items because they all went to `keep`; they are put back here so
  // that the caller gets a complete scene.
  scene.items = std::move(keep.items);
  return scene;
}

void LayOutMemoryMap(const MemoryMap& map, const MemoryMapSvgOptions& options, SceneSink& sink) {
  // The returned scene is dropped, as the sink already received it through Start().
  Layout(map, options).Run(sink);
}

// Clips diagonals to the rectangle. Each stroke joins the points whose distances from the left and
// top edges add up to t, so it rises to the right.
std::vector<SceneSegment> HatchStrokes(const SceneHatch& hatch) {
  const double x = hatch.x, y = hatch.y, w = hatch.w, h = hatch.h;
  std::vector<SceneSegment> strokes;
  // A swatch 22 by 12 with spacing 6 gets strokes at t = 3, 9, 15, 21, 27 and 33. At 15 the lower
  // end has passed the corner, so the stroke runs from (3, 12) to (15, 0); at 27 both have, and it
  // runs from (15, 12) to (22, 5).
  for (double t = hatch.spacing / 2; t < w + h; t += hatch.spacing) {
    strokes.push_back({t <= h ? x : x + t - h, t <= h ? y + t : y + h, t <= w ? x + t : x + w,
                       t <= w ? y : y + t - w});
  }
  return strokes;
}

}  // namespace quarvel
