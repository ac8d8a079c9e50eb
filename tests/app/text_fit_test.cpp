// SPDX-License-Identifier: GPL-3.0-or-later
// Text on the real window, read from its pixels: every character of the grid's
// cells, the number boxes and the grid's scroll bar as wide as designed, with
// the fonts the set-up installs.

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFontMetrics>
#include <QHeaderView>
#include <QImage>
#include <QLineEdit>
#include <QPainter>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <optional>
#include <utility>

#include "app/file_table_view.h"
#include "app/main_form.h"
#include "support/app_test_support.h"

using namespace quarvel;

namespace {

// Text pixels: darker than every background and line of the window.
bool Ink(QRgb pixel) { return qGray(pixel) < 128; }

// The smallest rectangle holding every text pixel of `area`; empty if none.
QRect InkBox(const QImage& image, const QRect& area) {
  QRect box;
  for (int y = area.top(); y <= area.bottom(); ++y)
    for (int x = area.left(); x <= area.right(); ++x)
      if (Ink(image.pixel(x, y))) box |= QRect(x, y, 1, 1);
  return box;
}

// How wide the text's pixels are when drawn alone on white.
int InkWidthAlone(const QString& text, const QFont& font) {
  const QFontMetrics metrics(font);
  QImage image(metrics.horizontalAdvance(text) + 20, metrics.height() + 20, QImage::Format_RGB32);
  image.fill(Qt::white);
  QPainter painter(&image);
  painter.setFont(font);
  painter.setPen(Qt::black);
  painter.drawText(QPoint(10, 10 + metrics.ascent()), text);
  painter.end();
  return InkBox(image, image.rect()).width();
}

// Columns [from, to) of the text drawn from `originX`, for the part of `text`
// that begins at `start` and is `length` characters long.
std::pair<int, int> Columns(const QFontMetrics& metrics, const QString& text, int originX,
                            qsizetype start, qsizetype length) {
  const int from = originX + metrics.horizontalAdvance(text.left(start));
  return {from, originX + metrics.horizontalAdvance(text.left(start + length))};
}

// Lowest row holding text pixels in columns [from, to) of `cell`.
std::optional<int> LowestInk(const QImage& image, const QRect& cell, int from, int to) {
  std::optional<int> lowest;
  for (int y = cell.top(); y <= cell.bottom(); ++y)
    for (int x = from; x < to; ++x)
      if (Ink(image.pixel(x, y))) lowest = y;
  return lowest;
}

}  // namespace

class TextFitTest : public QObject {
  Q_OBJECT

  QTemporaryDir dir_;

 private slots:
  void initTestCase() {
    QGuiApplication::setQuitOnLastWindowClosed(false);
    QVERIFY(dir_.isValid());
  }

