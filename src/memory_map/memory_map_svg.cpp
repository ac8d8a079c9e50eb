// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_map/memory_map_svg.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <type_traits>

#include "encoding/text_width.h"
#include "memory_map/svg_writer.h"

namespace quarvel {

namespace {

using svg::Num;
using svg::kNumRoom;
using svg::WriteNum;

// Two decimals at most, for opacities.
std::string Fraction(double v) {
  // Rounding to whole hundredths first leaves only integer work, so no locale can change the
  // decimal point. 0.35 becomes 35 and gives "0.35", and 1 becomes 100 and gives "1". v must not
  // be negative, since the digits are built from a remainder taken as positive.
  const long long hundredths = std::llround(v * 100);
  std::string s = std::to_string(hundredths / 100);
  const int rest = static_cast<int>(hundredths % 100);
  if (rest) {
    s += '.';
    s += static_cast<char>('0' + rest / 10);
    // A trailing zero is dropped: 0.5 has the rest 50 and gives "0.5", while 0.05 has the rest 5
    // and keeps its leading zero.
    if (rest % 10) s += static_cast<char>('0' + rest % 10);
  }
  return s;
}


// The document's text, written in place: an item is some twenty short
// pieces, each copied without the bookkeeping a string append has.
class SvgText {
 public:
  explicit SvgText(size_t capacity) { Grow(capacity); }

  // Makes sure n more bytes fit at at_. This may move the buffer, so a View taken earlier must not
  // be used after it.
  void Room(size_t n) {
    if (static_cast<size_t>(end_ - at_) < n) Grow(n);
  }
  template <size_t N>
  void Put(const char (&text)[N]) {
    // N counts the literal's terminating zero, which must not reach the document.
    Put(std::string_view(text, N - 1));
  }
  void Put(std::string_view text) {
    Room(text.size());
    std::memcpy(at_, text.data(), text.size());
    at_ += text.size();
  }
  void Put(char c) {
    Room(1);
    *at_++ = c;
  }
  void PutNum(double v) {
    Room(kNumRoom);
    at_ = WriteNum(at_, v);
  }
  void PutEscaped(std::string_view text) {
    // Reserves the longest possible result up front, because WriteXmlEscaped does no bounds
    // checks; at_ then advances only by what was really written.
    Room(kXmlEscapedGrowth * text.size());
    at_ = WriteXmlEscaped(at_, text);
  }

  std::string_view View() const { return {data_.get(), size()}; }
  size_t size() const { return static_cast<size_t>(at_ - data_.get()); }
  // Keeps the buffer, so the next block is filled without a new allocation.
  void Clear() { at_ = data_.get(); }

 private:
  // At least doubles the capacity, so repeated growth copies little in total, and takes used + n
  // when that is more. With 256 bytes of which 250 are used, asking for 20 gives max(512, 270) =
  // 512. The used size has to be read before data_ is replaced, since at_ points into the old
  // buffer.
  void Grow(size_t n) {
    const size_t used = data_ ? size() : 0;
    const size_t capacity = std::max(2 * static_cast<size_t>(end_ - data_.get()), used + n);
    auto grown = std::make_unique<char[]>(capacity);
    if (used) std::memcpy(grown.get(), data_.get(), used);
    data_ = std::move(grown);
    at_ = data_.get() + used;
    end_ = data_.get() + capacity;
  }

  std::unique_ptr<char[]> data_;
  char* at_ = nullptr;
  char* end_ = nullptr;
};

// Writes the items straight into the document's text.
class SvgOutput {
 public:
  explicit SvgOutput(SvgText& out) : out_(out) {}

  void operator()(const SceneGroup& g) {
    out_.Put("<g");
    // These names are plain pointers, so the string_view overload of Attr takes them. The tag
    // stays open until a SceneGroupEnd comes; the balance of the two is up to the layout.
    for (const auto& [name, value] : g.attrs) Attr(name, value);
    out_.Put('>');
  }
  void operator()(const SceneGroupEnd&) { out_.Put("</g>"); }
  void operator()(const SceneTitle& t) {
    out_.Put("<title>");
    out_.PutEscaped(t.text);
    out_.Put("</title>");
  }

  void operator()(const SceneRect& r) {
    out_.Put("<rect");
    if (r.cls) Attr("class", r.cls);
    Num("x", r.x);
    Num("y", r.y);
    Num("width", r.w);
    Num("height", r.h);
    if (r.rx > 0) Num("rx", r.rx);
    // Nothing about paint may be written here, not even fill="none", because an attribute on the
    // rectangle would override what it inherits from the group.
    if (!r.paintFromGroup) {
      // SVG fills shapes black by default, so no paint has to be stated.
      Attr("fill", r.fill ? r.fill : "none");
      if (r.fillOpacity != 1) Attr("fill-opacity", Fraction(r.fillOpacity));
      if (r.stroke) {
        Attr("stroke", r.stroke);
        Num("stroke-width", r.strokeWidth);
      }
      if (r.dash) Attr("stroke-dasharray", r.dash);
    }
    out_.Put("/>");
  }

