#include "app/design_font.h"

#include <QFontInfo>
#include <QStringList>

namespace quarvel {

QFont WithSimplifiedChineseFallback(QFont font) {
  const QString family = font.family();
  const QString drawn = QFontInfo(font).family();
  QStringList families{family};
  if (!drawn.isEmpty() && drawn != family) families << drawn;
  families << QStringLiteral("Noto Sans CJK SC") << QStringLiteral("Source Han Sans SC")
           << QStringLiteral("WenQuanYi Zen Hei") << QStringLiteral("Microsoft YaHei")
           << QStringLiteral("SimSun");
  font.setFamilies(families);
  return font;
}

QFont DesignFont(const QString& family, int pixelSize, bool bold) {
  QFont font(family);
  font.setPixelSize(pixelSize);
  font.setBold(bold);
  return WithSimplifiedChineseFallback(font);
}

}  // namespace quarvel
