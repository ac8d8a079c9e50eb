// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/intel_hex_reader.h"

#include "records/output_formats.h"

namespace quarvel {

// Reads Intel HEX in two steps, and takes its extensions from the table of output formats, so
// reading and writing agree on them. Parse checks one line and turns it into a record without any
// state of the file. Take then applies the record to the scan, where the latest base record shifts
// the data records that follow it.
bool IntelHexReader::Names(std::string_view extension) const {
  for (const std::string& e : OutputFormatOf(ImageFormat::IntelHex).extensions) {
    if (e == extension) return true;
  }
  return false;
}

// record.data points into `bytes`, so it holds only until that buffer is used again. The largest
// record, 255 data bytes and 5 others, fills the 260 exactly.
Message IntelHexReader::Parse(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) const {
  record = TextRecord{};
  if (line.empty() || line[0] != ':') return Message("不是 Intel HEX 记录");
  size_t n = 0;
  const std::string_view digits = line.substr(1);
  if (!DecodePairs(digits, bytes, n)) return BadDigits(digits);
  // The 5 are count, two address bytes, type and checksum, so a count of 0x10 needs 21 bytes.
  if (n < 5 || bytes[0] + 5u != n) return Message("记录长度错误");
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  // The checksum byte brings the sum to 0 modulo 256: 00 00 00 01 FF adds up to 0x100.
  if (sum != 0) return Message("校验和错误");
  record.type = bytes[3];
  record.count = bytes[0];
  record.address = uint32_t{bytes[1]} << 8 | bytes[2];
  record.data = bytes + 4;
  switch (record.type) {
    case 0x00: record.kind = TextRecord::Kind::Data; return {};
    case 0x01:
      if (record.count != 0) return Message("结束记录带有数据");
      record.kind = TextRecord::Kind::End;
      return {};
    case 0x02:
    case 0x04:
      if (record.count != 2) return Message("记录长度错误");
      if (record.address != 0) return Message("扩展地址记录的地址字段不是 0000");
      record.kind = record.type == 0x02 ? TextRecord::Kind::SegmentBase : TextRecord::Kind::LinearBase;
      // A value of 0x1000 becomes 0x10000 as a segment and 0x10000000 as a linear base.
      record.value = (uint32_t{bytes[4]} << 8 | bytes[5]) << (record.type == 0x02 ? 4 : 16);
      return {};
    case 0x03:
    case 0x05:
      if (record.count != 4) return Message("记录长度错误");
      if (record.address != 0) return Message("起始地址记录的地址字段不是 0000");
      record.kind = TextRecord::Kind::Start;
      record.value = uint32_t{bytes[4]} << 24 | uint32_t{bytes[5]} << 16 | uint32_t{bytes[6]} << 8 | bytes[7];
      return {};
    default: {
      static const char digitsOf[] = "0123456789ABCDEF";
      return Message("未知的记录类型 {}", std::string{digitsOf[record.type >> 4], digitsOf[record.type & 15]});
    }
  }
}

Message IntelHexReader::Take(const TextRecord& record, RecordScan& scan) const {
  switch (record.kind) {
    case TextRecord::Kind::Data:
      // Inside a 02 segment, readers disagree on bytes past its end: some
      // wrap them to the segment's start, others go on above it.
      if (scan.segmented && record.address + record.count > 0x10000) {
        return Message("数据越过所在 64 KiB 段的末尾，各读取工具对此理解不一");
      }
      return scan.AddData(scan.base + record.address, record.count);
    case TextRecord::Kind::End: scan.ended = true; return {};
    case TextRecord::Kind::SegmentBase:
    case TextRecord::Kind::LinearBase:
      // A base replaces the one before it, and a linear one also lifts the 64 KiB limit on data.
      scan.base = record.value;
      scan.segmented = record.kind == TextRecord::Kind::SegmentBase;
      return {};
    case TextRecord::Kind::Start:
      // Types 03 and 05 share this kind, so one of each is refused as well.
      if (scan.startLine != 0) return Message("起始地址记录重复，第 {} 行已有一条", scan.startLine);
      scan.startLine = scan.line;
      scan.image.start = StartAddress{record.value, record.type == 0x03};
      return {};
    case TextRecord::Kind::Other:
    case TextRecord::Kind::Count: break;
  }
  return {};
}

}  // namespace quarvel
