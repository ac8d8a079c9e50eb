#include "sources/text_records.h"

#include <algorithm>
#include <cstring>

namespace quarvel {

namespace {

// Records of one run are joined up to this many bytes, so reading from the
// middle of a run decodes at most this much before it.
constexpr uint32_t kMaxRun = 64 * 1024;

int HexDigit(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  return -1;
}

bool IsBlank(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\f' || c == '\v'; }

// The hex digit pairs of `text` as bytes; false when a character is not a
// hex digit, the count is odd or there are more than `bytes` holds.
bool DecodePairs(std::string_view text, uint8_t (&bytes)[260], size_t& count) {
  if (text.size() % 2 != 0 || text.size() / 2 > sizeof bytes) return false;
  count = text.size() / 2;
  for (size_t i = 0; i < count; ++i) {
    const int high = HexDigit(text[2 * i]);
    const int low = HexDigit(text[2 * i + 1]);
    if (high < 0 || low < 0) return false;
    bytes[i] = static_cast<uint8_t>(high << 4 | low);
  }
  return true;
}

bool AllHex(std::string_view text) {
  return std::all_of(text.begin(), text.end(), [](char c) { return HexDigit(c) >= 0; });
}

Message ParseIntelHex(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) {
  if (line.empty() || line[0] != ':') return Message("不是 Intel HEX 记录");
  size_t n = 0;
  const std::string_view digits = line.substr(1);
  if (!DecodePairs(digits, bytes, n)) return Message(AllHex(digits) ? "记录长度错误" : "记录含有非十六进制字符");
  if (n < 5 || bytes[0] + 5u != n) return Message("记录长度错误");
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  if (sum != 0) return Message("校验和错误");
  record.type = bytes[3];
  record.count = bytes[0];
  record.address = uint32_t{bytes[1]} << 8 | bytes[2];
  record.data = bytes + 4;
  switch (record.type) {
    case 0x00: record.kind = TextRecord::Kind::Data; return {};
    case 0x01: record.kind = TextRecord::Kind::End; return {};
    case 0x02:
    case 0x04:
      if (record.count != 2) return Message("记录长度错误");
      record.kind = record.type == 0x02 ? TextRecord::Kind::SegmentBase : TextRecord::Kind::LinearBase;
      record.value = (uint32_t{bytes[4]} << 8 | bytes[5]) << (record.type == 0x02 ? 4 : 16);
      return {};
    case 0x03:
    case 0x05:
      if (record.count != 4) return Message("记录长度错误");
      record.kind = TextRecord::Kind::Start;
      record.value = uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 8 | bytes[7];
      return {};
    default: {
      static const char digitsOf[] = "0123456789ABCDEF";
      return Message("未知的记录类型 {}", std::string{digitsOf[record.type >> 4], digitsOf[record.type & 15]});
    }
  }
}

Message ParseSRecord(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) {
  if (line.size() < 2 || line[0] != 'S') return Message("不是 S-record 记录");
  const char type = line[1];
  static constexpr int kAddressBytes[10] = {2, 2, 3, 4, -1, 2, 3, 4, 3, 2};
  if (type < '0' || type > '9' || kAddressBytes[type - '0'] < 0) {
    return Message("未知的记录类型 {}", std::string{'S', type});
  }
  record.type = static_cast<uint8_t>(type - '0');
  const size_t addressBytes = static_cast<size_t>(kAddressBytes[record.type]);
  size_t n = 0;
  const std::string_view digits = line.substr(2);
  if (!DecodePairs(digits, bytes, n)) return Message(AllHex(digits) ? "记录长度错误" : "记录含有非十六进制字符");
  if (n < 1 || bytes[0] + 1u != n || bytes[0] < addressBytes + 1) return Message("记录长度错误");
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  if (sum != 0xFF) return Message("校验和错误");
  record.address = 0;
  for (size_t i = 0; i < addressBytes; ++i) record.address = record.address << 8 | bytes[1 + i];
  record.data = bytes + 1 + addressBytes;
  record.count = static_cast<uint32_t>(bytes[0] - addressBytes - 1);
  switch (record.type) {
    case 1:
    case 2:
    case 3: record.kind = TextRecord::Kind::Data; break;
    case 7:
    case 8:
    case 9: record.kind = TextRecord::Kind::End; break;
    default: record.kind = TextRecord::Kind::Other; break;
  }
  return {};
}

}  // namespace

LineReader::LineReader(ByteInput& input, uint64_t start) : input_(input), bufferPos_(start) {
  const uint64_t length = input.Length();
  const uint64_t left = length > start ? length - start : 0;
  buffer_.resize(static_cast<size_t>(std::min<uint64_t>(left + 1, 64 * 1024)));
}

LineReader::Result LineReader::Next(std::string_view& line, uint64_t& start) {
  for (;;) {
    const char* begin = buffer_.data() + cursor_;
    const char* newline = static_cast<const char*>(std::memchr(begin, '\n', fill_ - cursor_));
    if (newline || (ended_ && cursor_ < fill_)) {
      const char* end = newline ? newline : buffer_.data() + fill_;
      start = bufferPos_ + cursor_;
      cursor_ = static_cast<size_t>(end - buffer_.data()) + (newline ? 1 : 0);
      while (end > begin && IsBlank(end[-1])) --end;
      while (begin < end && IsBlank(*begin)) ++begin;
      if (static_cast<size_t>(end - begin) > kMaxRecordLine) return Result::TooLong;
      line = std::string_view(begin, static_cast<size_t>(end - begin));
      return Result::Line;
    }
    if (ended_) return Result::End;
    if (cursor_ > 0) {
      std::memmove(buffer_.data(), begin, fill_ - cursor_);
      bufferPos_ += cursor_;
      fill_ -= cursor_;
      cursor_ = 0;
    }
    if (fill_ == buffer_.size()) {
      // A line longer than the buffer is far past any record's length.
      start = bufferPos_;
      return Result::TooLong;
    }
    const ptrdiff_t got = input_.ReadAt(bufferPos_ + fill_, buffer_.data() + fill_, buffer_.size() - fill_);
    if (got < 0) return Result::ReadFailed;
    if (got == 0) ended_ = true;
    fill_ += static_cast<size_t>(got);
  }
}

Message ParseRecord(SourceFormat format, std::string_view line, uint8_t (&bytes)[260], TextRecord& record) {
  record = TextRecord{};
  return format == SourceFormat::IntelHex ? ParseIntelHex(line, bytes, record) : ParseSRecord(line, bytes, record);
}

Message LineMessage(const std::string& name, uint64_t line, Message reason) {
  return Message("源文件\"{}\"第 {} 行：{}。", name, line, std::move(reason));
}

Message ScanTextRecords(SourceFormat format, ByteInput& input, const std::string& name,
                            SourceImage& image) {
  LineReader reader(input, 0);
  uint8_t bytes[260];
  uint64_t lineNumber = 0;
  uint64_t base = 0;  // Intel HEX: set by 02 and 04 records
  uint64_t dataRecords = 0;  // S-records: S1, S2 and S3 so far, for an S5 or S6 to confirm
  std::string_view line;
  uint64_t start = 0;
  for (;;) {
    const LineReader::Result result = reader.Next(line, start);
    if (result == LineReader::Result::End) return {};
    ++lineNumber;
    if (result == LineReader::Result::ReadFailed) return LineMessage(name, lineNumber, Message("无法读取"));
    if (result == LineReader::Result::TooLong) return LineMessage(name, lineNumber, Message("记录长度错误"));
    if (line.empty()) continue;
    TextRecord record;
    if (Message reason = ParseRecord(format, line, bytes, record); !reason.empty()) {
      return LineMessage(name, lineNumber, reason);
    }
    if (record.kind == TextRecord::Kind::End) {
      if (format == SourceFormat::SRecord) image.start = StartAddress{record.address};
      return {};
    }
    if (record.kind == TextRecord::Kind::Start) {
      image.start = StartAddress{record.value, record.type == 0x03};
      continue;
    }
    if (record.kind == TextRecord::Kind::SegmentBase || record.kind == TextRecord::Kind::LinearBase) {
      base = record.value;
      continue;
    }
    if (format == SourceFormat::SRecord && (record.type == 5 || record.type == 6)) {
      // A count that disagrees means records were lost or added on the way.
      const uint64_t counted = dataRecords % (uint64_t{1} << (record.type == 5 ? 16 : 24));
      if (record.address != counted) {
        return LineMessage(name, lineNumber,
                           Message("计数记录写有 {} 条数据记录，此前实有 {} 条", record.address, counted));
      }
      continue;
    }
    if (record.kind == TextRecord::Kind::Data) ++dataRecords;
    if (record.kind != TextRecord::Kind::Data || record.count == 0) continue;
    const uint64_t address = (format == SourceFormat::IntelHex ? base : 0) + record.address;
    if (address + record.count > (uint64_t{1} << 32)) {
      return LineMessage(name, lineNumber, Message("记录超出 4 GiB 地址范围"));
    }
    if (lineNumber > UINT32_MAX) return LineMessage(name, lineNumber, Message("行数过多"));
    if (!image.extents.empty()) {
      DataExtent& last = image.extents.back();
      if (uint64_t{last.address} + last.length == address && last.length + record.count <= kMaxRun) {
        last.length += record.count;
        continue;
      }
    }
    image.extents.push_back({static_cast<uint32_t>(address), record.count, start,
                             static_cast<uint32_t>(lineNumber), static_cast<uint32_t>(image.extents.size())});
  }
}

}  // namespace quarvel
