// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Gap fills and source copies in pieces, so memory stays the same whatever
// the size of a file or a gap: source blocks shared with the image where the
// file system can (copy-on-write file systems, block-aligned offsets), and so
// are long fills, made of their own first blocks; the rest goes through one
// fixed buffer, which on ext4, tmpfs and XFS at unaligned offsets is faster
// than the kernel's own copy. Copies, fills and the small pieces gathered
// for one write all use that buffer.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>

#include "image/image_digest.h"
#include "platform/file_access.h"
#include "sources/source_image.h"

namespace quarvel {

class ChunkedWriter {
 public:
  // On a quiet machine 256 KiB pieces took 10-35 % longer than these
  // (fewer calls, larger page-cache folios); only under heavy load did the
  // smaller ones, staying in a core's cache, copy faster.
  static constexpr size_t kChunkSize = size_t{1} << 20;

  enum class Status { Done, Cancelled, WriteFailed, ReadFailed, SourceShort, SourceChanged };

  // `afterChunk` is told the bytes of every chunk once it is written and
  // returns false to stop. `chunkSize` (at most kChunkSize) is the
  // buffer's: a smaller one where something slower than the copy, such as
  // the checksums, sets the pace.
  ChunkedWriter(FileHandle target, std::function<bool(uint64_t bytes)> afterChunk, size_t chunkSize = kChunkSize);

  // `length` copies of `byte` at `pos`. Where the file system shares
  // blocks, a long run is written one buffer long and the rest made of
  // those blocks.
  Status Fill(uint64_t pos, uint64_t length, uint8_t byte);

  // `length` bytes from `from` in `source` at `pos`. SourceShort when the
  // source ends before.
  Status CopyAt(FileHandle source, uint64_t from, uint64_t pos, uint64_t length);

  // `length` bytes of a file with data at addresses, from `from` in its
  // byte source, at `pos`. SourceChanged when the file no longer reads as
  // it did when it was scanned.
  Status CopyFrom(DataSource& source, uint64_t from, uint64_t pos, uint64_t length);

  // Writes out the small pieces gathered so far. Call it once the last
  // piece is handed over, before the target is read.
  Status Flush();

  // errno of the last ReadFailed or WriteFailed.
  int error() const { return error_; }
  // Tells `behind` the end of every piece written, for a layout whose
  // writes only ever go up: the bytes below it are settled.
  void SettleInto(DigestBehindWriter* behind) { behind_ = behind; }
  // Source bytes shared with the image without the buffer, so far.
  uint64_t sharedBlocks() const { return sharedBlocks_; }

 private:
  // Pieces shorter than this that follow each other are gathered and
  // written in one call: a file of one-byte runs costs a write per 64 KiB,
  // not two per byte.
  static constexpr size_t kGather = size_t{64} << 10;

  // The whole blocks of a fill run at least this long are shared, the
  // first buffer's worth of them written: below it, handing that to the
  // disk before its blocks can be shared costs more than writing the run.
  static constexpr uint64_t kShareFillFrom = 2 * kChunkSize;

  bool WriteAll(const uint8_t* data, size_t size, uint64_t pos);
  // Writes the buffer's fill bytes from `pos` to `end`.
  Status WriteFill(uint64_t pos, uint64_t end);
  // Makes the blocks from `to` up to `end` those of the filled run that
  // starts at `seed` and reaches `to`, moving `to` as far as it got; where
  // the system shares nothing, it leaves every later fill to be written.
  Status ShareFill(uint64_t seed, uint64_t& to, uint64_t end);
  bool Written(uint64_t end, uint64_t bytes);
  Status CopyThroughBuffer(FileHandle source, uint64_t from, uint64_t pos, uint64_t length);
  // Where the next `length` bytes at `pos` go in the gathered pieces (the
  // start of the buffer), writing out those gathered before when they do
  // not join; null when that write failed.
  uint8_t* Gather(uint64_t pos, size_t length);

  FileHandle target_;
  std::function<bool(uint64_t)> afterChunk_;
  size_t chunkSize_;
  std::unique_ptr<uint8_t[]> buffer_;  // chunkSize_ bytes, touched only where used
  // The byte the buffer's first `filled_` bytes hold; -1 after a copy or a
  // gathered piece.
  int bufferFill_ = -1;
  size_t filled_ = 0;
  int error_ = 0;
  uint64_t gatherPos_ = 0;  // image offset of buffer_[0] while pieces are gathered
  size_t gathered_ = 0;
  DigestBehindWriter* behind_ = nullptr;
  uint64_t sharedBlocks_ = 0;
  bool sharesFill_ = true;  // until the target refuses
};

}  // namespace quarvel
