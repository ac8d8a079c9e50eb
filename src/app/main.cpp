// SPDX-License-Identifier: GPL-3.0-or-later
#include <QApplication>
#include <QScreen>
#include <QStyle>

#include "app/application.h"
#include "app/design_font.h"
#include "app/main_form.h"
#include "platform/file_access.h"

int main(int argc, char** argv) {
  quarvel::QuarvelApplication app(argc, argv);
  QCoreApplication::setApplicationName(QStringLiteral("quarvel"));
  QGuiApplication::setDesktopFileName(QStringLiteral("quarvel"));
  // Menus, dialogs and boxes use the application font: Chinese in them must
  // take Simplified Chinese glyph forms too.
  QApplication::setFont(quarvel::WithSimplifiedChineseFallback(QApplication::font()));

  quarvel::InstallLanguage();
  quarvel::FileSizeLimitFailsWrites();

  quarvel::TForm1 form;
  form.setGeometry(QStyle::alignedRect(Qt::LeftToRight, Qt::AlignCenter, form.size(),
                                       form.screen()->availableGeometry()));
  form.show();
  return app.exec();
}
