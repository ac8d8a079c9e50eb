// SPDX-License-Identifier: GPL-3.0-or-later
// The window's language, from the environment as at a real start: English
// for an English locale or QUARVEL_LANG=en, Simplified Chinese otherwise
// (QUARVEL_LANG=zh forces it). In English every text of the window fits the
// control the design gives it.

#include <QCheckBox>
#include <QComboBox>
#include <QDialogButtonBox>
#include <QFontMetrics>
#include <QHeaderView>
#include <QLabel>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QStyle>
#include <QStyleOptionButton>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include "app/application.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "language/language.h"
#include "language/message.h"

using namespace quarvel;

namespace {

// Checks which language the environment gives the window and that the English texts fit. The tests
// share one order of steps: UseEnvironment sets the four variables, InstallLanguage applies them,
// and only then is a TForm1 built and its texts read. The environment belongs to the whole
// process, so cleanup resets it and the language after each test. The order of this array is also
// the order of the value lists below.
const char* const kLanguageVariables[] = {"QUARVEL_LANG", "LC_ALL", "LC_MESSAGES", "LANG"};

// Needs four values in the order of kLanguageVariables. An empty one removes the variable instead
// of setting it to an empty string, so nothing remains from the shell that started the test.
void UseEnvironment(const QStringList& values) {
  for (int i = 0; i < 4; ++i) {
    if (values[i].isEmpty())
      qunsetenv(kLanguageVariables[i]);
    else
      qputenv(kLanguageVariables[i], values[i].toUtf8());
  }
}

}  // namespace

class LanguageTest : public QObject {
  Q_OBJECT

 private slots:
  // Runs after each data row too, so a row that fails halfway does not pass its language on. The
  // variables are cleared first, as InstallLanguage goes by what is set when it is called.
  void cleanup() {
    UseEnvironment({{}, {}, {}, {}});
    InstallLanguage();
  }

  void environmentChoosesTheLanguage_data() {
    QTest::addColumn<QStringList>("values");  // QUARVEL_LANG, LC_ALL, LC_MESSAGES, LANG; "" unset
    QTest::addColumn<bool>("english");
    QTest::newRow("nothing set") << QStringList{{}, {}, {}, {}} << false;
    QTest::newRow("C locale") << QStringList{{}, {}, {}, "C.UTF-8"} << false;
    QTest::newRow("English LANG") << QStringList{{}, {}, {}, "en_US.UTF-8"} << true;
    QTest::newRow("another language") << QStringList{{}, {}, {}, "de_DE.UTF-8"} << false;
    QTest::newRow("LC_MESSAGES before LANG") << QStringList{{}, {}, "en_GB.UTF-8", "zh_CN.UTF-8"} << true;
    // LC_ALL decides here: its C outweighs the two English values after it, so the window stays
    // Chinese.
    QTest::newRow("LC_ALL before both") << QStringList{{}, "C", "en_GB.UTF-8", "en_US.UTF-8"} << false;
    QTest::newRow("QUARVEL_LANG=en") << QStringList{"en", {}, {}, "zh_CN.UTF-8"} << true;
    QTest::newRow("QUARVEL_LANG=zh") << QStringList{"zh", "en_US.UTF-8", {}, "en_US.UTF-8"} << false;
  }
  void environmentChoosesTheLanguage() {
    QFETCH(QStringList, values);
    QFETCH(bool, english);
    UseEnvironment(values);
    InstallLanguage();
    TForm1 form;
    const auto pick = [&](const char* en, const char* zh) { return QString::fromUtf8(english ? en : zh); };
    QCOMPARE(form.btnacMerge->text(), pick("Merge", "合并"));
    QCOMPARE(form.N1->title(), pick("File", "文件"));
    QCOMPARE(form.acAtuoLoadCfg->text(), pick("Auto-save config", "自动保存配置"));
    QCOMPARE(form.lbl3->text(), pick("Source:", "源文件："));
    QCOMPARE(form.asg->model()->headerData(1, Qt::Horizontal).toString(), pick("File name", "文件名"));
    // The toolkit's own texts in its dialogs follow.
    QDialogButtonBox buttons(QDialogButtonBox::Cancel);
    QCOMPARE(buttons.button(QDialogButtonBox::Cancel)->text(), pick("Cancel", "取消"));
  }

