#pragma once
// Size, CRC-32 and SHA-256 of an image's bytes, taken as they stream past,
// for release notes and build logs.

#include <array>
#include <cstddef>
#include <cstdint>
#include <string>

#include "platform/sha256.h"

namespace quarvel {

struct ImageDigest {
  uint64_t size = 0;
  uint32_t crc32 = 0;  // the common CRC-32 (zlib, Ethernet)
  std::array<uint8_t, 32> sha256{};
};

class ImageDigester {
 public:
  ImageDigester();
  ImageDigester(const ImageDigester&) = delete;
  ImageDigester& operator=(const ImageDigester&) = delete;

  void Add(const uint8_t* bytes, size_t size);
  // The digest of everything added; the digester is spent afterwards.
  ImageDigest Finish();

 private:
  ImageDigest digest_;
  Sha256 sha_;
};

// "0x" and 8 upper-case hex digits.
std::string Crc32Text(uint32_t crc);
// 64 lower-case hex digits, as sha256sum prints them.
std::string Sha256Text(const std::array<uint8_t, 32>& sha256);

}  // namespace quarvel
