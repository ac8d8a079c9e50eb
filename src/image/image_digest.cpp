#include "image/image_digest.h"

#include <zlib.h>

#include <algorithm>
#include <cstdio>

namespace quarvel {

ImageDigester::ImageDigester() { digest_.crc32 = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0)); }

void ImageDigester::Add(const uint8_t* bytes, size_t size) {
  digest_.size += size;
  sha_.Add(bytes, size);
  // zlib takes 32-bit lengths.
  while (size > 0) {
    const size_t part = std::min<size_t>(size, 1u << 30);
    digest_.crc32 = static_cast<uint32_t>(::crc32(digest_.crc32, bytes, static_cast<uInt>(part)));
    bytes += part;
    size -= part;
  }
}

ImageDigest ImageDigester::Finish() {
  digest_.sha256 = sha_.Finish();
  return digest_;
}

std::string Crc32Text(uint32_t crc) {
  char text[16];
  std::snprintf(text, sizeof text, "0x%08X", crc);
  return text;
}

std::string Sha256Text(const std::array<uint8_t, 32>& sha256) {
  static constexpr char kDigits[] = "0123456789abcdef";
  std::string text;
  for (uint8_t byte : sha256) {
    text += kDigits[byte >> 4];
    text += kDigits[byte & 0xF];
  }
  return text;
}

}  // namespace quarvel
