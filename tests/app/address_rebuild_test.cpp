// SPDX-License-Identifier: GPL-3.0-or-later
// "重建地址" and "恢复序号" on the real main window: files on disk, rows added
// with the add button, the insert type chosen in its box, and the overlap
// warning answered like a user would.

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTest>
#include <memory>
#include <optional>

#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "hex/hex_text.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ModalAnswerer;

namespace {

// A source file to create and add. An empty lockedAt means an unlocked row, which differs from a
// lock at address 0: {"L", 4, 0} is locked at 0, {"U1", 0x10, {}} is not locked.
struct FileRow {
  QString name;
  int size;
  std::optional<uint32_t> lockedAt;
};

// Offset and index stay text, so a comparison also checks how the grid formats them.
struct ShownRow {
  QString name;
  QString offset;  // as the grid shows it
  QString index;
};

bool operator==(const ShownRow& a, const ShownRow& b) {
  return a.name == b.name && a.offset == b.offset && a.index == b.index;
}

}  // namespace

// Test table columns hold their values in QVariant, so both list types must be known to the
// meta-type system.
Q_DECLARE_METATYPE(QList<FileRow>)
Q_DECLARE_METATYPE(QList<ShownRow>)

namespace QTest {
// QCOMPARE prints differing rows through this specialization; without it a failure would not show
// their contents.
template <>
char* toString(const ShownRow& row) {
  const QString text = QStringLiteral("%1 %2 #%3").arg(row.name, row.offset, row.index);
  // QtTest frees the result with delete[], and the UTF-8 temporary dies with this statement, so a
  // heap copy is returned.
  return qstrdup(text.toUtf8().constData());
}
}  // namespace QTest

class AddressRebuildTest : public QObject {
  Q_OBJECT

 private slots:
  void initTestCase();
  void init();
  void cleanup();

  // QtTest pairs this with the test by the _data suffix, so both must be renamed together.
  void rebuildPutsRowsIntoAddressOrder_data();
  void rebuildPutsRowsIntoAddressOrder();
  void overlapWarningStopsRebuildAndRestoreBringsBackOrder();
  void rebuildGreysMissingFilesInTheGrid();

 private:
  void AddWithButton(const FileRow& row);
  QList<ShownRow> ShownRows() const;
  QString ShownName(int modelRow) const;
  void Click(QPushButton* button) { QTest::mouseClick(button, Qt::LeftButton); }

  // Declared before the window, so it is destroyed after it even without cleanup().
  std::unique_ptr<QTemporaryDir> dir_;
  std::unique_ptr<TForm1> form_;
};

void AddressRebuildTest::initTestCase() {
  // A left-over automatic configuration would fill the table at start.
  const QFileInfo exe(QCoreApplication::applicationFilePath());
  QFile::remove(exe.dir().filePath(exe.completeBaseName() + QStringLiteral(".Cfg")));
}

// Runs before each test and each data row, so every one starts with a new window and an empty
// folder.
void AddressRebuildTest::init() {
  dir_ = std::make_unique<QTemporaryDir>();
  QVERIFY(dir_->isValid());
  form_ = std::make_unique<TForm1>();
  QVERIFY(quarvel::test::ShowAndActivate(*form_));
  // Every change the core makes to the table must reach the grid as
  // consistent model signals.
  new QAbstractItemModelTester(form_->Model(),
                               QAbstractItemModelTester::FailureReportingMode::QtTest, form_.get());
}

void AddressRebuildTest::cleanup() {
  // The window goes first, while the files its rows name still exist.
  form_.reset();
  dir_.reset();
}

