// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// SHA-256 from the system's cryptography library (libcrypto here, CNG on
// Windows), fed as bytes stream past.

#include <array>
#include <cstddef>
#include <cstdint>

namespace quarvel {

class Sha256 {
 public:
  Sha256();  // throws std::runtime_error when the library has no SHA-256
  ~Sha256();
  Sha256(const Sha256&) = delete;
  Sha256& operator=(const Sha256&) = delete;

  void Add(const uint8_t* bytes, size_t size);
  // The digest of everything added; the object is spent afterwards.
  std::array<uint8_t, 32> Finish();

 private:
  void* state_;
};

}  // namespace quarvel
