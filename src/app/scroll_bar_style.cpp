// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/scroll_bar_style.h"

#include <QApplication>
#include <QStyleFactory>

namespace quarvel {

// Creates a new style from the application style's name, since QProxyStyle takes ownership of its
// base and must not own the style the application itself uses.
ScrollBarStyle::ScrollBarStyle(int width)
    : QProxyStyle(QStyleFactory::create(QApplication::style()->name())), width_(width) {}

int ScrollBarStyle::pixelMetric(PixelMetric metric, const QStyleOption* option,
                                const QWidget* widget) const {
  if (metric == PM_ScrollBarExtent) return width_;
  return QProxyStyle::pixelMetric(metric, option, widget);
}

}  // namespace quarvel
