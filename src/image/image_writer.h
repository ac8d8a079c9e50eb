// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the target image (raw bytes or hex records) and its allocation
// report from the file table, as the table stands: every row's source at its
// offset, the gaps filled with the fill byte. Both files appear under their names together once both are
// complete; a refused, failed or cancelled merge leaves older files of those
// names as they were and nothing else behind.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "image/image_digest.h"
#include "image/merge_decision.h"
#include "image/merge_failure.h"
#include "image/merge_plan.h"
#include "records/output_formats.h"
#include "sources/source_layout.h"
#include "table/file_table.h"

namespace quarvel {

struct MergeOptions {
  bool insertMode = false;
  // Asked once for every gap; the fill box can change between gaps. Unset
  // means 0xFF.
  std::function<uint8_t()> fillByte;
  // Told the bytes written so far and the bytes the whole image needs;
  // returning false cancels the merge. May be unset.
  std::function<bool(uint64_t done, uint64_t total)> progress;
  // Configuration files the target and its report must never replace: the
  // one being merged, the window's last opened or saved one, the automatic
  // one.
  std::vector<std::string> configFiles;
  // A listed source that is missing or cannot be read stops the merge
  // before anything is written. Off, it is merged as an empty file, as the
  // window does.
  bool requireSources = false;

  // The report is the same whatever the format, the base, sparse records or
  // padding: it describes where the files went in the image.
  ImageFormat format = ImageFormat::Binary;
  // The address of image byte 0 in the records; the image must end at or
  // below 4 GiB. The records' start address is that of the one source that
  // gives one, moved with its data; S-records take `base` without it.
  uint32_t base = 0;
  // Records only for the bytes files put there, none for fill.
  bool sparse = false;
  // The image is filled with the fill byte up to this length (up to 4 GiB);
  // an image already longer is refused, never cut.
  std::optional<uint64_t> padTo;
  // The flash the image is for: an image larger than this is refused, never
  // cut.
  std::optional<uint64_t> maxSize;
  // Size, CRC-32 and SHA-256 of the image bytes and of the file written
  // into the result.
  bool digest = false;
  // Another merge into the same folder is putting its files in place: told
  // the target path when that happens and about every 100 ms while waiting
  // for it; returning false cancels the merge. Unset: waits silently.
  std::function<bool(const std::string& heldFor)> lockWait;
  // Where whoever may cancel the merge meets it: a cancelled decision stops
  // it at the next piece or lock poll, and the merge asks to commit once
  // its files are complete, the folder is held and the names are checked,
  // right before the names change. May be unset.
  MergeDecision* decision = nullptr;
  // The sources as this run of the caller read them already; unset, every
  // listed file is read now, once for the whole merge.
  SourceReadings* readings = nullptr;
};

struct MergeResult {
  bool ok = false;
  bool cancelled = false;
  // Cancel was asked for after the merge had begun putting its files in
  // place, so it went on: `ok` says how it ended. Known once the merge's
  // decision can no longer change, so set by the one who asked.
  bool cancelRefused = false;
  // What failed: Kind::None on success.
  MergeFailure failure;
  // The failure as the user is told it (MergeFailureMessage).
  Message message;
  // On success the image's size, with the checksums when they were asked
  // for: of the image bytes, fill and padding included, whatever the format.
  ImageDigest image;
  // The same of the target file's own bytes (the records' text for hex
  // output), when the checksums were asked for.
  ImageDigest file;
  // Where the merge put every row, on success.
  MergePlan plan;
};

// The fill byte of a fill box text: the low 8 bits of its hexadecimal value
// (an unreadable text gives 0).
uint8_t FillByteFromText(std::string_view text);

// PrepareMerge and MergePrepared (merge_preparation.h) with the
// preparation's findings taken as they are: only its failure stops it.
MergeResult MergeImage(const FileTable& table, const std::string& targetPath,
                       const MergeOptions& options);

// Writes a plan with its sources as read for it: checked, written beside the
// outputs as raw bytes or records, put in place with its report. The
// image's length is checked by the preparation.
MergeResult WritePlannedMerge(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                              const std::vector<SourceImage>& data, const std::string& targetPath,
                              const MergeOptions& options);

}  // namespace quarvel
