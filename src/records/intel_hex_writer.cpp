// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/intel_hex_writer.h"

namespace quarvel {

// ':', count, 16-bit address, type, data, and the byte that brings the sum
// of them all to 0.
void IntelHexWriter::Record(uint8_t type, uint16_t address, const uint8_t* bytes, size_t size) {
  // The count has one byte, so a record holds at most 255 data bytes; the address goes high byte
  // first.
  const uint8_t head[4] = {static_cast<uint8_t>(size), static_cast<uint8_t>(address >> 8),
                           static_cast<uint8_t>(address), type};
  text_.Line(":", head, 4, bytes, size);
}

void IntelHexWriter::DataRecord(uint32_t at, const uint8_t* bytes, size_t size) {
  // The segment starts at 0, so an image below 64 KiB gets no type 04 record. For 0x08000010 the
  // upper bytes 08 00 are written first, then the data record at 0x0010. Only the first byte's
  // address is checked, so a piece must not cross a 64 KiB boundary.
  if ((at >> 16) != segment_) {
    segment_ = at >> 16;
    const uint8_t upper[2] = {static_cast<uint8_t>(segment_ >> 8), static_cast<uint8_t>(segment_)};
    Record(4, 0, upper, 2);
  }
  Record(0, static_cast<uint16_t>(at), bytes, size);
}

// Only reports whether the text has already failed.
bool IntelHexWriter::Begin(std::string_view) { return !text_.failed(); }

bool IntelHexWriter::Data(uint32_t address, const uint8_t* bytes, size_t size) {
  return text_.Split(address, bytes, size,
                     [this](uint32_t at, const uint8_t* data, size_t length) { DataRecord(at, data, length); });
}

bool IntelHexWriter::Finish(const std::optional<RecordStart>& start, uint32_t) {
  // Comes first so that data records it produces stand ahead of the start and end records.
  text_.EndRun([this](uint32_t at, const uint8_t* data, size_t length) { DataRecord(at, data, length); });
  if (start) {
    // Both start types carry four bytes, highest first: 0x08000101 is written as 08 00 01 01.
    const uint8_t address[4] = {static_cast<uint8_t>(start->value >> 24), static_cast<uint8_t>(start->value >> 16),
                                static_cast<uint8_t>(start->value >> 8), static_cast<uint8_t>(start->value)};
    Record(start->segmented ? 3 : 5, 0, address, 4);
  }
  // With no data and address 0 this gives the fixed line ":00000001FF", which has to be the last
  // record.
  Record(1, 0, nullptr, 0);
  return text_.Flush();
}

}  // namespace quarvel
