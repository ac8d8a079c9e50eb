// SPDX-License-Identifier: GPL-3.0-or-later
// The toolkit's own dialog texts are Simplified Chinese like the program's,
// whatever the user's language.

#include <QDialogButtonBox>
#include <QPushButton>
#include <QTest>

#include "app/application.h"

using namespace quarvel;

class ToolkitTextsTest : public QObject {
  Q_OBJECT

 private slots:
  void dialogButtonsSpeakChinese() {
    QLocale::setDefault(QLocale(QLocale::English, QLocale::UnitedStates));
    QCOMPARE(InstallToolkitTexts(), QStringLiteral("zh_CN"));
    QDialogButtonBox buttons(QDialogButtonBox::Yes | QDialogButtonBox::No | QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Yes)->text(), QStringLiteral("是(&Y)"));
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), QStringLiteral("取消"));
  }
};

QTEST_MAIN(ToolkitTextsTest)
#include "toolkit_texts_test.moc"
