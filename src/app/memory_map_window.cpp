// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/memory_map_window.h"

#include <QComboBox>
#include <QEvent>
#include <QEventLoop>
#include <QHBoxLayout>
#include <QItemSelectionModel>
#include <QLabel>
#include <QPaintEvent>
#include <QPainter>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QShortcut>
#include <QThread>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWheelEvent>
#include <QtMath>
#include <cstring>
#include <optional>

#include "app/application.h"
#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "memory_map/memory_map.h"
#include "memory_map/memory_map_scene.h"
#include "memory_map/memory_map_svg.h"

namespace quarvel {

namespace {

// Fitted to the window's width the map is not drawn narrower than this: the
// window scrolls instead, so its smallest texts stay readable.
constexpr int kReadableWidth = 820;
// The size the window opens at where the screen has room for it.
constexpr int kPreferredWidth = 860;
constexpr int kPreferredHeight = 900;
// Beside the main window only where it is at least this wide.
constexpr int kSideWidth = 480;
constexpr int kSettleMs = 120;
constexpr int kMaxDelayMs = 600;
// Painting each changed part on its own pays while they are few.
constexpr int kMaxDirtyParts = 12;
constexpr qreal kZoomStep = 1.25;
constexpr qreal kMinScale = 0.05;
constexpr qreal kMaxScale = 8.0;

using Fit = MemoryMapWindow::Fit;

QSizeF SizeOf(const MemoryMapScene& scene) { return QSizeF(scene.width, scene.height); }

qreal ScaleFor(Fit fit, const QSizeF& document, const QSize& view, qreal scale) {
  if (fit == Fit::WholeRange)
    scale = qMin(view.width() / document.width(), view.height() / document.height());
  else if (fit == Fit::Width)
    scale = qMax(view.width(), kReadableWidth) / document.width();
  return qBound(kMinScale, scale, kMaxScale);
}

QSize DrawnSize(const QSizeF& document, qreal scale) {
  return QSize(qFloor(document.width() * scale), qFloor(document.height() * scale));
}

// The scale at which a map drawn `size` large fills it.
qreal ScaleOf(const MemoryMapScene& scene, const QSize& size) {
  return qMin(size.width() / scene.width, size.height() / scene.height);
}

}  // namespace

struct MemoryMapWindow::Work {
  std::optional<FileTable> table;  // set when the map must be worked out anew
  bool insertMode = false;
  int highlight = 0;
  std::shared_ptr<const MemoryMap> map;
  // The part of the map in view is drawn here too, at the size the canvas
  // will take.
  Fit fit = Fit::Width;
  QSize view;
  QPoint scrolled;
  qreal scale = 1;
  std::shared_ptr<const MemoryMapScene> previous;
  // What the canvas shows of it: kept where only part of the map changed.
  QSize previousSize;
  QRect previousArea;
  QImage previousDrawn;
  std::shared_ptr<const MemoryMapScene> scene;
  bool changed = true;  // the scene differs from the previous one
  QSize canvasSize;
  QRect drawnArea;
  QImage drawn;
  QRegion dirty;  // what changed of drawnArea
  // A picture the canvas no longer shows, drawn into again where it has the
  // size: a new one costs its memory's first touch, a shared one a copy.
  QImage spare;
  int highlightRow = 0;

  // The spare picture where it is `size` large and nothing else holds it.
  QImage Unshared(const QSize& size) {
    if (spare.size() != size || spare.format() != QImage::Format_RGB32 || !spare.isDetached()) return QImage();
    return std::move(spare);
  }

