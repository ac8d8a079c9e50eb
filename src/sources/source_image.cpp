#include "sources/source_image.h"

#include <algorithm>
#include <cctype>
#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "records/output_formats.h"
#include "sources/elf_scan.h"
#include "sources/text_records.h"

namespace quarvel {

namespace {

std::string Lower(std::string_view text) {
  std::string lower(text);
  for (char& c : lower) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return lower;
}

std::string Hex32(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%08" PRIX64, value);
  return text;
}

bool IsSpace(uint8_t c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v'; }

// Sorts the extents by address and refuses overlapping ones, naming the
// lines (program headers) where the two begin, the later one first.
Message CheckExtents(SourceFormat format, const std::string& name, SourceImage& image) {
  std::stable_sort(image.extents.begin(), image.extents.end(),
                   [](const DataExtent& a, const DataExtent& b) { return a.address < b.address; });
  uint64_t end = 0;
  const DataExtent* reaching = nullptr;  // the extent that reaches `end`
  for (const DataExtent& e : image.extents) {
    if (reaching && e.address < end) {
      const DataExtent& later = e.line > reaching->line ? e : *reaching;
      const DataExtent& earlier = e.line > reaching->line ? *reaching : e;
      const std::string where = Hex32(e.address);
      if (format == SourceFormat::Elf) {
        return ElfMessage(name, "phdr[" + std::to_string(later.line) + "].p_paddr",
                          Message("与程序头 {} 的数据重叠（地址 {}）", earlier.line, where));
      }
      return LineMessage(name, later.line, Message("与第 {} 行起的数据重叠（地址 {}）", earlier.line, where));
    }
    const uint64_t e_end = uint64_t{e.address} + e.length;
    if (e_end > end) {
      end = e_end;
      reaching = &e;
    }
  }
  if (image.extents.empty()) return {};
  image.lowest = image.extents.front().address;
  const uint64_t span = end - image.lowest;
  if (span > UINT32_MAX) {
    return Message("源文件\"{}\"的数据从 {} 到 {}，跨度达到 4 GiB，无法放入 32 位地址的目标文件。", name, Hex32(image.lowest),
                   Hex32(end - 1));
  }
  image.span = static_cast<uint32_t>(span);
  return {};
}

}  // namespace

SourceFormat FormatFromName(std::string_view path) {
  const size_t slash = path.find_last_of("/\\");
  const std::string_view base = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const size_t dot = base.rfind('.');
  if (dot == std::string_view::npos) return SourceFormat::Raw;
  const std::string extension = Lower(base.substr(dot + 1));
  for (const char* e : {"elf", "axf", "out"}) {
    if (extension == e) return SourceFormat::Elf;
  }
  switch (OutputFormatOfExtension(extension).format) {
    case ImageFormat::IntelHex: return SourceFormat::IntelHex;
    case ImageFormat::SRecord: return SourceFormat::SRecord;
    case ImageFormat::Binary: break;
  }
  return SourceFormat::Raw;
}

const char* FormatName(SourceFormat format) {
  switch (format) {
    case SourceFormat::IntelHex: return "Intel HEX";
    case SourceFormat::SRecord: return "S-record";
    case SourceFormat::Elf: return "ELF";
    case SourceFormat::Raw: break;
  }
  return "raw";
}

ptrdiff_t MemoryInput::ReadAt(uint64_t pos, void* buffer, size_t size) {
  if (pos >= bytes_.size()) return 0;
  const size_t n = std::min<uint64_t>(size, bytes_.size() - pos);
  std::memcpy(buffer, bytes_.data() + pos, n);
  return static_cast<ptrdiff_t>(n);
}

bool ContentIs(SourceFormat format, ByteInput& input) {
  uint8_t head[64];
  const ptrdiff_t got = input.ReadAt(0, head, sizeof head);
  if (got <= 0) return false;
  const size_t n = static_cast<size_t>(got);
  if (format == SourceFormat::Elf) return n >= 4 && std::memcmp(head, "\x7F" "ELF", 4) == 0;
  size_t i = 0;
  while (i < n && IsSpace(head[i])) ++i;
  if (i + 1 >= n) return false;
  if (format == SourceFormat::IntelHex) return head[i] == ':' && std::isxdigit(head[i + 1]);
  if (format == SourceFormat::SRecord) return head[i] == 'S' && head[i + 1] >= '0' && head[i + 1] <= '9';
  return false;
}

Message ScanSource(SourceFormat format, ByteInput& input, const std::string& name, SourceImage& image) {
  image = SourceImage{};
  image.format = format;
  image.fileLength = input.Length();
  Message error = format == SourceFormat::Elf ? ScanElf(input, name, image)
                                                  : ScanTextRecords(format, input, name, image);
  if (error.empty()) error = CheckExtents(format, name, image);
  if (!error.empty()) image = SourceImage{format, {}, 0, 0, image.fileLength, std::nullopt};
  return error;
}

ExtentReader::ExtentReader(ByteInput& input, const SourceImage& image, std::string name)
    : input_(input), image_(image), name_(std::move(name)) {}
ExtentReader::~ExtentReader() = default;

Message ExtentReader::Changed() const { return Message("源文件\"{}\"在读取期间被改变。", name_); }

Message ExtentReader::Read(size_t index, uint32_t skip, uint32_t length, uint8_t* out) {
  if (index >= image_.extents.size()) return Changed();
  const DataExtent& e = image_.extents[index];
  if (skip > e.length || length > e.length - skip) return Changed();
  if (input_.Length() != image_.fileLength) return Changed();
  if (image_.format == SourceFormat::Elf) {
    uint64_t pos = e.origin + skip;
    while (length > 0) {
      const ptrdiff_t got = input_.ReadAt(pos, out, length);
      if (got <= 0) return Changed();
      pos += static_cast<uint64_t>(got);
      out += got;
      length -= static_cast<uint32_t>(got);
    }
    return {};
  }
  // The next extent in the file follows the current one's last record.
  const bool nextInFile = extent_ < image_.extents.size() && skip == 0 &&
                          done_ == image_.extents[extent_].length && pendingStart_ == pendingEnd_ &&
                          e.sequence == image_.extents[extent_].sequence + 1;
  if (nextInFile) {
    extent_ = index;
    done_ = 0;
  } else if (index != extent_ || skip != done_) {
    extent_ = index;
    done_ = 0;
    lines_ = std::make_unique<LineReader>(input_, e.origin);
    pendingStart_ = pendingEnd_ = 0;
    // Decoding from the run's first record up to `skip`, a chunk at a time.
    uint8_t scratch[4096];
    while (done_ < skip) {
      const uint32_t n = std::min<uint32_t>(skip - done_, sizeof scratch);
      if (Message error = Decode(scratch, n); !error.empty()) return error;
    }
  }
  return Decode(out, length);
}

// Hands out `length` more bytes of the current run: what is left of the
// last record read, then the data of the records that follow.
Message ExtentReader::Decode(uint8_t* out, uint32_t length) {
  while (length > 0) {
    if (pendingStart_ < pendingEnd_) {
      const size_t n = std::min<size_t>(length, pendingEnd_ - pendingStart_);
      std::memcpy(out, pending_ + pendingStart_, n);
      pendingStart_ += n;
      out += n;
      length -= static_cast<uint32_t>(n);
      done_ += static_cast<uint32_t>(n);
      continue;
    }
    // The run's records follow each other (other records may stand
    // between), so the next data record carries the next bytes.
    std::string_view line;
    uint64_t start = 0;
    uint8_t bytes[260];
    TextRecord record;
    for (;;) {
      if (lines_->Next(line, start) != LineReader::Result::Line) return Changed();
      if (line.empty()) continue;
      if (!ParseRecord(image_.format, line, bytes, record).empty()) return Changed();
      if (record.kind == TextRecord::Kind::End) return Changed();
      if (record.kind == TextRecord::Kind::Data && record.count > 0) break;
    }
    std::memcpy(pending_, record.data, record.count);
    pendingStart_ = 0;
    pendingEnd_ = record.count;
  }
  return {};
}

std::vector<uint64_t> SourceOffsets(const SourceImage& image) {
  std::vector<uint64_t> offsets;
  offsets.reserve(image.extents.size());
  uint64_t decoded = 0;
  for (const DataExtent& e : image.extents) {
    offsets.push_back(image.format == SourceFormat::Elf ? e.origin : decoded);
    decoded += e.length;
  }
  return offsets;
}

DataSource::DataSource(ByteInput& input, const SourceImage& image, std::string name)
    : image_(image), offsets_(SourceOffsets(image)), reader_(input, image, std::move(name)) {}

Message DataSource::Read(uint64_t from, uint32_t length, uint8_t* out) {
  while (length > 0) {
    // The extent holding `from`: the last one beginning at or before it.
    // ELF offsets need not ascend, so those are searched one by one.
    size_t i = 0;
    if (image_.format == SourceFormat::Elf) {
      while (i < offsets_.size() && !(offsets_[i] <= from && from < offsets_[i] + image_.extents[i].length)) ++i;
    } else {
      i = static_cast<size_t>(std::upper_bound(offsets_.begin(), offsets_.end(), from) - offsets_.begin());
      if (i == 0) return reader_.Read(SIZE_MAX, 0, 0, out);
      --i;
    }
    if (i >= offsets_.size() || from - offsets_[i] >= image_.extents[i].length) {
      return reader_.Read(SIZE_MAX, 0, 0, out);  // names the file as changed
    }
    const uint32_t skip = static_cast<uint32_t>(from - offsets_[i]);
    const uint32_t n = std::min(length, image_.extents[i].length - skip);
    if (Message error = reader_.Read(i, skip, n, out); !error.empty()) return error;
    from += n;
    out += n;
    length -= n;
  }
  return {};
}

}  // namespace quarvel
