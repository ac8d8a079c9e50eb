// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/memory_map_painter.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <string>
#include <type_traits>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "encoding/text_width.h"
#include "memory_map/memory_map_svg.h"

namespace quarvel {

namespace {

// Bounds a cache that lives as long as the window: long enough for every
// text of the largest list, and its zoom levels, many times over.
constexpr int kMaxCachedTexts = 50000;

// A null SceneColor stands for no colour and must not reach QLatin1String as a name.
QColor Color(SceneColor color) { return color ? QColor(QLatin1String(color)) : QColor(Qt::transparent); }

// Flat caps end a line exactly at its end points, and mitre joins keep the corners of rectangles
// sharp.
QPen Pen(SceneColor color, double width, const char* dash = nullptr) {
  if (!color) return Qt::NoPen;
  QPen pen(Color(color), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (dash) {
    // Dash lengths come in map units, but Qt counts them in pen widths: "4 2" with a width of 2
    // becomes 2, 1. A dashed pen therefore needs a width above zero.
    QList<qreal> pattern;
    for (const QString& part : QString::fromLatin1(dash).split(u' ', Qt::SkipEmptyParts))
      pattern << part.toDouble() / width;
    pen.setDashPattern(pattern);
  }
  return pen;
}

// Where an item paints, in the map's units, with room for its stroke; empty
// for what paints nothing (groups, titles).
QRectF Box(const SceneItem& item) {
  return std::visit(
      [](const auto& it) -> QRectF {
        using T = std::decay_t<decltype(it)>;
        if constexpr (std::is_same_v<T, SceneRect>) {
          // Half of the stroke lies outside the rectangle; one more unit leaves room for
          // smoothing. A stroke of 2 gives a margin of 2.
          const double m = it.strokeWidth / 2 + 1;
          return QRectF(it.x, it.y, it.w, it.h).adjusted(-m, -m, m, m);
        } else if constexpr (std::is_same_v<T, SceneLine>) {
          // A level or upright line has no area, and ChangedAreas drops empty boxes; the margin
          // gives it one. The ends may come in either order, hence normalized().
          const double m = it.strokeWidth + 1;
          return QRectF(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2)).normalized().adjusted(-m, -m, m, m);
        } else if constexpr (std::is_same_v<T, ScenePolyline>) {
          QRectF box;
          // Each point brings a square of 4 by 4, so even a single point has an area. Without
          // points the box stays empty.
          for (const auto& [x, y] : it.points) box |= QRectF(x - 2, y - 2, 4, 4);
          return box;
        } else if constexpr (std::is_same_v<T, SceneHatch>) {
          return QRectF(it.x - 1, it.y - 1, it.w + 2, it.h + 2);
        } else if constexpr (std::is_same_v<T, ScenePadlock>) {
          return QRectF(it.x - 1, it.baseline - it.size - 1, it.size + 2, it.size + 2);
        } else if constexpr (std::is_same_v<T, SceneText>) {
          // The estimate is generous for every usual face.
          const double w = (it.maxWidth > 0 ? it.maxWidth : TextWidth(it.text, it.size)) + it.size;
          // x is the start, middle or end of the text, depending on the anchor. With w at 60 and x
          // at 100, the left edge is 98, 68 or 38.
          const double left = it.anchor == SceneText::Anchor::Start    ? it.x - 2
                              : it.anchor == SceneText::Anchor::Middle ? it.x - w / 2 - 2
                                                                       : it.x - w - 2;
          // y is the baseline. A size of 10 at y 100 covers 87 to 106, which takes in accents
          // above and descenders below.
          return QRectF(left, it.y - it.size * 1.3, w + 4, it.size * 1.9);
        } else {
          return QRectF();
        }
      },
      item);
}

}  // namespace

std::vector<QRectF> ChangedAreas(const MemoryMapScene& before, const MemoryMapScene& after,
                                 const QRectF& within) {
  // A new size or background touches everything, so a single area covers both maps whatever
  // `within` says: 200 by 100 and 150 by 300 give 200 by 300.
  if (before.width != after.width || before.height != after.height || before.background != after.background)
    return {QRectF(0, 0, qMax(before.width, after.width), qMax(before.height, after.height))};
  // Items are matched by how they look, wherever they stand in the list:
  // a row moved in the table moves its items in the scene. Each item's text
  // is made once, and only for the items that reach into `within`: what lies
  // outside it neither shows nor hides anything there.
  struct Shown {
    QRectF box;
    // The item's identity for the comparison: two items with equal text count as the same drawing.
    std::string svg;
  };
  const auto shown = [&within](const MemoryMapScene& scene) {
    std::vector<Shown> items;
    for (const SceneItem& item : scene.items) {
      const QRectF box = Box(item);
      if (!box.isEmpty() && box.intersects(within)) items.push_back({box, SceneItemSvg(item)});
    }
    return items;
  };
  const std::vector<Shown> was = shown(before), is = shown(after);
  // The keys are views into the strings held by `was`, which must therefore stay unchanged for as
  // long as this map is used.
  std::unordered_map<std::string_view, int> unmatched;
  unmatched.reserve(was.size());
  // Counted rather than just noted, because equal items can occur more than once. With three
  // before and one after, two remain and their area has to be painted again.
  for (const Shown& item : was) ++unmatched[item.svg];
  std::vector<QRectF> changed;
  for (const Shown& item : is) {
    auto it = unmatched.find(item.svg);
    if (it != unmatched.end() && it->second > 0)
      --it->second;
    else
      changed.push_back(item.box);
  }
  for (const Shown& item : was) {
    auto it = unmatched.find(item.svg);
    // The lookup cannot fail, as each of these texts was entered above. Counting down reports each
    // surplus item once: with 2 left over of three equal items, the first two are reported and the
    // third finds 0.
    if (it->second > 0) {
      --it->second;
      changed.push_back(item.box);
    }
  }
  return changed;
}

// Fonts are kept by face, size and weight. The zoom is not part of the key, since the painter
// scales the outlines.
QFont SceneTextCache::Font(SceneFace face, double size, bool bold) {
  const QString key = QString::number(static_cast<int>(face)) + u'/' + QString::number(size) + u'/' +
                      QString::number(bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return *it;
  QStringList families;
  // The face list is separated by commas, in order of preference; Qt tries the families in turn
  // and falls back on the style hint.
  for (const QString& f : QString::fromLatin1(SceneFaceList(face)).split(u',')) families << f.trimmed();
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(face == SceneFace::Mono ? QFont::Monospace : QFont::SansSerif);
  // Qt refuses a pixel size of zero or less: 0.4 rounds to 0 and is raised to 1.
  font.setPixelSize(qMax(1, qRound(size)));
  font.setBold(bold);
  // Outlines as they are, scaled: hinting would snap each zoom level to its
  // own grid and be worked out again for each.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return *fonts_.insert(key, font);
}

const SceneTextCache::Shown& SceneTextCache::Get(const SceneText& text, qreal scale) {
  const QString full = QString::fromStdString(text.text);
  // The null character keeps a text ending in digits from running into the face number. Anchor and
  // scale are left out of the key, so an entry can be reused for another anchor, and Qt lays the
  // text out again when the scale differs.
  const QString key = full + QChar(0) + QString::number(static_cast<int>(text.face)) + u'/' +
                      QString::number(text.size) + u'/' + QString::number(text.bold) + u'/' +
                      QString::number(text.maxWidth);
  const bool placedByWidth = text.anchor != SceneText::Anchor::Start;
  auto it = texts_.find(key);
  if (it != texts_.end()) {
    // An entry first made for a text anchored at its start may have no width. PaintScene reads the
    // width for the other anchors, so it is filled in here before the entry is returned.
    if (placedByWidth && !it->width)
      it->width = QFontMetricsF(Font(text.face, text.size, text.bold)).horizontalAdvance(it->text.text());
    return *it;
  }
  // Clears everything instead of picking old entries. The test comes before the insertion, so the
  // cache can reach 50001 texts.
  if (texts_.size() > kMaxCachedTexts) texts_.clear();
  const QFont font = Font(text.face, text.size, text.bold);
  const QFontMetricsF metrics(font);
  // Measured with the face that draws it, so a text is shortened only where
  // it really does not fit.
  Shown entry;
  QString shown = full;
  if (text.maxWidth > 0 || placedByWidth) {
    entry.width = metrics.horizontalAdvance(full);
    if (text.maxWidth > 0 && *entry.width > text.maxWidth) {
      shown = metrics.elidedText(full, Qt::ElideMiddle, text.maxWidth);
      // The shortened text is measured again, or centred and right-aligned texts would be shifted
      // by the width of the full one: 120 cut to 78 must move a centred text by 39, not 60.
      entry.width = metrics.horizontalAdvance(shown);
    }
  }
  entry.text = QStaticText(shown);
  // Without this Qt guesses the format and could take a name containing tags for rich text.
  entry.text.setTextFormat(Qt::PlainText);
  entry.text.setPerformanceHint(QStaticText::AggressiveCaching);
  // Laid out ahead with the font and scale used for drawing; a difference in either would make Qt
  // do the layout again.
  entry.text.prepare(QTransform::fromScale(scale, scale), font);
  entry.ascent = metrics.ascent();
  return *texts_.insert(key, entry);
}

void PaintScene(QPainter& painter, const MemoryMapScene& scene, qreal scale, const QRectF& area,
                SceneTextCache& cache) {
  painter.save();
  // The area is in the painter's units before scaling, so clipping and background come before
  // scale().
  painter.setClipRect(area);
  painter.fillRect(area, scene.background ? Color(scene.background) : QColor(Qt::white));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(scale, scale);
  // What lies outside the area is passed over: in the map's own units, with
  // room for strokes and glyphs reaching past their boxes.
  const QRectF visible(area.x() / scale - 4, area.y() / scale - 24, area.width() / scale + 8,
                       area.height() / scale + 48);
  // Only the vertical position is tested; what sticks out to the side is left to the clip.
  const auto outside = [&](double top, double bottom) { return bottom < visible.top() || top > visible.bottom(); };
  // List order is drawing order: later items cover earlier ones. A return inside the visitor skips
  // just the one item.
  for (const SceneItem& item : scene.items) {
    std::visit(
        [&](const auto& it) {
          using T = std::decay_t<decltype(it)>;
          if constexpr (std::is_same_v<T, SceneRect>) {
            if (outside(it.y, it.y + it.h)) return;
            QColor fill = Color(it.fill);
            fill.setAlphaF(fill.alphaF() * it.fillOpacity);
            painter.setPen(Pen(it.stroke, it.strokeWidth, it.dash));
            painter.setBrush(it.fill ? QBrush(fill) : QBrush(Qt::NoBrush));
            // Square edges are drawn on whole pixels: as sharp, and far
            // cheaper than smoothing them.
            painter.setRenderHint(QPainter::Antialiasing, it.rx > 0);
            if (it.rx > 0)
              painter.drawRoundedRect(QRectF(it.x, it.y, it.w, it.h), it.rx, it.rx);
            else
              painter.drawRect(QRectF(it.x, it.y, it.w, it.h));
          } else if constexpr (std::is_same_v<T, SceneLine>) {
            if (outside(qMin(it.y1, it.y2), qMax(it.y1, it.y2))) return;
            painter.setPen(Pen(it.stroke, it.strokeWidth, it.dash));
            // Only slanted lines need smoothing. The hint stays on the painter from one item to
            // the next, so each branch that draws shapes sets its own.
            painter.setRenderHint(QPainter::Antialiasing, it.x1 != it.x2 && it.y1 != it.y2);
            painter.drawLine(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2));
          } else if constexpr (std::is_same_v<T, ScenePolyline>) {
            if (it.points.empty()) return;
            // Needs at least one point, which the check above ensures; the loop then widens the
            // range while it builds the polygon.
            double top = it.points.front().second, bottom = top;
            QPolygonF points;
            for (const auto& [x, y] : it.points) {
              points << QPointF(x, y);
              top = qMin(top, y);
              bottom = qMax(bottom, y);
            }
            if (outside(top, bottom)) return;
            painter.setPen(Pen(it.stroke, it.strokeWidth));
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawPolyline(points);
          } else if constexpr (std::is_same_v<T, SceneHatch>) {
            if (outside(it.y, it.y + it.h)) return;
            painter.setPen(Pen(it.stroke, 1));
            painter.setRenderHint(QPainter::Antialiasing);
            for (const SceneSegment& s : HatchStrokes(it))
              painter.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
          } else if constexpr (std::is_same_v<T, ScenePadlock>) {
            // The whole lock follows from its size. At 10 it is 7.2 wide, the body is 4.8 high,
            // and the shackle's top lies 7.8 above the baseline.
            const double size = it.size, w = size * 0.72, body = size * 0.48;
            const double top = it.baseline - size * 0.78, bodyTop = it.baseline - body;
            if (outside(top, it.baseline)) return;
            const double r = w * 0.3, cx = it.x + w / 2;
            QPainterPath shackle;
            shackle.moveTo(cx - r, bodyTop);
            shackle.lineTo(cx - r, top + r);
            // Starts at 180 degrees, the left end where the line above stops, and runs clockwise
            // over the top to the right side, so the outline has no gap.
            shackle.arcTo(QRectF(cx - r, top, 2 * r, 2 * r), 180, -180);
            shackle.lineTo(cx + r, bodyTop);
            painter.setPen(Pen(it.color, size * 0.12));
            painter.setBrush(Qt::NoBrush);
            painter.setRenderHint(QPainter::Antialiasing);
            painter.drawPath(shackle);
            // The body is filled without an outline, which would make it larger than the computed
            // size.
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color(it.color));
            painter.drawRoundedRect(QRectF(it.x, bodyTop, w, body), size * 0.08, size * 0.08);
          } else if constexpr (std::is_same_v<T, SceneText>) {
            if (outside(it.y - it.size, it.y + it.size / 2)) return;
            // The reference is good only until the next Get, which may clear the cache. Font(),
            // called below, leaves the texts alone.
            const SceneTextCache::Shown& shown = cache.Get(it, scale);
            double x = it.x;
            // Get guarantees a width for these two anchors only; a text anchored at its start may
            // have none and is drawn at x directly.
            if (it.anchor == SceneText::Anchor::Middle) x -= *shown.width / 2;
            if (it.anchor == SceneText::Anchor::End) x -= *shown.width;
            painter.setFont(cache.Font(it.face, it.size, it.bold));
            painter.setPen(Color(it.color));
            // drawStaticText wants the top left corner while the scene gives the baseline: with a
            // baseline of 40 and an ascent of 11, the text starts at 29.
            painter.drawStaticText(QPointF(x, it.y - shown.ascent), shown.text);
          }
        },
        item);
  }
  painter.restore();
}

}  // namespace quarvel
