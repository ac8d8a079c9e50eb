// SPDX-License-Identifier: GPL-3.0-or-later
// The main window as the user first meets it: design, menu, actions, the
// number boxes, window commands and every way of closing.

#include <QAction>
#include <QApplication>
#include <QCheckBox>
#include <QClipboard>
#include <QFile>
#include <QComboBox>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QPushButton>
#include <QGlyphRun>
#include <QRawFont>
#include <QSignalSpy>
#include <QTextLayout>
#include <QTest>
#include <QWindow>
#include <memory>

#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ChooseFromMenu;
using quarvel::test::ModalAnswerer;

namespace {

// Moving the focus to edtBinPath makes the box that had it lose it, and that is the moment its
// text gets rewritten as a full hex number. The window must be active, or no focus change reaches
// the box.
void LeaveBox(TForm1& form) {
  form.edtBinPath->setFocus(Qt::TabFocusReason);
  QCoreApplication::processEvents();
}

}  // namespace

// Qt Test runs each private slot as a test of its own, and a slot named like another plus _data
// fills the table that the other is run against, once per row. Each test builds a fresh TForm1, so
// nothing carries over in the window itself; the clipboard and the automatic configuration file do
// outlive a form.
class WindowTest : public QObject {
  Q_OBJECT

 private slots:
  // The tests close or destroy their only window again and again. By default Qt would take that as
  // the end of the application, which could disturb the event loops later tests wait in.
  void initTestCase() { QGuiApplication::setQuitOnLastWindowClosed(false); }

