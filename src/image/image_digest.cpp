#include "image/image_digest.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <system_error>

#include "image/crc32.h"

namespace quarvel {

namespace {

// Reads from the page cache need no more to keep both threads busy.
constexpr size_t kPiece = size_t{256} << 10;

}  // namespace

ImageDigester::ImageDigester() = default;

ImageDigester::~ImageDigester() {
  if (!hasher_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  hasher_.join();
}

void ImageDigester::AddCrc(const uint8_t* bytes, size_t size) { digest_.crc32 = Crc32(digest_.crc32, bytes, size); }

void ImageDigester::WaitForLent() {
  if (!hasher_.joinable()) return;
  std::unique_lock lock(mutex_);
  changed_.wait(lock, [&] { return lent_ == nullptr; });
}

void ImageDigester::HashLent() {
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return lent_ != nullptr || stop_; });
    if (lent_ == nullptr) return;
    const uint8_t* bytes = lent_;
    const size_t size = lentSize_;
    lock.unlock();
    sha_.Add(bytes, size);
    lock.lock();
    lent_ = nullptr;
    changed_.notify_all();
  }
}

void ImageDigester::Add(const uint8_t* bytes, size_t size) {
  WaitForLent();
  digest_.size += size;
  sha_.Add(bytes, size);
  AddCrc(bytes, size);
}

void ImageDigester::Lend(const uint8_t* bytes, size_t size) {
  WaitForLent();
  if (!hasher_.joinable()) {
    try {
      hasher_ = std::thread([this] { HashLent(); });
    } catch (const std::system_error&) {  // no thread to be had: one after the other
      Add(bytes, size);
      return;
    }
  }
  digest_.size += size;
  {
    std::lock_guard lock(mutex_);
    lent_ = bytes;
    lentSize_ = size;
  }
  changed_.notify_all();
  AddCrc(bytes, size);
}

ImageDigest ImageDigester::Finish() {
  WaitForLent();
  digest_.sha256 = sha_.Finish();
  return digest_;
}

DigestBehindWriter::DigestBehindWriter(FileHandle image)
    : image_(image), buffers_{std::make_unique_for_overwrite<uint8_t[]>(kPiece), std::make_unique_for_overwrite<uint8_t[]>(kPiece)} {
  try {
    reader_ = std::thread([this] { Read(); });
  } catch (const std::system_error&) {  // Finish reads it all then
  }
}

DigestBehindWriter::~DigestBehindWriter() { Stop(); }

void DigestBehindWriter::Stop() {
  if (!reader_.joinable()) return;
  {
    std::lock_guard lock(mutex_);
    stop_ = true;
  }
  changed_.notify_all();
  reader_.join();
}

void DigestBehindWriter::Settled(uint64_t end) {
  {
    std::lock_guard lock(mutex_);
    if (end <= settled_) return;
    settled_ = end;
  }
  changed_.notify_all();
}

void DigestBehindWriter::Read() {
  int next = 0;
  std::unique_lock lock(mutex_);
  for (;;) {
    changed_.wait(lock, [&] { return stop_ || finishing_ || settled_ > done_; });
    if (stop_ || done_ >= settled_) return;
    const uint64_t from = done_;
    const size_t want = static_cast<size_t>(std::min<uint64_t>(settled_ - done_, kPiece));
    lock.unlock();
    uint8_t* buffer = buffers_[next].get();
    size_t got = 0;
    int error = 0;
    while (got < want && error == 0) {
      const ptrdiff_t n = ReadSomeAt(image_, buffer + got, want - got, from + got);
      if (n <= 0) {
        error = n == 0 ? EIO : errno;
      } else {
        got += static_cast<size_t>(n);
      }
    }
    if (error == 0) {
      digester_.Lend(buffer, got);
      next ^= 1;
    }
    lock.lock();
    if (error != 0) {
      error_ = error;
      changed_.notify_all();
      return;
    }
    done_ += got;
    changed_.notify_all();
  }
}

DigestBehindWriter::Status DigestBehindWriter::Finish(uint64_t size,
                                                      const std::function<bool(uint64_t)>& afterChunk) {
  {
    std::lock_guard lock(mutex_);
    finishing_ = true;
    settled_ = std::max(settled_, size);
  }
  changed_.notify_all();
  if (!reader_.joinable()) Read();
  for (uint64_t told = 0; told < size;) {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] { return done_ != told || error_ != 0; });
    const uint64_t done = done_;
    const int error = error_;
    lock.unlock();
    if (error != 0) {
      Stop();
      return Status::ReadFailed;
    }
    const uint64_t bytes = done - told;
    told = done;
    if (afterChunk && !afterChunk(bytes)) {
      Stop();
      return Status::Cancelled;
    }
  }
  Stop();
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
