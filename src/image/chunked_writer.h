#pragma once
// Gap fills and source copies in pieces, so memory stays the same whatever
// the size of a file or a gap: sources copied by the system where it can
// (sharing blocks on copy-on-write file systems), through one fixed buffer
// where it cannot.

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
  static constexpr size_t kChunkSize = size_t{1} << 20;

  enum class Status { Done, Cancelled, WriteFailed, ReadFailed, SourceShort, SourceChanged };

  // `afterChunk` is told the bytes of every chunk once it is written and
  // returns false to stop.
  ChunkedWriter(FileHandle target, std::function<bool(uint64_t bytes)> afterChunk);

  // `length` copies of `byte` at `pos`.
  Status Fill(uint64_t pos, uint64_t length, uint8_t byte);

  // The first `length` bytes of `source`, from its current position, at
  // `pos`. SourceShort when the source ends before.
  Status Copy(FileHandle source, uint64_t pos, uint64_t length);
  // The same from `from` in `source`.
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
  // Source bytes the system copied without the buffer, so far.
  uint64_t copiedBySystem() const { return copiedBySystem_; }
  // For a merge nobody watches (no progress, no checksums behind the
  // writer): the system copies each source in as few calls as it takes
  // instead of one per chunk. The buffer's pieces stay a chunk.
  void CopyInLargePieces() { systemPiece_ = kLargestSystemPiece; }

 private:
  // Well within what Linux copies in one call (just under 2 GiB).
  static constexpr size_t kLargestSystemPiece = size_t{1} << 30;

  // Pieces shorter than this that follow each other are gathered and
  // written in one call: a file of one-byte runs costs a write per 64 KiB,
  // not two per byte.
  static constexpr size_t kGather = size_t{64} << 10;

  bool WriteAll(const uint8_t* data, size_t size, uint64_t pos);
  bool Written(uint64_t end, uint64_t bytes);
  // Where the next `length` bytes at `pos` go in the gathered pieces,
  // writing out those gathered before when they do not join; null when
  // that write failed.
  uint8_t* Gather(uint64_t pos, size_t length);

  FileHandle target_;
  std::function<bool(uint64_t)> afterChunk_;
  std::unique_ptr<uint8_t[]> buffer_;  // touched only where used: not at all when the kernel copies
  // The byte the buffer's first `filled_` bytes hold; -1 after a copy.
  int bufferFill_ = -1;
  size_t filled_ = 0;
  int error_ = 0;
  std::unique_ptr<uint8_t[]> gather_;  // made when first used
  uint64_t gatherPos_ = 0;              // image offset of gather_[0]
  size_t gathered_ = 0;
  DigestBehindWriter* behind_ = nullptr;
  uint64_t copiedBySystem_ = 0;
  size_t systemPiece_ = kChunkSize;
};

}  // namespace quarvel