  void operator()(const SceneLine& l) {
    out_.Put("<line");
    if (l.cls) Attr("class", l.cls);
    Num("x1", l.x1);
    Num("y1", l.y1);
    Num("x2", l.x2);
    Num("y2", l.y2);
    // The colour becomes a string_view, which cannot be made from null, so a line needs a stroke;
    // the same holds for polylines, hatches, padlocks and texts that state their own colour.
    Attr("stroke", l.stroke);
    Num("stroke-width", l.strokeWidth);
    if (l.dash) Attr("stroke-dasharray", l.dash);
    out_.Put("/>");
  }

  void operator()(const ScenePolyline& p) {
    out_.Put("<polyline points=\"");
    bool first = true;
    for (const auto& [x, y] : p.points) {
      if (!first) out_.Put(' ');
      first = false;
      out_.PutNum(x);
      out_.Put(',');
      out_.PutNum(y);
    }
    out_.Put('"');
    // Without this the area enclosed by the leader line would be filled black.
    Attr("fill", "none");
    Attr("stroke", p.stroke);
    Num("stroke-width", p.strokeWidth);
    out_.Put("/>");
  }

  // Plain lines, so that viewers without pattern support show them too.
  void operator()(const SceneHatch& h) {
    out_.Put("<path d=\"");
    // All strokes go into one path as separate move and line pairs, such as "M0 6L6 0", so the
    // paint is stated once.
    for (const SceneSegment& s : HatchStrokes(h)) {
      out_.Put('M');
      out_.PutNum(s.x1);
      out_.Put(' ');
      out_.PutNum(s.y1);
      out_.Put('L');
      out_.PutNum(s.x2);
      out_.Put(' ');
      out_.PutNum(s.y2);
    }
    out_.Put('"');
    Attr("stroke", h.stroke);
    Attr("stroke-width", "1");
    Attr("fill", "none");
    out_.Put("/>");
  }

  void operator()(const ScenePadlock& p) {
    const double size = p.size, x = p.x, baseline = p.baseline;
    // All measures scale with the text size. For size 12 at x 0 and baseline 100, the body is 8.64
    // wide and 5.76 high with its top at 94.24, and the shackle has radius 2.592 around cx 4.32.
    // Its path comes out as "M1.7 94.2V93.2A2.6 2.6 0 0 1 6.9 93.2V94.2".
    const double w = size * 0.72, body = size * 0.48, top = baseline - size * 0.78;
    const double bodyTop = baseline - body;
    const double r = w * 0.3;
    const double cx = x + w / 2;
    out_.Put("<path d=\"M");
    out_.PutNum(cx - r);
    out_.Put(' ');
    out_.PutNum(bodyTop);
    out_.Put('V');
    out_.PutNum(top + r);
    out_.Put('A');
    out_.PutNum(r);
    out_.Put(' ');
    out_.PutNum(r);
    // No rotation, the small arc, and the sweep flag set: with y pointing down, the arc from the
    // left leg to the right one then bends over the top.
    out_.Put(" 0 0 1 ");
    out_.PutNum(cx + r);
    out_.Put(' ');
    out_.PutNum(top + r);
    out_.Put('V');
    out_.PutNum(bodyTop);
    out_.Put('"');
    Attr("fill", "none");
    Attr("stroke", p.color);
    Num("stroke-width", size * 0.12);
    out_.Put("/><rect");
    Num("x", x);
    Num("y", bodyTop);
    Num("width", w);
    Num("height", body);
    Num("rx", size * 0.08);
    Attr("fill", p.color);
    out_.Put("/>");
  }

  void operator()(const SceneText& t) {
    out_.Put("<text");
    if (t.cls) Attr("class", t.cls);
    Num("x", t.x);
    Num("y", t.y);
    if (t.anchor != SceneText::Anchor::Start)
      Attr("text-anchor", t.anchor == SceneText::Anchor::End ? "end" : "middle");
    // When these are left out, t.size still decides the fitting below, so it must equal the size
    // the text inherits.
    if (t.ownFont) {
      Num("font-size", t.size);
      Attr("font-weight", t.bold ? "bold" : "normal");
    }
    if (t.ownColor) Attr("fill", t.color);
    out_.Put('>');
    // Measured and shortened before escaping, so that an ampersand counts as one character rather
    // than as the five of its entity.
    if (t.maxWidth > 0 && !Fits(t.text, t.size, t.maxWidth))
      out_.PutEscaped(Elided(t.text, t.size, t.maxWidth));
    else
      out_.PutEscaped(t.text);
    out_.Put("</text>");
  }