  // The boxes speak the user's language, buttons included, and a file name
  // that holds a message's words (or is one) is shown as it is.
  void boxesInTheUsersLanguage_data() {
    QTest::addColumn<QString>("language");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QStringList>("buttons");
    // Both rows expect the same Message with the same arguments, 2 and the quoted name. Chinese
    // puts the row first and English the name, so the arguments trade places, while the Chinese
    // words inside the name stay as they are.
    QTest::newRow("zh") << "zh" << QStringLiteral("第 2 行的源文件\"x 同占 y.bin\"不存在或无法读取。")
                        << QStringList{QStringLiteral("是"), QStringLiteral("否")};
    QTest::newRow("en") << "en"
                        << QStringLiteral("The source file \"x 同占 y.bin\" in row 2 does not exist or cannot be read.")
                        << QStringList{QStringLiteral("Yes"), QStringLiteral("No")};
  }
  void boxesInTheUsersLanguage() {
    QFETCH(QString, language);
    QFETCH(QString, message);
    QFETCH(QStringList, buttons);
    UseEnvironment({language, {}, {}, {}});
    InstallLanguage();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    QString shown, detail;
    QStringList labels;
    const auto answer = [&](QMessageBox::StandardButton button) {
      // Armed before the box opens, because the call that shows it returns only once the box is
      // closed; the timer fires inside that modal loop. The button is captured by copy, since the
      // parameter is gone by then, while the strings are locals of the test and outlive the box.
      QTimer::singleShot(50, [&, button] {
        auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
        if (!box) return;
        shown = box->text();
        detail = box->informativeText();
        labels.clear();
        for (QAbstractButton* b : box->buttons()) labels << b->text().remove(u'&');
        box->button(button)->click();
      });
    };
    answer(QMessageBox::Ok);
    ShowMessageBox(&form, Message("第 {} 行的源文件{}不存在或无法读取。", 2, "\"x 同占 y.bin\""), QStringLiteral("错误"),
                   BoxIcon::Error, Message("合并已取消。"));
    QCOMPARE(shown, message);
    QCOMPARE(detail, QString::fromStdString(Worded(Message("合并已取消。"))));
    answer(QMessageBox::Yes);
    QVERIFY(AskQuestion(&form, QStringLiteral("?"), QStringLiteral("?")));
    // The order of a box's buttons depends on the platform's style, so both lists are sorted and
    // only the words count.
    labels.sort();
    buttons.sort();
    QCOMPARE(labels, buttons);
  }

  // Each English text within its control: buttons with their frame, the
  // check box after its box, the list's items beside its arrow, the labels
  // and the column headers in the designed widths.
  void englishTextsFitTheirControls() {
    UseEnvironment({"en", {}, {}, {}});
    InstallLanguage();
    TForm1 form;
    form.show();
    QVERIFY(QTest::qWaitForWindowExposed(&form));
    // Text width in the widget's own font, without the & that marks a mnemonic and takes no room.
    const auto advance = [](const QWidget* w, const QString& text) {
      return QFontMetrics(w->font()).horizontalAdvance(QString(text).remove(u'&'));
    };
    for (QPushButton* button : form.findChildren<QPushButton*>()) {
      QStyleOptionButton option;
      option.initFrom(button);
      // The margin counts once on each side: with a margin of 6, a text 40 wide needs a button at
      // least 52 wide.
      const int frame = 2 * button->style()->pixelMetric(QStyle::PM_ButtonMargin, &option, button);
      QVERIFY2(advance(button, button->text()) + frame <= button->width(), qPrintable(button->text()));
    }
    for (QLabel* label : form.findChildren<QLabel*>()) {
      QVERIFY2(advance(label, label->text()) <= label->width(), qPrintable(label->text()));
    }
    QCheckBox* box = form.chkLockOffset;
    const int indicator = box->style()->pixelMetric(QStyle::PM_IndicatorWidth, nullptr, box) +
                          box->style()->pixelMetric(QStyle::PM_CheckBoxLabelSpacing, nullptr, box);
    QVERIFY2(indicator + advance(box, box->text()) <= box->width(), qPrintable(box->text()));
    QComboBox* list = form.cbbInsertType;
    // The scroll bar's extent stands in for the arrow's width, plus 8 pixels; an extent of 16
    // leaves an item 24 pixels less than the list's width.
    const int arrow = list->style()->pixelMetric(QStyle::PM_ScrollBarExtent, nullptr, list) + 8;
    for (int i = 0; i < list->count(); ++i) {
      QVERIFY2(advance(list, list->itemText(i)) + arrow <= list->width(), qPrintable(list->itemText(i)));
    }
    QHeaderView* header = form.asg->horizontalHeader();
    // A title needs 6 pixels beyond its own width, so a column 60 wide takes one of up to 54.
    for (int column = 0; column < 4; ++column) {
      const QString text = form.asg->model()->headerData(column, Qt::Horizontal).toString();
      QVERIFY2(QFontMetrics(header->font()).horizontalAdvance(text) + 6 <= header->sectionSize(column),
               qPrintable(text));
    }
  }
};

QTEST_MAIN(LanguageTest)
#include "language_test.moc"
