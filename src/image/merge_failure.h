// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What stopped a merge, as data the merge hands back (which step failed, on
// which file or row, with the system's error), and the words front ends
// show for it.

#include <cstdint>
#include <string>

#include "image/output_check.h"
#include "language/message.h"

namespace quarvel {

struct MergeFailure {
  enum class Kind {
    None,
    Cancelled,
    PastAddressSpace,      // length: the padded image; limit: the base address
    LongerThanPadding,     // length: the image; limit: the length asked for
    LargerThanMaxSize,     // length: the padded image; limit: the largest size allowed
    NameHasControlCharacter,  // row, path: the listed name
    OutputRefused,         // path, role, refusal
    ReportIsTarget,        // path: the report; otherPath: the target
    SourceUnreadable,      // row, path (sources were required)
    SourceTooLarge,        // path
    SourceRefused,         // path; detail: the reader's words, naming the line or ELF field
    CannotCreateTarget,    // path, error
    CannotWriteReport,     // path, error; targetReplaced
    CannotOpenSource,      // path
    SourceShorter,         // path
    SourceChanged,         // path: written, truncated, renamed over or replaced since it was read
    SourceReadFailed,      // path, error
    TargetWriteFailed,     // path, error
    FolderLockFailed,      // path: the folder, error
    CannotReplaceTarget,   // path, error
  };
  Kind kind = Kind::None;
  std::string path;
  std::string otherPath;
  Message detail;
  int row = 0;
  int error = 0;  // errno or one of platform/file_access.h's own
  uint64_t length = 0;
  uint64_t limit = 0;
  OutputRole role = OutputRole::Target;
  OutputRefusal refusal;
  // The report could not take its place after the new image had replaced
  // the old one for good.
  bool targetReplaced = false;
};

// A listed source that could not be opened, by its row: missing or
// unreadable, or held by another program (`error` EBUSY).
Message UnreadableSourceMessage(int row, const std::string& path, int error);

// The failure as the user is told it; empty for Kind::None.
Message MergeFailureMessage(const MergeFailure& failure);

}  // namespace quarvel
