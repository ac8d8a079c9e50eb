// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory map window: the map `quarvel-cli map` writes, painted from a
// rebuilt copy of the main window's table and redrawn as that table, its
// current row and the insert type change. Separate and non-modal. The map is
// worked out on a thread of its own, once for each burst of changes, so the
// main window costs no more to use with the map open.

#include <QByteArray>
#include <QImage>
#include <QRegion>
#include <QTimer>
#include <QWidget>
#include <memory>

#include "app/memory_map_painter.h"

class QLabel;
class QScrollArea;
class QThread;
class QToolButton;

namespace quarvel {

class TForm1;
struct MemoryMap;
struct MemoryMapScene;

// Shows a laid-out map at the canvas's size, from a picture drawn elsewhere
// when it has that size.
class MemoryMapCanvas : public QWidget {
  Q_OBJECT

 public:
  explicit MemoryMapCanvas(QWidget* parent = nullptr);
  ~MemoryMapCanvas() override;
  // `drawn` shows `drawnArea` of the map drawn `drawnFor` large; `changed`
  // of it differs from what was shown before.
  void SetScene(std::shared_ptr<const MemoryMapScene> scene, const QSize& drawnFor,
                const QRect& drawnArea, QImage drawn, const QRegion& changed);
  // The picture last set, and where it belongs.
  const QImage& Drawn() const { return drawn_; }
  QSize DrawnFor() const { return drawnFor_; }
  QRect DrawnArea() const { return drawnArea_; }
  // The map's own size; empty without a map.
  QSizeF DocumentSize() const;
  const std::shared_ptr<const MemoryMapScene>& Scene() const { return scene_; }

 protected:
  void paintEvent(QPaintEvent* event) override;

 private:
  std::shared_ptr<const MemoryMapScene> scene_;
  QSize drawnFor_;
  QRect drawnArea_;
  QImage drawn_;
  SceneTextCache texts_;
};

class MemoryMapWindow : public QWidget {
  Q_OBJECT

 public:
  // How large the map is drawn: the whole document in the view, as wide as
  // the view (never narrower than readable; the start), or at a scale of its
  // own.
  enum class Fit { WholeRange, Width, Scale };

  static constexpr int kMinWidth = 360;
  static constexpr int kMinHeight = 300;

  // A window of its own, owned by `form`, which it follows.
  explicit MemoryMapWindow(TForm1& form);
  ~MemoryMapWindow() override;

  // The map shown, as the SVG document `quarvel-cli map` would write for it.
  QByteArray Svg() const;
  // The table row whose file stands out; 0 for none.
  int HighlightedRow() const { return highlightRow_; }
  // Works the map out again from the table as it is now and returns once it
  // is shown; the window's events go on meanwhile.
  void Refresh();
  // Beside the main window where the screen has room, at a useful size.
  void PlaceBesideForm();

  // The whole map in view; the map as wide as the window (the start); one
  // step larger or smaller.
  void ShowWholeRange();
  void FitWidth();
  void ZoomIn();
  void ZoomOut();
  // The drawn map's size over the document's own.
  qreal Scale() const { return scale_; }
  QWidget* Canvas() const;

 signals:
  void workDone();

 protected:
  void showEvent(QShowEvent* event) override;
  void changeEvent(QEvent* event) override;
  bool eventFilter(QObject* watched, QEvent* event) override;

 private:
  void TableChanged();
  void ScheduleRefresh();
  void StartWork();
  void WorkDone();
  void SetScale(qreal scale);
  void FitCanvas();

  TForm1& form_;
  QScrollArea* scroll_;
  MemoryMapCanvas* canvas_;
  QLabel* zoomText_;
  // A burst of changes (typing, arrow keys, a rebuild moving many rows) gets
  // one new map once it has settled, or at the latest after kMaxDelayMs.
  QTimer settle_;
  QTimer maxDelay_;
  // What the thread works on and gives back. One thread for the window's
  // life: the fonts and glyphs it has drawn stay cached for the next map.
  struct Work;
  std::unique_ptr<Work> work_;
  QThread* thread_ = nullptr;
  QObject* worker_ = nullptr;  // lives in thread_
  SceneTextCache* workerTexts_ = nullptr;  // used in thread_ only
  bool working_ = false;
  bool again_ = false;       // changes came while the thread worked
  bool tableChanged_ = true;  // since the last map: read sizes and rebuild
  std::shared_ptr<const MemoryMap> map_;
  std::shared_ptr<const MemoryMapScene> scene_;
  QImage spare_;  // handed to the thread for its next picture
  int highlightRow_ = 0;
  qreal scale_ = 1.0;
  Fit fit_ = Fit::Width;
};

}  // namespace quarvel