  void startState() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    QCOMPARE(form.windowTitle(), QStringLiteral("Quarvel V1.1"));
    QCOMPARE(form.centralWidget()->size(), QSize(699, 323));
    // The central widget starts right below the menu bar, so its 323 pixels of height do not
    // include the menu.
    QCOMPARE(form.centralWidget()->y(), form.MainMenu1->height());
    // Equal minimum and maximum sizes mean that the user cannot resize the window, in line with
    // the absent maximize button.
    QCOMPARE(form.minimumSize(), form.maximumSize());
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowMaximizeButtonHint));
    QVERIFY(form.windowFlags().testFlag(Qt::WindowMinimizeButtonHint));
    QVERIFY(!form.windowFlags().testFlag(Qt::WindowStaysOnTopHint));
    QVERIFY(!form.windowIcon().isNull());
    QVERIFY(form.acceptDrops());

    QVERIFY(form.FRowSelectMode);
    QVERIFY(!form.FInsertMode);
    QVERIFY(form.FCfgFileName.isEmpty() && form.FBinFileName.isEmpty() &&
            form.FTargetFileName.isEmpty());
    QCOMPARE(form.cbbInsertType->currentIndex(), 0);
    QVERIFY(!form.chkLockOffset->isChecked());
    QVERIFY(!form.acStayTop->isChecked());
    // The grid keeps a mode of its own, which must agree with the form's FRowSelectMode checked
    // above.
    QVERIFY(form.asg->RowSelectMode());

    // The empty list: one blank row, numbered, with its four images.
    QCOMPARE(form.RowCount(), 2);
    const char* const shown[] = {"1", "", "", "", "0", "2", "3", "4"};
    // -1 stands for a cell without an image. The last four columns carry images 0, 2, 3 and 4, the
    // same numbers as their texts; there is no 1 in the sequence.
    const int images[] = {-1, -1, -1, -1, 0, 2, 3, 4};
    for (int col = 0; col < 8; ++col) {
      // GetCell counts the header as row 0, so its row 1 is row 0 of the model in the next line.
      // RowCount includes the header too, which is why an empty list gives 2.
      QCOMPARE(form.GetCell(col, 1), QString::fromUtf8(shown[col]));
      const QVariant image = form.Model()->index(0, col).data(FileTableModel::ImageRole);
      QCOMPARE(image.isValid() ? image.toInt() : -1, images[col]);
    }
    const char* const headers[] = {"索引", "文件名", "大小", "偏移地址", "", "", "", ""};
    for (int col = 0; col < 8; ++col) {
      QCOMPARE(form.Model()->headerData(col, Qt::Horizontal).toString(),
               QString::fromUtf8(headers[col]));
      QCOMPARE(form.asg->columnWidth(col), FileTableView::kColumnWidths[col]);
    }
    QCOMPARE(form.asg->rowHeight(0), 18);
    QCOMPARE(form.asg->horizontalHeader()->height(), 18);
    QCOMPARE(form.asg->verticalScrollBarPolicy(), Qt::ScrollBarAlwaysOn);
  }

  void controls_data() {
    QTest::addColumn<QString>("name");
    QTest::addColumn<QRect>("geometry");
    QTest::addColumn<QString>("text");
    // Positions are relative to the central widget. The texts must match exactly, including the
    // trailing space of chkLockOffset; asg has no text and expects an empty string.
    const struct {
      const char* name;
      QRect geometry;
      const char* text;
    } rows[] = {
        {"asg", {0, 0, 699, 255}, ""},
        {"lbl3", {8, 267, 57, 21}, "源文件："},
        {"edtBinPath", {56, 264, 443, 21}, ""},
        {"btnacOpenBin", {505, 264, 36, 21}, "浏览"},
        {"btnacOrgRows", {555, 260, 64, 25}, "恢复序号"},
        {"btnacReMap", {625, 261, 64, 25}, "重建地址"},
        {"lbl2", {8, 296, 57, 21}, "偏移量："},
        {"edtOffset", {56, 292, 74, 21}, "0x00000000"},
        {"btnacResetOffset", {136, 292, 30, 21}, "清零"},
        {"chkLockOffset", {172, 294, 59, 17}, "锁定 "},
        {"cbbInsertType", {237, 292, 95, 21}, "文件截断"},
        {"lbl1", {338, 295, 26, 21}, "填充"},
        {"edtFill", {370, 292, 31, 21}, "0xFF"},
        {"btnacAddNewRow", {415, 291, 64, 25}, "添加"},
        {"btnacClearRows", {485, 291, 64, 25}, "清空"},
        {"btnacMerge", {555, 291, 64, 25}, "合并"},
        {"btnacExit", {625, 291, 64, 25}, "退出"},
    };
    for (const auto& r : rows)
      QTest::newRow(r.name) << QString::fromLatin1(r.name) << r.geometry << QString::fromUtf8(r.text);
  }

  void controls() {
    QFETCH(QString, name);
    QFETCH(QRect, geometry);
    QFETCH(QString, text);
    TForm1 form;
    // findChild searches all levels below the central widget, so the parent is checked separately:
    // geometry is relative to the parent and would mean something else for a nested control.
    auto* widget = form.centralWidget()->findChild<QWidget*>(name);
    QVERIFY(widget);
    QCOMPARE(widget->parentWidget(), form.centralWidget());
    QCOMPARE(widget->geometry(), geometry);
    // At most one of these casts fits a given control, and the check box is covered as an abstract
    // button. A control of another class, such as the grid, leaves the string empty.
    QString shown;
    if (auto* label = qobject_cast<QLabel*>(widget)) shown = label->text();
    if (auto* edit = qobject_cast<QLineEdit*>(widget)) shown = edit->text();
    if (auto* button = qobject_cast<QAbstractButton*>(widget)) shown = button->text();
    if (auto* combo = qobject_cast<QComboBox*>(widget)) shown = combo->currentText();
    QCOMPARE(shown, text);
  }

  // Chinese in the window and the grid takes a Simplified Chinese face even
  // outside a Chinese locale, where the font system would pick Japanese forms;
  // the first choice is the one whose line suits the 18-pixel rows.
  void chineseGlyphForms() {
    TForm1 form;
    for (QWidget* w : {static_cast<QWidget*>(&form), static_cast<QWidget*>(form.asg)}) {
      // The layout shapes the text without painting it. Its glyph runs name the font really used
      // after any fallback, whereas the widget's font only says what was asked for.
      QTextLayout layout(QStringLiteral("偏移地址零"), w->font());
      layout.beginLayout();
      layout.createLine();
      layout.endLayout();
      const QList<QGlyphRun> runs = layout.glyphRuns();
      QVERIFY(!runs.isEmpty());
      QCOMPARE(runs.first().rawFont().familyName(), QStringLiteral("WenQuanYi Micro Hei"));
    }
  }

  void tabOrder() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    // The order does not follow the layout: it starts at the exit button, goes through the grid
    // and ends at the combo box, 13 key presses for 14 controls.
    const QList<QWidget*> order = {form.btnacExit,      form.asg,          form.btnacMerge,
                                   form.btnacClearRows, form.btnacAddNewRow, form.btnacReMap,
                                   form.btnacOrgRows,   form.edtFill,      form.edtBinPath,
                                   form.btnacOpenBin,   form.edtOffset,    form.btnacResetOffset,
                                   form.chkLockOffset,  form.cbbInsertType};
    order.front()->setFocus(Qt::TabFocusReason);
    for (int i = 1; i < order.size(); ++i) {
      // Each Tab goes to whatever has the focus now, so one wrong step fails at once. This also
      // requires the grid to pass Tab on to btnacMerge instead of moving between its own cells.
      QTest::keyClick(QApplication::focusWidget(), Qt::Key_Tab);
      QCOMPARE(QApplication::focusWidget(), order[i]);
    }
    QCOMPARE(form.cbbInsertType->count(), 2);
    QCOMPARE(form.cbbInsertType->itemText(1), QStringLiteral("文件插入"));
  }

  void menu() {
    TForm1 form;
    struct Item {
      const char* text;  // nullptr: separator
      const char* shortcut;
      bool checkable;
    };
    const struct {
      QMenu* menu;
      const char* title;
      std::vector<Item> items;
    } menus[] = {
        {form.N1, "文件",
         {{"打开配置", "Ctrl+O", false}, {"保存配置", "Ctrl+S", false}, {nullptr, "", false},
          {"自动保存配置", "", true}, {"窗口置顶", "", true}, {nullptr, "", false},
          {"退出", "Alt+F4", false}}},
        {form.N9, "编辑",
         {{"重建地址", "", false}, {"恢复序号", "", false}, {nullptr, "", false},
          {"清空", "", false}, {"合并", "", false}, {"内存映射图", "", false}, {"映像基地址…", "", false}}},
        {form.N2, "帮助", {{"关于", "", false}}},
    };
    QCOMPARE(form.MainMenu1->actions().size(), 3);
    for (const auto& m : menus) {
      QCOMPARE(m.menu->title(), QString::fromUtf8(m.title));
      const QList<QAction*> actions = m.menu->actions();
      // A wrong count ends the test here, which keeps the index into actions below within range.
      QCOMPARE(actions.size(), qsizetype(m.items.size()));
      for (size_t i = 0; i < m.items.size(); ++i) {
        const Item& want = m.items[i];
        QAction* got = actions[int(i)];
        QCOMPARE(got->isSeparator(), want.text == nullptr);
        if (!want.text) continue;
        QCOMPARE(got->text(), QString::fromUtf8(want.text));
        // An empty text gives an empty key sequence, so entries listed with "" must have no
        // shortcut at all.
        QCOMPARE(got->shortcut(), QKeySequence(QString::fromLatin1(want.shortcut)));
        QCOMPARE(got->isCheckable(), want.checkable);
        QVERIFY(!got->isChecked());
      }
    }
  }

  void actionsWithoutHandlerTakeNoKeys() {
    TForm1 form;
    // These actions carry their key only in the designShortcut property, while the real shortcut
    // stays empty. The editing keys among them are thus left to the boxes, as
    // editingKeysReachTheBoxes checks.
    const struct {
      QAction* action;
      const char* key;
    } idle[] = {{form.acNew, "F2"},        {form.acCut, "Ctrl+X"},   {form.acCopy, "Ctrl+C"},
                {form.acPaste, "Ctrl+V"},  {form.acUndo, "Ctrl+Z"},  {form.actClear, "Del"},
                {form.actSelAll, "Ctrl+A"}};
    for (const auto& a : idle) {
      QVERIFY2(a.action->shortcut().isEmpty(), qPrintable(a.action->objectName()));
      // A missing property yields an empty sequence and therefore fails the comparison too.
      QCOMPARE(a.action->property("designShortcut").value<QKeySequence>(),
               QKeySequence(QString::fromLatin1(a.key)));
    }
    QCOMPARE(form.acAbout->statusTip(), QStringLiteral("About|Dispay information about the program"));
    QVERIFY(form.acMulLine->isCheckable());
    // Only actions owned directly by the form count. The lower bound lets more be added without
    // touching this test.
    QCOMPARE(form.findChildren<QAction*>(QString(), Qt::FindDirectChildrenOnly).size() >= 27, true);
  }

  // whileIn is the text after typing and pressing Return, afterLeaving the text once the focus has
  // gone.
  void numberBoxes_data() {
    QTest::addColumn<bool>("offsetBox");
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("whileIn");
    QTest::addColumn<QString>("afterLeaving");
    QTest::newRow("offset 1234") << true << "1234" << "1234" << "0x00001234";
    QTest::newRow("offset cleared") << true << "" << "" << "0x00000000";
    QTest::newRow("offset prefix kept") << true << "0x1f" << "0x1f" << "0x0000001F";
    // Capital X, space, g, the signs and $ are dropped as they are typed, so only 1 and 2 arrive
    // and become 0x00000012.
    QTest::newRow("offset refused keys") << true << "1X g-+$2" << "12" << "0x00000012";
    // The box accepts nine digits, but 0x123456789 needs 33 bits. Leaving the box then gives zero,
    // not the lower eight digits.
    QTest::newRow("offset nine digits") << true << "123456789" << "123456789" << "0x00000000";
    QTest::newRow("fill ff") << false << "ff" << "ff" << "0xFF";
    // Two digits are the minimum width, not a limit: 1ff stays 0x1FF and is not cut to 0xFF.
    QTest::newRow("fill 1ff") << false << "1ff" << "1ff" << "0x1FF";
    QTest::newRow("fill cleared") << false << "" << "" << "0x00";
    // A small x may be typed because of the 0x prefix, so text that is no number can still arise;
    // it turns into zero.
    QTest::newRow("fill xx") << false << "xx" << "xx" << "0x00";
    QTest::newRow("fill refused keys") << false << "G X-" << "" << "0x00";
  }

  void numberBoxes() {
    QFETCH(bool, offsetBox);
    QFETCH(QString, typed);
    QFETCH(QString, whileIn);
    QFETCH(QString, afterLeaving);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    QLineEdit* box = offsetBox ? form.edtOffset : form.edtFill;
    box->setFocus(Qt::TabFocusReason);
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_Backspace);
    QCOMPARE(box->text(), QString());
    // Real key events are needed here, because setText would bypass the refusal of single keys.
    for (QChar c : typed) QTest::keyClick(box, c.toLatin1());
    // Return must not reformat the text; only leaving the box does.
    QTest::keyClick(box, Qt::Key_Return);
    QCOMPARE(box->text(), whileIn);
    LeaveBox(form);
    QCOMPARE(box->text(), afterLeaving);
  }

  void resetOffset() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.edtOffset->setText(QStringLiteral("abc"));
    form.edtFill->setText(QStringLiteral("0x12"));
    form.chkLockOffset->setChecked(true);
    QTest::mouseClick(form.btnacResetOffset, Qt::LeftButton);
    QCOMPARE(form.edtOffset->text(), QStringLiteral("0x00000000"));
    QCOMPARE(form.edtFill->text(), QStringLiteral("0x12"));
    QVERIFY(form.chkLockOffset->isChecked());
  }

  void editingKeysReachTheBoxes() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    QLineEdit* box = form.edtOffset;
    box->setFocus(Qt::TabFocusReason);
    // With the clipboard emptied first, the text found below can only come from this copy.
    QGuiApplication::clipboard()->clear();
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_C, Qt::ControlModifier);
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0x00000000"));

    QGuiApplication::clipboard()->setText(QStringLiteral("0x1234"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_V, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("0x1234"));

    box->setCursorPosition(0);
    // With the cursor at the start, Delete takes the leading 0 and undo brings it back.
    QTest::keyClick(box, Qt::Key_Delete);
    QCOMPARE(box->text(), QStringLiteral("x1234"));
    QTest::keyClick(box, Qt::Key_Z, Qt::ControlModifier);
    QCOMPARE(box->text(), QStringLiteral("0x1234"));
    QTest::keyClick(box, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(box, Qt::Key_X, Qt::ControlModifier);
    QCOMPARE(box->text(), QString());
    QCOMPARE(QGuiApplication::clipboard()->text(), QStringLiteral("0x1234"));
  }

  void insertType() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    // Each choice is made twice. The second key press has nowhere to go, since the list has two
    // entries, and FInsertMode must then keep its value instead of toggling.
    const struct {
      int pick;
      bool insertMode;
    } picks[] = {{1, true}, {1, true}, {0, false}, {0, false}};
    for (const auto& p : picks) {
      form.cbbInsertType->setFocus();
      QTest::keyClick(form.cbbInsertType, p.pick == 1 ? Qt::Key_Down : Qt::Key_Up);
      QCOMPARE(form.cbbInsertType->currentIndex(), p.pick);
      QCOMPARE(form.FInsertMode, p.insertMode);
    }
  }

  void stayOnTopTwice() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    // Changing window flags hides a visible window in Qt, so the form has to show itself again,
    // and at the same place.
    const QRect where = form.geometry();
    for (bool expected : {true, false}) {
      ChooseFromMenu(form, form.N1, form.acStayTop);
      QTRY_COMPARE(form.acStayTop->isChecked(), expected);
      QCOMPARE(form.windowFlags().testFlag(Qt::WindowStaysOnTopHint), expected);
      QTRY_VERIFY(form.isVisible());
      QCOMPARE(form.geometry(), where);
    }
  }

  void aboutBox() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    QVERIFY(form.AboutText().startsWith(
        QStringLiteral("Quarvel V1.1, just for Merge Bin files. have fun.\r\r")));
    // The answerer must exist before the menu choice, because the box is modal and waits for an
    // answer.
    ModalAnswerer answerer;
    ChooseFromMenu(form, form.N2, form.acAbout);
    QTRY_COMPARE(answerer.boxes.size(), 1);
    const test::SeenBox box = answerer.boxes.front();
    QCOMPARE(box.icon, QMessageBox::Information);
    // AboutText separates its parts with two carriage returns, while the box shows line feeds:
    // first line, empty line, last line.
    const QStringList lines = box.text.split(u'\n');
    QCOMPARE(lines.size(), 3);
    QCOMPARE(lines[0], QStringLiteral("Quarvel V1.1, just for Merge Bin files. have fun."));
    QVERIFY(lines[1].isEmpty());
    QVERIFY(!lines[2].isEmpty());
    QVERIFY(form.isVisible());
  }

  // Every way of closing runs FormClose: with the automatic configuration on,
  // each one leaves the file behind; with it off, none does.
  void closing_data() {
    QTest::addColumn<QString>("way");
    QTest::addColumn<bool>("autoSave");
    for (bool autoSave : {false, true}) {
      for (const char* way : {"exit button", "exit menu item", "Alt+F4", "title bar close"}) {
        QTest::addRow("%s, auto save %s", way, autoSave ? "on" : "off")
            << QString::fromLatin1(way) << autoSave;
      }
    }
  }

  void closing() {
    QFETCH(QString, way);
    QFETCH(bool, autoSave);
    TForm1 form;
    const QString autoFile = form.AutoCfgFileName();
    // A file left from an earlier run would make the final check meaningless.
    QVERIFY(!QFile::exists(autoFile));
    QVERIFY(test::ShowAndActivate(form));
    if (autoSave) form.acAtuoLoadCfg->trigger();
    QCOMPARE(form.acAtuoLoadCfg->isChecked(), autoSave);
    // The count must reach exactly one, so a way of closing that ran the handler twice would be
    // noticed.
    QSignalSpy closed(&form, &TForm1::FormClosed);
    if (way == QLatin1String("exit button"))
      QTest::mouseClick(form.btnacExit, Qt::LeftButton);
    else if (way == QLatin1String("exit menu item"))
      ChooseFromMenu(form, form.N1, form.acExit);
    else if (way == QLatin1String("Alt+F4"))
      QTest::keyClick(&form, Qt::Key_F4, Qt::AltModifier);
    else
      form.windowHandle()->close();
    QTRY_COMPARE(closed.count(), 1);
    QVERIFY(!form.isVisible());
    const bool written = QFile::exists(autoFile);
    // The file is removed before the comparison, since a failing QCOMPARE returns at once and the
    // leftover would fail the following rows as well.
    QFile::remove(autoFile);
    QCOMPARE(written, autoSave);
  }
};

QTEST_MAIN(WindowTest)
#include "window_test.moc"
