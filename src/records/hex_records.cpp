/*
 * Formats bytes as record lines in text_ and hands them to the sink in large blocks. Begin comes
 * first, then Data as often as needed, then Finish, which sends what is left. Once the sink
 * refuses a block, failed_ stays set and the sink is not called again.
 */
#include "records/hex_records.h"

#include <algorithm>

namespace quarvel {

namespace {

constexpr size_t kFlushAt = size_t{256} << 10;
constexpr char kDigits[] = "0123456789ABCDEF";

void PutByte(std::string& text, uint8_t byte) {
  text += kDigits[byte >> 4];
  text += kDigits[byte & 0xF];
}

}  // namespace

HexRecordWriter::HexRecordWriter(RecordFormat format, std::function<bool(std::string_view)> sink)
    : format_(format), sink_(std::move(sink)) {
  // The slack holds the records that carry the text past kFlushAt, so Data does not make the
  // buffer grow.
  text_.reserve(kFlushAt + 256);
}

// Intel HEX: ':' count, 16-bit address, type, data, and the byte that brings
// the sum of them all to 0. S-records: 'S' type, count (address, data and
// checksum bytes), address of 2 (S0) or 4 (S3, S7) bytes, data, and the one's
// complement of the sum of count, address and data.
void HexRecordWriter::Record(int type, uint32_t address, const uint8_t* bytes, size_t size) {
  uint8_t sum = 0;
  const auto put = [&](uint8_t byte) {
    PutByte(text_, byte);
    sum = static_cast<uint8_t>(sum + byte);
  };
  if (format_ == RecordFormat::IntelHex) {
    text_ += ':';
    put(static_cast<uint8_t>(size));
    put(static_cast<uint8_t>(address >> 8));
    put(static_cast<uint8_t>(address));
    put(static_cast<uint8_t>(type));
    for (size_t i = 0; i < size; ++i) put(bytes[i]);
    // The checksum bypasses put so that it is not added to the sum. The end record sums to 1,
    // giving FF: ":00000001FF".
    PutByte(text_, static_cast<uint8_t>(-sum));
  } else {
    const int addressBytes = type == 0 ? 2 : 4;
    text_ += 'S';
    text_ += static_cast<char>('0' + type);
    // An S3 record with 16 data bytes counts 4 + 16 + 1 = 21, written as 15 in hex.
    put(static_cast<uint8_t>(addressBytes + size + 1));
    for (int shift = (addressBytes - 1) * 8; shift >= 0; shift -= 8) put(static_cast<uint8_t>(address >> shift));
    for (size_t i = 0; i < size; ++i) put(bytes[i]);
    PutByte(text_, static_cast<uint8_t>(~sum));
  }
  text_ += "\r\n";
}

bool HexRecordWriter::Flush() {
  if (!failed_ && !text_.empty() && !sink_(text_)) failed_ = true;
  // The text is dropped even after a failure, which keeps memory bounded.
  text_.clear();
  return !failed_;
}

bool HexRecordWriter::Begin(std::string_view name) {
  if (format_ == RecordFormat::SRecord) {
    name = name.substr(0, 64);
    Record(0, 0, reinterpret_cast<const uint8_t*>(name.data()), name.size());
  }
  return !failed_;
}

bool HexRecordWriter::Data(uint32_t address, const uint8_t* bytes, size_t size) {
  // 64 bits let the position reach 2^32 after the last byte without wrapping to 0.
  uint64_t at = address;
  while (size > 0 && !failed_) {
    // The first record is cut short to reach a 16-byte boundary: 40 bytes from 0x1005 go out as
    // 11, 16 and 13.
    const size_t length = static_cast<size_t>(std::min<uint64_t>(size, kRecordBytes - at % kRecordBytes));
    const uint32_t here = static_cast<uint32_t>(at);
    if (format_ == RecordFormat::IntelHex) {
      // segment_ starts at 0, so data below 64 KiB needs no type 4 record. Address 0x08000000
      // first writes ":020000040800F2".
      if ((here >> 16) != segment_) {
        segment_ = here >> 16;
        const uint8_t upper[2] = {static_cast<uint8_t>(segment_ >> 8), static_cast<uint8_t>(segment_)};
        Record(4, 0, upper, 2);
      }
      Record(0, here & 0xFFFF, bytes, length);
    } else {
      Record(3, here, bytes, length);
    }
    at += length;
    bytes += length;
    size -= length;
    if (text_.size() >= kFlushAt) Flush();
  }
  // True can still mean text is waiting in the buffer; a sink failure may first show in a later
  // call or in Finish.
  return !failed_;
}

bool HexRecordWriter::Finish(uint32_t start) {
  if (format_ == RecordFormat::IntelHex) {
    Record(1, 0, nullptr, 0);
  } else {
    Record(7, start, nullptr, 0);
  }
  return Flush();
}

}  // namespace quarvel
