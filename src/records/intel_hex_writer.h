// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intel HEX records of an image: 16-byte data records with 16-bit addresses,
// an extended linear address record wherever the upper 16 bits change, a
// start address record where a source gave one, and the end-of-file record.

#include "records/record_text.h"
#include "records/record_writer.h"

namespace quarvel {

class IntelHexWriter final : public RecordWriter {
 public:
  explicit IntelHexWriter(RecordSink sink) : text_(std::move(sink), RecordText::Check::TwosComplement) {}

  // Intel HEX has no header: nothing is written.
  bool Begin(std::string_view name) override;
  bool Data(uint32_t address, const uint8_t* bytes, size_t size) override;
  // Type 03 for a segment start, 05 for a linear one, none without `start`
  // (`base` is not written: the format needs no start address), then the
  // end-of-file record.
  bool Finish(const std::optional<RecordStart>& start, uint32_t base) override;

 private:
  void Record(uint8_t type, uint16_t address, const uint8_t* bytes, size_t size);
  void DataRecord(uint32_t at, const uint8_t* bytes, size_t size);

  RecordText text_;
  uint32_t segment_ = 0;  // upper 16 address bits of the last data record
};

}  // namespace quarvel
