// SPDX-License-Identifier: GPL-3.0-or-later
// The memory map window opened from the 编辑 menu of the real main window:
// one non-modal window that follows the table (adds, drops, current row,
// locks, moves, removals, the insert type) from a rebuilt copy, never
// touching the table itself and never showing the overlap warning.

#include <QComboBox>
#include <QLineEdit>
#include <QMenu>
#include <QMenuBar>
#include <QOperatingSystemVersion>
#include <QPainter>
#include <QPushButton>
#include <QCheckBox>
#include <QFileInfo>
#include <QTemporaryDir>
#include <QScreen>
#include <QTest>
#include <QToolButton>
#include <QXmlStreamReader>
#include <functional>

#include "app/file_table_view.h"
#include "app/main_form.h"
#include "app/memory_map_painter.h"
#include "app/memory_map_window.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ChooseFromMenu;
using quarvel::test::ModalAnswerer;

namespace {

// What the shown document says, read with Qt's XML reader.
struct MapView {
  bool wellFormed = false;
  QStringList files;        // "path row offset" in address order
  QString highlighted;      // path of the file that stands out
  QString summary;          // every text of the summary
  int overlaps = 0;
};

MapView Read(const QByteArray& svg) {
  MapView view;
  QXmlStreamReader xml(svg);
  QString fileRow, fileOffset, fileHighlight, inClass;
  int depthInSummary = 0;
  bool inFile = false, fileTitleNext = false;
  while (!xml.atEnd()) {
    xml.readNext();
    if (xml.isStartElement()) {
      const QString cls = xml.attributes().value(QStringLiteral("class")).toString();
      if (depthInSummary) ++depthInSummary;
      if (xml.name() == QLatin1String("g") && cls == QLatin1String("summary")) depthInSummary = 1;
      if (xml.name() == QLatin1String("g") && cls == QLatin1String("overlap")) ++view.overlaps;
      if (xml.name() == QLatin1String("g") && cls == QLatin1String("file")) {
        inFile = true;
        fileTitleNext = true;
        fileRow = xml.attributes().value(QStringLiteral("data-row")).toString();
        fileOffset = xml.attributes().value(QStringLiteral("data-offset")).toString();
        fileHighlight = xml.attributes().value(QStringLiteral("data-highlight")).toString();
      }
      if (inFile && fileTitleNext && xml.name() == QLatin1String("title")) {
        fileTitleNext = false;
        const QString path = xml.readElementText();
        view.files << path + u' ' + fileRow + u' ' + fileOffset;
        if (fileHighlight == QLatin1String("true")) view.highlighted = path;
        if (depthInSummary) --depthInSummary;
        continue;
      }
      if (depthInSummary && xml.name() == QLatin1String("text")) {
        view.summary += xml.readElementText() + u'\n';
        --depthInSummary;
        continue;
      }
    } else if (xml.isEndElement()) {
      if (depthInSummary) --depthInSummary;
      if (xml.name() == QLatin1String("g")) inFile = false;
    }
  }
  view.wellFormed = !xml.hasError();
  return view;
}

QStringList Cells(const TForm1& form) {
  QStringList cells;
  for (int r = 1; r < form.RowCount(); ++r)
    cells << form.GetCell(colFileName, r) + u' ' + form.GetCell(colOffset, r) + u' ' +
                 form.GetCell(colLock, r);
  return cells;
}

}  // namespace

class MemoryMapWindowTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() { QVERIFY(dir_.isValid()); }

  void opensFromTheMenuAndFollowsTheTable() {
    const QString a = test::MakeFile(dir_, QStringLiteral("a.bin"), 0x200);
    // A name the map's SVG must escape. Windows forbids "<" and ">" in file
    // names; "&" and "'" are escaped too and allowed there.
    const QString bName = QOperatingSystemVersion::currentType() == QOperatingSystemVersion::Windows
                              ? QStringLiteral("固件&b'.bin")
                              : QStringLiteral("固件<b>.bin");
    const QString made = test::MakeFile(dir_, bName, 0x180);
    QVERIFY(QFileInfo::exists(made));
    // Dropped, it is named with the system's separators ("C:\…" on Windows).
    const QString b = test::Native(made);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    const QSize formSize = form.size();
    ModalAnswerer answerer;

    ChooseFromMenu(form, form.N9, form.acMemoryMap);
    MemoryMapWindow* map = nullptr;
    QTRY_VERIFY((map = form.findChild<MemoryMapWindow*>()) && map->isVisible());
    QVERIFY(map->isWindow());
    QCOMPARE(map->windowModality(), Qt::NonModal);
    QVERIFY(QApplication::activeModalWidget() == nullptr);
    QTRY_VERIFY(Read(map->Svg()).summary.contains(QStringLiteral("列表中没有文件。")));

    // The add button, locked at 0x100: the new row is the current one.
    form.edtBinPath->setText(a);
    form.edtOffset->setText(QStringLiteral("0x00000100"));
    form.chkLockOffset->setChecked(true);
    QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
    QTRY_COMPARE(Read(map->Svg()).files, QStringList({a + " 1 0x00000100"}));
    QCOMPARE(Read(map->Svg()).highlighted, a);
    QCOMPARE(map->HighlightedRow(), 1);

    // A drop, unlocked: the rebuilt copy places it after a, while the
    // window's own table keeps the offset typed for it.
    form.edtOffset->setText(QStringLiteral("0x00000000"));
    test::DropFiles(&form, {made}, form.asg->mapTo(&form, form.asg->rect().center()));
    QTRY_COMPARE(Read(map->Svg()).files, QStringList({a + " 1 0x00000100", b + " 2 0x00000300"}));
    QCOMPARE(Read(map->Svg()).highlighted, b);

    test::ClickCell(form, colFileName, 1);
    QTRY_COMPARE(Read(map->Svg()).highlighted, a);

    // Locking b at 0 makes it overlap a: drawn, no warning box, and the
    // table keeps its order and offsets.
    const QStringList cellsBefore = {a + " 0x00000100 1", b + " 0x00000000 0"};
    QCOMPARE(Cells(form), cellsBefore);
    test::DoubleClickCell(form, colLock, 2);
    QTRY_COMPARE(Read(map->Svg()).overlaps, 1);
    QCOMPARE(Read(map->Svg()).files, QStringList({b + " 2 0x00000000", a + " 1 0x00000100"}));
    QVERIFY(Read(map->Svg()).summary.contains(QStringLiteral("重叠：“a.bin” 与 “%1”").arg(bName)) ||
            Read(map->Svg()).summary.contains(QStringLiteral("重叠：“%1” 与 “a.bin”").arg(bName)));
    QCOMPARE(Cells(form), QStringList({a + " 0x00000100 1", b + " 0x00000000 1"}));
    QVERIFY(Read(map->Svg()).wellFormed);

    // The insert type.
    QVERIFY(Read(map->Svg()).summary.contains(QStringLiteral("文件截断")));
    form.cbbInsertType->setFocus();
    QTest::keyClick(form.cbbInsertType, Qt::Key_Down);
    QTRY_VERIFY(Read(map->Svg()).summary.contains(QStringLiteral("文件插入")));

    // Moving row 1 down: a is now row 2 of the table.
    test::DoubleClickCell(form, colMoveDown, 1);
    QTRY_COMPARE(Read(map->Svg()).files, QStringList({b + " 1 0x00000000", a + " 2 0x00000100"}));
    QCOMPARE(Read(map->Svg()).highlighted, a);

    // Removing b.
    test::DoubleClickCell(form, colDelete, 1);
    QTRY_COMPARE(Read(map->Svg()).files, QStringList({a + " 1 0x00000100"}));
    QCOMPARE(Read(map->Svg()).overlaps, 0);

    QVERIFY2(answerer.boxes.isEmpty(), qPrintable(answerer.boxes.value(0).text));
    QCOMPARE(form.size(), formSize);
  }

  // The window paints the map itself: the blocks in their colours, the
  // labels in ink beside them, and after an edit what changed.
  void paintsTheMapAndRepaintsWhatChanged() {
    const QString a = test::MakeFile(dir_, QStringLiteral("paint_a.bin"), 0x4000);
    const QString b = test::MakeFile(dir_, QStringLiteral("paint_b.bin"), 0x100);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.AddBinFile(a, 0, false);
    form.AddBinFile(b, 0, false);
    form.acMemoryMap->trigger();
    auto* map = form.findChild<MemoryMapWindow*>();
    QVERIFY(map);
    map->Refresh();
    QWidget* canvas = map->Canvas();
    const auto inked = [](const QImage& image, const QRect& area, QRgb colour, int tolerance) {
      int n = 0;
      for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x) {
          const QRgb p = image.pixel(x, y);
          n += qAbs(qRed(p) - qRed(colour)) + qAbs(qGreen(p) - qGreen(colour)) + qAbs(qBlue(p) - qBlue(colour)) <= tolerance;
        }
      return n;
    };
    const qreal scale = canvas->width() / 1000.0;
    const QImage before = canvas->grab().toImage();
    // The bar (x 112–412 of the map's 1000) and the labels (from 458).
    const QRect bar = QRect(QPoint(qRound(130 * scale), 0), QPoint(qRound(400 * scale), before.height() - 1));
    const QRect labels = QRect(QPoint(qRound(460 * scale), 0), QPoint(before.width() - 1, before.height() - 1));
    QVERIFY(inked(before, bar, qRgb(0xcf, 0xe2, 0xf6), 12) > 1000);
    QVERIFY(inked(before, labels, qRgb(0x21, 0x21, 0x21), 120) > 100);

    // Locking the second file puts it first, at 0: the part repainted
    // shows it in the locked colour where the first file's block was.
    const QRect top = QRect(QPoint(qRound(130 * scale), qRound(90 * scale)),
                            QPoint(qRound(400 * scale), qRound(110 * scale)));
    QVERIFY(inked(before, top, qRgb(0xe2, 0xd7, 0xf3), 12) == 0);
    form.SetCell(colLock, 2, QStringLiteral("1"));
    map->Refresh();
    const QImage edited = canvas->grab().toImage();
    QVERIFY(inked(edited, top, qRgb(0xe2, 0xd7, 0xf3), 12) > top.width() * top.height() / 2);
    QVERIFY(inked(edited, bar, qRgb(0xcf, 0xe2, 0xf6), 12) > 1000);
  }

  // Each edit repaints only what it changed over the picture before, which
  // the next edit reuses: after each of a run of edits (locks that add
  // warning lines and make the map taller, an offset typed, the current row
  // moved) the picture is the map drawn afresh.
  void editsShowWhatAFreshDrawingShows() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    for (int i = 0; i < 12; ++i)
      form.AddBinFile(test::MakeFile(dir_, QStringLiteral("fresh%1.bin").arg(i), 0x800 + 0x40 * i), 0, false);
    form.acMemoryMap->trigger();
    auto* map = form.findChild<MemoryMapWindow*>();
    QVERIFY(map);
    map->resize(600, 700);
    map->Refresh();
    const auto* canvas = qobject_cast<const MemoryMapCanvas*>(map->Canvas());
    QVERIFY(canvas);
    const std::function<void()> edits[] = {
        [&] { form.SetCell(colLock, 2, QStringLiteral("1")); },
        [&] { form.SetCell(colLock, 5, QStringLiteral("1")); },
        [&] { form.SelectRow(7); },
        [&] { form.SetCell(colOffset, 5, QStringLiteral("0x40")); },
        [&] { form.SetCell(colLock, 2, QStringLiteral("0")); },
        [&] { form.SelectRow(3); },
    };
    int step = 0;
    for (const auto& edit : edits) {
      const QString at = QString::number(++step);
      edit();
      map->Refresh();
      const MemoryMapScene& scene = *canvas->Scene();
      const QRect area = canvas->DrawnArea();
      QImage fresh(area.size(), QImage::Format_RGB32);
      QPainter painter(&fresh);
      painter.translate(-area.topLeft());
      SceneTextCache texts;
      const QSize size = canvas->DrawnFor();
      PaintScene(painter, scene, qMin(size.width() / scene.width, size.height() / scene.height), area, texts);
      painter.end();
      QVERIFY2(canvas->Drawn() == fresh, qPrintable(at));
    }
  }

  void choosingItAgainRaisesTheSameWindow() {
    const QString a = test::MakeFile(dir_, QStringLiteral("c.bin"), 0x40);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.acMemoryMap->trigger();
    MemoryMapWindow* map = form.findChild<MemoryMapWindow*>();
    QVERIFY(map && map->isVisible());
    map->close();
    QVERIFY(!map->isVisible());

    // Changes while it is closed show when it comes back.
    form.AddBinFile(a, 0x20, false);
    ChooseFromMenu(form, form.N9, form.acMemoryMap);
    QTRY_VERIFY(map->isVisible());
    QCOMPARE(form.findChildren<MemoryMapWindow*>().size(), 1);
    QCOMPARE(Read(map->Svg()).files, QStringList({a + " 1 0x00000000"}));
    QTRY_VERIFY(map->isActiveWindow());

    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    form.acMemoryMap->trigger();
    QCOMPARE(form.findChildren<MemoryMapWindow*>().size(), 1);
    QTRY_VERIFY(map->isActiveWindow());
  }
  // The menu item brings the window back from the task bar and to the
  // front. It opens beside the main window, not over it, keeps a usable
  // height on an empty list, and shows the whole range or zooms.
  void opensBesideTheMainWindowAndComesBackWhenMinimised() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    ChooseFromMenu(form, form.N9, form.acMemoryMap);
    MemoryMapWindow* map = nullptr;
    QTRY_VERIFY((map = form.findChild<MemoryMapWindow*>()) && map->isVisible());
    QTRY_VERIFY(!map->Svg().isEmpty());
    QTest::qWait(100);
    QVERIFY2(!map->frameGeometry().intersects(form.frameGeometry()),
             qPrintable(QStringLiteral("map %1,%2 %3x%4")
                            .arg(map->x()).arg(map->y()).arg(map->width()).arg(map->height())));
    QVERIFY(form.screen()->availableGeometry().contains(map->frameGeometry()));
    QVERIFY(map->height() >= MemoryMapWindow::kMinHeight);
    QVERIFY(map->width() >= MemoryMapWindow::kMinWidth);
    QVERIFY(map->minimumHeight() >= MemoryMapWindow::kMinHeight);

    map->showMinimized();
    QTRY_VERIFY(map->isMinimized());
    form.activateWindow();
    QTRY_VERIFY(form.isActiveWindow());
    ChooseFromMenu(form, form.N9, form.acMemoryMap);
    QTRY_VERIFY(!map->isMinimized());
    QVERIFY(map->isVisible());
    QTRY_VERIFY(map->isActiveWindow());
    QCOMPARE(form.findChildren<MemoryMapWindow*>().size(), 1);

    // A list long enough to scroll: the whole range fits the window, the
    // zoom buttons scale by steps, fitting the width comes back.
    for (int i = 0; i < 40; ++i)
      form.AddBinFile(test::MakeFile(dir_, QStringLiteral("z%1.bin").arg(i), 0x100 + i), 0, false);
    map->Refresh();
    QWidget* canvas = map->Canvas();
    const QWidget* view = canvas->parentWidget();
    QVERIFY(canvas->height() > view->height());
    const int fitted = canvas->width();
    const auto click = [map](const char* name) {
      auto* button = map->findChild<QToolButton*>(QString::fromLatin1(name));
      QVERIFY(button);
      QTest::mouseClick(button, Qt::LeftButton);
    };
    click("wholeRange");
    QTRY_VERIFY(canvas->width() <= view->width() && canvas->height() <= view->height());
    QVERIFY(canvas->width() >= view->width() - 1 || canvas->height() >= view->height() - 1);
    const int whole = canvas->width();
    click("zoomIn");
    QVERIFY(qAbs(canvas->width() - whole * 1.25) <= 2);
    click("zoomOut");
    QVERIFY(qAbs(canvas->width() - whole) <= 2);
    click("fitWidth");
    QTRY_COMPARE(canvas->width(), fitted);
  }
};

QTEST_MAIN(MemoryMapWindowTest)
#include "memory_map_window_test.moc"
