// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/end_gate.h"

#include <atomic>

namespace quarvel {

namespace {
// Shares one gate pointer between its setter and signal handlers without a lock.
std::atomic<EndGate> gGate{nullptr};
static_assert(std::atomic<EndGate>::is_always_lock_free);
}  // namespace

void SetEndGate(EndGate gate) { gGate.store(gate); }

bool EndGoesAhead() {
  // One load, so the pointer tested is also the pointer called.
  const EndGate gate = gGate.load();
  return !gate || gate();
}

}  // namespace quarvel
