#pragma once
// What every record format's writer does: an image's bytes go in at their
// addresses, finished text goes out through a sink. Each format is a class of
// its own; output_formats.h says which one a target gets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <string_view>

namespace quarvel {

// Takes finished text and returns false when it could not keep it; every
// later call of the writer then fails too.
using RecordSink = std::function<bool(std::string_view text)>;

// Where the program starts: a 32-bit address, or an x86 segment and offset
// as Intel HEX type 03 records hold them.
struct StartAddress {
  enum class Kind { Linear, Segment };
  Kind kind = Kind::Linear;
  uint32_t address = 0;  // Linear
  uint16_t segment = 0;  // Segment: CS and IP
  uint16_t offset = 0;
  // The 32-bit address it stands for (CS × 16 + IP for a segment).
  uint32_t Linear() const { return kind == Kind::Linear ? address : (uint32_t{segment} << 4) + offset; }
  bool operator==(const StartAddress&) const = default;
};

class RecordWriter {
 public:
  // Data bytes per record; records also end at every multiple of this
  // address, so none crosses a 64 KiB segment.
  static constexpr uint32_t kRecordBytes = 16;

  virtual ~RecordWriter() = default;

  // Whatever comes before the data: a header naming `name` where the format
  // has one.
  virtual bool Begin(std::string_view name) = 0;

  // `size` bytes placed from `address`; address + size may reach 2^32 but
  // not pass it. Calls need not be contiguous; one that goes on where the
  // call before ended goes on in the same record, so how the bytes were
  // handed over never shows in the text.
  virtual bool Data(uint32_t address, const uint8_t* bytes, size_t size) = 0;

  // The start-address record of `start`, where the format has one and a
  // source gave one; a format whose files always end with a start address
  // takes `base` without it. Then the end record, and everything still held
  // goes to the sink.
  virtual bool Finish(const std::optional<StartAddress>& start, uint32_t base) = 0;
};

}  // namespace quarvel
