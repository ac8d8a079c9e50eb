// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A merge written as hex records, made straight from the plan: each stretch
// of the image read from where it comes from (a source, the fill byte), so
// the records cost what their bytes cost and no image of the whole span is
// ever written.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "image/image_digest.h"
#include "image/merge_failure.h"
#include "image/merge_plan.h"
#include "records/output_formats.h"
#include "sources/source_image.h"
#include "sources/source_layout.h"

namespace quarvel {

class PendingFile;

struct RecordOutput {
  ImageFormat format = ImageFormat::IntelHex;
  // The address of image byte 0.
  uint32_t base = 0;
  // Records for the bytes files put there only, none for fill.
  bool filesOnly = true;
  // The start address written, where the format has one (see
  // RecordWriter::Finish).
  std::optional<RecordStart> start;
  // Asked once for every stretch of fill; unset means 0xFF.
  std::function<uint8_t()> fillByte;
  // Size, CRC-32 and SHA-256 of the image bytes (fill included, whatever
  // the records hold) and of the text written.
  bool digest = false;
  // The header's name, where the format has one.
  std::string name;
};

// The start address of the one source that gives one (an ELF entry point,
// an Intel HEX 03 or 05 record, an S7, S8 or S9 record), moved with the
// file's data to where the merge put them at `base`; none when no source
// or more than one gives one.
std::optional<RecordStart> StartOfSources(const MergePlan& plan, const std::vector<SourceImage>& data,
                                          uint32_t base);

// Image bytes the record pass goes through: every byte when the fill is
// written or the image is digested, the files' bytes otherwise.
uint64_t RecordPassBytes(const MergePlan& plan, const RecordOutput& output);

// Writes the records of `plan` into `target` (`targetPath` names it in a
// failure), reading each file through `data` (format Raw for raw bytes); a
// file no longer in the state `layouts` read it in stops the merge.
// `afterChunk` is told the image bytes gone through and returns false to
// cancel. On success `image` and `file` get the sizes and, when asked for,
// the checksums.
std::optional<MergeFailure> WriteRecords(const MergePlan& plan, const std::vector<SourceLayout>& layouts,
                                         const std::vector<SourceImage>& data,
                                         const RecordOutput& output, PendingFile& target,
                                         const std::string& targetPath,
                                         const std::function<bool(uint64_t bytes)>& afterChunk, ImageDigest& image,
                                         ImageDigest& file);

}  // namespace quarvel