  void Run(SceneTextCache& texts) {
    if (table) map = std::make_shared<const MemoryMap>(BuildMemoryMap(*table, insertMode));
    MemoryMapSvgOptions options;
    options.highlightRow = highlight;
    auto laidOut = std::make_shared<MemoryMapScene>(LayOutMemoryMap(*map, options));
    for (const MapFile& f : map->files)
      if (f.sourceRow == highlight) highlightRow = f.sourceRow;
    changed = !previous || *previous != *laidOut;
    scene = laidOut;
    if (!changed) return;
    const QSizeF documentSize = SizeOf(*scene);
    if (documentSize.isEmpty()) return;
    canvasSize = DrawnSize(documentSize, ScaleFor(fit, documentSize, view, scale));
    drawnArea = QRect(scrolled, view) & QRect(QPoint(0, 0), canvasSize);
    if (drawnArea.isEmpty()) return;
    const qreal at = ScaleOf(*scene, canvasSize);
    // After an edit most of the map looks as it did: only what changed is
    // painted again, over the picture the canvas shows.
    dirty = drawnArea;
    if (previous && !previousDrawn.isNull() && previousSize == canvasSize && previousArea == drawnArea) {
      QRegion changed;
      // Only what can reach into the part drawn, given the margin kept
      // around each changed part.
      const QRectF within(QPointF(drawnArea.left() - 3, drawnArea.top() - 3) / at,
                          QPointF(drawnArea.right() + 4, drawnArea.bottom() + 4) / at);
      for (const QRectF& area : ChangedAreas(*previous, *scene, within)) {
        changed += QRectF(area.x() * at, area.y() * at, area.width() * at, area.height() * at)
                       .toAlignedRect()
                       .adjusted(-2, -2, 2, 2) &
                   drawnArea;
      }
      dirty = changed;
      if (dirty.isEmpty()) {
        drawn = previousDrawn;
        return;
      }
      drawn = Unshared(drawnArea.size());
      if (drawn.isNull())
        drawn = previousDrawn;
      else
        std::memcpy(drawn.bits(), previousDrawn.constBits(), static_cast<size_t>(drawn.sizeInBytes()));
    } else {
      drawn = Unshared(drawnArea.size());
      if (drawn.isNull()) drawn = QImage(drawnArea.size(), QImage::Format_RGB32);
    }
    // A few parts are painted each on its own; many, as the one around them.
    if (dirty.rectCount() > kMaxDirtyParts) dirty = dirty.boundingRect();
    QPainter painter(&drawn);
    painter.translate(-drawnArea.topLeft());
    for (const QRect& part : dirty) PaintScene(painter, *scene, at, part, texts);
  }
};

MemoryMapCanvas::MemoryMapCanvas(QWidget* parent) : QWidget(parent) {
  setAttribute(Qt::WA_OpaquePaintEvent);
}

MemoryMapCanvas::~MemoryMapCanvas() = default;

void MemoryMapCanvas::SetScene(std::shared_ptr<const MemoryMapScene> scene, const QSize& drawnFor,
                               const QRect& drawnArea, QImage drawn, const QRegion& changed) {
  const bool same = drawnFor == drawnFor_ && drawnArea == drawnArea_ && size() == drawnFor;
  scene_ = std::move(scene);
  drawnFor_ = drawnFor;
  drawnArea_ = drawnArea;
  drawn_ = std::move(drawn);
  if (same)
    update(changed);
  else
    update();
}

QSizeF MemoryMapCanvas::DocumentSize() const { return scene_ ? SizeOf(*scene_) : QSizeF(); }

// What the thread drew is shown as it is; anything else (scrolled to, zoomed,
// a resized window) is painted here.
void MemoryMapCanvas::paintEvent(QPaintEvent* event) {
  QPainter painter(this);
  const QRect exposed = event->rect();
  if (drawnFor_ == size() && drawnArea_.contains(exposed) && !drawn_.isNull()) {
    painter.drawImage(exposed, drawn_, exposed.translated(-drawnArea_.topLeft()));
    return;
  }
  if (!scene_ || DocumentSize().isEmpty()) {
    painter.fillRect(exposed, Qt::white);
    return;
  }
  PaintScene(painter, *scene_, ScaleOf(*scene_, size()), exposed, texts_);
}

MemoryMapWindow::MemoryMapWindow(TForm1& form)
    : QWidget(&form, Qt::Window), form_(form), scroll_(new QScrollArea(this)),
      canvas_(new MemoryMapCanvas), zoomText_(new QLabel(this)) {
  setObjectName(QStringLiteral("MemoryMapWindow"));
  setWindowTitle(TForm1::tr("内存映射图 - %1").arg(QString::fromUtf8(kAppTitle)));
  setWindowIcon(form.windowIcon());

  auto* bar = new QHBoxLayout;
  bar->setContentsMargins(6, 4, 6, 4);
  const auto button = [this, bar](const char* name, const QString& text, void (MemoryMapWindow::*act)()) {
    auto* b = new QToolButton(this);
    b->setObjectName(QString::fromLatin1(name));
    b->setText(text);
    b->setAutoRaise(true);
    connect(b, &QToolButton::clicked, this, act);
    bar->addWidget(b);
  };
  button("wholeRange", tr("整个范围"), &MemoryMapWindow::ShowWholeRange);
  button("fitWidth", tr("适合宽度"), &MemoryMapWindow::FitWidth);
  button("zoomOut", tr("缩小"), &MemoryMapWindow::ZoomOut);
  button("zoomIn", tr("放大"), &MemoryMapWindow::ZoomIn);
  bar->addWidget(zoomText_);
  bar->addStretch();
  connect(new QShortcut(QKeySequence::ZoomIn, this), &QShortcut::activated, this,
          &MemoryMapWindow::ZoomIn);
  connect(new QShortcut(QKeySequence::ZoomOut, this), &QShortcut::activated, this,
          &MemoryMapWindow::ZoomOut);

  scroll_->setWidget(canvas_);
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Base);
  scroll_->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->setSpacing(0);
  layout->addLayout(bar);
  layout->addWidget(scroll_);

