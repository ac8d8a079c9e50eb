// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a merge is cancelled or puts its files in place, decided once, by
// whichever comes first: the merge, just before the first name changes, or
// whoever cancels it (the window's Cancel button, an interrupt). Both learn
// the same answer, so a cancel that came too late is never taken for one.

#include <atomic>

namespace quarvel {

class MergeDecision {
 public:
  // True when the merge will put nothing in place (cancelled now or
  // before); false when it had already begun putting its files in place
  // and goes on. Safe in a signal handler.
  bool Cancel() {
    int state = kOpen;
    if (state_.compare_exchange_strong(state, kCancelled) || state == kCancelled) return true;
    state_.store(kCommittedCancelRefused);
    return false;
  }
  // True when the merge may put its files in place; it can no longer be
  // cancelled then.
  bool Commit() {
    int state = kOpen;
    return state_.compare_exchange_strong(state, kCommitted) || state != kCancelled;
  }
  bool cancelled() const { return state_.load() == kCancelled; }
  // A cancel was asked for once the merge had begun putting its files in
  // place.
  bool cancelRefused() const { return state_.load() == kCommittedCancelRefused; }

 private:
  enum : int { kOpen, kCancelled, kCommitted, kCommittedCancelRefused };
  static_assert(std::atomic<int>::is_always_lock_free);
  std::atomic<int> state_{kOpen};
};

}  // namespace quarvel
