// SPDX-License-Identifier: GPL-3.0-or-later
#include "source_fuzz_check.h"

#include <algorithm>
#include <vector>

namespace quarvel {

std::string CheckSourceInput(SourceFormat format, std::string_view data) {
  MemoryInput input(data);
  SourceImage image;
  const std::string error = Worded(ScanSource(format, input, "fuzz", image), Language::Chinese);
  if (!error.empty()) {
    if (error.find("\"fuzz\"") == std::string::npos) return "refusal without the file's name: " + error;
    if (!image.extents.empty() || image.span != 0) return "a refusal kept extents";
    return {};
  }
  uint64_t end = image.lowest;
  for (const DataExtent& e : image.extents) {
    if (e.length == 0) return "empty extent";
    if (e.address < end) return "extents overlap or are out of order";
    end = uint64_t{e.address} + e.length;
    if (end - image.lowest > image.span) return "extent past the span";
    if (format == SourceFormat::Elf && (e.origin > data.size() || e.length > data.size() - e.origin)) {
      return "ELF extent past the input";
    }
  }
  if (!image.extents.empty() && end - image.lowest != image.span) return "span does not end at the last extent";
  if (image.extents.empty() && image.span != 0) return "span without data";
  // The data can never be more than the input describes.
  uint64_t total = 0;
  for (const DataExtent& e : image.extents) total += e.length;
  if (format != SourceFormat::Elf && total > data.size()) return "more data than the input holds";
  ExtentReader whole(input, image);
  ExtentReader pieces(input, image);
  DataSource source(input, image);
  // Where each extent begins in that byte source: ELF, its file offset;
  // records, the data of the extents before it.
  std::vector<uint64_t> offsets;
  uint64_t decoded = 0;
  for (const DataExtent& e : image.extents) {
    offsets.push_back(format == SourceFormat::Elf ? e.origin : decoded);
    decoded += e.length;
  }
  for (size_t i = 0; i < image.extents.size(); ++i) {
    const uint32_t length = image.extents[i].length;
    std::vector<uint8_t> a(length), b(length);
    if (whole.Read(i, 0, length, a.data()) != ReadStatus::Done) return "extent does not read back";
    // In two pieces, the second continuing the first, then the first again
    // after a jump back.
    const uint32_t half = length / 2;
    if (pieces.Read(i, 0, half, b.data()) != ReadStatus::Done ||
        pieces.Read(i, half, length - half, b.data() + half) != ReadStatus::Done) {
      return "extent does not read back in pieces";
    }
    if (a != b) return "pieces differ from the whole";
    if (pieces.Read(i, half, length - half, b.data() + half) != ReadStatus::Done || a != b) return "a jump back reads differently";
    // Through the byte source the merge reads, from the extent's offset.
    std::fill(b.begin(), b.end(), 0);
    if (source.Read(offsets[i], length, b.data()) != ReadStatus::Done || a != b) return "the byte source reads differently";
  }
  // Last extent first: each read a jump back from the one before.
  for (size_t i = image.extents.size(); i-- > 0;) {
    const uint32_t length = image.extents[i].length;
    std::vector<uint8_t> a(length), b(length);
    if (whole.Read(i, 0, length, a.data()) != ReadStatus::Done) return "extent does not read back";
    if (source.Read(offsets[i], length, b.data()) != ReadStatus::Done || a != b) {
      return "the byte source reads differently backwards";
    }
  }
  return {};
}

}  // namespace quarvel