  setMinimumSize(kMinWidth, kMinHeight);
  resize(kPreferredWidth, kPreferredHeight);

  settle_.setSingleShot(true);
  settle_.setInterval(kSettleMs);
  maxDelay_.setSingleShot(true);
  maxDelay_.setInterval(kMaxDelayMs);
  connect(&settle_, &QTimer::timeout, this, &MemoryMapWindow::StartWork);
  connect(&maxDelay_, &QTimer::timeout, this, &MemoryMapWindow::StartWork);

  FileTableModel* model = form.Model();
  const auto changed = [this] { TableChanged(); };
  connect(model, &QAbstractItemModel::dataChanged, this, changed);
  connect(model, &QAbstractItemModel::rowsInserted, this, changed);
  connect(model, &QAbstractItemModel::rowsRemoved, this, changed);
  connect(model, &QAbstractItemModel::rowsMoved, this, changed);
  connect(model, &QAbstractItemModel::layoutChanged, this, changed);
  connect(model, &QAbstractItemModel::modelReset, this, changed);
  connect(form.asg->selectionModel(), &QItemSelectionModel::currentChanged, this,
          &MemoryMapWindow::ScheduleRefresh);
  // The merge reads the insert type when the choice is made; the redraw
  // comes after that.
  connect(form.cbbInsertType, &QComboBox::currentIndexChanged, this, changed);
  connect(form.cbbInsertType, &QComboBox::activated, this, changed);

  thread_ = new QThread(this);
  worker_ = new QObject;
  worker_->moveToThread(thread_);
  workerTexts_ = new SceneTextCache;
  connect(thread_, &QThread::finished, worker_, &QObject::deleteLater);
  thread_->start();
}

// The thread is never left running: it works on its own copies, and what it
// gives back is only taken here.
MemoryMapWindow::~MemoryMapWindow() {
  thread_->quit();
  thread_->wait();
  delete workerTexts_;
}

QByteArray MemoryMapWindow::Svg() const {
  return scene_ ? QByteArray::fromStdString(SceneSvg(*scene_)) : QByteArray();
}

QWidget* MemoryMapWindow::Canvas() const { return canvas_; }

