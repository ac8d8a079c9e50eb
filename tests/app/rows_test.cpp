// SPDX-License-Identifier: GPL-3.0-or-later
// What the mouse and keys do to the rows: double-clicks per column, the two
// modes, in-place editing, the Delete key, row dragging and "清空".

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCursor>
#include <QHeaderView>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPushButton>
#include <QScrollBar>
#include <QWheelEvent>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ModalAnswerer;

namespace {

// Row 0 is the header, so the data rows run from 1 to RowCount() - 1. A cleared list still yields
// one entry, because the grid then keeps one blank row.
QStringList Texts(const TForm1& form, int col) {
  QStringList texts;
  for (int r = 1; r < form.RowCount(); ++r) texts << form.GetCell(col, r);
  return texts;
}

// The grid's cell editor when it has the focus.
QLineEdit* OpenEditor(TForm1& form) {
  // The editor is a descendant of the grid, so focus on a button elsewhere gives null, and so does
  // focus on the grid itself, which is not its own ancestor. Callers poll this with QTRY_VERIFY
  // because the editor may open only after the event loop has run.
  QWidget* focus = QApplication::focusWidget();
  return focus && form.asg->isAncestorOf(focus) ? qobject_cast<QLineEdit*>(focus) : nullptr;
}

// Without a window manager nobody gives the window back its activation once
// a dialog has closed; a desktop does.
void ReturnTo(TForm1& form) {
  form.activateWindow();
  // Activation arrives through the event loop, so it is polled for rather than checked once.
  QTRY_VERIFY(form.isActiveWindow());
}

}  // namespace

