// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/application.h"

#include <QLibraryInfo>
#include <QLocale>
#include <QMessageBox>
#include <QTranslator>
#include <exception>
#include <new>

#include "language/language.h"

namespace quarvel {

// Shows failures in a message box and installs the program's texts. Events pass through notify,
// which turns an exception into a ShowFailureBox call, and the message goes through WithFullStop
// on its way. The texts sit in two translators created on first use; InstallLanguage removes both
// before it loads what the environment's language needs, so a second call replaces the first one's
// texts.
QString WithFullStop(const QString& message) {
  if (!message.isEmpty() && message.back() > QChar(u'.')) return message + u'.';
  return message;
}

void ShowFailureBox(const QString& message) {
  QMessageBox box(QMessageBox::Critical, QString::fromUtf8(kAppTitle), WithFullStop(message),
                  QMessageBox::Ok, QApplication::activeWindow());
  box.exec();
}

QuarvelApplication::QuarvelApplication(int& argc, char** argv) : QApplication(argc, argv) {}

bool QuarvelApplication::notify(QObject* receiver, QEvent* event) {
  // Qt's event loop cannot carry an exception, so none may leave here. bad_alloc derives from
  // std::exception, so its handler has to come first.
  try {
    return QApplication::notify(receiver, event);
  } catch (const std::bad_alloc&) {
    ShowFailureBox(QStringLiteral("Out of memory"));
  } catch (const std::exception& e) {
    ShowFailureBox(QString::fromUtf8(e.what()));
  } catch (...) {
    ShowFailureBox(QStringLiteral("Unknown failure"));
  }
  return false;
}

QTranslator& ToolkitTexts() {
  static QTranslator texts;
  return texts;
}

QTranslator& WindowTexts() {
  static QTranslator texts;
  return texts;
}

QString InstallToolkitTexts() {
  QTranslator& texts = ToolkitTexts();
  // A program built with its toolkit's texts (Windows, where no system
  // folder holds them) takes those; otherwise the system's.
  for (const QString& path : {QStringLiteral(":/qt/translations"),
                              QLibraryInfo::path(QLibraryInfo::TranslationsPath)}) {
    // Both locales are tried in one folder before the next folder, so a built-in match for either
    // wins over the system's Chinese.
    for (const QLocale& locale : {QLocale(QLocale::Chinese, QLocale::China), QLocale()}) {
      if (texts.load(locale, QStringLiteral("qtbase"), QStringLiteral("_"), path)) {
        QCoreApplication::installTranslator(&texts);
        return texts.language();
      }
    }
  }
  return {};
}

void InstallLanguage() {
  const Language language = LanguageFromEnvironment();
  UseLanguage(language);
  // Removing a translator that is not installed does nothing, so the first call passes here too.
  QCoreApplication::removeTranslator(&ToolkitTexts());
  QCoreApplication::removeTranslator(&WindowTexts());
  if (language == Language::Chinese) {
    InstallToolkitTexts();
    return;
  }
  QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
  if (WindowTexts().load(QStringLiteral(":/translations/quarvel_en.qm")))
    QCoreApplication::installTranslator(&WindowTexts());
}

}  // namespace quarvel