// Takes the same path as a user: fill the path and offset boxes, set the lock box, press the add
// button.
void AddressRebuildTest::AddWithButton(const FileRow& row) {
  form_->edtBinPath->setText(quarvel::test::MakeFile(*dir_, row.name, row.size));
  // Unlocked rows start at an offset no rebuild would give them.
  const uint32_t offset = row.lockedAt.value_or(0xCCCCCCCC);
  form_->edtOffset->setText(QStringLiteral("0x") + QString::fromStdString(FormatHex(offset, 8)));
  // Clicks only when the box differs from the wanted state, since a click toggles whatever is
  // there. The point near the left edge aims at the indicator, as the middle of a wide check box
  // can lie outside its clickable part.
  if (form_->chkLockOffset->isChecked() != row.lockedAt.has_value())
    QTest::mouseClick(form_->chkLockOffset, Qt::LeftButton, {}, QPoint(6, 8));
  // A failure here returns from this helper only; the calling test runs on without the row.
  QCOMPARE(form_->chkLockOffset->isChecked(), row.lockedAt.has_value());
  Click(form_->btnacAddNewRow);
}

// The cell holds a path in a temporary folder that changes with each run, so only the file name
// can be compared.
QString AddressRebuildTest::ShownName(int modelRow) const {
  const QAbstractItemModel* model = form_->asg->model();
  return QFileInfo(model->index(modelRow, colFileName).data().toString()).fileName();
}

// The rows as the grid's model presents them, so a view that failed to
// follow the table would show up here.
QList<ShownRow> AddressRebuildTest::ShownRows() const {
  const QAbstractItemModel* model = form_->asg->model();
  QList<ShownRow> rows;
  for (int r = 0; r < model->rowCount(); ++r) {
    rows.append({ShownName(r), model->index(r, colOffset).data().toString(),
                 model->index(r, colIndex).data().toString()});
  }
  return rows;
}

void AddressRebuildTest::rebuildPutsRowsIntoAddressOrder_data() {
  QTest::addColumn<bool>("insertMode");
  QTest::addColumn<QList<FileRow>>("files");
  // In the first case L keeps 0 and takes 4 bytes, so U1 starts at 0x4 and U2 at 0x4 + 0x10 =
  // 0x14.
  QTest::addColumn<QList<ShownRow>>("rebuilt");
  // The number of rowsMoved signals expected from the rebuild.
  QTest::addColumn<int>("climbs");

  // A locked file that shares offset 0 with the first file goes ahead of it.
  QTest::newRow("locked file climbs, truncate")
      << false
      << QList<FileRow>{{"U1", 0x10, {}}, {"U2", 0x10, {}}, {"L", 4, 0}}
      << QList<ShownRow>{{"L", "0x00000000", "1"},
                         {"U1", "0x00000004", "2"},
                         {"U2", "0x00000014", "3"}}
      << 1;
  // L stays at 0x80 inside U1, and its 0x10 bytes push U2 from 0x100 to 0x110. L already sorts
  // behind U1, so no row moves.
  QTest::newRow("locked file inside, insert")
      << true
      << QList<FileRow>{{"U1", 0x100, {}}, {"U2", 0x100, {}}, {"L", 0x10, 0x80}}
      << QList<ShownRow>{{"U1", "0x00000000", "1"},
                         {"L", "0x00000080", "2"},
                         {"U2", "0x00000110", "3"}}
      << 0;
}

void AddressRebuildTest::rebuildPutsRowsIntoAddressOrder() {
  QFETCH(bool, insertMode);
  QFETCH(QList<FileRow>, files);
  QFETCH(QList<ShownRow>, rebuilt);
  QFETCH(int, climbs);

  if (insertMode) {
    form_->cbbInsertType->setFocus();
    QTest::keyClick(form_->cbbInsertType, Qt::Key_Down);
    QCOMPARE(form_->cbbInsertType->currentText(), QStringLiteral("文件插入"));
  }
  QCOMPARE(form_->FInsertMode, insertMode);
  for (const FileRow& file : files) AddWithButton(file);
  QCOMPARE(form_->asg->model()->rowCount(), files.size());

  // The spies start after the rows are added, so they count only what the rebuild emits.
  QSignalSpy sorted(form_->Model(), &QAbstractItemModel::layoutChanged);
  QSignalSpy moved(form_->Model(), &QAbstractItemModel::rowsMoved);
  QSignalSpy changed(form_->Model(), &QAbstractItemModel::dataChanged);
  Click(form_->btnacReMap);
  QCOMPARE(ShownRows(), rebuilt);
  QVERIFY(sorted.count() >= 1);
  QCOMPARE(moved.count(), climbs);
  bool offsetsRepainted = false;
  // One signal whose column range spans colOffset is enough. ShownRows() reads the model directly
  // and would pass even if the view were never told to repaint.
  for (const QList<QVariant>& args : changed)
    offsetsRepainted |= args[0].toModelIndex().column() <= colOffset &&
                        args[1].toModelIndex().column() >= colOffset;
  QVERIFY(offsetsRepainted);

  // Numbered anew, so restoring the order moves nothing.
  Click(form_->btnacOrgRows);
  QCOMPARE(ShownRows(), rebuilt);
}