 private:
  // ` name="value"`; the name is one of ours, the value escaped.
  template <size_t N>
  void Attr(const char (&name)[N], std::string_view value) {
    Attr(std::string_view(name, N - 1), value);
  }
  void Attr(std::string_view name, std::string_view value) {
    // The 4 covers the space, the equals sign and the two quotes. Reserving for the whole
    // attribute at once lets the pieces below find their room without growing the buffer.
    out_.Room(name.size() + 4 + kXmlEscapedGrowth * value.size());
    out_.Put(' ');
    out_.Put(name);
    out_.Put("=\"");
    out_.PutEscaped(value);
    out_.Put('"');
  }
  template <size_t N>
  void Num(const char (&name)[N], double v) {
    // N already includes the literal's zero, so N + 3 is the name's length plus the same four
    // characters.
    out_.Room(N + 3 + kNumRoom);
    out_.Put(' ');
    out_.Put(name);
    out_.Put("=\"");
    out_.PutNum(v);
    out_.Put('"');
  }

  SvgText& out_;
};

}  // namespace

std::string SceneItemSvg(const SceneItem& item) {
  SvgText text(256);
  SvgOutput out(text);
  std::visit(out, item);
  return std::string(text.View());
}

namespace {

// The document's text up to its first item.
std::string SvgStart(const MemoryMapScene& scene) {
  // Leaves the svg element open; SvgBlocks::Finish writes its closing tag after the last item.
  svg::Writer svg;
  svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.Open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                   {"version", "1.1"},
                   {"width", "100%"},
                   {"viewBox", "0 0 " + Num(scene.width) + " " + Num(scene.height)},
                   {"font-family", SceneFaceList(SceneFace::Sans)},
                   {"font-size", "12"}});
  svg.Element("title", {}, scene.title);
  // Comes before any item, so it lies beneath them all.
  if (scene.background)
    svg.Leaf("rect", {{"width", Num(scene.width)}, {"height", Num(scene.height)}, {"fill", scene.background}});
  return svg.Take();
}

// The document's text made as its items come and handed to `write` in
// blocks of about `block` bytes; after a block `write` refused, nothing more.
class SvgBlocks : public SceneSink {
 public:
  // The extra 4096 bytes take the overrun of the item that crosses the block size, so the buffer
  // seldom has to grow.
  SvgBlocks(size_t block, const std::function<bool(std::string_view)>& write)
      : block_(block), write_(write), text_(block + 4096), out_(text_) {}

  void Start(const MemoryMapScene& frame, size_t) override { text_.Put(SvgStart(frame)); }
  void Add(SceneItem&& item) override { Item(item); }
  void Item(const SceneItem& item) {
    // Add returns nothing and so cannot stop the layout; items that still come after a refusal are
    // dropped here.
    if (failed_) return;
    std::visit(out_, item);
    // Checked after a whole item, so a block never ends inside a tag or a UTF-8 character, but can
    // be somewhat longer than block_.
    if (text_.size() >= block_) Flush();
  }
  // Whether every block was taken.
  bool Finish() {
    // To be called once, after the last item; the flush below hands over the remainder, however
    // short.
    if (!failed_) text_.Put("</svg>\n");
    Flush();
    return !failed_;
  }

 private:
  void Flush() {
    if (!failed_ && !write_(text_.View())) failed_ = true;
    text_.Clear();
  }

  const size_t block_;
  // Held by reference, so the function must outlive this object.
  const std::function<bool(std::string_view)>& write_;
  SvgText text_;
  SvgOutput out_;
  bool failed_ = false;
};

}  // namespace

std::string SceneSvg(const MemoryMapScene& scene) {
  std::string document;
  // About what an item takes, so the text grows a few times at most.
  document.reserve(scene.items.size() * 64 + 1024);
  // Declared as a std::function and not as a plain lambda: SvgBlocks keeps a reference, and a
  // lambda passed to it would be converted to a temporary that is gone after the constructor call.
  const std::function<bool(std::string_view)> append = [&](std::string_view part) {
    document += part;
    return true;
  };
  constexpr size_t kBlock = 64 * 1024;
  SvgBlocks blocks(kBlock, append);
  blocks.Start(scene, scene.items.size());
  for (const SceneItem& item : scene.items) blocks.Item(item);
  // The result can be ignored, as append never refuses a block.
  blocks.Finish();
  return document;
}

bool WriteMemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options,
                       const std::function<bool(std::string_view)>& write) {
  // A block that stays in the processor's cache while it is filled and
  // written, however large the document; no item is kept once written.
  constexpr size_t kBlock = 256 * 1024;
  SvgBlocks blocks(kBlock, write);
  // Drives blocks through Start and Add; the text after the last full block is still waiting until
  // Finish.
  LayOutMemoryMap(map, options, blocks);
  return blocks.Finish();
}

std::string MemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options) {
  return SceneSvg(LayOutMemoryMap(map, options));
}

}  // namespace quarvel
