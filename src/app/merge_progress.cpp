#include "app/merge_progress.h"

#include <QCoreApplication>
#include <QProgressDialog>

namespace quarvel {

namespace {

constexpr int kSteps = 1000;
constexpr int kPumpIntervalMs = 30;

}  // namespace

MergeProgress::MergeProgress(QWidget* owner) : owner_(owner) { clock_.start(); }

MergeProgress::~MergeProgress() = default;

bool MergeProgress::Update(uint64_t done, uint64_t total) {
  if (!dialog_) {
    if (clock_.elapsed() < kDelayMs) return true;
    dialog_ = std::make_unique<QProgressDialog>(QStringLiteral("正在合并，请稍候……"),
                                                QStringLiteral("取消"), 0, kSteps, owner_);
    dialog_->setWindowTitle(QStringLiteral("合并"));
    dialog_->setWindowModality(Qt::ApplicationModal);
    dialog_->setAutoClose(false);
    dialog_->setAutoReset(false);
    dialog_->setMinimumDuration(0);
    dialog_->setValue(0);
    dialog_->show();
    sincePump_.start();
    QCoreApplication::processEvents();
  }
  if (dialog_->wasCanceled()) return false;
  const int step = total == 0 ? kSteps : static_cast<int>(done * kSteps / total);
  if (step != dialog_->value()) {
    dialog_->setValue(step);  // a modal dialog processes events here
    sincePump_.restart();
  } else if (sincePump_.elapsed() >= kPumpIntervalMs) {
    QCoreApplication::processEvents();
    sincePump_.restart();
  }
  return !dialog_->wasCanceled();
}

}  // namespace quarvel