  // Underscores drawn, descenders inside their row, hexadecimal numbers whole
  // in their 70-pixel columns, header and index text inside the fixed cells.
  void gridCellsShowEveryCharacter() {
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    // The first file's size and the second one's locked offset read 0x00001234.
    const QString loader = test::MakeFile(dir_, QStringLiteral("boot_loader.bin"), 0x1234);
    const QString mixed = test::MakeFile(dir_, QString::fromUtf8("gjpqy_图片.bin"), 16);
    form.AddBinFile(loader, 0, false);
    form.AddBinFile(mixed, 0x1234, true);
    form.SelectRow(1);
    QCOMPARE(form.GetCell(colSize, 1), QStringLiteral("0x00001234"));
    QCOMPARE(form.GetCell(colOffset, 2), QStringLiteral("0x00001234"));
    QCoreApplication::processEvents();

    FileTableView* grid = form.asg;
    const QImage cells = grid->viewport()->grab().toImage();
    const QImage header = grid->horizontalHeader()->grab().toImage();
    QCOMPARE(cells.devicePixelRatio(), 1.0);
    const QFontMetrics metrics(grid->font());

    // Each cell draws its bottom and right line in its own last row and
    // column; text keeps one clear pixel from every edge.
    for (int row = 0; row <= 2; ++row) {
      for (int col : {colIndex, colFileName, colSize, colOffset}) {
        const QImage& image = row == 0 ? header : cells;
        const QRect cell = grid->CellRect(col, row);
        const QRect ink = InkBox(image, cell);
        const QByteArray where = QStringLiteral("column %1 row %2").arg(col).arg(row).toUtf8();
        QVERIFY2(!ink.isEmpty(), where);
        QVERIFY2(ink.left() > cell.left() && ink.right() < cell.right() - 1, where);
        QVERIFY2(ink.top() > cell.top() && ink.bottom() < cell.bottom() - 1, where);
      }
    }

    for (const auto& [col, row] : {std::pair{colSize, 1}, std::pair{colOffset, 2}}) {
      const QRect cell = grid->CellRect(col, row);
      QCOMPARE(cell.width(), 70);
      // Drawn at a fractional position the text may be one pixel narrower.
      QVERIFY(InkBox(cells, cell).width() >=
              InkWidthAlone(QStringLiteral("0x00001234"), grid->font()) - 1);
    }

    for (int row : {1, 2}) {
      const QString text = form.GetCell(colFileName, row);
      const QRect cell = grid->CellRect(colFileName, row);
      // The path starts with '/', whose first pixel is where the text starts.
      const int originX = InkBox(cells, cell).left();
      const QByteArray name = text.toUtf8();

      // Only the underscore has pixels in the middle of its own advance.
      const auto [underFrom, underTo] = Columns(metrics, text, originX, text.lastIndexOf(u'_'), 1);
      const QRect middle(underFrom + 2, cell.top(), underTo - underFrom - 4, cell.height() - 1);
      QVERIFY2(middle.width() > 0, name);
      QVERIFY2(!InkBox(cells, middle).isEmpty(), name);

      if (row != 2) continue;
      // Descenders reach below the baseline (the foot of ".bin") and stay
      // clear of the grid line.
      const auto [descFrom, descTo] =
          Columns(metrics, text, originX, text.lastIndexOf(QStringLiteral("gjpqy")), 5);
      const auto [binFrom, binTo] =
          Columns(metrics, text, originX, text.lastIndexOf(QStringLiteral(".bin")), 4);
      const std::optional<int> descender = LowestInk(cells, cell, descFrom, descTo);
      const std::optional<int> foot = LowestInk(cells, cell, binFrom, binTo);
      QVERIFY(descender && foot);
      QVERIFY2(*descender >= *foot + 2,
               qPrintable(QStringLiteral("descender %1, foot %2").arg(*descender).arg(*foot)));
      QVERIFY(*descender < cell.bottom() - 1);
    }

    // The scroll bar is laid out at its designed width, between the cells
    // and the grid's frame.
    const QScrollBar* bar = grid->verticalScrollBar();
    QCOMPARE(bar->width(), 18);
    QCOMPARE(bar->mapTo(grid, QPoint(0, 0)).x(), grid->viewport()->geometry().right() + 1);
    QCOMPARE(bar->mapTo(grid, QPoint(bar->width(), 0)).x(), grid->width() - grid->frameWidth());
  }

