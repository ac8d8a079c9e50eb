// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_map/memory_map_svg.h"

#include <cmath>
#include <type_traits>

#include "encoding/text_width.h"
#include "memory_map/svg_writer.h"

namespace quarvel {

namespace {

using svg::Num;

// Two decimals at most, for opacities.
std::string Fraction(double v) {
  const long long hundredths = std::llround(v * 100);
  std::string s = std::to_string(hundredths / 100);
  const int rest = static_cast<int>(hundredths % 100);
  if (rest) {
    s += '.';
    s += static_cast<char>('0' + rest / 10);
    if (rest % 10) s += static_cast<char>('0' + rest % 10);
  }
  return s;
}

// Appends `v` as svg::Num writes it, without a string of its own: the
// document has some thirty numbers per file.
void AppendNum(std::string& out, double v) {
  long long tenths = static_cast<long long>(v * 10 + (v < 0 ? -0.5 : 0.5));
  if (tenths < 0) {
    out += '-';
    tenths = -tenths;
  }
  char digits[24];
  int n = 0;
  long long whole = tenths / 10;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  while (n) out += digits[--n];
  if (tenths % 10) {
    out += '.';
    out += static_cast<char>('0' + tenths % 10);
  }
}

// Writes the items straight into the document's text.
class SvgOutput {
 public:
  explicit SvgOutput(std::string& out) : out_(out) {}

  void operator()(const SceneGroup& g) {
    out_ += "<g";
    for (const auto& [name, value] : g.attrs) Attr(name, value);
    out_ += '>';
  }
  void operator()(const SceneGroupEnd&) { out_ += "</g>"; }
  void operator()(const SceneTitle& t) {
    out_ += "<title>";
    AppendXmlEscaped(out_, t.text);
    out_ += "</title>";
  }

  void operator()(const SceneRect& r) {
    out_ += "<rect";
    if (r.cls) Attr("class", r.cls);
    Num("x", r.x);
    Num("y", r.y);
    Num("width", r.w);
    Num("height", r.h);
    if (r.rx > 0) Num("rx", r.rx);
    if (!r.paintFromGroup) {
      Attr("fill", r.fill ? r.fill : "none");
      if (r.fillOpacity != 1) Attr("fill-opacity", Fraction(r.fillOpacity));
      if (r.stroke) {
        Attr("stroke", r.stroke);
        Num("stroke-width", r.strokeWidth);
      }
      if (r.dash) Attr("stroke-dasharray", r.dash);
    }
    out_ += "/>";
  }

  void operator()(const SceneLine& l) {
    out_ += "<line";
    if (l.cls) Attr("class", l.cls);
    Num("x1", l.x1);
    Num("y1", l.y1);
    Num("x2", l.x2);
    Num("y2", l.y2);
    Attr("stroke", l.stroke);
    Num("stroke-width", l.strokeWidth);
    if (l.dash) Attr("stroke-dasharray", l.dash);
    out_ += "/>";
  }

  void operator()(const ScenePolyline& p) {
    out_ += "<polyline points=\"";
    bool first = true;
    for (const auto& [x, y] : p.points) {
      if (!first) out_ += ' ';
      first = false;
      AppendNum(out_, x);
      out_ += ',';
      AppendNum(out_, y);
    }
    out_ += '"';
    Attr("fill", "none");
    Attr("stroke", p.stroke);
    Num("stroke-width", p.strokeWidth);
    out_ += "/>";
  }

  // Plain lines, so that viewers without pattern support show them too.
  void operator()(const SceneHatch& h) {
    out_ += "<path d=\"";
    for (const SceneSegment& s : HatchStrokes(h)) {
      out_ += 'M';
      AppendNum(out_, s.x1);
      out_ += ' ';
      AppendNum(out_, s.y1);
      out_ += 'L';
      AppendNum(out_, s.x2);
      out_ += ' ';
      AppendNum(out_, s.y2);
    }
    out_ += '"';
    Attr("stroke", h.stroke);
    Attr("stroke-width", "1");
    Attr("fill", "none");
    out_ += "/>";
  }

  void operator()(const ScenePadlock& p) {
    const double size = p.size, x = p.x, baseline = p.baseline;
    const double w = size * 0.72, body = size * 0.48, top = baseline - size * 0.78;
    const double bodyTop = baseline - body;
    const double r = w * 0.3;
    const double cx = x + w / 2;
    out_ += "<path d=\"M";
    AppendNum(out_, cx - r);
    out_ += ' ';
    AppendNum(out_, bodyTop);
    out_ += 'V';
    AppendNum(out_, top + r);
    out_ += 'A';
    AppendNum(out_, r);
    out_ += ' ';
    AppendNum(out_, r);
    out_ += " 0 0 1 ";
    AppendNum(out_, cx + r);
    out_ += ' ';
    AppendNum(out_, top + r);
    out_ += 'V';
    AppendNum(out_, bodyTop);
    out_ += '"';
    Attr("fill", "none");
    Attr("stroke", p.color);
    Num("stroke-width", size * 0.12);
    out_ += "/><rect";
    Num("x", x);
    Num("y", bodyTop);
    Num("width", w);
    Num("height", body);
    Num("rx", size * 0.08);
    Attr("fill", p.color);
    out_ += "/>";
  }

  void operator()(const SceneText& t) {
    out_ += "<text";
    if (t.cls) Attr("class", t.cls);
    Num("x", t.x);
    Num("y", t.y);
    if (t.anchor != SceneText::Anchor::Start)
      Attr("text-anchor", t.anchor == SceneText::Anchor::End ? "end" : "middle");
    if (t.ownFont) {
      Num("font-size", t.size);
      Attr("font-weight", t.bold ? "bold" : "normal");
    }
    if (t.ownColor) Attr("fill", t.color);
    out_ += '>';
    if (t.maxWidth > 0)
      AppendXmlEscaped(out_, Elided(t.text, t.size, t.maxWidth));
    else
      AppendXmlEscaped(out_, t.text);
    out_ += "</text>";
  }

 private:
  void Attr(const char* name, std::string_view value) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendXmlEscaped(out_, value);
    out_ += '"';
  }
  void Num(const char* name, double v) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendNum(out_, v);
    out_ += '"';
  }

  std::string& out_;
};

}  // namespace

std::string SceneItemSvg(const SceneItem& item) {
  std::string text;
  SvgOutput out(text);
  std::visit(out, item);
  return text;
}

std::string SceneSvg(const MemoryMapScene& scene) {
  svg::Writer svg;
  svg.Raw("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
  svg.Open("svg", {{"xmlns", "http://www.w3.org/2000/svg"},
                   {"version", "1.1"},
                   {"width", "100%"},
                   {"viewBox", "0 0 " + Num(scene.width) + " " + Num(scene.height)},
                   {"font-family", SceneFaceList(SceneFace::Sans)},
                   {"font-size", "12"}});
  svg.Element("title", {}, scene.title);
  if (scene.background)
    svg.Leaf("rect", {{"width", Num(scene.width)}, {"height", Num(scene.height)}, {"fill", scene.background}});
  std::string text = svg.Take();
  // About what a file's items take, so the text grows a few times at most.
  text.reserve(text.size() + scene.items.size() * 48);
  SvgOutput out(text);
  for (const SceneItem& item : scene.items) std::visit(out, item);
  text += "</svg>\n";
  return text;
}

std::string MemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options) {
  return SceneSvg(LayOutMemoryMap(map, options));
}

}  // namespace quarvel
