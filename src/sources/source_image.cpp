// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/source_image.h"

#include <algorithm>
#include <cerrno>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "sources/elf_scan.h"
#include "sources/source_reader.h"
#include "sources/text_records.h"

namespace quarvel {

namespace {

// Picks the reader for a source, scans the file into a SourceImage and later gives its data back.
// ScanSource lets the reader list the extents, then CheckExtents sorts them, refuses overlaps and
// works out the lowest address and the span. ExtentReader fetches part of one extent from the
// input, copying file bytes for ELF and decoding records again for the other formats. DataSource
// sits on top of it and turns a position into an extent and an offset. Both remember where the
// last read ended, so reading forward is cheap.
std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Hex32(uint64_t value) {
  char text[24];
  // Eight digits are the least, not the most: 2^32 comes out as 0x100000000. The buffer holds all
  // 16 digits of a 64-bit value.
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}


// Sorts the extents by address and refuses overlapping ones, naming the
// lines (program headers) where the two begin, the later one first.
Message CheckExtents(const SourceReader& reader, ByteInput& input, const std::string& name, SourceImage& image) {
  const auto byAddress = [](const DataExtent& a, const DataExtent& b) { return a.address < b.address; };
  // Most files list their data in address order: those are not sorted
  // again, which would take a buffer of half their runs.
  if (!std::is_sorted(image.extents.begin(), image.extents.end(), byAddress)) {
    std::vector<DataExtent>& runs = image.extents.Edit();
    // Stable, so extents with the same address stay in the order the reader listed them.
    std::stable_sort(runs.begin(), runs.end(), byAddress);
  }
  uint64_t end = 0;
  const DataExtent* reaching = nullptr;  // the extent that reaches `end`
  for (const DataExtent& e : image.extents) {
    // Extents that only touch pass: after 0x10 bytes at 0x100, one at 0x110 is accepted and one at
    // 0x10F is not.
    if (reaching && e.address < end) {
      // Places are looked up only once an overlap is found, because for ELF each lookup scans the
      // headers again.
      const uint64_t here = reader.PlaceOf(input, e), there = reader.PlaceOf(input, *reaching);
      const std::string where = Hex32(e.address);
      if (reader.Format() == SourceFormat::Elf) {
        return ElfMessage(name, "phdr[" + std::to_string(std::max(here, there)) + "].p_paddr",
                          Message("与程序头 {} 的数据重叠（地址 {}）", std::min(here, there), where));
      }
      return LineMessage(name, std::max(here, there),
                         Message("与第 {} 行起的数据重叠（地址 {}）", std::min(here, there), where));
    }
    // Widened before adding: 0x100 bytes at 0xFFFFFF00 end at 2^32, which would be 0 in 32 bits
    // and hide an overlap.
    const uint64_t e_end = uint64_t{e.address} + e.length;
    if (e_end > end) {
      end = e_end;
      reaching = &e;
    }
  }
  if (image.extents.empty()) return {};
  image.lowest = image.extents.front().address;
  const uint64_t span = end - image.lowest;
  // Data that fills the whole range from 0 to 0xFFFFFFFF has a span of 2^32, one more than the
  // field can hold.
  if (span > UINT32_MAX) {
    return Message("源文件\"{}\"的数据从 {} 到 {}，跨度达到 4 GiB，无法放入 32 位地址的目标文件。", name,
                   Hex32(image.lowest), Hex32(end - 1));
  }
  image.span = static_cast<uint32_t>(span);
  return {};
}

}  // namespace

SourceFormat FormatFromName(std::string_view path) {
  // The directory is cut off first, so a dot in it is not taken for an extension: "out.elf/image"
  // is Raw.
  const size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return SourceFormat::Raw;
  const std::string extension = Lower(base.substr(dot + 1));
  for (const SourceReader* reader : SourceReaders()) {
    if (reader->Names(extension)) return reader->Format();
  }
  return SourceFormat::Raw;
}

const char* FormatName(SourceFormat format) {
  const SourceReader* reader = ReaderOf(format);
  return reader ? reader->Name() : "raw";
}

// Gives fewer bytes than asked near the end and 0 from the end on, which ExtentReader takes as a
// changed source.
ptrdiff_t MemoryInput::ReadAt(uint64_t pos, void* buffer, size_t size) {
  if (pos >= bytes_.size()) return 0;
  const size_t n = std::min<uint64_t>(size, bytes_.size() - pos);
  std::memcpy(buffer, bytes_.data() + pos, n);
  return static_cast<ptrdiff_t>(n);
}

bool ContentIs(SourceFormat format, ByteInput& input) {
  const SourceReader* reader = ReaderOf(format);
  return reader && reader->Recognises(input);
}

Message ScanSource(SourceFormat format, ByteInput& input, const std::string& name, SourceImage& image) {
  image = SourceImage{};
  image.format = format;
  image.fileLength = input.Length();
  // The format must be one that has a reader, as there is no null test here.
  const SourceReader& reader = *ReaderOf(format);
  Message error = reader.Scan(input, name, image);
  if (!error) error = CheckExtents(reader, input, name, image);
  // Extents found before the fault are dropped, so a failed scan leaves only the format and the
  // file length.
  if (error) image = SourceImage{format, {}, 0, 0, image.fileLength, std::nullopt};
  // The runs keep the room they grew into: the memory past the last run is
  // never touched, where a copy of them to their exact size would hold them
  // twice for a moment.
  return error;
}

// A null records_ marks the ELF path in Read. The cast needs the reader of each other format
// scanned to be a RecordFileReader.
ExtentReader::ExtentReader(ByteInput& input, const SourceImage& image)
    : input_(input),
      image_(image),
      records_(image.format == SourceFormat::Elf ? nullptr : static_cast<const RecordFileReader*>(ReaderOf(image.format))) {}
ExtentReader::~ExtentReader() = default;

ReadStatus ExtentReader::Failed() {
  error_ = lines_ ? lines_->error() : errno;
  return ReadStatus::ReadFailed;
}

ReadStatus ExtentReader::Read(size_t index, uint32_t skip, uint32_t length, uint8_t* out) {
  if (index >= image_.extents.size()) return ReadStatus::Changed;
  const DataExtent& e = image_.extents[index];
  // Written as a subtraction after the test of skip, since skip + length could wrap in 32 bits.
  if (skip > e.length || length > e.length - skip) return ReadStatus::Changed;
  if (input_.Length() != image_.fileLength) return ReadStatus::Changed;
  if (!records_) {
    uint64_t pos = e.origin + skip;
    while (length > 0) {
      const ptrdiff_t got = input_.ReadAt(pos, out, length);
      if (got < 0) {
        error_ = errno;
        return ReadStatus::ReadFailed;
      }
      if (got == 0) return ReadStatus::Changed;
      pos += static_cast<uint64_t>(got);
      out += got;
      length -= static_cast<uint32_t>(got);
    }
    return ReadStatus::Done;
  }
  if (!lines_) lines_ = std::make_unique<LineReader>(input_);
  // Records can only be decoded forward. A read that starts where the last one ended goes on from
  // there; any other seeks to the start of the run and decodes `skip` bytes to nowhere. After
  // bytes 0 to 4095, a skip of 4096 goes on, while one of 100 starts over.
  if (index != extent_ || skip != done_) {
    extent_ = index;
    done_ = 0;
    pendingStart_ = pendingEnd_ = 0;
    // About what the run's records take: two digits a byte and each
    // record's frame.
    lines_->Seek(e.origin, uint64_t{e.length} * 3 + 64);
    if (skip > 0) {
      if (ReadStatus status = Decode(nullptr, skip); status != ReadStatus::Done) return status;
    }
  }
  return Decode(out, length);
}

// Delivers the next `length` bytes of the run, or passes over them when `out` is null. done_
// advances in both cases.
ReadStatus ExtentReader::Decode(uint8_t* out, uint32_t length) {
  while (length > 0) {
    if (pendingStart_ < pendingEnd_) {
      // What a call leaves of a record waits in pending_ for the next: taking 10 bytes of a
      // 16-byte record leaves 6.
      const size_t n = std::min<size_t>(length, pendingEnd_ - pendingStart_);
      if (out) {
        std::memcpy(out, pending_ + pendingStart_, n);
        out += n;
      }
      pendingStart_ += n;
      length -= static_cast<uint32_t>(n);
      done_ += static_cast<uint32_t>(n);
      continue;
    }
    // The run's records follow each other (other records may stand
    // between), so the next data record carries the next bytes.
    LineReader::Line line;
    TextRecord record;
    for (;;) {
      switch (lines_->Next(line)) {
        case LineReader::Result::Line: break;
        case LineReader::Result::ReadFailed: return Failed();
        case LineReader::Result::End:
        case LineReader::Result::TooLong: return ReadStatus::Changed;
      }
      if (line.text.empty()) continue;
      // The scan accepted these lines, so one that no longer parses means the file has changed
      // since.
      if (records_->Parse(line.text, pending_, record)) return ReadStatus::Changed;
      if (record.kind == TextRecord::Kind::End) return ReadStatus::Changed;
      if (record.kind == TextRecord::Kind::Data && record.count > 0) break;
    }
    // record.data points into pending_, so the difference is the number of bytes in front of the
    // data, 4 for Intel HEX.
    pendingStart_ = static_cast<size_t>(record.data - pending_);
    pendingEnd_ = pendingStart_ + record.count;
  }
  return ReadStatus::Done;
}

// Positions are file offsets for ELF, which need no marks. For record files they count decoded
// bytes in extent order, and each mark holds the count before every kMarkEvery-th run.
DataSource::DataSource(ByteInput& input, const SourceImage& image) : image_(image), reader_(input, image) {
  if (image.format == SourceFormat::Elf) return;
  marks_.reserve(image.extents.size() / kMarkEvery + 1);
  uint64_t decoded = 0;
  for (size_t i = 0; i < image.extents.size(); ++i) {
    if (i % kMarkEvery == 0) marks_.push_back(decoded);
    decoded += image.extents[i].length;
  }
}

// On success `from` lies in run extent_, which begins at position start_. False means that no run
// holds it.
bool DataSource::Find(uint64_t from) {
  const DataExtents& runs = image_.extents;
  // ELF offsets need not ascend, so those are searched one by one.
  if (image_.format == SourceFormat::Elf) {
    for (size_t i = 0; i < runs.size(); ++i) {
      if (runs[i].origin <= from && from - runs[i].origin < runs[i].length) {
        extent_ = i;
        start_ = runs[i].origin;
        return true;
      }
    }
    return false;
  }
  // A read that goes on from the one before finds its run at once.
  if (extent_ < runs.size() && from >= start_) {
    if (from - start_ < runs[extent_].length) return true;
    // The test above has failed, so `from` is at or past the end of this run and the subtraction
    // cannot wrap.
    if (extent_ + 1 < runs.size() && from - start_ - runs[extent_].length < runs[extent_ + 1].length) {
      start_ += runs[extent_].length;
      ++extent_;
      return true;
    }
  }
  // Finds the last mark at or before `from`. With marks 0, 5000 and 9000, position 6000 gives mark
  // 2, and the walk starts at run kMarkEvery. The first mark is 0, so a result of 0 means there
  // are no runs.
  const size_t mark = static_cast<size_t>(std::upper_bound(marks_.begin(), marks_.end(), from) - marks_.begin());
  if (mark == 0) return false;
  const size_t marked = (mark - 1) * kMarkEvery;
  // The current run is kept if it lies between the mark and `from`, which shortens the walk.
  if (extent_ >= runs.size() || extent_ < marked || from < start_) {
    extent_ = marked;
    start_ = marks_[mark - 1];
  }
  while (extent_ < runs.size() && from - start_ >= runs[extent_].length) {
    start_ += runs[extent_].length;
    ++extent_;
  }
  return extent_ < runs.size();
}

ReadStatus DataSource::Read(uint64_t from, uint32_t length, uint8_t* out) {
  while (length > 0) {
    if (!Find(from)) return ReadStatus::Changed;
    const uint32_t skip = static_cast<uint32_t>(from - start_);
    // Cuts the read at the end of the run: 100 bytes wanted with 30 left become reads of 30 and
    // 70. If a later part fails, the earlier ones are already in `out`.
    const uint32_t n = std::min(length, image_.extents[extent_].length - skip);
    if (ReadStatus status = reader_.Read(extent_, skip, n, out); status != ReadStatus::Done) return status;
    from += n;
    out += n;
    length -= n;
  }
  return ReadStatus::Done;
}

}  // namespace quarvel