  // A path too long for its cell keeps its end, the file's own name, in
  // view: two files of one deep build folder look different, although their
  // paths start alike. The cell still holds the whole path, and so does its
  // editor.
  void longFileNamesKeepTheirEndInView() {
    const QString folder =
        dir_.filePath(QStringLiteral("firmware_release_build_output_for_the_main_board_revision_c"
                                     "/artifacts_with_debug_symbols_stripped_and_signed"));
    QVERIFY(QDir().mkpath(folder));
    const QString alpha = folder + QStringLiteral("/bootloader_alpha.bin");
    const QString omega = folder + QStringLiteral("/application_omega.bin");
    for (const QString& path : {alpha, omega}) {
      QFile f(path);
      QVERIFY(f.open(QIODevice::WriteOnly));
      f.write("x");
    }
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    form.AddBinFile(alpha, 0, false);
    form.AddBinFile(omega, 0, false);
    form.AddBinFile(alpha, 0, false);  // selected, so rows 1 and 2 share their background
    QCoreApplication::processEvents();
    QCOMPARE(form.GetCell(colFileName, 1), alpha);
    FileTableView* grid = form.asg;
    QVERIFY(QFontMetrics(grid->font()).horizontalAdvance(alpha) > grid->columnWidth(colFileName) + 100);

    const QImage cells = grid->viewport()->grab().toImage();
    const QRect first = grid->CellRect(colFileName, 1);
    const QRect second = grid->CellRect(colFileName, 2);
    auto inkMask = [&](const QRect& cell, int from, int to) {
      QImage mask(to - from, cell.height() - 1, QImage::Format_Mono);
      for (int y = 0; y < mask.height(); ++y)
        for (int x = 0; x < mask.width(); ++x)
          mask.setPixel(x, y, Ink(cells.pixel(cell.left() + from + x, cell.top() + y)) ? 1 : 0);
      return mask;
    };
    const int width = first.width();
    // Text runs to the cell's end, and the ends differ where the names do.
    QVERIFY(InkBox(cells, first).right() >= first.right() - 20);
    QVERIFY(inkMask(first, width - 90, width - 2) != inkMask(second, width - 90, width - 2));
    // The starts are the same folder.
    QCOMPARE(inkMask(first, 0, 150), inkMask(second, 0, 150));

    // Editing shows the whole path.
    test::DoubleClickCell(form, colFileName, 1);
    test::ClickCell(form, colFileName, 1);
    QLineEdit* editor = nullptr;
    QTRY_VERIFY((editor = grid->viewport()->findChild<QLineEdit*>()) != nullptr);
    QCOMPARE(editor->text(), alpha);
  }

  // A number box shows its text whole: it starts where a one-digit text
  // starts (not scrolled off to the left) and ends inside the box, for the
  // fill box as it stands and for the offset box while it is being typed in.
  void numberBoxesShowTheirTextWhole_data() {
    QTest::addColumn<bool>("offsetBox");
    QTest::addColumn<QString>("text");
    QTest::newRow("fill 0x5A") << false << QStringLiteral("0x5A");
    QTest::newRow("fill 0xFF") << false << QStringLiteral("0xFF");
    QTest::newRow("focused offset 0xFFFFFFFF") << true << QStringLiteral("0xFFFFFFFF");
    QTest::newRow("focused offset 0x00000000") << true << QStringLiteral("0x00000000");
  }

  void numberBoxesShowTheirTextWhole() {
    QFETCH(bool, offsetBox);
    QFETCH(QString, text);
    TForm1 form;
    QVERIFY(test::ShowAndActivate(form));
    QLineEdit* box = offsetBox ? form.edtOffset : form.edtFill;
    if (offsetBox) {
      box->setFocus(Qt::TabFocusReason);
      QTRY_VERIFY(box->hasFocus());
    }
    // Inside the frame and the focus frame.
    const QRect inside = box->rect().adjusted(2, 3, -3, -4);
    auto inkOf = [&](const QString& shown) {
      box->setText(shown);
      box->end(false);
      QCoreApplication::processEvents();
      return InkBox(box->grab().toImage(), inside);
    };
    const QRect oneDigit = inkOf(QStringLiteral("0"));
    const QRect whole = inkOf(text);
    QVERIFY(!oneDigit.isEmpty() && !whole.isEmpty());
    QCOMPARE(whole.left(), oneDigit.left());
    QVERIFY2(whole.right() < inside.right(),
             qPrintable(QStringLiteral("text ends at %1, box %2 wide")
                            .arg(whole.right())
                            .arg(box->width())));
    QVERIFY(whole.width() >= InkWidthAlone(text, box->font()) - 1);
  }
};

QTEST_MAIN(TextFitTest)
#include "text_fit_test.moc"
