// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/sha256.h"

#include <windows.h>
#include <bcrypt.h>

#include <algorithm>
#include <stdexcept>

namespace quarvel {

namespace {

// Hashes through a CNG algorithm provider and a hash object made from it, both kept in one heap
// block behind the class's opaque pointer. The constructor opens them in that order, data is then
// fed in pieces, and finishing reads the digest out. Null handles mark what was not opened, so a
// half-built block can be deleted as well.
struct State {
  BCRYPT_ALG_HANDLE algorithm = nullptr;
  BCRYPT_HASH_HANDLE hash = nullptr;
  ~State() {
    // The hash is released before the provider it was made from.
    if (hash != nullptr) ::BCryptDestroyHash(hash);
    if (algorithm != nullptr) ::BCryptCloseAlgorithmProvider(algorithm, 0);
  }
};

State* S(void* state) { return static_cast<State*>(state); }

}  // namespace

Sha256::Sha256() : state_(new State) {
  State* s = S(state_);
  // An NTSTATUS below 0 is a failure, and || keeps the hash from being created without a provider.
  if (::BCryptOpenAlgorithmProvider(&s->algorithm, BCRYPT_SHA256_ALGORITHM, nullptr, 0) < 0 ||
      ::BCryptCreateHash(s->algorithm, &s->hash, nullptr, 0, nullptr, 0, 0) < 0) {
    // The destructor does not run for a constructor that throws, so the block is freed here.
    delete s;
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { delete S(state_); }

void Sha256::Add(const uint8_t* bytes, size_t size) {
  while (size > 0) {
    // The call takes a 32-bit length, so large input goes in pieces of at most 1 GiB: 2.5 GiB
    // takes three calls. The split does not affect the digest.
    const ULONG part = static_cast<ULONG>(std::min<size_t>(size, 1u << 30));
    ::BCryptHashData(S(state_)->hash, const_cast<PUCHAR>(bytes), part, 0);
    bytes += part;
    size -= part;
  }
}

std::array<uint8_t, 32> Sha256::Finish() {
  std::array<uint8_t, 32> digest{};
  ::BCryptFinishHash(S(state_)->hash, digest.data(), static_cast<ULONG>(digest.size()), 0);
  return digest;
}

}  // namespace quarvel
