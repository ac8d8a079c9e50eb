// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The text the record writers share: record lines of hex digit pairs with
// their check byte, built straight into one buffer that goes to the sink
// when enough has gathered, and the cutting of data into records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <memory>
#include <string_view>

#include "records/record_writer.h"

namespace quarvel {

class RecordText {
 public:
  // How a format makes its check byte from the sum of a record's bytes:
  // Intel HEX brings the sum to 0, S-records to 0xFF.
  enum class Check { TwosComplement, OnesComplement };

  // The most bytes one line holds after its lead.
  static constexpr size_t kLineBytes = 255;

  RecordText(RecordSink sink, Check check);

  // A record: `lead`, then the `head` bytes and the `data` bytes (together
  // at most kLineBytes) as two hex digits each, then the check byte of
  // their sum and CR LF.
  void Line(std::string_view lead, const uint8_t* head, size_t headSize, const uint8_t* data, size_t size);

  // `record(address, bytes, length)` for each record the data makes: at most
  // kRecordBytes, none across a multiple of kRecordBytes. Bytes that go on
  // where the last call ended join its last record, which is held back
  // until it is full, another run begins or EndRun. False once the sink has
  // refused some text.
  template <typename Record>
  bool Split(uint32_t address, const uint8_t* bytes, size_t size, Record record) {
    constexpr uint64_t kBytes = RecordWriter::kRecordBytes;
    uint64_t at = address;
    if (heldSize_ > 0 && at != heldAt_ + heldSize_) EndRun(record);
    if (heldSize_ > 0) {
      const size_t length = static_cast<size_t>(std::min<uint64_t>(size, kBytes - at % kBytes));
      std::memcpy(held_ + heldSize_, bytes, length);
      heldSize_ += length;
      at += length;
      bytes += length;
      size -= length;
      if (at % kBytes == 0) EndRun(record);
    }
    while (size > 0 && !failed_) {
      const uint64_t room = kBytes - at % kBytes;
      if (size < room) {
        std::memcpy(held_, bytes, size);
        heldAt_ = at;
        heldSize_ = size;
        break;
      }
      record(static_cast<uint32_t>(at), bytes, static_cast<size_t>(room));
      at += room;
      bytes += room;
      size -= static_cast<size_t>(room);
    }
    return !failed_;
  }

  // The record held back by Split, if any.
  template <typename Record>
  void EndRun(Record record) {
    if (heldSize_ == 0) return;
    const size_t size = heldSize_;
    heldSize_ = 0;
    record(static_cast<uint32_t>(heldAt_), held_, size);
  }

  // Everything held goes to the sink; false once the sink has refused some.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kFlushAt = size_t{256} << 10;
  static constexpr size_t kLongestLine = 2 + 2 * (kLineBytes + 1) + 2;

  RecordSink sink_;
  Check check_;
  std::unique_ptr<char[]> text_;
  size_t used_ = 0;
  bool failed_ = false;
  uint64_t heldAt_ = 0;
  size_t heldSize_ = 0;
  uint8_t held_[RecordWriter::kRecordBytes] = {};
};

}  // namespace quarvel
