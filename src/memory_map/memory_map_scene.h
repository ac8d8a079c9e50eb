// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory map laid out once for every way of showing it: boxes, texts,
// leader lines and hatching in drawing units, with the grouping and hover
// titles a document carries. memory_map_svg.h writes it as SVG text, the
// window paints it; neither measures or places anything itself.

#include <string>
#include <utility>
#include <variant>
#include <vector>

#include "memory_map/memory_map.h"

namespace quarvel {

struct MemoryMapSvgOptions {
  // The file whose MapFile::sourceRow this is stands out; 0 for none.
  int highlightRow = 0;
};

// "#rrggbb"; null for no paint.
using SceneColor = const char*;

enum class SceneFace : unsigned char { Sans, Mono };

// The faces of `face` in order of preference, as a CSS font-family list.
const char* SceneFaceList(SceneFace face);

// Attributes only a document carries (class, data-…) on a group of items.
struct SceneGroup {
  std::vector<std::pair<const char*, std::string>> attrs;
  bool operator==(const SceneGroup&) const = default;
};
struct SceneGroupEnd {
  bool operator==(const SceneGroupEnd&) const = default;
};
// The hover text of the group it stands first in.
struct SceneTitle {
  std::string text;
  bool operator==(const SceneTitle&) const = default;
};

struct SceneRect {
  const char* cls = nullptr;
  double x = 0, y = 0, w = 0, h = 0;
  double rx = 0;
  SceneColor fill = nullptr;
  double fillOpacity = 1;
  SceneColor stroke = nullptr;
  double strokeWidth = 1;
  const char* dash = nullptr;  // "4 3": dash and gap lengths
  // The document states the paint once on the group around it.
  bool paintFromGroup = false;
  bool operator==(const SceneRect&) const = default;
};

struct SceneLine {
  const char* cls = nullptr;
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  SceneColor stroke = nullptr;
  double strokeWidth = 1;
  const char* dash = nullptr;
  bool operator==(const SceneLine&) const = default;
};

struct ScenePolyline {
  std::vector<std::pair<double, double>> points;
  SceneColor stroke = nullptr;
  double strokeWidth = 1;
  bool operator==(const ScenePolyline&) const = default;
};

// Diagonal strokes one unit wide filling a box, `spacing` apart.
struct SceneHatch {
  double x = 0, y = 0, w = 0, h = 0;
  double spacing = 6;
  SceneColor stroke = nullptr;
  bool operator==(const SceneHatch&) const = default;
};

// A padlock as tall as text of `size` standing on `baseline`.
struct ScenePadlock {
  double x = 0, baseline = 0, size = 12;
  SceneColor color = nullptr;
  bool operator==(const ScenePadlock&) const = default;
};

struct SceneText {
  enum class Anchor : unsigned char { Start, Middle, End };
  const char* cls = nullptr;
  double x = 0, y = 0;  // y: the baseline
  Anchor anchor = Anchor::Start;
  double size = 12;
  bool bold = false;
  SceneColor color = nullptr;
  SceneFace face = SceneFace::Sans;
  std::string text;
  // Wider text gives way in its middle; 0 for no limit.
  double maxWidth = 0;
  // Size, weight and colour the document states on the text itself rather
  // than taking them from the group or document around it.
  bool ownFont = true;
  bool ownColor = true;
  bool operator==(const SceneText&) const = default;
};

// Items compare equal field by field; colours and class names by their
// constants, which the layout always takes from the same place.
using SceneItem = std::variant<SceneGroup, SceneGroupEnd, SceneTitle, SceneRect, SceneLine,
                               ScenePolyline, SceneHatch, ScenePadlock, SceneText>;

struct MemoryMapScene {
  double width = 0, height = 0;  // drawing units
  std::string title;
  SceneColor background = nullptr;
  std::vector<SceneItem> items;  // in painting order
  bool operator==(const MemoryMapScene&) const = default;
};

// The same map and options always give the same scene.
MemoryMapScene LayOutMemoryMap(const MemoryMap& map, const MemoryMapSvgOptions& options = {});

// Takes a scene's items one by one as they are laid out, for a map too long
// to keep whole: Start with the scene's size, title and background (no
// items yet) and about how many items follow, then each item in painting
// order.
class SceneSink {
 public:
  virtual ~SceneSink() = default;
  virtual void Start(const MemoryMapScene& frame, size_t expectedItems) = 0;
  virtual void Add(SceneItem&& item) = 0;
};
// The same scene handed to `sink`.
void LayOutMemoryMap(const MemoryMap& map, const MemoryMapSvgOptions& options, SceneSink& sink);

struct SceneSegment {
  double x1, y1, x2, y2;
};
// The strokes of a hatch, clipped to its box.
std::vector<SceneSegment> HatchStrokes(const SceneHatch& hatch);

}  // namespace quarvel
