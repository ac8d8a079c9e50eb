// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/chunked_writer.h"

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/file_copy.h"

namespace quarvel {

ChunkedWriter::ChunkedWriter(FileHandle target, std::function<bool(uint64_t)> afterChunk, size_t chunkSize)
    : target_(target),
      afterChunk_(std::move(afterChunk)),
      chunkSize_(std::clamp(chunkSize, kGather, kChunkSize)),
      buffer_(std::make_unique_for_overwrite<uint8_t[]>(chunkSize_)) {}

// A write may take fewer bytes than asked, so the loop goes on from where it stopped.
bool ChunkedWriter::WriteAll(const uint8_t* data, size_t size, uint64_t pos) {
  while (size > 0) {
    const ptrdiff_t n = WriteSomeAt(target_, data, size, pos);
    if (n < 0) {
      error_ = errno;
      return false;
    }
    // No progress without an error would loop forever; it is reported as a full disk.
    if (n == 0) {
      error_ = ENOSPC;
      return false;
    }
    data += n;
    size -= static_cast<size_t>(n);
    pos += static_cast<uint64_t>(n);
  }
  return true;
}

bool ChunkedWriter::Written(uint64_t end, uint64_t bytes) {
  // Comes before the callback, so a piece is settled even when the callback then cancels.
  if (behind_) behind_->Settled(end);
  return !afterChunk_ || afterChunk_(bytes);
}

uint8_t* ChunkedWriter::Gather(uint64_t pos, size_t length) {
  if (gathered_ > 0 && (pos != gatherPos_ + gathered_ || gathered_ + length > kGather)) {
    if (Flush() != Status::Done) return nullptr;
  }
  bufferFill_ = -1;
  if (gathered_ == 0) gatherPos_ = pos;
  uint8_t* at = buffer_.get() + gathered_;
  gathered_ += length;
  return at;
}

ChunkedWriter::Status ChunkedWriter::Flush() {
  if (gathered_ == 0) return Status::Done;
  const size_t size = gathered_;
  gathered_ = 0;
  if (!WriteAll(buffer_.get(), size, gatherPos_)) return Status::WriteFailed;
  if (behind_) behind_->Settled(gatherPos_ + size);
  return Status::Done;
}

ChunkedWriter::Status ChunkedWriter::Fill(uint64_t pos, uint64_t length, uint8_t byte) {
  if (length < kGather) {
    uint8_t* at = Gather(pos, static_cast<size_t>(length));
    if (!at) return Status::WriteFailed;
    std::memset(at, byte, static_cast<size_t>(length));
    return !afterChunk_ || afterChunk_(length) ? Status::Done : Status::Cancelled;
  }
  if (Flush() != Status::Done) return Status::WriteFailed;
  // Only as much of the buffer as the gap needs: a one-byte gap costs one
  // byte, not a chunk.
  const size_t need = static_cast<size_t>(std::min<uint64_t>(length, chunkSize_));
  if (bufferFill_ != byte) {
    bufferFill_ = byte;
    filled_ = 0;
  }
  if (filled_ < need) {
    std::memset(buffer_.get() + filled_, byte, need - filled_);
    filled_ = need;
  }
  const uint64_t end = pos + length;
  const uint64_t seed = (pos + kSharedBlock - 1) / kSharedBlock * kSharedBlock;
  const uint64_t blocksEnd = end / kSharedBlock * kSharedBlock;
  if (!sharesFill_ || blocksEnd < seed + kShareFillFrom) return WriteFill(pos, end);
  const uint64_t seedEnd = seed + chunkSize_;
  if (const Status s = WriteFill(pos, seedEnd); s != Status::Done) return s;
  uint64_t at = seedEnd;
  if (const Status s = ShareFill(seed, at, blocksEnd); s != Status::Done) return s;
  return WriteFill(at, end);
}

ChunkedWriter::Status ChunkedWriter::WriteFill(uint64_t pos, uint64_t end) {
  while (pos < end) {
    const size_t chunk = static_cast<size_t>(std::min<uint64_t>(end - pos, chunkSize_));
    if (!WriteAll(buffer_.get(), chunk, pos)) return Status::WriteFailed;
    pos += chunk;
    if (!Written(pos, chunk)) return Status::Cancelled;
  }
  return Status::Done;
}

// Each share takes as much of the run as is in place, up to doubling it: a
// run of 1 GiB takes a dozen calls. A failure other than a refusal is left
// to the writes, which then name it.
ChunkedWriter::Status ChunkedWriter::ShareFill(uint64_t seed, uint64_t& to, uint64_t end) {
  while (to < end) {
    const uint64_t length = std::min(to - seed, end - to);
    if (ShareBlocks(target_, seed, target_, to, length) <= 0) {
      sharesFill_ = false;
      return Status::Done;
    }
    to += length;
    if (!Written(to, length)) return Status::Cancelled;
  }
  return Status::Done;
}

ChunkedWriter::Status ChunkedWriter::CopyThroughBuffer(FileHandle source, uint64_t from, uint64_t pos,
                                                        uint64_t length) {
  if (length == 0) return Status::Done;
  if (Flush() != Status::Done) return Status::WriteFailed;
  bufferFill_ = -1;
  while (length > 0) {
    const size_t want = static_cast<size_t>(std::min<uint64_t>(length, chunkSize_));
    size_t got = 0;
    while (got < want) {
      const ptrdiff_t n = ReadSomeAt(source, buffer_.get() + got, want - got, from + got);
      if (n < 0) {
        error_ = errno;
        return Status::ReadFailed;
      }
      if (n == 0) return Status::SourceShort;
      got += static_cast<size_t>(n);
    }
    if (!WriteAll(buffer_.get(), got, pos)) return Status::WriteFailed;
    from += got;
    pos += got;
    length -= got;
    if (!Written(pos, got)) return Status::Cancelled;
  }
  return Status::Done;
}

// Where source and image offsets fall alike within a block, the blocks
// between the first and the last boundary are shared (reflinks on XFS and
// btrfs: no bytes copied, no disk taken) and the part blocks at either end
// copied. Everything else goes through the buffer: the kernel's own copy
// (copy_file_range) took 1.03-2 times as long as a read and write on ext4,
// tmpfs and XFS at unaligned offsets (bench/copy_bench), since it moves the
// bytes a page at a time.
ChunkedWriter::Status ChunkedWriter::CopyAt(FileHandle source, uint64_t from, uint64_t pos, uint64_t length) {
  const uint64_t head = (kSharedBlock - pos % kSharedBlock) % kSharedBlock;
  if (from % kSharedBlock == pos % kSharedBlock && length >= head + kSharedBlock) {
    const uint64_t blocks = (length - head) / kSharedBlock * kSharedBlock;
    if (const Status s = CopyThroughBuffer(source, from, pos, head); s != Status::Done) return s;
    if (Flush() != Status::Done) return Status::WriteFailed;
    const ptrdiff_t n = ShareBlocks(source, from + head, target_, pos + head, blocks);
    if (n > 0) {
      sharedBlocks_ += blocks;
      if (!Written(pos + head + blocks, blocks)) return Status::Cancelled;
      return CopyThroughBuffer(source, from + head + blocks, pos + head + blocks, length - head - blocks);
    }
    // Refused, or failed: the buffer copies the lot and says what failed.
    return CopyThroughBuffer(source, from + head, pos + head, length - head);
  }
  return CopyThroughBuffer(source, from, pos, length);
}

ChunkedWriter::Status ChunkedWriter::CopyFrom(DataSource& source, uint64_t from, uint64_t pos,
                                              uint64_t length) {
  const auto read = [&](uint64_t at, uint32_t n, uint8_t* out) {
    switch (source.Read(at, n, out)) {
      case ReadStatus::Done: return Status::Done;
      case ReadStatus::Changed: return Status::SourceChanged;
      case ReadStatus::ReadFailed: error_ = source.error(); return Status::ReadFailed;
    }
    return Status::ReadFailed;
  };
  if (length < kGather) {
    uint8_t* at = Gather(pos, static_cast<size_t>(length));
    if (!at) return Status::WriteFailed;
    if (Status status = read(from, static_cast<uint32_t>(length), at); status != Status::Done) return status;
    return !afterChunk_ || afterChunk_(length) ? Status::Done : Status::Cancelled;
  }
  if (Flush() != Status::Done) return Status::WriteFailed;
  bufferFill_ = -1;
  while (length > 0) {
    const uint32_t chunk = static_cast<uint32_t>(std::min<uint64_t>(length, chunkSize_));
    if (Status status = read(from, chunk, buffer_.get()); status != Status::Done) return status;
    if (!WriteAll(buffer_.get(), chunk, pos)) return Status::WriteFailed;
    from += chunk;
    pos += chunk;
    length -= chunk;
    if (!Written(pos, chunk)) return Status::Cancelled;
  }
  return Status::Done;
}

}  // namespace quarvel
