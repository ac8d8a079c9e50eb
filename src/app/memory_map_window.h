#pragma once
// The memory map window: the map `quarvel-cli map` writes, drawn from a
// rebuilt copy of the main window's table and redrawn as that table, its
// current row and the insert type change. Separate and non-modal.

#include <QByteArray>
#include <QTimer>
#include <QWidget>

class QScrollArea;
class QSvgRenderer;

namespace quarvel {

class TForm1;

// Draws an SVG document at the canvas's width, its height following.
class MemoryMapCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MemoryMapCanvas(QWidget* parent = nullptr);
  void SetDocument(const QByteArray& svg);
  // Width and height for drawing the document `width` wide.
  QSize SizeForWidth(int width) const;

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  QSvgRenderer* renderer_;
};

class MemoryMapWindow : public QWidget {
  Q_OBJECT

 public:
  // A window of its own, owned by `form`, which it follows.
  explicit MemoryMapWindow(TForm1& form);

  // The document shown.
  const QByteArray& Svg() const { return svg_; }
  // The table row whose file stands out; 0 for none.
  int HighlightedRow() const { return highlightRow_; }
  // Draws the map again from the table as it is now.
  void Refresh();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void ScheduleRefresh();
  void FitCanvas();

  TForm1& form_;
  QScrollArea* scroll_;
  MemoryMapCanvas* canvas_;
  // Changes come in bursts (a rebuild moves and rewrites many cells): one
  // redraw after the burst.
  QTimer refreshTimer_;
  QByteArray svg_;
  int highlightRow_ = 0;
  bool heightFitted_ = false;
};

}  // namespace quarvel
