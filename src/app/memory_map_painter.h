// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Paints a laid-out memory map (memory_map_scene.h) with QPainter: the
// window's own output of the layout `quarvel-cli map` writes as SVG. Texts
// are measured, shortened and laid out once per text and kept for the
// repaints that follow.

#include <QFont>
#include <QHash>
#include <QRectF>
#include <QStaticText>
#include <QString>
#include <memory>
#include <optional>
#include <vector>

#include "memory_map/memory_map_scene.h"

class QPainter;

namespace quarvel {

// Texts as they are drawn, kept across scenes: an edit changes a few labels
// and every other text is drawn from here. Fonts and glyphs are cached per
// thread, so each painting thread keeps its own.
class SceneTextCache {
 public:
  struct Shown {
    QStaticText text;
    qreal ascent = 0;
    // Measured only for a text that is shortened or not placed by its start.
    std::optional<qreal> width;
  };
  QFont Font(SceneFace face, double size, bool bold);
  // Laid out for drawing `scale` times its size, as the painter then asks
  // for: drawn at another scale, it is laid out again.
  const Shown& Get(const SceneText& text, qreal scale);

 private:
  QHash<QString, QFont> fonts_;
  QHash<QString, Shown> texts_;
};

// The parts of `within` (the map's own units) that look different in
// `after` than in `before`: where items were taken away, added or changed.
// None when they look the same there. Items wholly outside it are not
// looked at.
std::vector<QRectF> ChangedAreas(const MemoryMapScene& before, const MemoryMapScene& after,
                                 const QRectF& within);

// Paints `area` (in the drawn map's pixels) of `scene` drawn `scale` times
// its own size.
void PaintScene(QPainter& painter, const MemoryMapScene& scene, qreal scale, const QRectF& area,
                SceneTextCache& cache);

}  // namespace quarvel
