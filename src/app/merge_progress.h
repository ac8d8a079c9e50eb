// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A merge run on a thread of its own while the window waits for it. The
// window keeps painting and its timers keep firing; the user's input waits
// until the merge is over, unless the merge runs past the delay or has to
// wait for another merge into the same folder: then a modal progress dialog
// appears, shows how far it is or what it waits for, and offers to cancel. A
// short merge never shows it.

#include <QObject>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

#include "image/image_writer.h"
#include "image/merge_decision.h"
#include "image/merge_preparation.h"
#include "table/file_table.h"

class QEventLoop;
class QProgressDialog;
class QWidget;

namespace quarvel {

class MergeProgress : public QObject {
  Q_OBJECT

 public:
  static constexpr int kDelayMs = 500;

  explicit MergeProgress(QWidget* owner);
  ~MergeProgress() override;

  // Merges `rows`, a copy the merge's thread owns, and returns its result.
  // The options' progress report and decision are the dialog's: Cancel
  // either stops the merge before anything is put in place, or, pressed
  // once the files were going in place, is refused and says so in the
  // result (cancelRefused).
  MergeResult Run(FileTable rows, const std::string& targetPath, MergeOptions options);
  // Writes a preparation made for `targetPath` (its sources read already).
  MergeResult Run(const Preparation& prepared, const std::string& targetPath, MergeOptions options);

  // The dialog, once shown.
  QProgressDialog* Dialog() const { return dialog_.get(); }

 signals:
  // Sent from the merge's thread.
  void progressed(quint64 done, quint64 total);
  void lockBusy();

 private:
  MergeResult RunOnThread(const std::function<MergeResult(const MergeOptions&)>& merge, MergeOptions options);
  void ShowDialog();
  void ShowProgress(quint64 done, quint64 total);
  void ShowLockWait();
  void ShowStep();

  QWidget* owner_;
  std::unique_ptr<QProgressDialog> dialog_;
  MergeDecision decision_;
  // The furthest step told, -1 before the first report with a total.
  int step_ = -1;
  // The wait before the dialog, which holds back the user's input.
  QEventLoop* holdingInput_ = nullptr;
};

}  // namespace quarvel
