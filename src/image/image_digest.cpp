// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/image_digest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "image/crc32.h"

namespace quarvel {

// Takes an image's size, CRC-32 and SHA-256 together, with the hash on a second thread where one
// can be started. The caller fills the buffer from Slot and hands it over with Queue, which takes
// the CRC and raises queued_; Hash follows round the same ring and raises hashedSlots_. Both
// counters only grow, and their difference is the number of slots still waiting.
// DigestBehindWriter feeds the ring from an image still being written, and its digest is filled in
// only when its Finish returns Done.
ImageDigester::ImageDigester() = default;

ImageDigester::~ImageDigester() {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    // Slots still queued are dropped, but one being hashed is finished before the join returns, so
    // its buffer outlives its use.
    stop_ = true;
  }
  changed_.notify_all();
  hasher_.join();
}

void ImageDigester::WaitForQueued() {
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return hashedSlots_ == queued_; });
}

void ImageDigester::Add(const uint8_t* bytes, size_t size) {
  // Once the counters are equal the hasher is idle, so this thread may use sha_ and the bytes keep
  // their order.
  WaitForQueued();
  digest_.size += size;
  digest_.crc32 = Crc32(digest_.crc32, bytes, size);
  sha_.Add(bytes, size);
  std::lock_guard lock(mutex_);
  hashed_ += size;
}

uint8_t* ImageDigester::Slot() {
  if (!slots_[0]) {
    for (auto& slot : slots_) slot = std::make_unique_for_overwrite<uint8_t[]>(kSlotSize);
    try {
      hasher_ = std::thread([this] { Hash(); });
    } catch (const std::system_error&) {  // no thread to be had: Queue hashes itself
    }
  }
  std::unique_lock lock(mutex_);
  // With 5 slots queued and 2 hashed the ring is full, and slot 5 % 3 = 2 is the very one still to
  // be hashed.
  changed_.wait(lock, [&] { return queued_ - hashedSlots_ < kSlots; });
  return slots_[queued_ % kSlots].get();
}

void ImageDigester::Queue(size_t size) {
  // Read without the lock because only the queuing thread changes queued_.
  const int slot = static_cast<int>(queued_ % kSlots);
  const uint8_t* bytes = slots_[slot].get();
  digest_.size += size;
  digest_.crc32 = Crc32(digest_.crc32, bytes, size);
  if (!hasher_.joinable()) {
    sha_.Add(bytes, size);
    std::lock_guard lock(mutex_);
    ++queued_;
    ++hashedSlots_;
    hashed_ += size;
    return;
  }
  {
    std::lock_guard lock(mutex_);
    slotSizes_[slot] = size;
    ++queued_;
  }
  changed_.notify_all();
}

void ImageDigester::HashSlot(const uint8_t* bytes, size_t size) {
  // The slot was filled on the other core: asking for the lines 4 KiB
  // ahead while 2 KiB are hashed hides their transfer, which otherwise
  // costs the hash a fifth of its speed.
  constexpr size_t kStep = 2048, kAhead = 4096;
  for (size_t done = 0; done < size; done += kStep) {
    // Each step asks only for the 2 KiB not asked for before: bytes 4096 to 6143 at 0, then 6144
    // to 8191 at 2048.
    const size_t end = std::min(size, done + kAhead + kStep);
    for (size_t line = done + kAhead; line < end; line += 64) __builtin_prefetch(bytes + line);
    sha_.Add(bytes + done, std::min(kStep, size - done));
  }
}

void ImageDigester::Hash() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || hashedSlots_ < queued_; });
    if (stop_) return;
    const int slot = static_cast<int>(hashedSlots_ % kSlots);
    const size_t size = slotSizes_[slot];
    // The caller can queue more meanwhile; this slot is not given out again until hashedSlots_ is
    // raised.
    lock.unlock();
    HashSlot(slots_[slot].get(), size);
    lock.lock();
    ++hashedSlots_;
    hashed_ += size;
    changed_.notify_all();
  }
}

uint64_t ImageDigester::Hashed() {
  std::lock_guard lock(mutex_);
  return hashed_;
}

uint64_t ImageDigester::WaitForHashed(uint64_t told) {
  std::unique_lock lock(mutex_);
  // The second condition ends the wait when nothing is left that could change hashed_.
  changed_.wait(lock, [&] { return hashed_ != told || hashedSlots_ == queued_; });
  return hashed_;
}

ImageDigest ImageDigester::Finish() {
  WaitForQueued();
  digest_.sha256 = sha_.Finish();
  return digest_;
}

bool DigestBehindWriter::ReadNext(size_t size) {
  if (!ReadAllAt(image_, digester_.Slot(), size, read_)) {
    error_ = errno;
    return false;
  }
  read_ += size;
  digester_.Queue(size);
  return true;
}

// Testing end > read_ first keeps the subtraction from wrapping. With nothing read yet, an end of
// 600 KiB reads two windows and leaves 88 KiB for a later call or Finish.
void DigestBehindWriter::Settled(uint64_t end) {
  while (error_ == 0 && end > read_ && end - read_ >= ImageDigester::kSlotSize) ReadNext(ImageDigester::kSlotSize);
}

DigestBehindWriter::Status DigestBehindWriter::Finish(uint64_t size,
                                                      const std::function<bool(uint64_t)>& afterChunk) {
  // Starting from 0 makes the first report include what was hashed during the writing.
  uint64_t told = 0;
  // Tells what was hashed since it was last told.
  const auto tell = [&](uint64_t hashed) {
    const uint64_t bytes = hashed - told;
    told = hashed;
    return bytes == 0 || !afterChunk || afterChunk(bytes);
  };
  while (error_ == 0 && read_ < size) {
    if (!ReadNext(static_cast<size_t>(std::min<uint64_t>(size - read_, ImageDigester::kSlotSize)))) break;
    if (!tell(digester_.Hashed())) return Status::Cancelled;
  }
  if (error_ != 0) return Status::ReadFailed;
  while (told < size) {
    if (!tell(digester_.WaitForHashed(told))) return Status::Cancelled;
  }
  digest_ = digester_.Finish();
  return Status::Done;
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
