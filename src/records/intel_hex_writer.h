#pragma once
// Intel HEX records of an image: 16-byte data records with 16-bit addresses,
// an extended linear address record wherever the upper 16 bits change, and
// the end-of-file record.

#include "records/record_text.h"
#include "records/record_writer.h"

namespace quarvel {

class IntelHexWriter final : public RecordWriter {
 public:
  explicit IntelHexWriter(RecordSink sink) : text_(std::move(sink)) {}

  // Intel HEX has no header: nothing is written.
  bool Begin(std::string_view name) override;
  bool Data(uint32_t address, const uint8_t* bytes, size_t size) override;
  // The end-of-file record; the format has no room for `start`.
  bool Finish(uint32_t start) override;

 private:
  void Record(uint8_t type, uint16_t address, const uint8_t* bytes, size_t size);

  RecordText text_;
  uint32_t segment_ = 0;  // upper 16 address bits of the last data record
};

}  // namespace quarvel
