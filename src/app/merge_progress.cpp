// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/merge_progress.h"

#include "app/off_thread.h"

#include <QEventLoop>
#include <QProgressDialog>
#include <QThread>
#include <QTimer>
#include <algorithm>

namespace quarvel {

namespace {

constexpr int kSteps = 1000;
const char* const kMerging = QT_TRANSLATE_NOOP("quarvel::MergeProgress", "正在合并，请稍候……");
const char* const kWaitingForLock =
    QT_TRANSLATE_NOOP("quarvel::MergeProgress", "等待同一文件夹中的另一个合并……");

// Nothing to count yet is the start, not the end: a merge still reading its
// sources has told no total.
int Step(quint64 done, quint64 total) {
  return total == 0 ? 0 : static_cast<int>(std::min(done, total) * kSteps / total);
}

}  // namespace

MergeProgress::MergeProgress(QWidget* owner) : owner_(owner) {
  connect(this, &MergeProgress::progressed, this, &MergeProgress::ShowProgress,
          Qt::QueuedConnection);
  connect(this, &MergeProgress::lockBusy, this, &MergeProgress::ShowLockWait,
          Qt::QueuedConnection);
}

MergeProgress::~MergeProgress() = default;

MergeResult MergeProgress::Run(FileTable rows, const std::string& targetPath,
                               MergeOptions options) {
  return RunOnThread([&](const MergeOptions& o) { return MergeImage(rows, targetPath, o); }, std::move(options));
}

MergeResult MergeProgress::Run(const Preparation& prepared, const std::string& targetPath, MergeOptions options) {
  return RunOnThread([&](const MergeOptions& o) { return MergePrepared(prepared, targetPath, o); },
                     std::move(options));
}

MergeResult MergeProgress::RunOnThread(const std::function<MergeResult(const MergeOptions&)>& merge,
                                       MergeOptions options) {
  // One report for each step of the dialog, not one for every buffer.
  options.progress = [this, lastStep = -1](uint64_t done, uint64_t total) mutable {
    const int step = Step(done, total);
    if (step != lastStep) {
      lastStep = step;
      emit progressed(done, total);
    }
    return true;
  };
  options.lockWait = [this, told = false](const std::string&) mutable {
    if (!told) {
      told = true;
      emit lockBusy();
    }
    return true;
  };
  options.decision = &decision_;
  MergeResult result;
  std::unique_ptr<QThread> thread(QThread::create(
      [&result, &merge, &options] { result = merge(options); }));
  QEventLoop loop;
  connect(thread.get(), &QThread::finished, &loop, &QEventLoop::quit, Qt::QueuedConnection);
  QTimer delay;
  delay.setSingleShot(true);
  connect(&delay, &QTimer::timeout, &loop, &QEventLoop::quit);
  delay.start(kDelayMs);
  thread->start();
  // Until the dialog is up, the user's input waits, as for a window busy
  // with the merge; then the modal dialog holds off the main window.
  holdingInput_ = &loop;
  loop.exec(QEventLoop::ExcludeUserInputEvents);
  holdingInput_ = nullptr;
  delay.stop();
  // What the user clicked while the window looked busy is not carried out:
  // not on the dialog that comes up now, nor on the window afterwards.
  DiscardHeldInput();
  if (!thread->isFinished()) {
    if (!dialog_) ShowDialog();
    loop.exec();
  }
  thread->wait();
  // A Cancel the merge refused, because it came too late, leaves the result
  // as the merge had it; one it took leaves nothing in place, whatever else
  // went wrong meanwhile.
  result.cancelRefused = decision_.cancelRefused();
  if (decision_.cancelled() && !result.ok) result.cancelled = true;
  return result;
}

void MergeProgress::ShowDialog() {
  dialog_ = std::make_unique<QProgressDialog>(tr(kMerging), tr("取消"), 0, kSteps, owner_);
  dialog_->setWindowTitle(tr("合并"));
  dialog_->setWindowModality(Qt::ApplicationModal);
  dialog_->setAutoClose(false);
  dialog_->setAutoReset(false);
  dialog_->setMinimumDuration(0);
  ShowStep();
  connect(dialog_.get(), &QProgressDialog::canceled, this, [this] { decision_.Cancel(); });
  dialog_->show();
}

// Shown at once: the wait may be long, and only the user can end it.
void MergeProgress::ShowLockWait() {
  if (!dialog_) ShowDialog();
  dialog_->setLabelText(tr(kWaitingForLock));
  if (holdingInput_) holdingInput_->quit();
}

void MergeProgress::ShowProgress(quint64 done, quint64 total) {
  if (total != 0) step_ = std::max(step_, Step(done, total));
  ShowStep();
}

// Until the merge has told how much it writes, the bar only moves to and
// fro: the sources are still being read. Then it counts up, never down.
void MergeProgress::ShowStep() {
  if (!dialog_ || decision_.cancelled()) return;
  if (step_ < 0) {
    dialog_->setRange(0, 0);
    return;
  }
  if (dialog_->maximum() != kSteps) dialog_->setRange(0, kSteps);
  dialog_->setValue(step_);
}

}  // namespace quarvel
