#pragma once
// The text the record writers share: a line of hex digit pairs with their
// byte sum, held until enough has gathered for the sink, and the cutting of
// data into records.

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

#include "records/record_writer.h"

namespace quarvel {

class RecordText {
 public:
  explicit RecordText(RecordSink sink);

  // A record: `lead`, then bytes as two hex digits each, summed, then the
  // check byte and CR LF.
  void Open(std::string_view lead);
  void Put(uint8_t byte);
  void Put(const uint8_t* bytes, size_t size);
  uint8_t sum() const { return sum_; }
  void Close(uint8_t check);

  // `record(address, bytes, length)` for each record the data makes: at most
  // kRecordBytes, none across a multiple of kRecordBytes. Text is passed on
  // as it gathers; false once the sink has refused some.
  template <typename Record>
  bool Split(uint32_t address, const uint8_t* bytes, size_t size, Record record) {
    uint64_t at = address;
    while (size > 0 && !failed_) {
      const uint64_t room = RecordWriter::kRecordBytes - at % RecordWriter::kRecordBytes;
      const size_t length = static_cast<size_t>(std::min<uint64_t>(size, room));
      record(static_cast<uint32_t>(at), bytes, length);
      at += length;
      bytes += length;
      size -= length;
      if (text_.size() >= kFlushAt) Flush();
    }
    return !failed_;
  }

  // Everything held goes to the sink; false once the sink has refused some.
  bool Flush();
  bool failed() const { return failed_; }

 private:
  static constexpr size_t kFlushAt = size_t{256} << 10;

  RecordSink sink_;
  std::string text_;
  uint8_t sum_ = 0;
  bool failed_ = false;
};

}  // namespace quarvel