void MemoryMapWindow::TableChanged() {
  tableChanged_ = true;
  ScheduleRefresh();
}

void MemoryMapWindow::ScheduleRefresh() {
  if (!isVisible()) return;
  settle_.start();
  if (!maxDelay_.isActive()) maxDelay_.start();
}

void MemoryMapWindow::StartWork() {
  settle_.stop();
  maxDelay_.stop();
  if (working_) {
    again_ = true;
    return;
  }
  // Hidden, it waits: showing it draws the table as it then is.
  if (!isVisible()) return;
  work_ = std::make_unique<Work>();
  if (tableChanged_ || !map_) {
    work_->table.emplace(form_.Table());
    tableChanged_ = false;
  }
  work_->insertMode = form_.FInsertMode;
  work_->highlight = form_.asg->CurrentRow();
  work_->map = map_;
  work_->fit = fit_;
  work_->view = scroll_->viewport()->size();
  work_->scrolled = QPoint(scroll_->horizontalScrollBar()->value(), scroll_->verticalScrollBar()->value());
  work_->scale = scale_;
  work_->previous = scene_;
  work_->previousSize = canvas_->DrawnFor();
  work_->previousArea = canvas_->DrawnArea();
  work_->previousDrawn = canvas_->Drawn();
  work_->spare = std::move(spare_);
  working_ = true;
  QMetaObject::invokeMethod(
      worker_,
      [this, work = work_.get(), texts = workerTexts_] {
        work->Run(*texts);
        QMetaObject::invokeMethod(this, &MemoryMapWindow::WorkDone, Qt::QueuedConnection);
      },
      Qt::QueuedConnection);
}

void MemoryMapWindow::WorkDone() {
  working_ = false;
  map_ = work_->map;
  highlightRow_ = work_->highlightRow;
  QImage unused = std::move(work_->spare);
  QImage shownBefore = work_->changed ? canvas_->Drawn() : QImage();
  if (work_->changed) {
    scene_ = work_->scene;
    canvas_->SetScene(scene_, work_->canvasSize, work_->drawnArea, std::move(work_->drawn), work_->dirty);
    FitCanvas();
  }
  work_.reset();
  // The picture the canvas showed until now is drawn into next, unless it
  // still shows it.
  spare_ = !shownBefore.isNull() && shownBefore.isDetached() ? std::move(shownBefore) : std::move(unused);
  if (again_) {
    again_ = false;
    ScheduleRefresh();
  }
  emit workDone();
}

void MemoryMapWindow::Refresh() {
  QEventLoop loop;
  connect(this, &MemoryMapWindow::workDone, &loop, &QEventLoop::quit);
  while (working_) loop.exec(QEventLoop::ExcludeUserInputEvents);
  // Sizes on disk may have changed since the last map.
  tableChanged_ = true;
  StartWork();
  while (working_) loop.exec(QEventLoop::ExcludeUserInputEvents);
}

