// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_list.h"

#include <QString>


namespace quarvel {

namespace {

// The sizes the build drew each image at, smallest first.
constexpr int kCellPixels[] = {18, 23, 27, 36};
constexpr int kIconPixels[] = {16, 20, 24, 32, 40, 48, 64, 96, 128, 256};

QString ImagePath(const char* name, int pixels) {
  return QStringLiteral(":/quarvel/%1_%2.png").arg(QLatin1String(name)).arg(pixels);
}

// The image drawn at `pixels`; between the drawn sizes, the next larger one
// scaled down smoothly.
template <size_t N>
QPixmap Drawn(const char* name, const int (&drawn)[N], int pixels) {
  for (int size : drawn)
    if (size == pixels) return QPixmap(ImagePath(name, size));
  int from = drawn[N - 1];
  for (int size : drawn) {
    if (size > pixels) {
      from = size;
      break;
    }
  }
  return QPixmap(ImagePath(name, from))
      .scaled(pixels, pixels, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
}

}  // namespace

ImageList::ImageList(qreal devicePixelRatio) {
  static const char* const kNames[] = {"lock_open", "lock_closed", "arrow_up", "arrow_down", "cross"};
  const int pixels = qRound(kImageSize * devicePixelRatio);
  for (const char* name : kNames) {
    QPixmap pixmap = Drawn(name, kCellPixels, pixels);
    pixmap.setDevicePixelRatio(devicePixelRatio);
    images_.push_back(pixmap);
  }
}

QPixmap ImageList::Image(int index) const {
  if (index < 0 || index >= Count()) return {};
  return images_[index];
}

QIcon MainIcon() {
  QIcon icon;
  for (int pixels : kIconPixels) icon.addPixmap(QPixmap(ImagePath("quarvel", pixels)));
  return icon;
}

}  // namespace quarvel