void AddressRebuildTest::overlapWarningStopsRebuildAndRestoreBringsBackOrder() {
  AddWithButton({"X", 0x10, 0x40});
  AddWithButton({"W", 0x20, {}});
  // Y is added unlocked at 0x40 and locked in the grid.
  form_->edtBinPath->setText(quarvel::test::MakeFile(*dir_, QStringLiteral("Y"), 8));
  form_->edtOffset->setText(QStringLiteral("0x00000040"));
  QVERIFY(!form_->chkLockOffset->isChecked());
  Click(form_->btnacAddNewRow);
  // Grid rows count the header as row 0, so row 3 is Y; model rows start at 0.
  quarvel::test::DoubleClickCell(*form_, colLock, 3);
  QCOMPARE(form_->GetCell(colLock, 3), QStringLiteral("1"));

  {
    // Must exist before the click, because the modal warning holds up the click until it is
    // answered.
    ModalAnswerer answerer;
    Click(form_->btnacReMap);
    QCOMPARE(answerer.boxes.size(), 1);
    QCOMPARE(answerer.boxes[0].text, QStringLiteral("相邻两个锁定文件地址空间不允许重叠。"));
    QCOMPARE(answerer.boxes[0].caption, QStringLiteral("警告"));
    QCOMPARE(answerer.boxes[0].icon, QMessageBox::Warning);
  }
  // Activation comes back through the event loop, so it is polled.
  QTRY_COMPARE(QApplication::activeWindow(), form_.get());

  // Sorted, then stopped: the numbers still record the order before.
  const QList<ShownRow> stopped = {{"X", "0x00000040", "1"},
                                   {"Y", "0x00000040", "3"},
                                   {"W", "0x00000050", "2"}};
  // Y at 0x40 lies within X, which covers 0x40 to 0x4F. W follows the end of X at 0x50.
  QCOMPARE(ShownRows(), stopped);

  Click(form_->btnacOrgRows);
  // Restoring reorders the rows by number but keeps the offsets: W stays at 0x50 and does not
  // return to its starting value.
  const QList<ShownRow> restored = {{"X", "0x00000040", "1"},
                                    {"W", "0x00000050", "2"},
                                    {"Y", "0x00000040", "3"}};
  QCOMPARE(ShownRows(), restored);
}

void AddressRebuildTest::rebuildGreysMissingFilesInTheGrid() {
  AddWithButton({"kept", 0x10, {}});
  AddWithButton({"gone", 0x20, {}});
  // Removed only after adding, so the rebuild itself has to notice the loss.
  QVERIFY(QFile::remove(dir_->filePath(QStringLiteral("gone"))));

  Click(form_->btnacReMap);
  const QAbstractItemModel* model = form_->asg->model();
  const QColor black = model->index(0, colFileName).data(Qt::ForegroundRole).value<QColor>();
  const QColor grey = model->index(1, colFileName).data(Qt::ForegroundRole).value<QColor>();
  QCOMPARE(black, QColor(Qt::black));
  // Without this, a grey that mapped to black would let the next check pass unnoticed.
  QVERIFY(grey != black);
  QCOMPARE(grey, FileTableModel::ToQColor(clGrayText));
  QCOMPARE(model->index(1, colSize).data().toString(), QStringLiteral("0x00000000"));
  // The missing file keeps its row and still gets an address, right after the 0x10 bytes of
  // "kept".
  QCOMPARE(model->index(1, colOffset).data().toString(), QStringLiteral("0x00000010"));
}

QTEST_MAIN(AddressRebuildTest)
#include "address_rebuild_test.moc"
