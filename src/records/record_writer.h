#pragma once
// What every record format's writer does: an image's bytes go in at their
// addresses, finished text goes out through a sink. Each format is a class of
// its own; output_formats.h says which one a target gets.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string_view>

namespace quarvel {

// Takes finished text and returns false when it could not keep it; every
// later call of the writer then fails too.
using RecordSink = std::function<bool(std::string_view text)>;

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
  // not pass it. Calls need not be contiguous.
  virtual bool Data(uint32_t address, const uint8_t* bytes, size_t size) = 0;

  // The end record (with `start` where the format has one), then everything
  // still held goes to the sink.
  virtual bool Finish(uint32_t start) = 0;
};

}  // namespace quarvel
