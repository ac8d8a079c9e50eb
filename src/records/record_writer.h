// SPDX-License-Identifier: GPL-3.0-or-later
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

// The start address a record file ends with: a 32-bit address, or for an
// Intel HEX type 03 record an x86 segment and offset as CS << 16 | IP.
struct RecordStart {
  uint32_t value = 0;
  bool segmented = false;
  // The address as one number: CS * 16 + IP for a segmented one.
  uint32_t Linear() const { return segmented ? (value >> 16) * 16 + (value & 0xFFFF) : value; }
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
  virtual bool Finish(const std::optional<RecordStart>& start, uint32_t base) = 0;
};

}  // namespace quarvel
