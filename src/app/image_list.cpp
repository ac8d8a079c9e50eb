/*
 * Renders the embedded SVG drawings into pixmaps, once for the table's cell images and once per
 * size for the window icon. Cells later fetch their image by its position in the list.
 */
#include "app/image_list.h"

#include <QPainter>
#include <QSvgRenderer>

// Resources of a static library must be registered by name from outside any
// namespace.
static void InitQuarvelResources() { Q_INIT_RESOURCE(quarvel); }

namespace quarvel {

namespace {

// At ratio 1.5 an 18-pixel image gets 27 real pixels. The ratio is set after painting, so the
// drawing fills the pixmap in plain pixels and is still shown at size 18.
QPixmap RenderSvg(const QString& path, int size, qreal ratio) {
  InitQuarvelResources();
  QSvgRenderer renderer(path);
  const int pixels = qRound(size * ratio);
  QPixmap pixmap(pixels, pixels);
  pixmap.fill(Qt::transparent);
  QPainter painter(&pixmap);
  painter.setRenderHint(QPainter::Antialiasing);
  renderer.render(&painter);
  painter.end();
  pixmap.setDevicePixelRatio(ratio);
  return pixmap;
}

}  // namespace

ImageList::ImageList(qreal devicePixelRatio) {
  // The order is the numbering that Image() answers to.
  static const char* const kFiles[] = {":/quarvel/lock_open.svg", ":/quarvel/lock_closed.svg",
                                       ":/quarvel/arrow_up.svg", ":/quarvel/arrow_down.svg",
                                       ":/quarvel/cross.svg"};
  for (const char* file : kFiles)
    images_.push_back(RenderSvg(QString::fromLatin1(file), kImageSize, devicePixelRatio));
}

QPixmap ImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[index];
}

QIcon MainIcon() {
  QIcon icon;
  for (int size : {128, 96, 64, 48, 32})
    icon.addPixmap(RenderSvg(QStringLiteral(":/quarvel/quarvel.svg"), size, 1.0));
  return icon;
}

}  // namespace quarvel
