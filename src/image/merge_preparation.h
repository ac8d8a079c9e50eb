// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A merge worked out before anything is written, once, for both front ends:
// every source read (one scan each), the plan, and what the image would not
// hold of what the list promises, as data. Each front end only decides what
// to do with the findings: quarvel-cli fails unless an option allows them,
// the window asks.
//
// How a front end merges with it, after its rebuild of the addresses:
//
//   MergeOptions options = ...;        // fill, mode, format, base, pad, readings
//   Preparation p = PrepareMerge(table, target, options, {.overlapAccepted = ...});
//   if (p.failure.kind != MergeFailure::Kind::None) -> show MergeFailureText(p.failure), stop
//   p.missing    -> files that cannot be read (the window's question, the CLI's --allow-missing)
//   p.losses     -> data bytes some file would lose: LossMessage(loss) for each (the CLI's
//                   --allow-loss; the window asks, 否 writes nothing)
//   p.fillOnly   -> losses of fill-byte values only: LossMessage as a note, never a question
//   p.hugeFill   -> a raw image starting with 16 MiB or more of fill: HugeFillMessage (the
//                   CLI fails suggesting --base; the window asks, naming hugeFill->address)
//   MergeResult r = MergePrepared(p, target, options);   // writes, using the readings of p
//
// A Preparation reads the files as they are when it is made; it is meant to
// be written at once (the merge still checks that each source is the file
// it read).

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "image/image_writer.h"
#include "image/merge_failure.h"
#include "image/merge_plan.h"
#include "language/message.h"
#include "records/output_formats.h"
#include "sources/source_image.h"
#include "sources/source_layout.h"
#include "table/file_table.h"

namespace quarvel {

// Image bytes at or beyond which leading fill counts as a mistake of the
// addresses rather than a wish: 16 MiB.
inline constexpr uint64_t kHugeLeadingFill = uint64_t{16} << 20;

struct PrepareChoices {
  // The user has seen the overlap of locked files and merges anyway: the
  // bytes locked files lose to each other are not losses then.
  bool overlapAccepted = false;
  // Sources (as the table names them) whose offsets the user gave: a data
  // file among them sits where it was put, not at its own address.
  std::vector<std::string> placedByUser;
};

// A stretch of one file's data the image would not hold.
struct FileLoss {
  int row = 0;            // table row
  std::string path;       // as listed
  uint64_t start = 0;     // image offsets of the stretch, [start, end)
  uint64_t end = 0;
  uint64_t bytes = 0;     // the file's data bytes in it (holes not counted)
  bool fillOnly = false;  // every one of them the fill byte: the image holds the same
};

// A raw image whose first file byte lies far from byte 0 because a record
// or ELF file sits at its own address.
struct HugeFill {
  int row = 0;
  std::string path;
  uint32_t address = 0;  // the file's lowest address
  uint64_t fill = 0;     // fill bytes before it
};

struct MissingSource {
  int row = 0;
  std::string path;  // where the name leads
};

struct Preparation {
  // What stops the merge whatever the front end decides; Kind::None when it
  // may go on.
  MergeFailure failure;
  ImageFormat format = ImageFormat::Binary;
  std::vector<MissingSource> missing;
  std::vector<FileLoss> losses;    // data bytes lost, by row then address
  std::vector<FileLoss> fillOnly;  // fill-byte values cut or overwritten only
  std::optional<HugeFill> hugeFill;
  MergePlan plan;

  // What the writing needs, as read here.
  std::vector<SourceLayout> layouts;
  std::vector<SourceImage> data;
};

// The format a target's name stands for in the table of output formats
// (raw bytes for any other name).
ImageFormat FormatOfTargetName(const std::string& target);

// Reads every listed source once (through options.readings when given),
// plans the merge of `table` as it stands and looks for everything above.
// `options.format` is used as given; callers without a format of their own
// take FormatOfTargetName(target).
Preparation PrepareMerge(const FileTable& table, const std::string& target, const MergeOptions& options,
                         const PrepareChoices& choices = {});

// Writes a preparation without failure (its findings accepted) to `target`.
MergeResult MergePrepared(const Preparation& preparation, const std::string& target, const MergeOptions& options);

// "源文件"x"（第 N 行）将丢失 0x..–0x.. 共 N 字节。" (or, fill only, the note).
Message LossMessage(const FileLoss& loss);
// The huge fill, naming the lowest address; with `suggestBase`, the
// --base option that puts it at byte 0.
Message HugeFillMessage(const HugeFill& fill, bool suggestBase);

}  // namespace quarvel
