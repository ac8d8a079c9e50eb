// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Intel HEX and S-record lines written record by record for the tests, with
// the record types each case needs and correct checksums unless asked.

#include <cstdint>
#include <cstdio>
#include <string>

namespace quarvel::test {

inline std::string HexPairs(const std::string& bytes) {
  std::string text;
  char pair[3];
  for (unsigned char b : bytes) {
    std::snprintf(pair, sizeof pair, "%02X", b);
    text += pair;
  }
  return text;
}

// ":" count, 16-bit address, type, data, checksum; `damage` is added to the
// checksum.
inline std::string IntelRecord(uint8_t type, uint16_t address, const std::string& data, int damage = 0) {
  std::string bytes;
  bytes += static_cast<char>(data.size());
  bytes += static_cast<char>(address >> 8);
  bytes += static_cast<char>(address);
  bytes += static_cast<char>(type);
  bytes += data;
  uint8_t sum = 0;
  for (unsigned char b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes += static_cast<char>(static_cast<uint8_t>(-sum + damage));
  return ":" + HexPairs(bytes) + "\n";
}

inline std::string Word(uint16_t value) {
  return std::string{static_cast<char>(value >> 8), static_cast<char>(value)};
}
inline std::string Long(uint32_t value) { return Word(value >> 16) + Word(static_cast<uint16_t>(value)); }

// "S" type, count, address of the type's width, data, checksum.
inline std::string SRecord(int type, uint32_t address, const std::string& data, int damage = 0) {
  static constexpr int kAddressBytes[10] = {2, 2, 3, 4, 2, 2, 3, 4, 3, 2};
  const int width = kAddressBytes[type];
  std::string bytes;
  bytes += static_cast<char>(width + data.size() + 1);
  for (int i = width - 1; i >= 0; --i) bytes += static_cast<char>(address >> (8 * i));
  bytes += data;
  uint8_t sum = 0;
  for (unsigned char b : bytes) sum = static_cast<uint8_t>(sum + b);
  bytes += static_cast<char>(static_cast<uint8_t>(~sum + damage));
  return "S" + std::to_string(type) + HexPairs(bytes) + "\n";
}

// `length` bytes of a pattern that does not repeat every 256 bytes.
inline std::string DataPattern(uint32_t seed, uint32_t length) {
  std::string bytes(length, '\0');
  for (uint32_t i = 0; i < length; ++i) bytes[i] = static_cast<char>(seed * 31 + i * 7 + (i >> 8));
  return bytes;
}

// Data records of `bytes` from `address` on, `per` bytes a record, with an
// extended linear address record wherever the upper 16 bits change.
inline std::string IntelData(uint32_t address, const std::string& bytes, size_t per = 32,
                             bool linearRecords = true) {
  std::string text;
  uint32_t upper = 0xFFFFFFFF;
  for (size_t i = 0; i < bytes.size();) {
    const uint32_t at = address + static_cast<uint32_t>(i);
    size_t n = std::min(per, bytes.size() - i);
    if ((at & 0xFFFF) + n > 0x10000) n = 0x10000 - (at & 0xFFFF);
    if (linearRecords && at >> 16 != upper) {
      upper = at >> 16;
      text += IntelRecord(4, 0, Word(static_cast<uint16_t>(upper)));
    }
    text += IntelRecord(0, static_cast<uint16_t>(at), bytes.substr(i, n));
    i += n;
  }
  return text;
}

}  // namespace quarvel::test
