/*
 * Builds Intel HEX lines in text_, which also supplies the checksum sum and the failure state.
 * Data has Split call back with pieces of the input, and each piece becomes a data record.
 */
#include "records/intel_hex_writer.h"

namespace quarvel {

// ':', count, 16-bit address, type, data, and the byte that brings the sum
// of them all to 0.
void IntelHexWriter::Record(uint8_t type, uint16_t address, const uint8_t* bytes, size_t size) {
  text_.Open(":");
  text_.Put(static_cast<uint8_t>(size));
  text_.Put(static_cast<uint8_t>(address >> 8));
  text_.Put(static_cast<uint8_t>(address));
  text_.Put(type);
  text_.Put(bytes, size);
  text_.Close(static_cast<uint8_t>(-text_.sum()));
}

bool IntelHexWriter::Begin(std::string_view) { return !text_.failed(); }

bool IntelHexWriter::Data(uint32_t address, const uint8_t* bytes, size_t size) {
  return text_.Split(address, bytes, size, [this](uint32_t at, const uint8_t* data, size_t length) {
    // The upper half must be written before the data that relies on it: 0x00012340 needs segment
    // 1, then a record at 2340.
    if ((at >> 16) != segment_) {
      segment_ = at >> 16;
      const uint8_t upper[2] = {static_cast<uint8_t>(segment_ >> 8), static_cast<uint8_t>(segment_)};
      Record(4, 0, upper, 2);
    }
    Record(0, static_cast<uint16_t>(at), data, length);
  });
}

bool IntelHexWriter::Finish(uint32_t) {
  Record(1, 0, nullptr, 0);
  return text_.Flush();
}

}  // namespace quarvel
