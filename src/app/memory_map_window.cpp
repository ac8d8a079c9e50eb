#include "app/memory_map_window.h"

#include <QComboBox>
#include <QEvent>
#include <QFontDatabase>
#include <QItemSelectionModel>
#include <QtMath>
#include <QPainter>
#include <QRegularExpression>
#include <QScreen>
#include <QScrollArea>
#include <QScrollBar>
#include <QSvgRenderer>
#include <QVBoxLayout>

#include "app/application.h"
#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "merge/memory_map.h"
#include "merge/memory_map_svg.h"

namespace quarvel {

namespace {

// Below this the map is not shrunk any further: the window scrolls instead,
// so its smallest texts stay readable.
constexpr int kMinCanvasWidth = 820;

// Qt's SVG renderer takes a font-family list as one family name, which
// matches nothing, and draws Chinese with whatever the font system falls back
// to, Japanese glyph forms included. The document for the canvas names the
// first face of each list that is installed instead.
QByteArray WithInstalledFaces(QByteArray svg) {
  static const QRegularExpression family(QStringLiteral("font-family=\"([^\"]*)\""));
  QString text = QString::fromUtf8(svg);
  QString out;
  qsizetype done = 0;
  for (auto it = family.globalMatch(text); it.hasNext();) {
    const QRegularExpressionMatch m = it.next();
    QString chosen = m.captured(1);
    for (const QString& face : m.captured(1).split(u',')) {
      if (QFontDatabase::hasFamily(face.trimmed())) {
        chosen = face.trimmed();
        break;
      }
    }
    out += QStringView(text).mid(done, m.capturedStart(1) - done);
    out += chosen;
    done = m.capturedEnd(1);
  }
  out += QStringView(text).mid(done);
  return out.toUtf8();
}

}  // namespace

MemoryMapCanvas::MemoryMapCanvas(QWidget* parent)
    : QWidget(parent), renderer_(new QSvgRenderer(this)) {
  renderer_->setAspectRatioMode(Qt::KeepAspectRatio);
  setAttribute(Qt::WA_OpaquePaintEvent);
}

void MemoryMapCanvas::SetDocument(const QByteArray& svg) {
  renderer_->load(WithInstalledFaces(svg));
  update();
}

QSize MemoryMapCanvas::SizeForWidth(int width) const {
  const QRectF box = renderer_->viewBoxF();
  if (box.width() <= 0) return QSize(width, 0);
  return QSize(width, qCeil(width * box.height() / box.width()));
}

void MemoryMapCanvas::paintEvent(QPaintEvent*) {
  QPainter painter(this);
  painter.fillRect(rect(), Qt::white);
  painter.setRenderHint(QPainter::Antialiasing);
  painter.setRenderHint(QPainter::TextAntialiasing);
  renderer_->render(&painter, QRectF(rect()));
}

MemoryMapWindow::MemoryMapWindow(TForm1& form)
    : QWidget(&form, Qt::Window), form_(form), scroll_(new QScrollArea(this)),
      canvas_(new MemoryMapCanvas) {
  setObjectName(QStringLiteral("MemoryMapWindow"));
  setWindowTitle(QStringLiteral("内存映射图 - ") + QString::fromUtf8(kAppTitle));
  setWindowIcon(form.windowIcon());

  scroll_->setWidget(canvas_);
  scroll_->setWidgetResizable(false);
  scroll_->setAlignment(Qt::AlignLeft | Qt::AlignTop);
  scroll_->setBackgroundRole(QPalette::Base);
  scroll_->viewport()->installEventFilter(this);
  auto* layout = new QVBoxLayout(this);
  layout->setContentsMargins(0, 0, 0, 0);
  layout->addWidget(scroll_);

  const QRect screen = form.screen() ? form.screen()->availableGeometry() : QRect(0, 0, 1280, 1024);
  resize(qMin(1000 + scroll_->verticalScrollBar()->sizeHint().width() + 4, screen.width() - 40),
         qMin(820, screen.height() - 80));

  refreshTimer_.setSingleShot(true);
  refreshTimer_.setInterval(0);
  connect(&refreshTimer_, &QTimer::timeout, this, &MemoryMapWindow::Refresh);

  FileTableModel* model = form.Model();
  const auto schedule = [this] { ScheduleRefresh(); };
  connect(model, &QAbstractItemModel::dataChanged, this, schedule);
  connect(model, &QAbstractItemModel::rowsInserted, this, schedule);
  connect(model, &QAbstractItemModel::rowsRemoved, this, schedule);
  connect(model, &QAbstractItemModel::rowsMoved, this, schedule);
  connect(model, &QAbstractItemModel::layoutChanged, this, schedule);
  connect(model, &QAbstractItemModel::modelReset, this, schedule);
  connect(form.asg->selectionModel(), &QItemSelectionModel::currentChanged, this, schedule);
  // The merge reads the insert type when the choice is made; the redraw
  // comes after that.
  connect(form.cbbInsertType, &QComboBox::currentIndexChanged, this, schedule);
  connect(form.cbbInsertType, &QComboBox::activated, this, schedule);
}

void MemoryMapWindow::ScheduleRefresh() {
  if (!refreshTimer_.isActive()) refreshTimer_.start();
}

void MemoryMapWindow::Refresh() {
  refreshTimer_.stop();
  // Hidden, it waits: showing it draws the table as it then is.
  if (!isVisible()) return;
  const MemoryMap map = BuildMemoryMap(form_.Table(), form_.FInsertMode);
  MemoryMapSvgOptions options;
  options.highlightRow = form_.asg->CurrentRow();
  const QByteArray svg = QByteArray::fromStdString(MemoryMapSvg(map, options));
  highlightRow_ = 0;
  for (const MapFile& f : map.files)
    if (f.sourceRow == options.highlightRow) highlightRow_ = f.sourceRow;
  if (svg == svg_) return;
  svg_ = svg;
  canvas_->SetDocument(svg_);
  FitCanvas();
  if (!heightFitted_) {
    // A short map opens in a window no taller than it needs.
    heightFitted_ = true;
    const int wanted = canvas_->height() + 2 * scroll_->frameWidth() + 24;
    if (wanted < height()) resize(width(), qMax(wanted, 240));
  }
}

void MemoryMapWindow::FitCanvas() {
  const int width = qMax(scroll_->viewport()->width(), kMinCanvasWidth);
  canvas_->resize(canvas_->SizeForWidth(width));
}

void MemoryMapWindow::showEvent(QShowEvent* event) {
  QWidget::showEvent(event);
  Refresh();
}

// Sizes on disk may have changed while the user was elsewhere.
void MemoryMapWindow::changeEvent(QEvent* event) {
  QWidget::changeEvent(event);
  if (event->type() == QEvent::ActivationChange && isActiveWindow()) ScheduleRefresh();
}

bool MemoryMapWindow::eventFilter(QObject* watched, QEvent* event) {
  if (watched == scroll_->viewport() && event->type() == QEvent::Resize) FitCanvas();
  return QWidget::eventFilter(watched, event);
}

// --- the menu command ---

void TForm1::acMemoryMapExecute() {
  if (!memoryMap_) memoryMap_ = new MemoryMapWindow(*this);
  memoryMap_->show();
  memoryMap_->raise();
  memoryMap_->activateWindow();
}

}  // namespace quarvel
