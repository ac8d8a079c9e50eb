#pragma once
// Progress of a long merge. The merge runs on the user-interface thread and
// reports after every buffer; once it has run for the delay, a modal
// progress dialog appears, shows how far it is and offers to cancel, and the
// window's events are processed between buffers. A short merge never shows
// it and processes no events.

#include <QElapsedTimer>
#include <cstdint>
#include <memory>

class QProgressDialog;
class QWidget;

namespace quarvel {

class MergeProgress {
 public:
  static constexpr int kDelayMs = 500;

  explicit MergeProgress(QWidget* owner);
  ~MergeProgress();
  MergeProgress(const MergeProgress&) = delete;
  MergeProgress& operator=(const MergeProgress&) = delete;

  // False once the user has cancelled.
  bool Update(uint64_t done, uint64_t total);

  // The dialog, once shown.
  QProgressDialog* Dialog() const { return dialog_.get(); }

 private:
  QWidget* owner_;
  QElapsedTimer clock_;
  QElapsedTimer sincePump_;
  std::unique_ptr<QProgressDialog> dialog_;
};

}  // namespace quarvel
