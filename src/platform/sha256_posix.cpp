/*
 * Computes SHA-256 through libcrypto's EVP calls, with the digest context held behind the untyped
 * state_ pointer.
 */
#include "platform/sha256.h"

#include <openssl/evp.h>

#include <stdexcept>

namespace quarvel {

namespace {
EVP_MD_CTX* Ctx(void* state) { return static_cast<EVP_MD_CTX*>(state); }
}  // namespace

Sha256::Sha256() : state_(EVP_MD_CTX_new()) {
  if (state_ == nullptr || EVP_DigestInit_ex(Ctx(state_), EVP_sha256(), nullptr) != 1) {
    // The destructor does not run when the constructor throws, so the context is released here;
    // freeing null does nothing.
    EVP_MD_CTX_free(Ctx(state_));
    throw std::runtime_error("SHA-256 is not available");
  }
}

Sha256::~Sha256() { EVP_MD_CTX_free(Ctx(state_)); }

void Sha256::Add(const uint8_t* bytes, size_t size) { EVP_DigestUpdate(Ctx(state_), bytes, size); }

std::array<uint8_t, 32> Sha256::Finish() {
  std::array<uint8_t, 32> digest{};
  unsigned int length = 0;
  EVP_DigestFinal_ex(Ctx(state_), digest.data(), &length);
  return digest;
}

}  // namespace quarvel
