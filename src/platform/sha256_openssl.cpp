// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sha256.h"

// The plain SHA-256 calls: the same hardware-assisted code as the EVP ones,
// without loading the library's provider machinery, which costs over 2 MiB
// of memory for one hash.
#define OPENSSL_SUPPRESS_DEPRECATED
#include <openssl/sha.h>

#include <stdexcept>

namespace quarvel {

namespace {
SHA256_CTX* Ctx(void* state) { return static_cast<SHA256_CTX*>(state); }
}  // namespace

Sha256::Sha256() : state_(new SHA256_CTX) {
  if (SHA256_Init(Ctx(state_)) != 1) {
    delete Ctx(state_);
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { delete Ctx(state_); }

void Sha256::Add(const uint8_t* bytes, size_t size) { SHA256_Update(Ctx(state_), bytes, size); }

std::array<uint8_t, 32> Sha256::Finish() {
  std::array<uint8_t, 32> digest{};
  SHA256_Final(digest.data(), Ctx(state_));
  return digest;
}

}  // namespace quarvel
