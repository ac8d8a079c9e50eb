// SPDX-License-Identifier: GPL-3.0-or-later
// The cell images and the program's icon as the window shows them: drawn
// at build time for each pixel ratio the screen may have, never missing and
// never an enlarged copy of a smaller size.

#include <QApplication>
#include <QTest>
#include <cmath>

#include "app/image_list.h"

using namespace quarvel;

namespace {

// Pixels with some ink, and how far two same-sized pictures differ at most.
int Inked(const QImage& image) {
  int n = 0;
  for (int y = 0; y < image.height(); ++y)
    for (int x = 0; x < image.width(); ++x) n += qAlpha(image.pixel(x, y)) > 128;
  return n;
}

int MaxDifference(const QImage& a, const QImage& b) {
  int most = 0;
  for (int y = 0; y < a.height(); ++y)
    for (int x = 0; x < a.width(); ++x) {
      const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
      most = qMax(most, qAbs(qAlpha(p) - qAlpha(q)));
    }
  return most;
}

}  // namespace

class ImageListTest : public QObject {
  Q_OBJECT

 private slots:
  void everyImageAtEveryRatio_data() {
    QTest::addColumn<qreal>("ratio");
    QTest::addColumn<int>("pixels");
    QTest::newRow("1x") << 1.0 << 18;
    QTest::newRow("1.25x") << 1.25 << 23;
    QTest::newRow("1.5x") << 1.5 << 27;
    QTest::newRow("2x") << 2.0 << 36;
  }

  void everyImageAtEveryRatio() {
    QFETCH(qreal, ratio);
    QFETCH(int, pixels);
    const ImageList images(ratio);
    QCOMPARE(images.Count(), 5);
    for (int i = 0; i < images.Count(); ++i) {
      const QPixmap image = images.Image(i);
      QVERIFY2(!image.isNull(), qPrintable(QString::number(i)));
      QCOMPARE(image.size(), QSize(pixels, pixels));
      QCOMPARE(image.devicePixelRatio(), ratio);
      // A shape on a transparent ground, as large at every ratio.
      const QImage drawn = image.toImage();
      QVERIFY(qAlpha(drawn.pixel(0, 0)) == 0);
      const double share = double(Inked(drawn)) / (pixels * pixels);
      const double share1x = double(Inked(ImageList(1.0).Image(i).toImage())) / (18 * 18);
      QVERIFY2(share > 0.08 && std::abs(share - share1x) < 0.08,
               qPrintable(QStringLiteral("image %1: %2 inked, %3 at 1x").arg(i).arg(share).arg(share1x)));
    }
    QVERIFY(images.Image(5).isNull());
  }

  // Drawn for the finer grid: the 2× image is not the 1× one enlarged.
  void finerGridsHaveTheirOwnDrawing() {
    for (int i = 0; i < 5; ++i) {
      const QImage fine = ImageList(2.0).Image(i).toImage().convertToFormat(QImage::Format_ARGB32);
      const QImage enlarged = ImageList(1.0).Image(i).toImage().convertToFormat(QImage::Format_ARGB32).scaled(
          36, 36, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
      QVERIFY2(MaxDifference(fine, enlarged) > 60, qPrintable(QString::number(i)));
    }
  }

  void theIconHasItsFiveSizes() {
    const QIcon icon = MainIcon();
    const QList<QSize> sizes = icon.availableSizes();
    for (int s : {128, 96, 64, 48, 32}) QVERIFY2(sizes.contains(QSize(s, s)), qPrintable(QString::number(s)));
    QVERIFY(Inked(icon.pixmap(QSize(32, 32)).toImage()) > 32 * 32 / 4);
  }
};

QTEST_MAIN(ImageListTest)
#include "image_list_test.moc"