void MemoryMapWindow::PlaceBesideForm() {
  const QRect screen = form_.screen() ? form_.screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
  const QRect main = form_.frameGeometry();
  // Frames as thick as the main window's.
  const QRect client = form_.geometry();
  const QMargins frame(client.left() - main.left(), client.top() - main.top(),
                       main.right() - client.right(), main.bottom() - client.bottom());
  const QSize smallest = QSize(kMinWidth, kMinHeight).grownBy(frame);
  const QSize preferred = QSize(kPreferredWidth, kPreferredHeight).grownBy(frame);
  constexpr int kGap = 8;
  const auto fit = [&](int room, int want) { return qMin(room, want); };
  const auto along = [](int from, int lowest, int highest) { return qMax(lowest, qMin(from, highest)); };

  // The map reads top to bottom, so a side of the main window wide enough
  // for it comes first (the wider side), then below or above it (the taller
  // strip); the window takes the preferred size where it fits.
  const int rightRoom = screen.right() - main.right() - kGap;
  const int leftRoom = main.left() - screen.left() - kGap;
  const int belowRoom = screen.bottom() - main.bottom() - kGap;
  const int aboveRoom = main.top() - screen.top() - kGap;
  const int sideHeight = fit(screen.height(), preferred.height());
  const int sideTop = along(main.top(), screen.top(), screen.bottom() + 1 - sideHeight);
  const int rowWidth = fit(screen.width(), preferred.width());
  const int rowLeft = along(main.left(), screen.left(), screen.right() + 1 - rowWidth);
  QRect best;
  if (qMax(rightRoom, leftRoom) >= kSideWidth + frame.left() + frame.right()) {
    const int w = fit(qMax(rightRoom, leftRoom), preferred.width());
    best = rightRoom >= leftRoom ? QRect(main.right() + 1 + kGap, sideTop, w, sideHeight)
                                 : QRect(main.left() - kGap - w, sideTop, w, sideHeight);
  } else if (qMax(belowRoom, aboveRoom) >= smallest.height() && rowWidth >= smallest.width()) {
    const int h = fit(qMax(belowRoom, aboveRoom), preferred.height());
    best = belowRoom >= aboveRoom ? QRect(rowLeft, main.bottom() + 1 + kGap, rowWidth, h)
                                  : QRect(rowLeft, main.top() - kGap - h, rowWidth, h);
  }
  // No room beside it: against the screen's right edge.
  if (best.isNull())
    best = QRect(screen.right() + 1 - fit(screen.width(), preferred.width()), screen.top(),
                 fit(screen.width(), preferred.width()), sideHeight);
  setGeometry(best.marginsRemoved(frame));
}

void MemoryMapWindow::ShowWholeRange() {
  fit_ = Fit::WholeRange;
  FitCanvas();
}

void MemoryMapWindow::FitWidth() {
  fit_ = Fit::Width;
  FitCanvas();
}

void MemoryMapWindow::ZoomIn() { SetScale(scale_ * kZoomStep); }

void MemoryMapWindow::ZoomOut() { SetScale(scale_ / kZoomStep); }

void MemoryMapWindow::SetScale(qreal scale) {
  fit_ = Fit::Scale;
  scale_ = scale;
  FitCanvas();
}

void MemoryMapWindow::FitCanvas() {
  const QSizeF document = canvas_->DocumentSize();
  if (document.isEmpty()) return;
  scale_ = ScaleFor(fit_, document, scroll_->viewport()->size(), scale_);
  canvas_->resize(DrawnSize(document, scale_));
  zoomText_->setText(QString::number(qRound(scale_ * 100)) + u'%');
}

void MemoryMapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  // Back from the task bar: the table may have changed meanwhile.
  if (event->spontaneous()) TableChanged();
}

// Sizes on disk may have changed while the user was elsewhere.
void MemoryMapWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) TableChanged();
}

bool MemoryMapWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport()) {
    if (event->type() == QEvent::Resize) FitCanvas();
    if (event->type() == QEvent::Wheel) {
      auto* wheel = static_cast<QWheelEvent*>(event);
      if (wheel->modifiers() & Qt::ControlModifier) {
        if (wheel->angleDelta().y() > 0) ZoomIn();
        if (wheel->angleDelta().y() < 0) ZoomOut();
        return true;
      }
    }
  }
  return QWidget::eventFilter(watched, event);
}

// --- the menu command ---

// Shows the window, restored when it was minimised and on top of the others;
// the first time beside the main window.
void TForm1::acMemoryMapExecute() {
  const bool first = !memoryMap_;
  if (first) memoryMap_ = new MemoryMapWindow(*this);
  if (first) memoryMap_->PlaceBesideForm();
  memoryMap_->setWindowState(memoryMap_->windowState() & ~Qt::WindowMinimized);
  memoryMap_->show();
  memoryMap_->raise();
  memoryMap_->activateWindow();
  memoryMap_->Refresh();
}

}  // namespace quarvel
