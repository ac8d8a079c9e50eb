// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Motorola S-records of an image: an S0 header holding the target's name, S3
// data records with 32-bit addresses and an S7 record with the start address.

#include "records/record_text.h"
#include "records/record_writer.h"

namespace quarvel {

class SRecordWriter final : public RecordWriter {
 public:
  // The most bytes of a name the S0 record holds.
  static constexpr size_t kHeaderBytes = 64;

  explicit SRecordWriter(RecordSink sink) : text_(std::move(sink), RecordText::Check::OnesComplement) {}

  // The S0 record: `name` as it stands, cut to kHeaderBytes and then back to
  // the end of its last whole UTF-8 character.
  bool Begin(std::string_view name) override;
  bool Data(uint32_t address, const uint8_t* bytes, size_t size) override;
  // S7 with `start` as a 32-bit address, or with `base` without one.
  bool Finish(const std::optional<RecordStart>& start, uint32_t base) override;

 private:
  void Record(char type, uint32_t address, const uint8_t* bytes, size_t size);

  RecordText text_;
};

}  // namespace quarvel
