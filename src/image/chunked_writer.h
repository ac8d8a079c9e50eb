#pragma once
// Gap fills and source copies through one fixed buffer, so memory stays the
// same whatever the size of a file or a gap.

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "platform/file_access.h"

namespace quarvel {

class ChunkedWriter {
 public:
  static constexpr size_t kChunkSize = size_t{1} << 20;

  enum class Status { Done, Cancelled, WriteFailed, ReadFailed, SourceShort };

  // `afterChunk` is told the bytes of every chunk once it is written and
  // returns false to stop.
  ChunkedWriter(FileHandle target, std::function<bool(uint64_t bytes)> afterChunk);

  // `length` copies of `byte` at `pos`.
  Status Fill(uint64_t pos, uint64_t length, uint8_t byte);

  // The first `length` bytes of `source` at `pos`. SourceShort when the
  // source ends before.
  Status Copy(FileHandle source, uint64_t pos, uint64_t length);

  // errno of the last ReadFailed or WriteFailed.
  int error() const { return error_; }

 private:
  bool WriteAll(const uint8_t* data, size_t size, uint64_t pos);

  FileHandle target_;
  std::function<bool(uint64_t)> afterChunk_;
  std::vector<uint8_t> buffer_;
  int bufferFill_ = -1;  // the byte the whole buffer holds, -1 after a copy
  int error_ = 0;
};

}  // namespace quarvel
