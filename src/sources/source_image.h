// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Sources that are not raw bytes: Intel HEX, S-record and ELF files read as
// the memory image they describe, data at addresses with holes between.

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "language/message.h"

namespace quarvel {

enum class SourceFormat { Raw, IntelHex, SRecord, Elf };

// The format a file's name promises: Intel HEX and S-records for the
// extensions that choose them as merge targets (records/output_formats.cpp),
// ELF for .elf .axf .out (any case); Raw for every other name.
SourceFormat FormatFromName(std::string_view path);

// The format's name as users know it ("Intel HEX", "S-record", "ELF").
const char* FormatName(SourceFormat format);

// A run of data at consecutive addresses.
struct DataExtent {
  uint32_t address = 0;
  uint32_t length = 0;
  // ELF: the file offset of the bytes themselves. Records: the file offset
  // of the line of the run's first data record; the bytes are decoded from
  // there on. Records' runs are in file order where their origins are.
  uint64_t origin = 0;
};

// A file's runs, shared by every copy of its image: a merge holds one
// reading of a file of a million runs, however many hands pass it on.
class DataExtents {
 public:
  using const_iterator = std::vector<DataExtent>::const_iterator;
  size_t size() const { return runs_ ? runs_->size() : 0; }
  bool empty() const { return size() == 0; }
  const DataExtent& operator[](size_t i) const { return (*runs_)[i]; }
  const DataExtent& front() const { return runs_->front(); }
  const DataExtent& back() const { return runs_->back(); }
  const_iterator begin() const { return runs_ ? runs_->cbegin() : const_iterator(); }
  const_iterator end() const { return runs_ ? runs_->cend() : const_iterator(); }
  // The runs to change, this copy's own from here on.
  std::vector<DataExtent>& Edit() {
    if (!runs_) {
      runs_ = std::make_shared<std::vector<DataExtent>>();
    } else if (runs_.use_count() > 1) {
      runs_ = std::make_shared<std::vector<DataExtent>>(*runs_);
    }
    return *runs_;
  }

 private:
  std::shared_ptr<std::vector<DataExtent>> runs_;
};

// Where the file says execution starts.
struct StartAddress {
  // The address; for an Intel HEX 03 record its CS:IP as CS << 16 | IP.
  uint32_t value = 0;
  // From an Intel HEX 03 record (a segment and an offset).
  bool segmented = false;
  // The address as one number: CS * 16 + IP for a segmented one.
  uint32_t Linear() const { return segmented ? (value >> 16) * 16 + (value & 0xFFFF) : value; }
  bool operator==(const StartAddress&) const = default;
};

struct SourceImage {
  SourceFormat format = SourceFormat::Raw;
  // Ascending by address, disjoint.
  DataExtents extents;
  // The lowest address holding data and the span up to the highest one
  // plus one (both 0 when the file holds no data): the file's bytes are the
  // span, its holes filled.
  uint32_t lowest = 0;
  uint32_t span = 0;
  // The length of the file read, so a change before its bytes are copied
  // is noticed.
  uint64_t fileLength = 0;
  // An ELF file's entry point (none when it is 0 or beyond 32 bits), an
  // Intel HEX 03 or 05 record's address, an S7, S8 or S9 record's address;
  // none when the file has no such record.
  std::optional<StartAddress> start;
};

// Where a scanner reads from: a file, or memory for the tests and fuzzers.
class ByteInput {
 public:
  virtual ~ByteInput() = default;
  virtual uint64_t Length() const = 0;
  // Up to `size` bytes at `pos`: the count read, 0 at the end, -1 on failure.
  virtual ptrdiff_t ReadAt(uint64_t pos, void* buffer, size_t size) = 0;
};

class MemoryInput : public ByteInput {
 public:
  explicit MemoryInput(std::string_view bytes) : bytes_(bytes) {}
  uint64_t Length() const override { return bytes_.size(); }
  ptrdiff_t ReadAt(uint64_t pos, void* buffer, size_t size) override;

 private:
  std::string_view bytes_;
};

// Whether `input` is read as `format` (not Raw): its reader recognises it.
bool ContentIs(SourceFormat format, ByteInput& input);

// Reads the layout of `input` in `format` (not Raw). Empty on success;
// otherwise why it is refused, naming `name` and the line or ELF field.
// Never allocates more than the input can describe nor reads past it.
Message ScanSource(SourceFormat format, ByteInput& input, const std::string& name, SourceImage& image);

// How reading a scanned file's data ended.
enum class ReadStatus {
  Done,
  Changed,     // the file no longer holds what the scan found (grown, cut, rewritten)
  ReadFailed,  // the system could not read it (error())
};

// Puts the bytes of extent `index`, from `skip` on, `length` of them, into
// `out` (which holds at least `length` bytes). One line reader serves every
// call: calls that go on where the previous one ended read nothing again,
// and a jump to a place its buffer holds reads nothing at all.
class LineReader;
class RecordFileReader;
class ExtentReader {
 public:
  ExtentReader(ByteInput& input, const SourceImage& image);
  ~ExtentReader();
  ReadStatus Read(size_t index, uint32_t skip, uint32_t length, uint8_t* out);
  // errno of the last ReadFailed.
  int error() const { return error_; }

 private:
  // Hands out (or with `out` null, passes over) `length` more bytes.
  ReadStatus Decode(uint8_t* out, uint32_t length);
  ReadStatus Failed();

  ByteInput& input_;
  const SourceImage& image_;
  const RecordFileReader* records_ = nullptr;
  // Where the decoding stands: the extent, how far into it, the lines
  // after the last record read, and the rest of that record's data not yet
  // handed out.
  size_t extent_ = SIZE_MAX;
  uint32_t done_ = 0;
  std::unique_ptr<LineReader> lines_;
  uint8_t pending_[260] = {};
  size_t pendingStart_ = 0;
  size_t pendingEnd_ = 0;
  int error_ = 0;
};

// A file with data at addresses read as its byte source: ELF, the file
// itself (file offsets); records, their decoded data, extent after extent in
// address order (counted in data bytes).
class DataSource {
 public:
  DataSource(ByteInput& input, const SourceImage& image);
  // `length` bytes from `from` on into `out`.
  ReadStatus Read(uint64_t from, uint32_t length, uint8_t* out);
  int error() const { return reader_.error(); }

 private:
  // Moves the cursor to the extent holding `from`; false when none does.
  bool Find(uint64_t from);

  const SourceImage& image_;
  // Records: where the bytes of every kMarkEvery-th extent begin, so a read
  // anywhere walks past a few extents at most; reads that go on from the
  // last one walk none.
  static constexpr size_t kMarkEvery = 64;
  std::vector<uint64_t> marks_;
  size_t extent_ = SIZE_MAX;  // the cursor, and where that extent's bytes begin
  uint64_t start_ = 0;
  ExtentReader reader_;
};

}  // namespace quarvel
