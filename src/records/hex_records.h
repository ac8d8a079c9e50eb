#pragma once
// Intel HEX and Motorola S-record text of an image, for flash programmers
// that take records rather than raw bytes. Written as a stream: bytes go in
// at their addresses, finished text goes out through a sink.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>

namespace quarvel {

enum class RecordFormat { IntelHex, SRecord };

class HexRecordWriter {
 public:
  // Data bytes per record; records also end at every multiple of this
  // address, so none crosses a 64 KiB segment.
  static constexpr uint32_t kRecordBytes = 16;

  // `sink` takes finished text and returns false when it could not keep it;
  // every later call then fails too.
  HexRecordWriter(RecordFormat format, std::function<bool(std::string_view)> sink);

  // The S0 header record (S-records only), holding the first 64 bytes of
  // `name`.
  bool Begin(std::string_view name);

  // `size` bytes placed from `address`; address + size may reach 2^32 but
  // not pass it. Calls need not be contiguous.
  bool Data(uint32_t address, const uint8_t* bytes, size_t size);

  // The end record (S7 with `start`, or the Intel HEX end-of-file record),
  // then everything still held goes to the sink.
  bool Finish(uint32_t start);

 private:
  void Record(int type, uint32_t address, const uint8_t* bytes, size_t size);
  bool Flush();

  RecordFormat format_;
  std::function<bool(std::string_view)> sink_;
  std::string text_;
  uint32_t segment_ = 0;  // upper 16 address bits of the last Intel HEX record
  bool failed_ = false;
};

}  // namespace quarvel
