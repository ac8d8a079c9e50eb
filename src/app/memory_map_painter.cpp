#include "app/memory_map_painter.h"

#include <QColor>
#include <QFontMetricsF>
#include <QPainter>
#include <QPainterPath>
#include <QPen>
#include <QStringList>
#include <type_traits>

namespace quarvel {

namespace {

// Bounds a cache that lives as long as the window: long enough for every
// text of the largest list, and its zoom levels, many times over.
constexpr int kMaxCachedTexts = 50000;

QColor Color(SceneColor color) { return color ? QColor(QLatin1String(color)) : QColor(Qt::transparent); }

QPen Pen(SceneColor color, double width, const char* dash = nullptr) {
  if (!color) return Qt::NoPen;
  QPen pen(Color(color), width);
  pen.setCapStyle(Qt::FlatCap);
  pen.setJoinStyle(Qt::MiterJoin);
  if (dash) {
    QList<qreal> pattern;
    for (const QString& part : QString::fromLatin1(dash).split(u' ', Qt::SkipEmptyParts))
      pattern << part.toDouble() / width;
    pen.setDashPattern(pattern);
  }
  return pen;
}

}  // namespace

QFont SceneTextCache::Font(SceneFace face, double size, bool bold) {
  const QString key = QString::number(static_cast<int>(face)) + u'/' + QString::number(size) + u'/' +
                      QString::number(bold);
  auto it = fonts_.find(key);
  if (it != fonts_.end()) return *it;
  QStringList families;
  for (const QString& f : QString::fromLatin1(SceneFaceList(face)).split(u',')) families << f.trimmed();
  QFont font;
  font.setFamilies(families);
  font.setStyleHint(face == SceneFace::Mono ? QFont::Monospace : QFont::SansSerif);
  font.setPixelSize(qMax(1, qRound(size)));
  font.setBold(bold);
  // Outlines as they are, scaled: hinting would snap each zoom level to its
  // own grid and be worked out again for each.
  font.setHintingPreference(QFont::PreferNoHinting);
  font.setKerning(true);
  return *fonts_.insert(key, font);
}

const SceneTextCache::Shown& SceneTextCache::Get(const SceneText& text) {
  const QString full = QString::fromStdString(text.text);
  const QString key = full + QChar(0) + QString::number(static_cast<int>(text.face)) + u'/' +
                      QString::number(text.size) + u'/' + QString::number(text.bold) + u'/' +
                      QString::number(text.maxWidth);
  auto it = texts_.find(key);
  if (it != texts_.end()) return *it;
  if (texts_.size() > kMaxCachedTexts) texts_.clear();
  const QFont font = Font(text.face, text.size, text.bold);
  const QFontMetricsF metrics(font);
  // Measured with the face that draws it, so a text is shortened only where
  // it really does not fit.
  QString shown = full;
  if (text.maxWidth > 0 && metrics.horizontalAdvance(full) > text.maxWidth)
    shown = metrics.elidedText(full, Qt::ElideMiddle, text.maxWidth);
  Shown entry;
  entry.text = QStaticText(shown);
  entry.text.setTextFormat(Qt::PlainText);
  entry.text.setPerformanceHint(QStaticText::AggressiveCaching);
  entry.text.prepare(QTransform(), font);
  entry.ascent = metrics.ascent();
  entry.width = metrics.horizontalAdvance(shown);
  return *texts_.insert(key, entry);
}

void PaintScene(QPainter& painter, const MemoryMapScene& scene, qreal scale, const QRectF& area,
                SceneTextCache& cache) {
  painter.save();
  painter.setClipRect(area);
  painter.fillRect(area, scene.background ? Color(scene.background) : QColor(Qt::white));
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  painter.scale(scale, scale);
  // What lies outside the area is passed over: in the map's own units, with
  // room for strokes and glyphs reaching past their boxes.
  const QRectF visible(area.x() / scale - 4, area.y() / scale - 24, area.width() / scale + 8,
                       area.height() / scale + 48);
  const auto outside = [&](double top, double bottom) { return bottom < visible.top() || top > visible.bottom(); };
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
            if (it.rx > 0)
              painter.drawRoundedRect(QRectF(it.x, it.y, it.w, it.h), it.rx, it.rx);
            else
              painter.drawRect(QRectF(it.x, it.y, it.w, it.h));
          } else if constexpr (std::is_same_v<T, SceneLine>) {
            if (outside(qMin(it.y1, it.y2), qMax(it.y1, it.y2))) return;
            painter.setPen(Pen(it.stroke, it.strokeWidth, it.dash));
            painter.drawLine(QPointF(it.x1, it.y1), QPointF(it.x2, it.y2));
          } else if constexpr (std::is_same_v<T, ScenePolyline>) {
            if (it.points.empty()) return;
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
            painter.drawPolyline(points);
          } else if constexpr (std::is_same_v<T, SceneHatch>) {
            if (outside(it.y, it.y + it.h)) return;
            painter.setPen(Pen(it.stroke, 1));
            for (const SceneSegment& s : HatchStrokes(it))
              painter.drawLine(QPointF(s.x1, s.y1), QPointF(s.x2, s.y2));
          } else if constexpr (std::is_same_v<T, ScenePadlock>) {
            const double size = it.size, w = size * 0.72, body = size * 0.48;
            const double top = it.baseline - size * 0.78, bodyTop = it.baseline - body;
            if (outside(top, it.baseline)) return;
            const double r = w * 0.3, cx = it.x + w / 2;
            QPainterPath shackle;
            shackle.moveTo(cx - r, bodyTop);
            shackle.lineTo(cx - r, top + r);
            shackle.arcTo(QRectF(cx - r, top, 2 * r, 2 * r), 180, -180);
            shackle.lineTo(cx + r, bodyTop);
            painter.setPen(Pen(it.color, size * 0.12));
            painter.setBrush(Qt::NoBrush);
            painter.drawPath(shackle);
            painter.setPen(Qt::NoPen);
            painter.setBrush(Color(it.color));
            painter.drawRoundedRect(QRectF(it.x, bodyTop, w, body), size * 0.08, size * 0.08);
          } else if constexpr (std::is_same_v<T, SceneText>) {
            if (outside(it.y - it.size, it.y + it.size / 2)) return;
            const SceneTextCache::Shown& shown = cache.Get(it);
            double x = it.x;
            if (it.anchor == SceneText::Anchor::Middle) x -= shown.width / 2;
            if (it.anchor == SceneText::Anchor::End) x -= shown.width;
            painter.setFont(cache.Font(it.face, it.size, it.bold));
            painter.setPen(Color(it.color));
            painter.drawStaticText(QPointF(x, it.y - shown.ascent), shown.text);
          }
        },
        item);
  }
  painter.restore();
}

}  // namespace quarvel
