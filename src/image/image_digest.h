#pragma once
// Size, CRC-32 and SHA-256 of an image's bytes, taken as they stream past or
// while the image is still being written, for release notes and build logs.
// The two sums run on two threads, so a second core shortens the pass.

#include <array>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "platform/file_access.h"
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
  ~ImageDigester();
  ImageDigester(const ImageDigester&) = delete;
  ImageDigester& operator=(const ImageDigester&) = delete;

  // Digests `bytes` before returning.
  void Add(const uint8_t* bytes, size_t size);
  // Digests `bytes`, the SHA-256 on a thread of its own that may still be
  // reading them when this returns: they stay as they are until the next
  // Add, Lend or Finish returns. A reader alternating two buffers reads the
  // next one while this one is hashed, and no byte is copied.
  void Lend(const uint8_t* bytes, size_t size);
  // The digest of everything added; the digester is spent afterwards.
  ImageDigest Finish();

 private:
  void AddCrc(const uint8_t* bytes, size_t size);
  void WaitForLent();
  void HashLent();

  ImageDigest digest_;
  Sha256 sha_;
  std::thread hasher_;  // started by the first Lend
  std::mutex mutex_;
  std::condition_variable changed_;
  const uint8_t* lent_ = nullptr;
  size_t lentSize_ = 0;
  bool stop_ = false;
};

// Digests an image file while it is being written, reading on a thread of
// its own the bytes the writer has settled, so on a machine with a core to
// spare the checksums cost little more than the writing.
class DigestBehindWriter {
 public:
  enum class Status { Done, Cancelled, ReadFailed };

  explicit DigestBehindWriter(FileHandle image);
  ~DigestBehindWriter();  // stops reading, whatever is left
  DigestBehindWriter(const DigestBehindWriter&) = delete;
  DigestBehindWriter& operator=(const DigestBehindWriter&) = delete;

  // The bytes below `end` are written and stay as they are.
  void Settled(uint64_t end);
  // Digests the image up to `size`, all of it settled now, telling
  // `afterChunk` the bytes digested since it was last told; false from it
  // cancels.
  Status Finish(uint64_t size, const std::function<bool(uint64_t bytes)>& afterChunk);

  const ImageDigest& digest() const { return digest_; }
  // errno of a ReadFailed.
  int error() const { return error_; }

 private:
  void Read();
  void Stop();

  FileHandle image_;
  std::unique_ptr<uint8_t[]> buffers_[2];  // touched only as far as read into
  ImageDigester digester_;
  ImageDigest digest_;
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t settled_ = 0;
  uint64_t done_ = 0;
  bool finishing_ = false;
  bool stop_ = false;
  int error_ = 0;
  std::thread reader_;
};

// "0x" and 8 upper-case hex digits.
std::string Crc32Text(uint32_t crc);
// 64 lower-case hex digits, as sha256sum prints them.
std::string Sha256Text(const std::array<uint8_t, 32>& sha256);

}  // namespace quarvel
