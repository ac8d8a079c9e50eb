#include <QApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QScreen>
#include <QStyle>
#include <QTranslator>

#include "app/application.h"
#include "app/design_font.h"
#include "app/main_form.h"

int main(int argc, char** argv) {
  quarvel::QuarvelApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quarvel"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quarvel"));
  // Menus, dialogs and boxes use the application font: Chinese in them must
  // take Simplified Chinese glyph forms too.
  QApplication::setFont(quarvel::WithSimplifiedChineseFallback(QApplication::font()));

  // The toolkit's own texts (dialog buttons, file dialog questions) follow
  // the user's language, as the system's dialogs do.
  QTranslator toolkitTexts;
  if (toolkitTexts.load(QLocale(), QStringLiteral("qtbase"), QStringLiteral("_"),
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath)))
    QCoreApplication::installTranslator(&toolkitTexts);

  quarvel::TForm1 form;
  form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                       form.screen()->availableGeometry()));
  form.show();
  return app.exec();
}
