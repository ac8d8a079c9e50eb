/*
 * Builds an image's size, CRC-32 and SHA-256 in one pass from blocks handed to Add in image order.
 * Finish closes the hash and returns all three, so nothing may be added after it; the two text
 * functions format the sums.
 */
#include "merge/image_digest.h"

#include <openssl/evp.h>
#include <zlib.h>

#include <algorithm>
#include <cstdio>
#include <stdexcept>

namespace quarvel {

ImageDigester::ImageDigester() : sha_(EVP_MD_CTX_new()) {
  if (sha_ == nullptr || EVP_DigestInit_ex(sha_, EVP_sha256(), nullptr) != 1) {
    // The destructor does not run when a constructor throws, so the context is freed here.
    EVP_MD_CTX_free(sha_);
    throw std::runtime_error("SHA-256 is not available");
  }
  digest_.crc32 = static_cast<uint32_t>(::crc32(0L, Z_NULL, 0));
}

ImageDigester::~ImageDigester() { EVP_MD_CTX_free(sha_); }

void ImageDigester::Add(const uint8_t* bytes, size_t size) {
  digest_.size += size;
  EVP_DigestUpdate(sha_, bytes, size);
  // zlib takes 32-bit lengths.
  while (size > 0) {
    // At most 1 GiB per pass: 2.5 GiB goes in as 1, 1 and 0.5, each CRC continuing the last.
    const size_t part = std::min<size_t>(size, 1u << 30);
    digest_.crc32 = static_cast<uint32_t>(::crc32(digest_.crc32, bytes, static_cast<uInt>(part)));
    bytes += part;
    size -= part;
  }
}

ImageDigest ImageDigester::Finish() {
  unsigned int length = 0;
  EVP_DigestFinal_ex(sha_, digest_.sha256.data(), &length);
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
