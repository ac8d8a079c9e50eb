// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intel HEX and S-record text: reading a file line by line, one record of a
// line, and the scan both formats share; each format's own rules live in
// its reader.

#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "sources/source_reader.h"

namespace quarvel {

// The longest line taken, blanks after the record included: a record of 255
// data bytes needs 521 characters.
inline constexpr size_t kMaxRecordLine = 1024;

// Reads lines through one buffer (at most 64 KiB, never more than the input
// needs). A seek to a place the buffer holds reads nothing; elsewhere it
// reads about what the caller expects to need, then on in whole buffers.
class LineReader {
 public:
  enum class Result { Line, End, TooLong, ReadFailed };
  struct Line {
    std::string_view text;  // without its line break and the blanks around it
    uint64_t start = 0;     // the file offset where the line begins
    bool blanks = false;    // not empty, but nothing besides blanks
  };
  explicit LineReader(ByteInput& input);
  // Reading goes on at `pos`; `expect` is about how many bytes from there
  // the caller will read before seeking elsewhere.
  void Seek(uint64_t pos, uint64_t expect);
  Result Next(Line& line);
  // errno of the last ReadFailed.
  int error() const { return error_; }

 private:
  ByteInput& input_;
  size_t capacity_;
  std::unique_ptr<char[]> buffer_;
  uint64_t bufferPos_ = 0;  // file offset of buffer_[0]
  size_t cursor_ = 0;
  size_t fill_ = 0;
  bool ended_ = false;    // the input ends at bufferPos_ + fill_
  uint64_t expect_ = 0;   // bytes the next read is sized for; 0: a whole buffer
  int error_ = 0;
};

// One record of either format, as read from its line.
struct TextRecord {
  enum class Kind { Data, Other, End, SegmentBase, LinearBase, Start, Count } kind = Kind::Other;
  uint32_t address = 0;  // S-records: the data's address; Intel HEX: the 16-bit offset
  uint32_t value = 0;    // Intel HEX 02/04: the base; 03/05: the start address; S5/S6: the count
  const uint8_t* data = nullptr;
  uint32_t count = 0;
  uint8_t type = 0;
};

// The records of one file as a scan reads them.
struct RecordScan {
  SourceImage& image;
  uint64_t line = 0;          // the current line's number, 1 for the first
  uint64_t origin = 0;        // the current line's file offset
  uint64_t base = 0;          // Intel HEX: set by 02 and 04 records
  bool segmented = false;     // Intel HEX: the base came from a 02 record
  uint64_t dataRecords = 0;   // S-records: S1, S2 and S3 so far
  uint64_t startLine = 0;     // the line of the start address record, 0 before one
  bool ended = false;         // the end record was read
  // A data record's bytes at `address`, joined to the run before when they
  // follow it. Refused past 4 GiB.
  Message AddData(uint64_t address, uint32_t count);
};

// What Intel HEX and S-record readers share: lines, blanks, the scan loop
// and the decoding of a run's bytes.
class RecordFileReader : public SourceReader {
 public:
  bool Recognises(ByteInput& input) const override;
  Message Scan(ByteInput& input, const std::string& name, SourceImage& image) const override;
  uint64_t PlaceOf(ByteInput& input, const DataExtent& extent) const override;

  // Parses one line as a record; empty on success, otherwise the reason.
  // `bytes` holds the decoded bytes `record` points into.
  virtual Message Parse(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) const = 0;
  // Takes a parsed record into the scan; empty or the reason for refusing
  // the line.
  virtual Message Take(const TextRecord& record, RecordScan& scan) const = 0;

 protected:
  // The character every record line begins with.
  virtual char Mark() const = 0;
};

// The hex digit pairs of `text` as bytes; false when a character is not a
// hex digit, the count is odd or there are more than `bytes` holds.
bool DecodePairs(std::string_view text, uint8_t (&bytes)[260], size_t& count);
// The reason for digits DecodePairs refuses.
Message BadDigits(std::string_view text);

// The message for a line of a record file: "源文件"x"第 n 行：reason。"
Message LineMessage(const std::string& name, uint64_t line, Message reason);

}  // namespace quarvel
