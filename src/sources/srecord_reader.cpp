// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/srecord_reader.h"

#include "records/output_formats.h"

namespace quarvel {

// Parses S-record lines and applies them to a scan. Parse checks a line's form, length and
// checksum on its own and sorts it into a kind; Take then acts on that kind with what the scan has
// gathered so far. The record's data pointer leads into the caller's byte buffer, so it holds only
// until the next line is decoded there.
bool SRecordReader::Names(std::string_view extension) const {
  for (const std::string& e : OutputFormatOf(ImageFormat::SRecord).extensions) {
    if (e == extension) return true;
  }
  return false;
}

Message SRecordReader::Parse(std::string_view line, uint8_t (&bytes)[260], TextRecord& record) const {
  record = TextRecord{};
  if (line.empty() || line[0] != 'S') return Message("不是 S-record 记录");
  if (line.size() < 2) return Message("记录长度错误");
  const char type = line[1];
  // The address bytes of each type; S5 and S6 counts take every byte
  // before the checksum, whatever their number.
  static constexpr int kAddressBytes[10] = {2, 2, 3, 4, -1, 0, 0, 4, 3, 2};
  if (type < '0' || type > '9' || kAddressBytes[type - '0'] < 0) {
    return Message("未知的记录类型 {}", std::string{'S', type});
  }
  record.type = static_cast<uint8_t>(type - '0');
  const bool count = record.type == 5 || record.type == 6;
  size_t n = 0;
  const std::string_view digits = line.substr(2);
  if (!DecodePairs(digits, bytes, n)) return BadDigits(digits);
  // The first byte counts those after it: S1050100ABCD81 decodes to 6 bytes, the first being 5,
  // which leaves 2 for the address, 2 of data and the checksum. Testing n first keeps a line
  // without digits from reading bytes[0].
  if (n < 1 || bytes[0] + 1u != n) return Message("记录长度错误");
  const size_t addressBytes = count ? bytes[0] - 1u : static_cast<size_t>(kAddressBytes[record.type]);
  if (bytes[0] < addressBytes + 1 || (count && (addressBytes < 1 || addressBytes > 4))) return Message("记录长度错误");
  uint8_t sum = 0;
  for (size_t i = 0; i < n; ++i) sum = static_cast<uint8_t>(sum + bytes[i]);
  // The checksum is the complement of the other bytes' sum, so adding it too must give 0xFF:
  // 05+01+00+AB+CD ends in 7E, and 7E+81 is FF.
  if (sum != 0xFF) return Message("校验和错误");
  uint32_t address = 0;
  for (size_t i = 0; i < addressBytes; ++i) address = address << 8 | bytes[1 + i];
  record.address = address;
  record.data = bytes + 1 + addressBytes;
  record.count = static_cast<uint32_t>(bytes[0] - addressBytes - 1);
  switch (record.type) {
    case 1:
    case 2:
    case 3: record.kind = TextRecord::Kind::Data; break;
    case 5:
    case 6:
      record.kind = TextRecord::Kind::Count;
      record.value = address;
      record.count = static_cast<uint32_t>(addressBytes);  // the count's width
      break;
    case 7:
    case 8:
    case 9: record.kind = TextRecord::Kind::End; break;
    default: record.kind = TextRecord::Kind::Other; break;
  }
  return {};
}

Message SRecordReader::Take(const TextRecord& record, RecordScan& scan) const {
  switch (record.kind) {
    case TextRecord::Kind::Data:
      ++scan.dataRecords;
      return scan.AddData(record.address, record.count);
    case TextRecord::Kind::Count: {
      // A count that disagrees means records were lost or added on the way;
      // one too narrow for the records holds the low part of their number.
      const uint64_t counted = record.count >= 4 ? scan.dataRecords & 0xFFFFFFFF
                                                 : scan.dataRecords % (uint64_t{1} << (8 * record.count));
      // After 65537 data records a two-byte count must read 1, since 65537 % 65536 is 1.
      if (record.value != counted) {
        return Message("计数记录写有 {} 条数据记录，此前实有 {} 条", record.value, counted);
      }
      return {};
    }
    case TextRecord::Kind::End:
      scan.image.start = StartAddress{record.address};
      // Scan stops at this flag, so lines after the end record are not parsed.
      scan.ended = true;
      return {};
    // An S0 record has passed Parse's length and checksum tests but adds nothing to the image.
    default: return {};
  }
}

}  // namespace quarvel
