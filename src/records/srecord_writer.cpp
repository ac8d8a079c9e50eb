// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/srecord_writer.h"

#include "encoding/utf8_text.h"

namespace quarvel {

// 'S', type, count (address, data and checksum bytes), address of 2 (S0) or
// 4 (S3, S7) bytes, data, and the one's complement of the sum of count,
// address and data.
void SRecordWriter::Record(char type, uint32_t address, const uint8_t* bytes, size_t size) {
  const size_t addressBytes = type == '0' ? 2 : 4;
  const char lead[] = {'S', type};
  uint8_t head[5] = {static_cast<uint8_t>(addressBytes + size + 1)};
  for (size_t i = 0; i < addressBytes; ++i) head[1 + i] = static_cast<uint8_t>(address >> (8 * (addressBytes - 1 - i)));
  text_.Line(std::string_view(lead, 2), head, 1 + addressBytes, bytes, size);
}

bool SRecordWriter::Begin(std::string_view name) {
  // A programmer that shows the header as text must not get half a
  // character. An ill-formed part of a name counts as one character.
  size_t kept = 0;
  while (kept < name.size()) {
    const size_t next = kept + Utf8StepAt(name, kept).length;
    if (next > kHeaderBytes) break;
    kept = next;
  }
  Record('0', 0, reinterpret_cast<const uint8_t*>(name.data()), kept);
  return !text_.failed();
}

bool SRecordWriter::Data(uint32_t address, const uint8_t* bytes, size_t size) {
  return text_.Split(address, bytes, size, [this](uint32_t at, const uint8_t* data, size_t length) {
    Record('3', at, data, length);
  });
}

bool SRecordWriter::Finish(const std::optional<RecordStart>& start, uint32_t base) {
  text_.EndRun([this](uint32_t at, const uint8_t* data, size_t length) { Record('3', at, data, length); });
  Record('7', start ? start->Linear() : base, nullptr, 0);
  return text_.Flush();
}

}  // namespace quarvel
