// SPDX-License-Identifier: GPL-3.0-or-later
// What every system shares of putting output files in place: the order of
// the steps for one file and for a pair, and which of them is undone when
// the second file of a pair fails.
#include "platform/pending_file.h"

#include <algorithm>
#include <cerrno>

namespace quarvel {

namespace {
std::function<void()> gHalfPlaced;
}  // namespace

void PendingFile::OnPairHalfPlaced(std::function<void()> hook) { gHalfPlaced = std::move(hook); }

bool PendingFile::Commit() {
  const EndsHeldBack held;
  if (!StillNamedSo()) return false;
  SweepLeftovers(createdAt_, *this);
  if (!ReadyToPlace() || !TakeName()) return false;
  committed_ = true;
  tempPath_.clear();
  Discard();
  return true;
}

bool CommitPair(PendingFile& first, PendingFile& second, const PendingFile** failed) {
  const PendingFile::EndsHeldBack held;
  const auto fail = [&](const PendingFile& which) {
    if (failed) *failed = &which;
    return false;
  };
  for (PendingFile* p : {&first, &second}) {
    if (!p->StillNamedSo()) return fail(*p);
  }
  const int64_t before = std::min(first.createdAt_, second.createdAt_);
  first.SweepLeftovers(before, second);
  second.SweepLeftovers(before, first);
  for (PendingFile* p : {&first, &second}) {
    if (!p->ReadyToPlace()) return fail(*p);
  }

  PendingFile::Placement one, two;
  if (!first.Place(one)) return fail(first);
  if (gHalfPlaced) gHalfPlaced();
  if (!second.Place(two)) {
    const int error = errno;
    if (first.PutBack(one)) {
      // What the hidden name holds now (the new file, or nothing) goes with
      // the discard.
      if (!one.swapped) first.tempPath_.clear();
    } else {
      // The new image stays: its old file, where it was kept aside, goes.
      first.ForgetOld(one);
      first.tempPath_.clear();
      first.committed_ = true;
    }
    errno = error;
    return fail(second);
  }
  first.ForgetOld(one);
  second.ForgetOld(two);
  for (PendingFile* p : {&first, &second}) {
    p->tempPath_.clear();
    p->committed_ = true;
    p->Discard();
  }
  return true;
}

}  // namespace quarvel
