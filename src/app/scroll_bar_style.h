// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The style of the file table's scroll bar: the application's style with the
// bar as wide as the design says.

#include <QProxyStyle>

namespace quarvel {

// The scroll area lays its bar out at the width the style gives, so the bar's
// own style says the design's width; its buttons stay square with it.
class ScrollBarStyle : public QProxyStyle {
 public:
  explicit ScrollBarStyle(int width);
  int pixelMetric(PixelMetric metric, const QStyleOption* option,
                  const QWidget* widget) const override;

 private:
  int width_;
};

}  // namespace quarvel
