// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Size, CRC-32 and SHA-256 of an image's bytes, taken as they stream past or
// while the image is still being written, for release notes and build logs.
// The SHA-256 runs on a thread of its own, so a second core shortens the pass.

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

// The CRC-32 is taken on the caller's thread as bytes are queued, the
// SHA-256, the slowest part by far, on a thread of its own that goes from
// one queued slot to the next without waiting while the caller reads more:
// on two cores each has one, and the checksums cost about the hash alone.
class ImageDigester {
 public:
  static constexpr size_t kSlotSize = size_t{256} << 10;  // stays in the cache from read to hash

  ImageDigester();
  ~ImageDigester();
  ImageDigester(const ImageDigester&) = delete;
  ImageDigester& operator=(const ImageDigester&) = delete;

  // Digests `bytes` before returning.
  void Add(const uint8_t* bytes, size_t size);
  // A buffer of kSlotSize bytes for the caller to read the next bytes into,
  // waiting while every slot is still queued.
  uint8_t* Slot();
  // Digests the first `size` bytes of the slot Slot() gave last. They stay
  // as they are, for the caller to read too, until that slot comes round
  // again.
  void Queue(size_t size);
  // The bytes hashed so far.
  uint64_t Hashed();
  // Waits until the bytes hashed are other than `told` or all queued ones
  // are hashed, and gives the bytes hashed so far.
  uint64_t WaitForHashed(uint64_t told);
  // The digest of everything added; the digester is spent afterwards.
  ImageDigest Finish();

 private:
  // The hash, the slowest part, still has most of a writer's piece queued
  // while the writer copies the next.
  static constexpr int kSlots = 3;

  void WaitForQueued();
  void HashSlot(const uint8_t* bytes, size_t size);
  void Hash();

  ImageDigest digest_;
  Sha256 sha_;  // the hasher's while it runs
  std::unique_ptr<uint8_t[]> slots_[kSlots];  // made by the first Slot
  size_t slotSizes_[kSlots] = {};
  std::thread hasher_;  // started by the first Slot
  std::mutex mutex_;
  std::condition_variable changed_;
  uint64_t queued_ = 0;  // slots, counted from the first
  uint64_t hashedSlots_ = 0;
  uint64_t hashed_ = 0;  // bytes
  bool stop_ = false;
};

// Digests an image file while it is being written: the writer's thread
// reads back the windows it has settled and queues them to a digester, so
// the hash runs beside the writing.
class DigestBehindWriter {
 public:
  enum class Status { Done, Cancelled, ReadFailed };

  explicit DigestBehindWriter(FileHandle image) : image_(image) {}
  DigestBehindWriter(const DigestBehindWriter&) = delete;
  DigestBehindWriter& operator=(const DigestBehindWriter&) = delete;

  // The bytes below `end` are written and stay as they are. Whole windows
  // of them are read back now, waiting while the digester's queue is full.
  void Settled(uint64_t end);
  // Digests the image up to `size`, all of it settled now, telling
  // `afterChunk` the bytes hashed since it was last told; false from it
  // cancels.
  Status Finish(uint64_t size, const std::function<bool(uint64_t bytes)>& afterChunk);

  const ImageDigest& digest() const { return digest_; }
  // errno of a ReadFailed.
  int error() const { return error_; }

 private:
  // Reads the next `size` bytes into the digester; false with error_ set
  // when they cannot be read.
  bool ReadNext(size_t size);

  FileHandle image_;
  ImageDigester digester_;
  uint64_t read_ = 0;
  ImageDigest digest_;
  int error_ = 0;
};

// "0x" and 8 upper-case hex digits.
std::string Crc32Text(uint32_t crc);
// 64 lower-case hex digits, as sha256sum prints them.
std::string Sha256Text(const std::array<uint8_t, 32>& sha256);

}  // namespace quarvel
