// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The five 18 x 18 cell images of the file table, in their fixed order:
// 0 open padlock, 1 closed padlock, 2 up arrow, 3 down arrow, 4 red cross.

#include <QIcon>
#include <QPixmap>
#include <vector>

namespace quarvel {

class ImageList {
 public:
  static constexpr int kImageSize = 18;

  // The images for the given device pixel ratio, drawn for its pixel grid.
  explicit ImageList(qreal devicePixelRatio = 1.0);

  int Count() const { return static_cast<int>(images_.size()); }
  // A null pixmap for a number the list has no image for.
  QPixmap Image(int index) const;

 private:
  std::vector<QPixmap> images_;
};

// The program's icon: two grey gear wheels, at 128, 96, 64, 48 and 32 pixels
// and the sizes title and task bars show it at.
QIcon MainIcon();

}  // namespace quarvel
