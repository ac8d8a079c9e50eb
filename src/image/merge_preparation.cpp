// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/merge_preparation.h"

#include <algorithm>
#include <array>
#include <cinttypes>
#include <cstdio>
#include <memory>
#include <utility>

#include "platform/file_access.h"
#include "platform/path_names.h"

namespace quarvel {

namespace {

using Kind = MergeFailure::Kind;

std::string HexText(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

std::string Quoted(const std::string& path) { return "\"" + path + "\""; }

// Image ranges, [start, end), ascending and disjoint.
using Ranges = std::vector<ImageSpan>;

Ranges Joined(Ranges ranges) {
  std::sort(ranges.begin(), ranges.end(), [](const ImageSpan& a, const ImageSpan& b) { return a.start < b.start; });
  Ranges out;
  for (const ImageSpan& r : ranges) {
    if (r.end <= r.start) continue;
    if (!out.empty() && r.start <= out.back().end) {
      out.back().end = std::max(out.back().end, r.end);
    } else {
      out.push_back(r);
    }
  }
  return out;
}

Ranges Without(const Ranges& from, const Ranges& cut) {
  Ranges out;
  for (ImageSpan r : from) {
    for (const ImageSpan& c : cut) {
      if (c.end <= r.start || c.start >= r.end) continue;
      if (c.start > r.start) out.push_back({r.start, c.start});
      r.start = std::max(r.start, c.end);
      if (r.start >= r.end) break;
    }
    if (r.start < r.end) out.push_back(r);
  }
  return out;
}

// What a locked file loses to an overlap the user accepted: its bytes from
// where another locked file begins inside it on (cut there in truncate
// mode, overwritten there and by the fill after it in insert mode).
Ranges LockedOverlaps(const MergePlan& plan, int file) {
  Ranges ranges;
  const PlannedFile& f = plan.files[file];
  if (!f.locked) return ranges;
  const uint64_t end = uint64_t{f.offset} + f.size;
  for (int g = 0; g < static_cast<int>(plan.files.size()); ++g) {
    const PlannedFile& other = plan.files[g];
    if (g == file || !other.locked || other.path.empty() || other.size == 0) continue;
    if (other.offset >= f.offset && other.offset < end) ranges.push_back({other.offset, end});
  }
  return ranges;
}

// Reads a listed file's data by image offset, as the merge would copy it.
class FileData {
 public:
  FileData(const PlannedFile& file, const SourceImage& data)
      : file_(file), data_(data), source_(OpenSourceFile(file.source)) {
    if (source_.handle() == kNoFile) return;
    input_.emplace(source_.handle());
    if (data.format == SourceFormat::IntelHex || data.format == SourceFormat::SRecord) {
      records_.emplace(*input_, data_);
    }
  }

  // Whether every data byte in [start, end) is `fill`; false when a byte
  // cannot be read. Asked for ascending ranges.
  bool AllFill(uint64_t start, uint64_t end, uint8_t fill) {
    if (!input_) return false;
    for (; first_ != file_.extents.end(); ++first_) {
      const SourceExtent e = *first_;
      if (uint64_t{file_.offset} + e.at + e.length > start) break;
    }
    for (SpanExtents::Iterator it = first_; it != file_.extents.end(); ++it) {
      const SourceExtent e = *it;
      const uint64_t at = uint64_t{file_.offset} + e.at;
      if (at >= end) break;
      const uint64_t from = std::max(start, at);
      const uint64_t to = std::min(end, at + e.length);
      for (uint64_t pos = from; pos < to;) {
        const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(to - pos, buffer_.size()));
        if (!Read(e.from + (pos - at), n)) return false;
        if (std::any_of(buffer_.begin(), buffer_.begin() + n, [fill](uint8_t b) { return b != fill; })) return false;
        pos += n;
      }
    }
    return true;
  }

 private:
  bool Read(uint64_t from, uint32_t n) {
    if (records_) return records_->Read(from, n, buffer_.data()) == ReadStatus::Done;
    for (uint32_t got = 0; got < n;) {
      const ptrdiff_t r = input_->ReadAt(from + got, buffer_.data() + got, n - got);
      if (r <= 0) return false;
      got += static_cast<uint32_t>(r);
    }
    return true;
  }

  const PlannedFile& file_;
  SpanExtents::Iterator first_ = file_.extents.begin();  // the first not ending before the last range asked
  const SourceImage& data_;
  OpenedFile source_;
  std::optional<FileInput> input_;
  std::optional<DataSource> records_;
  std::array<uint8_t, 64 * 1024> buffer_{};
};

// Each file's lost data, stretch by stretch: what the plan says is not in
// the image, less what an accepted overlap costs, less the holes between a
// data file's extents.
void FindLosses(const std::vector<SourceImage>& data, const MergeOptions& options, const PrepareChoices& choices,
                Preparation& p) {
  // Asked only when some data is lost: the fill box is read once.
  std::optional<uint8_t> fill;
  for (int f = 0; f < static_cast<int>(p.plan.files.size()); ++f) {
    const PlannedFile& file = p.plan.files[f];
    Ranges lost;
    for (const LostBytes& l : p.plan.lost) {
      if (l.file == f) lost.push_back({l.start, l.end});
    }
    lost = Joined(std::move(lost));
    if (choices.overlapAccepted) lost = Without(lost, Joined(LockedOverlaps(p.plan, f)));
    if (lost.empty()) continue;
    std::unique_ptr<FileData> reader;
    // The ranges ascend, as do the extents: the first extent not ending
    // before a range is where the next range's look begins.
    SpanExtents::Iterator first = file.extents.begin();
    for (const ImageSpan& range : lost) {
      FileLoss loss{file.row, file.path, 0, 0, 0, false};
      for (; first != file.extents.end(); ++first) {
        const SourceExtent e = *first;
        if (uint64_t{file.offset} + e.at + e.length > range.start) break;
      }
      for (SpanExtents::Iterator it = first; it != file.extents.end(); ++it) {
        const SourceExtent e = *it;
        const uint64_t at = uint64_t{file.offset} + e.at;
        if (at >= range.end) break;
        const uint64_t start = std::max(range.start, at);
        const uint64_t end = std::min(range.end, at + e.length);
        if (start >= end) continue;
        if (loss.bytes == 0) loss.start = start;
        loss.end = end;
        loss.bytes += end - start;
      }
      if (loss.bytes == 0) continue;
      if (!reader) reader = std::make_unique<FileData>(file, data[f]);
      if (!fill) fill = options.fillByte ? options.fillByte() : uint8_t{0xFF};
      loss.fillOnly = reader->AllFill(loss.start, loss.end, *fill);
      (loss.fillOnly ? p.fillOnly : p.losses).push_back(std::move(loss));
    }
  }
}

// A raw image whose first file byte is a data file's, placed at its own
// address (less the base) rather than where the user put it, far from 0.
void FindHugeFill(const MergeOptions& options, const PrepareChoices& choices, Preparation& p) {
  if (p.format != ImageFormat::Binary) return;
  PlanRegions regions(p.plan);
  ImageRegion first;
  bool found = false;
  while (!found && regions.Next(first)) found = first.kind == ImageRegion::Kind::File;
  if (!found || first.start < kHugeLeadingFill) return;
  const PlannedFile& file = p.plan.files[first.file];
  const SourceLayout& layout = p.layouts[first.file];
  if (!layout.HasData() || uint64_t{file.offset} + options.base != layout.image.lowest) return;
  const auto& placed = choices.placedByUser;
  if (std::find(placed.begin(), placed.end(), file.path) != placed.end()) return;
  p.hugeFill = HugeFill{file.row, file.path, layout.image.lowest, first.start};
}

// Refuses an image the options cannot give as asked: running past the
// 32-bit address space from the base (an image is addresses in every
// format), longer than the length it is to be filled up to, or larger than
// the flash it is for.
MergeFailure CheckImageLength(const MergePlan& plan, const MergeOptions& options) {
  MergeFailure failure;
  if (options.base + plan.paddedLength > (uint64_t{1} << 32)) {
    failure.kind = Kind::PastAddressSpace;
    failure.length = plan.paddedLength;
    failure.limit = options.base;
  } else if (options.padTo && plan.imageLength > *options.padTo) {
    failure.kind = Kind::LongerThanPadding;
    failure.length = plan.imageLength;
    failure.limit = *options.padTo;
  } else if (options.maxSize && plan.paddedLength > *options.maxSize) {
    failure.kind = Kind::LargerThanMaxSize;
    failure.length = plan.paddedLength;
    failure.limit = *options.maxSize;
  }
  return failure;
}

}  // namespace

ImageFormat FormatOfTargetName(const std::string& target) {
  const size_t name = FileNameStart(target);
  const size_t dot = target.rfind('.');
  const std::string extension = dot == std::string::npos || dot < name ? "" : target.substr(dot + 1);
  return OutputFormatOfExtension(extension).format;
}

Preparation PrepareMerge(const FileTable& table, const std::string& target, const MergeOptions& options,
                         const PrepareChoices& choices) {
  (void)target;
  Preparation p;
  p.format = options.format;
  std::vector<PlanRow> rows = PlanRowsOf(table);
  p.layouts.reserve(rows.size());
  for (const PlanRow& row : rows) {
    p.layouts.push_back(options.readings ? options.readings->Layout(row.source) : ReadSourceLayout(row.source));
    if (!row.path.empty() && !p.layouts.back().opened) p.missing.push_back({row.row, row.source});
  }
  // How each source is read is decided from the file as read here.
  p.data.resize(rows.size());
  for (size_t f = 0; f < rows.size(); ++f) {
    Message refusal;
    p.data[f] = PlaceSourceExtents(rows[f], p.layouts[f], refusal);
    if (!refusal.empty()) {
      p.failure.kind = Kind::SourceRefused;
      p.failure.path = rows[f].source;
      p.failure.detail = std::move(refusal);
      return p;
    }
  }
  p.plan = PlanMerge(rows, options.insertMode, options.padTo);
  p.failure = CheckImageLength(p.plan, options);
  if (p.failure.kind != Kind::None) return p;
  FindLosses(p.data, options, choices, p);
  FindHugeFill(options, choices, p);
  return p;
}

MergeResult MergePrepared(const Preparation& preparation, const std::string& target, const MergeOptions& options) {
  MergeResult result;
  if (preparation.failure.kind != Kind::None) {
    result.failure = preparation.failure;
  } else {
    result = WritePlannedMerge(preparation.plan, preparation.layouts, preparation.data, target, options);
  }
  result.message = MergeFailureMessage(result.failure);
  return result;
}

Message LossMessage(const FileLoss& loss) {
  if (loss.fillOnly) {
    return Message("第 {} 行的源文件{}在 {}–{} 的 {} 字节都是填充字节，不写入也不改变映像。", loss.row,
                   Quoted(loss.path), HexText(loss.start), HexText(loss.end - 1), loss.bytes);
  }
  return Message("第 {} 行的源文件{}将丢失 {}–{} 共 {} 字节数据。", loss.row, Quoted(loss.path),
                 HexText(loss.start), HexText(loss.end - 1), loss.bytes);
}

Message HugeFillMessage(const HugeFill& fill, bool suggestBase) {
  const std::string lowest = HexText(fill.address);
  if (suggestBase) {
    return Message("映像将以 {} 字节的填充开始：第 {} 行的源文件{}在它自己的地址 {}。用 --base {} 可让映像从该地址开始。",
                   fill.fill, fill.row, Quoted(fill.path), lowest, lowest);
  }
  return Message("映像将以 {} 字节的填充开始：第 {} 行的源文件{}在它自己的地址 {}。", fill.fill, fill.row,
                 Quoted(fill.path), lowest);
}

}  // namespace quarvel
