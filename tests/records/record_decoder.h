// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A strict reader of Intel HEX and S-record text, written apart from the
// writer so that the tests read the records as a flash programmer would:
// every checksum, count and address record checked, the end record last.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

namespace record_decoder {

struct Decoded {
  std::string error;  // the first fault found, with its line; empty when none
  // The data bytes by address, contiguous bytes joined into one run.
  std::vector<std::pair<uint64_t, std::string>> runs;
  std::string header;  // S0
  uint32_t start = 0;  // S7; Intel HEX 05 (EIP) or 03 (CS << 16 | IP)
  int startType = 0;   // Intel HEX: 3 or 5 where there is a start record
  int lines = 0;
};

namespace detail {

inline Decoded Fault(std::string why) {
  Decoded decoded;
  decoded.error = std::move(why);
  return decoded;
}

inline std::optional<std::vector<uint8_t>> Bytes(const std::string& hex) {
  // Two digits make a byte, so an odd count cannot be valid. An empty string passes and gives no
  // bytes, which is why callers check the size as well.
  if (hex.size() % 2 != 0) return std::nullopt;
  std::vector<uint8_t> bytes;
  for (size_t i = 0; i < hex.size(); i += 2) {
    int value = 0;
    for (char c : {hex[i], hex[i + 1]}) {
      // Upper-case digits only, as the writer promises.
      if (c >= '0' && c <= '9') {
        // For "1A" the value goes 0, 1, then 1 * 16 + 10 = 26.
        value = value * 16 + (c - '0');
      } else if (c >= 'A' && c <= 'F') {
        value = value * 16 + (c - 'A' + 10);
      } else {
        return std::nullopt;
      }
    }
    bytes.push_back(static_cast<uint8_t>(value));
  }
  return bytes;
}

// Lines closed by CR LF; text after the last one is a fault.
inline std::optional<std::vector<std::string>> Lines(const std::string& text) {
  std::vector<std::string> lines;
  size_t start = 0;
  for (size_t end; (end = text.find("\r\n", start)) != std::string::npos; start = end + 2) {
    lines.push_back(text.substr(start, end - start));
  }
  // start sits just past the last CR LF, so it equals the size only when the text ends with one.
  // Empty text gives an empty list and later fails for want of an end record.
  if (start != text.size()) return std::nullopt;
  return lines;
}

// Joins the records into runs; an address given twice is a fault.
inline void Join(std::map<uint64_t, std::string>& records, Decoded& out) {
  // The map is sorted by address, so comparing each record with the last run is enough. After 16
  // bytes at 0x100, a record at 0x110 extends the run, one at 0x108 is a fault, and one at 0x120
  // starts a new run.
  for (auto& [address, bytes] : records) {
    if (!out.runs.empty()) {
      auto& [lastAddress, last] = out.runs.back();
      const uint64_t lastEnd = lastAddress + last.size();
      if (address < lastEnd) {
        out.error = "bytes at " + std::to_string(address) + " given twice";
        return;
      }
      if (address == lastEnd) {
        last += bytes;
        continue;
      }
    }
    // Moves the bytes out, so the map's strings must not be used after Join.
    out.runs.emplace_back(address, std::move(bytes));
  }
}

}  // namespace detail

inline Decoded DecodeIntelHex(const std::string& text) {
  Decoded out;
  const auto lines = detail::Lines(text);
  if (!lines) return detail::Fault("text after the last CR LF");
  std::map<uint64_t, std::string> records;
  uint64_t upper = 0;
  bool ended = false;
  for (const std::string& line : *lines) {
    const std::string where = " in line " + std::to_string(++out.lines) + ": " + line;
    if (ended) return detail::Fault("a record after the end-of-file record" + where);
    if (line.empty() || line[0] != ':') return detail::Fault("no ':'" + where);
    const auto bytes = detail::Bytes(line.substr(1));
    if (!bytes || bytes->size() < 5) return detail::Fault("not a record" + where);
    const std::vector<uint8_t>& b = *bytes;
    if (b[0] + 5u != b.size()) return detail::Fault("the count is wrong" + where);
    uint8_t sum = 0;
    for (uint8_t x : b) sum = static_cast<uint8_t>(sum + x);
    if (sum != 0) return detail::Fault("the checksum is wrong" + where);
    const uint32_t offset = b[1] << 8 | b[2];
    const std::string data(b.begin() + 4, b.end() - 1);
    switch (b[3]) {
      case 0x00:
        if (data.empty() || data.size() > 32) return detail::Fault("a data record of " + std::to_string(data.size()) + " bytes" + where);
        if (offset + data.size() > 0x10000) return detail::Fault("a data record across a 64 KiB segment" + where);
        if (!records.emplace(upper + offset, data).second) return detail::Fault("an address given twice" + where);
        break;
      case 0x01:
        if (!data.empty() || offset != 0) return detail::Fault("a malformed end-of-file record" + where);
        ended = true;
        break;
      case 0x04:
        if (data.size() != 2 || offset != 0) return detail::Fault("a malformed extended linear address record" + where);
        upper = uint64_t{static_cast<uint8_t>(data[0])} << 24 | uint64_t{static_cast<uint8_t>(data[1])} << 16;
        break;
      case 0x03:
      case 0x05:
        if (data.size() != 4 || offset != 0 || out.startType != 0) return detail::Fault("a malformed start address record" + where);
        out.startType = b[3];
        out.start = static_cast<uint32_t>(b[4]) << 24 | static_cast<uint32_t>(b[5]) << 16 | static_cast<uint32_t>(b[6]) << 8 | b[7];
        break;
      default:
        return detail::Fault("an unexpected record type" + where);
    }
  }
  if (!ended) return detail::Fault("no end-of-file record");
  detail::Join(records, out);
  return out;
}

inline Decoded DecodeSRecords(const std::string& text) {
  Decoded out;
  const auto lines = detail::Lines(text);
  if (!lines) return detail::Fault("text after the last CR LF");
  std::map<uint64_t, std::string> records;
  bool ended = false;
  for (const std::string& line : *lines) {
    const std::string where = " in line " + std::to_string(++out.lines) + ": " + line;
    if (ended) return detail::Fault("a record after the termination record" + where);
    if (line.size() < 2 || line[0] != 'S') return detail::Fault("no 'S'" + where);
    const char type = line[1];
    const auto bytes = detail::Bytes(line.substr(2));
    if (!bytes || bytes->empty()) return detail::Fault("not a record" + where);
    const std::vector<uint8_t>& b = *bytes;
    // This count covers address, data and checksum, so only the count byte itself is added.
    if (b[0] + 1u != b.size()) return detail::Fault("the count is wrong" + where);
    uint8_t sum = 0;
    for (uint8_t x : b) sum = static_cast<uint8_t>(sum + x);
    // Here the sum must be 0xFF, not 0: in "S70500000000FA", 05 + FA = FF.
    if (sum != 0xFF) return detail::Fault("the checksum is wrong" + where);
    const size_t addressBytes = type == '0' ? 2 : 4;
    // Count, address and checksum must all fit, or the data range below would end before it
    // begins.
    if (b.size() < 2 + addressBytes) return detail::Fault("no room for the address" + where);
    uint64_t address = 0;
    // The high byte comes first: 08 00 10 00 becomes 0x08001000.
    for (size_t i = 0; i < addressBytes; ++i) address = address << 8 | b[1 + i];
    const std::string data(b.begin() + 1 + addressBytes, b.end() - 1);
    if ((type == '0') != (out.lines == 1)) return detail::Fault("the header record is not the first" + where);
    switch (type) {
      case '0':
        if (address != 0) return detail::Fault("a header record with an address" + where);
        out.header = data;
        break;
      case '3':
        if (data.empty() || data.size() > 32) return detail::Fault("a data record of " + std::to_string(data.size()) + " bytes" + where);
        // The 64-bit sum cannot wrap, so 16 bytes at 0xFFFFFFF0 just fit and 17 are refused.
        if (address + data.size() > (uint64_t{1} << 32)) return detail::Fault("a data record past 4 GiB" + where);
        if (!records.emplace(address, data).second) return detail::Fault("an address given twice" + where);
        break;
      case '7':
        if (!data.empty()) return detail::Fault("a termination record with data" + where);
        out.start = static_cast<uint32_t>(address);
        ended = true;
        break;
      default:
        return detail::Fault("an unexpected record type" + where);
    }
  }
  // Reached when the text stops early, so truncated output is not taken for a complete image.
  if (!ended) return detail::Fault("no termination record");
  detail::Join(records, out);
  return out;
}

}  // namespace record_decoder
