// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/design_font.h"

#include <QFontDatabase>
#include <QFontInfo>
#include <QStringList>

namespace quarvel {

namespace {

// Simplified Chinese faces, first choice first. WenQuanYi Micro Hei's line
// (ascent and descent) is about as tall as Arial's at the same size, so mixed
// Chinese and Latin text keeps its place in 18-pixel rows and edit boxes;
// Noto Sans CJK SC's line is a quarter taller.
const char* const kChineseFaces[] = {"WenQuanYi Micro Hei", "Noto Sans CJK SC",
                                     "Source Han Sans SC",  "WenQuanYi Zen Hei",
                                     "Microsoft YaHei",     "SimSun"};

// Where a design font is missing, a face with its advance widths keeps every
// text inside the box the design gave it: Liberation Sans has Arial's, and is
// closer to Tahoma's than the wider faces the font system would pick.
QString MetricSubstitute(const QString& family) {
  if (family.compare(QLatin1String("Arial"), Qt::CaseInsensitive) == 0 ||
      family.compare(QLatin1String("Tahoma"), Qt::CaseInsensitive) == 0)
    return QStringLiteral("Liberation Sans");
  return {};
}

// Wine's Tahoma has Tahoma's widths, but Debian keeps it in Wine's folder,
// which the font system does not search; the window registers it itself when
// no Tahoma is installed. Only the regular face: Wine's bold one has the bold
// widths but regular strokes, while a bold made from the regular reads bold.
void RegisterWineTahoma() {
  static const bool registered = [] {
    if (QFontDatabase::families().contains(QLatin1String("Tahoma"), Qt::CaseInsensitive))
      return false;
    return QFontDatabase::addApplicationFont(
               QStringLiteral("/usr/share/wine/fonts/tahoma.ttf")) >= 0;
  }();
  (void)registered;
}

QFont WithFamilies(QFont font, QStringList families) {
  const QString drawn = QFontInfo(font).family();
  if (!drawn.isEmpty() && !families.contains(drawn, Qt::CaseInsensitive)) families << drawn;
  for (const char* face : kChineseFaces) families << QString::fromLatin1(face);
  font.setFamilies(families);
  return font;
}

}  // namespace

QFont WithSimplifiedChineseFallback(QFont font) { return WithFamilies(font, {font.family()}); }

QFont DesignFont(const QString& family, int pixelSize, bool bold) {
  RegisterWineTahoma();
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  QStringList families{family};
  const QString substitute = MetricSubstitute(family);
  if (!substitute.isEmpty()) families << substitute;
  return WithFamilies(font, families);
}

}  // namespace quarvel