// Drives a real TForm1 with synthesized mouse and key events, then checks cell text, the selection
// and the model behind the grid. The test slots build a form of their own, so rows and modes never
// leak from one to the next; what they share is the temporary directory and the file paths, which
// initTestCase fills once and the tests then only read. Grid rows count the header as 0, while
// model rows start at the first data row, so the two numbers differ by one.
class RowsTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QStringList files_;  // a, b, c

  // A shown window listing the first `count` files, indexes 1..count.
  void Fill(TForm1& form, int count) {
    // The index wraps round, so a count above three repeats the files: 4 gives a, b, c, a. files_
    // must already be filled, or the modulo would divide by zero.
    for (int i = 0; i < count; ++i) form.AddBinFile(files_[i % files_.size()], 0, false);
  }

  // Turns short letters into the full paths that the file name column holds, so the expected lists
  // in the data tables stay readable.
  QStringList Names(const QStringList& letters) {
    QStringList names;
    for (const QString& l : letters) names << dir_.filePath(l + QStringLiteral(".bin"));
    return names;
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    // The order fixes which index of files_ is which letter. The 16 bytes are what the size column
    // later shows as 0x00000010.
    for (const char* name : {"a.bin", "b.bin", "c.bin"})
      files_ << test::MakeFile(dir_, QString::fromLatin1(name), 16);
  }

  // Double-click on one cell of a list of three files a, b, c (indexes 1 2 3).
  void doubleClick_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("col");
    // Grid row, where 0 means the header.
    QTest::addColumn<int>("row");
    QTest::addColumn<QStringList>("names");
    QTest::addColumn<QStringList>("indexes");
    QTest::addColumn<int>("currentRow");  // 0: not checked
    // Vertical distance in pixels that the pointer is expected to travel with a moved row;
    // negative is up, and 0 means it stays put.
    QTest::addColumn<int>("pointerMove");
    const QStringList abc = {"a", "b", "c"};
    const QStringList n123 = {"1", "2", "3"};
    QTest::newRow("header") << 3 << int(colFileName) << 0 << abc << n123 << 0 << 0;
    QTest::newRow("index cell") << 3 << int(colIndex) << 2 << abc << n123 << 0 << 0;
    QTest::newRow("size cell") << 3 << int(colSize) << 2 << abc << n123 << 0 << 0;
    QTest::newRow("up on first row") << 3 << int(colMoveUp) << 1 << abc << n123 << 0 << 0;
    // Row 3 changes places with row 2: a, b, c becomes a, c, b. The index numbers travel with
    // their rows, giving 1, 3, 2, and both the current row and the pointer follow the moved row to
    // its new place.
    QTest::newRow("up on row 3") << 3 << int(colMoveUp) << 3 << QStringList({"a", "c", "b"})
                                 << QStringList({"1", "3", "2"}) << 2 << -18;
    QTest::newRow("down on last row") << 3 << int(colMoveDown) << 3 << abc << n123 << 0 << 0;
    QTest::newRow("down on row 1") << 3 << int(colMoveDown) << 1 << QStringList({"b", "a", "c"})
                                   << QStringList({"2", "1", "3"}) << 2 << 18;
    // Deleting by double-click leaves the other index numbers alone, hence 1 and 3 with a gap. The
    // Delete key behaves differently and renumbers, see deleteKey().
    QTest::newRow("delete middle") << 3 << int(colDelete) << 2 << QStringList({"a", "c"})
                                   << QStringList({"1", "3"}) << 2 << 0;
    // Row 3 no longer exists afterwards, so the current row falls back to the new last row, 2.
    QTest::newRow("delete last") << 3 << int(colDelete) << 3 << QStringList({"a", "b"})
                                 << QStringList({"1", "2"}) << 2 << 0;
  }

  void doubleClick() {
    QFETCH(int, rows);
    QFETCH(int, col);
    QFETCH(int, row);
    QFETCH(QStringList, names);
    QFETCH(QStringList, indexes);
    QFETCH(int, currentRow);
    QFETCH(int, pointerMove);
    TForm1 form;
    Fill(form, rows);
    QVERIFY(test::ShowAndActivate(form));
    // The header is a separate widget with its own coordinates, so a point on row 0 has to be
    // mapped through it and not through the viewport.
    QWidget* target = row == 0 ? static_cast<QWidget*>(form.asg->horizontalHeader())
                               : form.asg->viewport();
    const QPoint start = target->mapToGlobal(test::CellCentre(form, col, row));
    QCursor::setPos(start);
    // The pointer has to be at its starting point before the double-click, since the expected
    // shift is measured from there.
    QTRY_COMPARE(QCursor::pos(), start);
    test::DoubleClickCell(form, col, row);
    QCOMPARE(Texts(form, colFileName), Names(names));
    QCOMPARE(Texts(form, colIndex), indexes);
    if (currentRow) QCOMPARE(form.asg->CurrentRow(), currentRow);
    QTRY_COMPARE(QCursor::pos(), start + QPoint(0, pointerMove));
    // None of the columns in the table, nor the header above the file names, switches the grid to
    // cell editing.
    QVERIFY(form.FRowSelectMode);
  }

  void lockTogglesTwice() {
    TForm1 form;
    Fill(form, 2);
    QVERIFY(test::ShowAndActivate(form));
    // The first double-click must lock the row and the second unlock it, with row 1 staying
    // unlocked throughout.
    for (const char* expected : {"1", "0"}) {
      test::DoubleClickCell(form, colLock, 2);
      QCOMPARE(form.GetCell(colLock, 2), QString::fromLatin1(expected));
      // Model rows start at 0 below the header, so grid row 2 is model row 1. The image has to
      // change along with the text.
      QCOMPARE(form.Model()->index(1, colLock).data(FileTableModel::ImageRole).toInt(),
               QString::fromLatin1(expected).toInt());
      QCOMPARE(form.GetCell(colLock, 1), QStringLiteral("0"));
    }
  }

  void deleteOnlyRowKeepsIt() {
    TForm1 form;
    Fill(form, 3);
    // The handler takes the row first and then the column, the reverse of GetCell(). Deleting row
    // 1 twice removes a and b and leaves c, whose index is 3.
    form.asgDblClickCell(1, colDelete);
    form.asgDblClickCell(1, colDelete);
    QCOMPARE(form.RowCount(), 2);
    QVERIFY(test::ShowAndActivate(form));
    form.SetCellFontColor(colFileName, 1, clGrayText);
    test::DoubleClickCell(form, colDelete, 1);
    QCOMPARE(form.RowCount(), 2);
    // The only row is blanked rather than removed: it keeps its index 3, while name, offset and
    // size become empty and the lock goes to 0. The font colour and the delete image survive as
    // well, which the checks below confirm.
    const char* const shown[] = {"3", "", "", "", "0", "2", "3", "4"};
    for (int col = 0; col < 8; ++col) QCOMPARE(form.GetCell(col, 1), QString::fromLatin1(shown[col]));
    QCOMPARE(form.Table().CellAt(colFileName, 1).fontColor, clGrayText);
    QVERIFY(form.Table().CellAt(colDelete, 1).image.has_value());
  }

  void modes() {
    TForm1 form;
    Fill(form, 3);
    QVERIFY(test::ShowAndActivate(form));
    // Row selection → cell editing by a double-click on a file name.
    test::DoubleClickCell(form, colFileName, 2);
    QVERIFY(!form.FRowSelectMode);
    QVERIFY(!form.asg->RowSelectMode());
    QCOMPARE(form.asg->CurrentRow(), 2);
    QCOMPARE(form.asg->CurrentCol(), int(colFileName));
    // In cell editing a single cell is selected instead of the row.
    QCOMPARE(form.asg->selectionModel()->selectedIndexes().size(), 1);
    // The editor waits for another click or a typed character.
    QTest::qWait(QApplication::doubleClickInterval() + 150);
    QVERIFY(!OpenEditor(form));
    // A press on a size cell brings back row selection.
    test::ClickCell(form, colSize, 3);
    QVERIFY(form.FRowSelectMode);
    QVERIFY(form.asg->RowSelectMode());
    QCOMPARE(form.asg->CurrentRow(), 3);
    // Again into cell editing, by the offset this time, then focus to a button.
    test::DoubleClickCell(form, colOffset, 1);
    QVERIFY(!form.FRowSelectMode);
    QCOMPARE(form.asg->CurrentCol(), int(colOffset));
    // A click on the cell opens its editor; that is no exit from the grid.
    test::ClickCell(form, colOffset, 1);
    QTRY_VERIFY(OpenEditor(form) != nullptr);
    QVERIFY(!form.FRowSelectMode);
    QTest::mouseClick(form.btnacReMap, Qt::LeftButton);
    // Focus moving from the open editor to a button outside the grid ends cell editing.
    QTRY_VERIFY(form.FRowSelectMode);
    QVERIFY(form.asg->RowSelectMode());
    // A double-click on a lock in cell editing mode: first the press returns
    // to row selection, then the lock toggles.
    test::DoubleClickCell(form, colFileName, 1);
    QVERIFY(!form.FRowSelectMode);
    test::DoubleClickCell(form, colLock, 1);
    QVERIFY(form.FRowSelectMode);
    QCOMPARE(form.GetCell(colLock, 1), QStringLiteral("1"));
  }

  void offsetEditing_data() {
    QTest::addColumn<QString>("typed");
    QTest::addColumn<QString>("stored");
    // Typed text is read as hexadecimal with or without a 0x prefix, and stored as eight
    // upper-case digits without one. GetCell() returns the offset with the prefix, as
    // typingOpensEditor() shows.
    QTest::newRow("1000") << "1000" << "00001000";
    QTest::newRow("0x1000") << "0x1000" << "00001000";
    QTest::newRow("upper-case X") << "0X1000" << "00000000";
    QTest::newRow("emptied") << "" << "00000000";
    // One digit more than the eight that fit gives zero, not a truncated number.
    QTest::newRow("nine digits") << "123456789" << "00000000";
    QTest::newRow("lower-case digits") << "abc" << "00000ABC";
  }

  void offsetEditing() {
    QFETCH(QString, typed);
    QFETCH(QString, stored);
    TForm1 form;
    Fill(form, 1);
    // A start value other than zero lets the cases that expect 00000000 prove that the edit was
    // written and not dropped.
    form.SetCell(colOffset, 1, QStringLiteral("00000010"));
    QVERIFY(test::ShowAndActivate(form));
    test::DoubleClickCell(form, colOffset, 1);
    // The double-click only switches to cell editing; it takes this further click on the current
    // cell to open the editor.
    test::ClickCell(form, colOffset, 1);
    QTRY_VERIFY(OpenEditor(form) != nullptr);
    QLineEdit* editor = OpenEditor(form);
    QCOMPARE(editor->text(), QStringLiteral("00000010"));
    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    for (QChar c : typed) QTest::keyClick(editor, c.toLatin1());
    QTest::keyClick(editor, Qt::Key_Return);
    QTRY_COMPARE(form.Table().StoredText(colOffset, 1), stored.toStdString());
    // Editing an offset by hand does not lock it.
    QCOMPARE(form.GetCell(colLock, 1), QStringLiteral("0"));
  }

  void typingOpensEditor() {
    TForm1 form;
    Fill(form, 1);
    QVERIFY(test::ShowAndActivate(form));
    // Cell editing has to be on first, because in row selection a typed character opens no editor.
    test::DoubleClickCell(form, colOffset, 1);
    QTest::keyClick(form.asg, Qt::Key_2);
    QTRY_VERIFY(OpenEditor(form) != nullptr);
    // The typed character replaces the old offset instead of being appended to it.
    QCOMPARE(OpenEditor(form)->text(), QStringLiteral("2"));
    QTest::keyClick(OpenEditor(form), Qt::Key_Return);
    QTRY_COMPARE(form.GetCell(colOffset, 1), QStringLiteral("0x00000002"));
  }

  void fileNameEditing() {
    TForm1 form;
    Fill(form, 2);
    // Grey beforehand, so that the change to black after a file is chosen can be seen.
    form.SetCellFontColor(colFileName, 2, clGrayText);
    QVERIFY(test::ShowAndActivate(form));
    test::DoubleClickCell(form, colFileName, 2);
    test::ClickCell(form, colFileName, 2);
    QTRY_VERIFY(OpenEditor(form) != nullptr);
    QLineEdit* editor = OpenEditor(form);
    auto* button = editor->findChild<QToolButton*>(QStringLiteral("ellipsisButton"));
    QVERIFY(button);
    QCOMPARE(button->text(), QStringLiteral("..."));

    QTest::keyClick(editor, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClick(editor, Qt::Key_Backspace);
    // The cell follows the editor at once, before Return commits anything; the loop below checks
    // the same after each character.
    QCOMPARE(form.GetCell(colFileName, 2), QString());
    for (char c : QByteArray("/no/such")) {
      if (!c) break;
      QTest::keyClick(editor, c);
      QCOMPARE(form.GetCell(colFileName, 2), editor->text());
    }
    QCOMPARE(form.GetCell(colFileName, 2), QStringLiteral("/no/such"));

    // The ellipsis button: cancelled first, then a file chosen.
    {
      // The answerer has to be in place before the click, because the dialog runs its own event
      // loop inside it.
      ModalAnswerer answerer;
      answerer.onOther = test::ChooseInFileDialog(QString());
      QTest::mouseClick(button, Qt::LeftButton);
    }
    ReturnTo(form);
    // The same editor object must outlive the dialog, since both it and its button are used again
    // below.
    QTRY_COMPARE(OpenEditor(form), editor);
    QCOMPARE(editor->text(), QStringLiteral("/no/such"));
    {
      ModalAnswerer answerer;
      answerer.onOther = test::ChooseInFileDialog(files_[2]);
      QTest::mouseClick(button, Qt::LeftButton);
    }
    const QString chosen = test::Native(files_[2]);
    QCOMPARE(form.FBinFileName, chosen);
    QCOMPARE(editor->text(), chosen);
    QCOMPARE(form.GetCell(colFileName, 2), chosen);
    QCOMPARE(form.Table().CellAt(colFileName, 2).fontColor, clBlack);
    ReturnTo(form);
    QTRY_COMPARE(OpenEditor(form), editor);
    QTest::keyClick(editor, Qt::Key_Return);
    QCOMPARE(form.GetCell(colFileName, 2), chosen);
    // The size is not read here.
    QCOMPARE(form.GetCell(colSize, 2), QStringLiteral("0x00000010"));
  }

  void deleteKey_data() {
    QTest::addColumn<int>("rows");
    QTest::addColumn<int>("current");
    QTest::addColumn<QStringList>("names");
    QTest::newRow("row 2 of 4") << 4 << 2 << QStringList({"a", "c", "a"});
    QTest::newRow("last row") << 3 << 3 << QStringList({"a", "b"});
  }

  void deleteKey() {
    QFETCH(int, rows);
    QFETCH(int, current);
    QFETCH(QStringList, names);
    TForm1 form;
    Fill(form, rows);
    // An odd number in row 1, above the deleted row, shows that renumbering covers the whole list
    // and not just the rows that moved up.
    form.SetCell(colIndex, 1, QStringLiteral("7"));
    QVERIFY(test::ShowAndActivate(form));
    form.SelectRow(current);
    form.asg->setFocus();
    QTest::keyClick(form.asg, Qt::Key_Delete);
    QCOMPARE(Texts(form, colFileName), Names(names));
    QStringList numbers;
    for (int i = 1; i <= names.size(); ++i) numbers << QString::number(i);
    QCOMPARE(Texts(form, colIndex), numbers);
    // The current row keeps its number unless that row is gone: 2 of 4 gives min(2, 3) = 2, and 3
    // of 3 gives min(3, 2) = 2.
    QCOMPARE(form.asg->CurrentRow(), std::min(current, rows - 1));
    // Alt+Del deletes nothing.
    QTest::keyClick(form.asg, Qt::Key_Delete, Qt::AltModifier);
    QCOMPARE(form.RowCount(), names.size() + 1);
  }

  void deleteKeyEmptiesOnlyRow() {
    TForm1 form;
    Fill(form, 1);
    form.SetCell(colIndex, 1, QStringLiteral("4"));
    QVERIFY(test::ShowAndActivate(form));
    form.asg->setFocus();
    QTest::keyClick(form.asg, Qt::Key_Delete);
    QCOMPARE(form.RowCount(), 2);
    // Here the index 4 set above turns into 1, and the images from the lock column onwards
    // disappear. Deleting the only row by double-click keeps both its index and its delete image.
    const char* const shown[] = {"1", "", "", "", "0", "2", "3", "4"};
    for (int col = 0; col < 8; ++col) {
      QCOMPARE(form.GetCell(col, 1), QString::fromLatin1(shown[col]));
      if (col >= colLock) QVERIFY(!form.Table().CellAt(col, 1).image.has_value());
    }
    // The next file brings the images back.
    form.AddBinFile(files_[0], 0, false);
    // The file goes into the blank row instead of below it, so the count stays at the header plus
    // one.
    QCOMPARE(form.RowCount(), 2);
    QVERIFY(form.Table().CellAt(colDelete, 1).image.has_value());
  }

  // The current row stays where the user put it and stays selected whatever
  // the mouse, Ctrl or a stray character do, so the row that Delete removes
  // is always the one the user marked.
  void currentRowStaysSelected_data() {
    QTest::addColumn<bool>("cellMode");
    QTest::addColumn<QString>("action");
    // In cell-editing mode a click or a key on the current cell opens its
    // editor, so only the click below the rows applies there.
    QTest::newRow("click below rows, cell mode") << true << QStringLiteral("click below rows");
    for (const char* action :
         {"click below rows", "ctrl-click current", "ctrl-space", "ctrl-right", "typed character"})
      QTest::addRow("%s, row mode", action) << false << QString::fromLatin1(action);
  }

  void currentRowStaysSelected() {
    QFETCH(bool, cellMode);
    QFETCH(QString, action);
    TForm1 form;
    Fill(form, 3);
    QVERIFY(test::ShowAndActivate(form));
    test::ClickCell(form, colSize, 2);
    if (cellMode) test::DoubleClickCell(form, colOffset, 2);
    QCOMPARE(form.FRowSelectMode, !cellMode);
    const int selectedBefore = int(form.asg->selectionModel()->selectedIndexes().size());
    // Row selection marks seven cells of the row, cell editing just one.
    QCOMPARE(selectedBefore, cellMode ? 1 : 7);
    QWidget* viewport = form.asg->viewport();
    const int col = form.asg->CurrentCol();
    if (action == QLatin1String("click below rows")) {
      // Five pixels above the bottom edge of the viewport; the next check makes sure that no row
      // reaches down that far.
      const QPoint below(test::CellCentre(form, colFileName, 3).x(), viewport->height() - 5);
      QVERIFY(!form.asg->indexAt(below).isValid());
      QTest::mouseClick(viewport, Qt::LeftButton, Qt::NoModifier, below);
    } else if (action == QLatin1String("ctrl-click current")) {
      QTest::mouseClick(viewport, Qt::LeftButton, Qt::ControlModifier,
                        test::CellCentre(form, col, 2));
    } else if (action == QLatin1String("ctrl-space")) {
      QTest::keyClick(form.asg, Qt::Key_Space, Qt::ControlModifier);
    } else if (action == QLatin1String("typed character")) {
      // Every size cell below begins with this character.
      QTest::keyClick(form.asg, '0');
    } else {
      QTest::keyClick(form.asg, Qt::Key_Right, Qt::ControlModifier);
    }
    QCOMPARE(form.asg->CurrentRow(), 2);
    QCOMPARE(form.FRowSelectMode, !cellMode);
    const QModelIndexList selected = form.asg->selectionModel()->selectedIndexes();
    QCOMPARE(int(selected.size()), selectedBefore);
    // ModelRow() turns the grid row into the model row that the selection indexes carry.
    for (const QModelIndex& i : selected) QCOMPARE(i.row(), FileTableModel::ModelRow(2));
    QVERIFY(form.asg->hasFocus());
    if (cellMode) return;
    QTest::keyClick(form.asg, Qt::Key_Delete);
    QCOMPARE(Texts(form, colFileName), Names({"a", "c"}));
  }

  void dragRowByIndexCell() {
    TForm1 form;
    Fill(form, 3);
    QVERIFY(test::ShowAndActivate(form));
    QWidget* viewport = form.asg->viewport();
    const QPoint from = test::CellCentre(form, colIndex, 3);
    const QPoint to = test::CellCentre(form, colIndex, 1);
    QTest::mousePress(viewport, Qt::LeftButton, Qt::NoModifier, from);
    // The drag takes two steps: a short one, nine pixels above the press, then the jump to the
    // centre of row 1.
    for (const QPoint& at : {from - QPoint(0, 9), to}) {
      // A move event names no button of its own but reports the left one as held, which is what
      // makes it part of a drag.
      QMouseEvent move(QEvent::MouseMove, at, viewport->mapToGlobal(at), Qt::NoButton,
                       Qt::LeftButton, Qt::NoModifier);
      QApplication::sendEvent(viewport, &move);
    }
    QTest::mouseRelease(viewport, Qt::LeftButton, Qt::NoModifier, to);
    // Row 3 lands on top and the others shift down. Index numbers travel with their files and are
    // not reassigned.
    QCOMPARE(Texts(form, colIndex), QStringList({"3", "1", "2"}));
    QCOMPARE(Texts(form, colFileName), Names({"c", "a", "b"}));
  }

  void wheelDoesNotScroll() {
    TForm1 form;
    Fill(form, 40);
    QVERIFY(test::ShowAndActivate(form));
    QScrollBar* bar = form.asg->verticalScrollBar();
    // The position 5 must lie below the maximum, or a downward scroll could not move the bar and
    // the test would prove nothing.
    QVERIFY(bar->maximum() > 5);
    bar->setValue(5);
    // The scroll bar would handle a wheel event of its own accord, so it is tested apart from the
    // viewport.
    for (QWidget* target : {static_cast<QWidget*>(form.asg->viewport()), static_cast<QWidget*>(bar)}) {
      const QPointF at = target->rect().center();
      // An angle delta of -120 is one notch of an ordinary wheel, turned downwards.
      QWheelEvent wheel(at, target->mapToGlobal(at), QPoint(), QPoint(0, -120), Qt::NoButton,
                        Qt::NoModifier, Qt::NoScrollPhase, false);
      QApplication::sendEvent(target, &wheel);
      QCOMPARE(bar->value(), 5);
    }
  }

  void clearRows() {
    TForm1 form;
    Fill(form, 50);
    form.SetCellFontColor(colFileName, 1, clGrayText);
    form.edtBinPath->setText(files_[0]);
    QVERIFY(test::ShowAndActivate(form));
    QTest::mouseClick(form.btnacClearRows, Qt::LeftButton);
    QCOMPARE(form.RowCount(), 2);
    const char* const shown[] = {"1", "", "", "", "0", "2", "3", "4"};
    for (int col = 0; col < 8; ++col) QCOMPARE(form.GetCell(col, 1), QString::fromLatin1(shown[col]));
    // The colour of the first row survives clearing, as does the path typed in the box, although
    // fifty rows shrink to one blank one.
    QCOMPARE(form.Table().CellAt(colFileName, 1).fontColor, clGrayText);
    QCOMPARE(form.edtBinPath->text(), files_[0]);
    // One blank row still counts as an empty list, even with RowCount() at 2.
    QVERIFY(form.Table().IsEmptyList());
  }

  // The model keeps Qt's contract through everything the table goes through.
  void modelContract() {
    TForm1 form;
    // Attached before the first row is added, so it observes all the changes below. Declared after
    // the form, it is also destroyed before the model it watches.
    QAbstractItemModelTester tester(form.Model(), QAbstractItemModelTester::FailureReportingMode::QtTest);
    Fill(form, 5);
    // One move up and one down, because Qt's beginMoveRows() counts the destination of a downward
    // move one past the target row.
    form.MoveRow(4, 3);
    form.MoveRow(2, 3);
    form.RemoveRow(2);
    form.SortRows({colIndex});
    // Growing and then shrinking makes the model both insert and remove several rows in one call.
    form.SetRowCount(7);
    form.SetRowCount(3);
    form.asgDblClickCell(1, colLock);
    form.acClearRowsExecute();
    form.Table().ResetCells(4);
    // ResetCells(4) counts the header and the model does not, which leaves 3.
    QCOMPARE(form.Model()->rowCount(), 3);
  }
};

QTEST_MAIN(RowsTest)
#include "rows_test.moc"
