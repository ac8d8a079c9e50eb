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
  // there on.
  uint64_t origin = 0;
  // Records: that line's number, 1 for the first line. ELF: the program
  // header's index.
  uint32_t line = 0;
  // Records: the extent's place in file order, so reading can go on from
  // one extent to the next in the file without starting again.
  uint32_t sequence = 0;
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
  std::vector<DataExtent> extents;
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

// Whether the bytes begin as the format's files do: ':' and a hex digit
// (Intel HEX), 'S' and a digit (S-records), the ELF magic. Leading blanks
// and line breaks are skipped for the text formats.
bool ContentIs(SourceFormat format, ByteInput& input);

// Reads the layout of `input` in `format` (not Raw). Empty on success;
// otherwise why it is refused, naming `name` and the line or ELF field.
// Never allocates more than the input can describe nor reads past it.
Message ScanSource(SourceFormat format, ByteInput& input, const std::string& name, SourceImage& image);

// Puts the bytes of extent `index`, from `skip` on, `length` of them, into
// `out` (which holds at least `length` bytes). Sequential calls continue
// where the previous one ended without reading the file again from the
// start of the extent. Empty on success, otherwise why it failed.
class LineReader;
class ExtentReader {
 public:
  ExtentReader(ByteInput& input, const SourceImage& image, std::string name);
  ~ExtentReader();
  Message Read(size_t index, uint32_t skip, uint32_t length, uint8_t* out);

 private:
  Message Decode(uint8_t* out, uint32_t length);
  Message Changed() const;

  ByteInput& input_;
  const SourceImage& image_;
  std::string name_;
  // Where the decoding stands: the extent, how far into it, the lines
  // after the last record read, and the rest of that record's data not yet
  // handed out.
  size_t extent_ = SIZE_MAX;
  uint32_t done_ = 0;
  std::unique_ptr<LineReader> lines_;
  uint8_t pending_[256] = {};
  size_t pendingStart_ = 0;
  size_t pendingEnd_ = 0;
};

// Where each extent's bytes begin in the file's byte source: ELF, the file
// itself (file offsets); records, their decoded data, extent after extent in
// address order (counted in data bytes).
std::vector<uint64_t> SourceOffsets(const SourceImage& image);

// A file with data at addresses read as its byte source (see SourceOffsets).
class DataSource {
 public:
  DataSource(ByteInput& input, const SourceImage& image, std::string name);
  // `length` bytes from `from` on into `out`. Empty on success, otherwise
  // why it failed (the file changed since it was scanned).
  Message Read(uint64_t from, uint32_t length, uint8_t* out);

 private:
  const SourceImage& image_;
  std::vector<uint64_t> offsets_;
  ExtentReader reader_;
};

}  // namespace quarvel
