// SPDX-License-Identifier: GPL-3.0-or-later
// Adding source files: the add button, the browse dialog, drops of file URLs
// on the window, the limit of 100 files and the refusals.

#include <QCheckBox>
#include <QDir>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTest>

#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ModalAnswerer;
using quarvel::test::SeenBox;

// Lets QTest::addColumn and QFETCH carry the icon type in limit(). The macro has to stand outside
// any namespace and before the first use of the type.
Q_DECLARE_METATYPE(QMessageBox::Icon)

namespace {

// Starts at 1 because row 0 is not a file row. A list without files still yields one empty name,
// from its blank row.
QStringList FileNames(const TForm1& form) {
  QStringList names;
  for (int r = 1; r < form.RowCount(); ++r) names << form.GetCell(colFileName, r);
  return names;
}

QStringList Indexes(const TForm1& form) {
  QStringList indexes;
  for (int r = 1; r < form.RowCount(); ++r) indexes << form.GetCell(colIndex, r);
  return indexes;
}

}  // namespace

// Qt Test runs the private slots as cases, with initTestCase first and a slot ending in _data
// supplying the rows for the slot it is named after. Each case builds its own TForm1, so only the
// folder and the three files are shared, and no case changes those. Where message boxes matter, a
// ModalAnswerer is created before the action and its recorded boxes are checked afterwards.
class AddFilesTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;
  QString a_, b_, c_;

  // Sets the lock box on each call, so a tick made earlier by the test is cleared unless lock is
  // passed as true.
  void AddWithButton(TForm1& form, const QString& path, bool lock = false) {
    form.edtBinPath->setText(path);
    form.chkLockOffset->setChecked(lock);
    QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
  }

 private slots:
  void initTestCase() {
    QVERIFY(dir_.isValid());
    a_ = test::MakeFile(dir_, QStringLiteral("a.bin"), 0x1234);
    b_ = test::MakeFile(dir_, QStringLiteral("b.bin"), 0x10);
    // An empty file, so the cases using it also show that size 0 is accepted.
    c_ = test::MakeFile(dir_, QStringLiteral("c.hex"), 0);
  }

  void addFillsBlankRowThenAppends() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.edtOffset->setText(QStringLiteral("0x100"));
    AddWithButton(form, a_, true);
    // A new form already has two rows, the header and a blank one; the first file fills the blank
    // row, so the count stays at 2.
    QCOMPARE(form.RowCount(), 2);
    // The null entry skips the file name, which is known only at run time and is compared
    // separately below.
    const char* const row1[] = {"1", nullptr, "0x00001234", "0x00000100", "1", "2", "3", "4"};
    for (int col = 0; col < 8; ++col)
      if (row1[col]) QCOMPARE(form.GetCell(col, 1), QString::fromLatin1(row1[col]));
    QCOMPARE(form.GetCell(colFileName, 1), a_);
    // The model does not count the header, so its row 0 is row 1 of the form.
    QCOMPARE(form.Model()->index(0, colLock).data(FileTableModel::ImageRole).toInt(), 1);
    // Adding a file uses up the lock, which is why the second click below lists the same file
    // unlocked.
    QVERIFY(!form.chkLockOffset->isChecked());
    // The texts stay, so the same file can be added again at once.
    QCOMPARE(form.edtBinPath->text(), a_);

    QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
    QCOMPARE(form.RowCount(), 3);
    QCOMPARE(Indexes(form), QStringList({"1", "2"}));
    QCOMPARE(form.GetCell(colLock, 2), QStringLiteral("0"));
    QCOMPARE(form.asg->CurrentRow(), 2);
    QCOMPARE(form.asg->CurrentCol(), int(colDelete));
    QVERIFY(form.asg->selectionModel()->isRowSelected(1, QModelIndex()) ||
            form.asg->selectionModel()->isSelected(form.Model()->index(1, colFileName)));
  }

  // A single row with an empty name counts as an empty list even when its other cells are filled,
  // so the next file takes it over instead of being appended.
  void erasedSingleRowIsReused() {
    TForm1 form;
    form.AddBinFile(a_, 0, false);
    form.AddBinFile(b_, 0, false);
    form.asgDblClickCell(1, colDelete);
    // Deleting a row does not renumber the rest: b_ keeps the 2 it got when it was added.
    QCOMPARE(form.GetCell(colIndex, 1), QStringLiteral("2"));
    form.SetCell(colFileName, 1, QString());
    form.AddBinFile(c_, 0, false);
    QCOMPARE(form.RowCount(), 2);
    // Numbering starts over at 1 because the reused row's old number 2 is not counted.
    QCOMPARE(form.GetCell(colIndex, 1), QStringLiteral("1"));
    QCOMPARE(form.GetCell(colFileName, 1), c_);
    QCOMPARE(form.GetCell(colSize, 1), QStringLiteral("0x00000000"));
  }

  void emptyPathDoesNothing() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    ModalAnswerer answerer;
    AddWithButton(form, QString(), true);
    // Gives a box that opens late the time to appear before its absence is checked.
    QTest::qWait(100);
    QVERIFY(answerer.boxes.isEmpty());
    // An empty path leaves the tick alone, unlike a path that is refused, which clears it in
    // missing().
    QVERIFY(form.chkLockOffset->isChecked());
    QCOMPARE(form.RowCount(), 2);
  }

  void missing_data() {
    QTest::addColumn<QString>("path");
    QTest::newRow("no such file") << dir_.filePath(QStringLiteral("gone.bin"));
    // A folder does exist, but it must be refused with the same message as a missing file.
    QTest::newRow("folder") << dir_.path();
  }

  void missing() {
    QFETCH(QString, path);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    ModalAnswerer answerer;
    AddWithButton(form, path, true);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, QStringLiteral("添加的文件不存在！"));
    QCOMPARE(answerer.boxes[0].caption, QStringLiteral("错误"));
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Critical);
    QCOMPARE(form.RowCount(), 2);
    QCOMPARE(form.GetCell(colFileName, 1), QString());
    QVERIFY(!form.chkLockOffset->isChecked());
    // The window system hands activation back some time after the box closes, so this waits for it
    // instead of checking once.
    QTRY_VERIFY(form.isActiveWindow());
  }

  // listed: files already in the list; how: "add" (button) or "drop";
  // count: files added or dropped at once.
  void limit_data() {
    // The rows sit on both sides of the limit: 99 + 1 and 10 + 90 reach exactly 100 and pass,
    // while 100 + 1 and 10 + 91 go one over.
    QTest::addColumn<int>("listed");
    QTest::addColumn<QString>("how");
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("filesAfter");
    QTest::addColumn<QString>("message");
    QTest::addColumn<QString>("caption");
    QTest::addColumn<QMessageBox::Icon>("icon");
    const QString tooMany = QStringLiteral("超过最大文件数100。");
    const QString dropTooMany = QStringLiteral("请不要添加超过100个文件。");
    const QString warn = QStringLiteral("警告");
    QTest::newRow("99 listed, add") << 99 << "add" << 1 << 100 << QString() << QString()
                                    << QMessageBox::NoIcon;
    QTest::newRow("100 listed, add") << 100 << "add" << 1 << 100 << tooMany << warn
                                     << QMessageBox::Critical;
    QTest::newRow("drop 100 on empty") << 0 << "drop" << 100 << 100 << QString() << QString()
                                       << QMessageBox::NoIcon;
    // A drop that would pass the limit is refused as a whole: filesAfter stays at the old count
    // and is not filled up to 100.
    QTest::newRow("drop 101 on empty") << 0 << "drop" << 101 << 0 << dropTooMany << warn
                                       << QMessageBox::Warning;
    QTest::newRow("10 listed, drop 90") << 10 << "drop" << 90 << 100 << QString() << QString()
                                        << QMessageBox::NoIcon;
    QTest::newRow("10 listed, drop 91") << 10 << "drop" << 91 << 10 << dropTooMany << warn
                                        << QMessageBox::Warning;
  }

  void limit() {
    QFETCH(int, listed);
    QFETCH(QString, how);
    QFETCH(int, count);
    QFETCH(int, filesAfter);
    QFETCH(QString, message);
    QFETCH(QString, caption);
    QFETCH(QMessageBox::Icon, icon);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    // Adds the same file repeatedly without using the controls; duplicates are allowed, and the
    // limit counts rows, not distinct files.
    for (int i = 0; i < listed; ++i) form.AddBinFile(b_, 0, false);
    ModalAnswerer answerer;
    if (how == QLatin1String("add")) {
      AddWithButton(form, a_);
    } else {
      QStringList paths;
      for (int i = 0; i < count; ++i) paths << a_;
      test::DropFiles(&form, paths, QPoint(300, 150));
    }
    // Uses FileCount because RowCount also includes the header and the blank row of an empty list,
    // and would give 2 where no file is listed.
    QCOMPARE(form.Table().FileCount(), filesAfter);
    if (message.isEmpty()) {
      QVERIFY(answerer.boxes.isEmpty());
    } else {
      QCOMPARE(answerer.boxes.size(), 1);
      QCOMPARE(answerer.boxes[0].text, message);
      QCOMPARE(answerer.boxes[0].caption, caption);
      QCOMPARE(answerer.boxes[0].icon, icon);
    }
  }

  void dropGoesOnPastMissingItems() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.chkLockOffset->setChecked(true);
    ModalAnswerer answerer;
    // The folder comes first so that the test shows both files after it still being added, with
    // one box for the one refused item.
    test::DropFiles(&form, {dir_.path(), a_, b_}, QPoint(300, 100));
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, QStringLiteral("添加的文件不存在！"));
    QCOMPARE(FileNames(form), QStringList({test::Native(a_), test::Native(b_)}));
    // The refused folder used up the lock.
    QCOMPARE(form.GetCell(colLock, 1), QStringLiteral("0"));
    QCOMPARE(form.GetCell(colLock, 2), QStringLiteral("0"));
    QVERIFY(!form.chkLockOffset->isChecked());
  }

  void lockAppliesToFirstDroppedFile() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.chkLockOffset->setChecked(true);
    form.edtOffset->setText(QStringLiteral("0x00001000"));
    test::DropFiles(&form, {a_, b_, c_}, QPoint(300, 100));
    QCOMPARE(FileNames(form), QStringList({test::Native(a_), test::Native(b_), test::Native(c_)}));
    const char* const locks[] = {"1", "0", "0"};
    for (int r = 1; r <= 3; ++r) {
      QCOMPARE(form.GetCell(colLock, r), QString::fromLatin1(locks[r - 1]));
      // Each dropped file gets the offset typed in the box, but only the first one is locked
      // there.
      QCOMPARE(form.GetCell(colOffset, r), QStringLiteral("0x00001000"));
    }
    QVERIFY(!form.chkLockOffset->isChecked());
  }

  // Children such as the grid and the edit boxes must not swallow the drop.
  void dropOverChildWidgets() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    const QList<QWidget*> targets = {form.asg->viewport(), form.edtBinPath, form.edtOffset,
                                     form.btnacMerge};
    for (QWidget* target : targets) {
      // DropFiles takes a point relative to the form, so the centre of each child has to be mapped
      // out of its own coordinates.
      const QPoint at = target->mapTo(&form, target->rect().center());
      test::DropFiles(&form, {a_}, at);
    }
    // One file for each target; a child that kept the drop to itself would leave the count short.
    QCOMPARE(form.Table().FileCount(), targets.size());
    QVERIFY(form.edtBinPath->text().isEmpty());
  }

  // Goes past 260 characters, the classic Windows path limit, to show that the path is not cut on
  // its way from the drop to the table.
  void longPathArrivesWhole() {
    QString deep = dir_.path();
    while (deep.size() < 300) deep += QStringLiteral("/folder_with_a_long_name");
    QVERIFY(QDir().mkpath(deep));
    const QString path = deep + QStringLiteral("/image.bin");
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write("abc");
    // Closing flushes the three bytes, so the size read during the drop is 3.
    file.close();
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    ModalAnswerer answerer;
    test::DropFiles(&form, {path}, QPoint(300, 100));
    QVERIFY(answerer.boxes.isEmpty());
    QCOMPARE(form.GetCell(colFileName, 1), test::Native(path));
    QCOMPARE(form.GetCell(colSize, 1), QStringLiteral("0x00000003"));
  }

  void maxIndex_data() {
    QTest::addColumn<QStringList>("indexes");
    QTest::addColumn<QString>("next");
    // The next number is the highest plus one, 5 + 1 = 6, not the last row's 3 plus one.
    QTest::newRow("gaps") << QStringList({"1", "5", "3"}) << "6";
    // One cell that is not a number makes the count start over at 1, even though the other cells
    // hold 1 and 3.
    QTest::newRow("not a number") << QStringList({"1", "x", "3"}) << "1";
    QTest::newRow("empty cell") << QStringList({"2", ""}) << "1";
  }

  void maxIndex() {
    QFETCH(QStringList, indexes);
    QFETCH(QString, next);
    TForm1 form;
    for (int i = 0; i < indexes.size(); ++i) form.AddBinFile(b_, 0, false);
    // Runs only after all rows are added, since each add derives its own number from the ones
    // already in the column.
    for (int i = 0; i < indexes.size(); ++i) form.SetCell(colIndex, i + 1, indexes[i]);
    form.AddBinFile(a_, 0, false);
    QCOMPARE(form.GetCell(colIndex, form.RowCount() - 1), next);
  }

  void browse() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.edtBinPath->setText(QStringLiteral("typed"));
    {
      ModalAnswerer answerer;
      // The first round picks no file, and both the typed text and FBinFileName must stay as they
      // were. Each round has its own block, so one answerer is gone before the next is made.
      answerer.onOther = test::ChooseInFileDialog(QString());
      QTest::mouseClick(form.btnacOpenBin, Qt::LeftButton);
    }
    QCOMPARE(form.edtBinPath->text(), QStringLiteral("typed"));
    QVERIFY(form.FBinFileName.isEmpty());
    {
      ModalAnswerer answerer;
      answerer.onOther = test::ChooseInFileDialog(b_);
      QTest::mouseClick(form.btnacOpenBin, Qt::LeftButton);
    }
    QCOMPARE(form.edtBinPath->text(), test::Native(b_));
    QCOMPARE(form.FBinFileName, test::Native(b_));
    // Browsing only fills the path box; the list keeps its blank row until the add button is
    // pressed.
    QCOMPARE(form.RowCount(), 2);
    QVERIFY(form.GetCell(colFileName, 1).isEmpty());
  }
};

// Supplies main() with the application object that widgets need. The .moc include below it is
// required because a class with Q_OBJECT is defined in a source file.
QTEST_MAIN(AddFilesTest)
#include "add_files_test.moc"
