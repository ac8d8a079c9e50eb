#pragma once
// Intel HEX and S-record text: reading a file line by line, one record of a
// line, and the scan that finds where a file's data records put their bytes.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "language/message.h"
#include "sources/source_image.h"

namespace quarvel {

// The longest line taken, blanks after the record included: a record of 255
// data bytes needs 521 characters.
inline constexpr size_t kMaxRecordLine = 1024;

// Reads lines from a position on, through a buffer no larger than what is
// left of the input (and at most 64 KiB).
class LineReader {
 public:
  enum class Result { Line, End, TooLong, ReadFailed };
  LineReader(ByteInput& input, uint64_t start);
  // The next line without its line break and blanks around it; `start` is
  // the file offset where the line begins.
  Result Next(std::string_view& line, uint64_t& start);

 private:
  ByteInput& input_;
  std::vector<char> buffer_;
  uint64_t bufferPos_;  // file offset of buffer_[0]
  size_t cursor_ = 0;
  size_t fill_ = 0;
  bool ended_ = false;
};

// One record of either format, as read from its line.
struct TextRecord {
  enum class Kind { Data, Other, End, SegmentBase, LinearBase, Start } kind = Kind::Other;
  uint32_t address = 0;  // S-records: the data's address; Intel HEX: the 16-bit offset
  uint32_t value = 0;    // Intel HEX 02/04: the base the record sets; 03/05: the start address
  const uint8_t* data = nullptr;
  uint32_t count = 0;
  uint8_t type = 0;
};

// Parses `line` as a record of `format`; empty on success, otherwise the
// reason ("校验和错误"...). `bytes` holds the decoded bytes `record` points
// into.
Message ParseRecord(SourceFormat format, std::string_view line, uint8_t (&bytes)[260], TextRecord& record);

// Fills `image.extents` (in file order, contiguous records joined) from the
// data records. Empty on success, otherwise the message.
Message ScanTextRecords(SourceFormat format, ByteInput& input, const std::string& name,
                            SourceImage& image);

// The message for a line of a record file: "源文件"x"第 n 行：reason。"
Message LineMessage(const std::string& name, uint64_t line, Message reason);

}  // namespace quarvel
