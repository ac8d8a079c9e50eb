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

class SvgOutput {
 public:
  void operator()(const SceneGroup& g) { svg_.Open("g", g.attrs); }
  void operator()(const SceneGroupEnd&) { svg_.Close("g"); }
  void operator()(const SceneTitle& t) { svg_.Element("title", {}, t.text); }

  void operator()(const SceneRect& r) {
    svg::AttrList attrs;
    if (r.cls) attrs.emplace_back("class", r.cls);
    attrs.emplace_back("x", Num(r.x));
    attrs.emplace_back("y", Num(r.y));
    attrs.emplace_back("width", Num(r.w));
    attrs.emplace_back("height", Num(r.h));
    if (r.rx > 0) attrs.emplace_back("rx", Num(r.rx));
    if (!r.paintFromGroup) {
      attrs.emplace_back("fill", r.fill ? r.fill : "none");
      if (r.fillOpacity != 1) attrs.emplace_back("fill-opacity", Fraction(r.fillOpacity));
      if (r.stroke) {
        attrs.emplace_back("stroke", r.stroke);
        attrs.emplace_back("stroke-width", Num(r.strokeWidth));
      }
      if (r.dash) attrs.emplace_back("stroke-dasharray", r.dash);
    }
    svg_.Leaf("rect", attrs);
  }

  void operator()(const SceneLine& l) {
    svg::AttrList attrs;
    if (l.cls) attrs.emplace_back("class", l.cls);
    attrs.emplace_back("x1", Num(l.x1));
    attrs.emplace_back("y1", Num(l.y1));
    attrs.emplace_back("x2", Num(l.x2));
    attrs.emplace_back("y2", Num(l.y2));
    attrs.emplace_back("stroke", l.stroke);
    attrs.emplace_back("stroke-width", Num(l.strokeWidth));
    if (l.dash) attrs.emplace_back("stroke-dasharray", l.dash);
    svg_.Leaf("line", attrs);
  }

  void operator()(const ScenePolyline& p) {
    std::string points;
    for (const auto& [x, y] : p.points) {
      if (!points.empty()) points += ' ';
      points += Num(x) + "," + Num(y);
    }
    svg_.Leaf("polyline", {{"points", points},
                           {"fill", "none"},
                           {"stroke", p.stroke},
                           {"stroke-width", Num(p.strokeWidth)}});
  }

  // Plain lines, so that viewers without pattern support show them too.
  void operator()(const SceneHatch& h) {
    std::string d;
    for (const SceneSegment& s : HatchStrokes(h))
      d += "M" + Num(s.x1) + " " + Num(s.y1) + "L" + Num(s.x2) + " " + Num(s.y2);
    svg_.Leaf("path", {{"d", d}, {"stroke", h.stroke}, {"stroke-width", "1"}, {"fill", "none"}});
  }

  void operator()(const ScenePadlock& p) {
    const double size = p.size, x = p.x, baseline = p.baseline;
    const double w = size * 0.72, body = size * 0.48, top = baseline - size * 0.78;
    const double bodyTop = baseline - body;
    const double r = w * 0.3;
    const double cx = x + w / 2;
    svg_.Leaf("path", {{"d", "M" + Num(cx - r) + " " + Num(bodyTop) + "V" + Num(top + r) + "A" +
                                 Num(r) + " " + Num(r) + " 0 0 1 " + Num(cx + r) + " " +
                                 Num(top + r) + "V" + Num(bodyTop)},
                       {"fill", "none"},
                       {"stroke", p.color},
                       {"stroke-width", Num(size * 0.12)}});
    svg_.Leaf("rect", {{"x", Num(x)}, {"y", Num(bodyTop)}, {"width", Num(w)}, {"height", Num(body)},
                       {"rx", Num(size * 0.08)}, {"fill", p.color}});
  }

  void operator()(const SceneText& t) {
    svg::AttrList attrs;
    if (t.cls) attrs.emplace_back("class", t.cls);
    attrs.emplace_back("x", Num(t.x));
    attrs.emplace_back("y", Num(t.y));
    if (t.anchor != SceneText::Anchor::Start)
      attrs.emplace_back("text-anchor", t.anchor == SceneText::Anchor::End ? "end" : "middle");
    if (t.ownFont) {
      attrs.emplace_back("font-size", Num(t.size));
      attrs.emplace_back("font-weight", t.bold ? "bold" : "normal");
    }
    if (t.ownColor) attrs.emplace_back("fill", t.color);
    svg_.Element("text", attrs, t.maxWidth > 0 ? Elided(t.text, t.size, t.maxWidth) : t.text);
  }

  svg::Writer& Writer() { return svg_; }

 private:
  svg::Writer svg_;
};

}  // namespace

std::string SceneSvg(const MemoryMapScene& scene) {
  SvgOutput out;
  svg::Writer& svg = out.Writer();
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
  for (const SceneItem& item : scene.items) std::visit(out, item);
  svg.Close("svg");
  svg.Raw("\n");
  return svg.Take();
}

std::string MemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options) {
  return SceneSvg(LayOutMemoryMap(map, options));
}

}  // namespace quarvel
