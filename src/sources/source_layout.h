#pragma once
// How a listed file is read, decided from its name and its content each
// time it is read: as the data of an Intel HEX, S-record or ELF file laid
// out from its lowest address, or as raw bytes.

#include <cstdint>
#include <string>

#include "platform/file_access.h"
#include "sources/source_image.h"

namespace quarvel {

// An open file as a scanner's input.
class FileInput : public ByteInput {
 public:
  explicit FileInput(FileHandle file);
  uint64_t Length() const override { return length_; }
  ptrdiff_t ReadAt(uint64_t pos, void* buffer, size_t size) override;

 private:
  FileHandle file_;
  uint64_t length_ = 0;
};

struct SourceLayout {
  // False when the file cannot be opened; everything else is then empty.
  bool opened = false;
  // The file's full length.
  uint64_t length = 0;
  // Format Raw for raw bytes (also after a refusal), otherwise the data.
  SourceImage image;
  // Why the file is refused, naming it and the line or ELF field.
  std::string error;
  // The name promises a format its content does not have: read as raw.
  SourceFormat namedFormat = SourceFormat::Raw;
  bool RawDespiteName() const { return opened && namedFormat != SourceFormat::Raw && image.format == SourceFormat::Raw && error.empty(); }
  bool HasData() const { return image.format != SourceFormat::Raw; }
  // The size the table shows: a data file's span, a raw file's length (its
  // low 32 bits); 0 for a refused file.
  uint32_t Size() const;
};

// Opens the file shared for reading, as sources are, and reads its layout.
SourceLayout ReadSourceLayout(const std::string& path);

// The note for a file read as raw bytes although its name promises a
// format: "源文件"x"的内容不是 Intel HEX，按原始字节读取。"
std::string RawDespiteNameNote(const std::string& path, SourceFormat namedFormat);

}  // namespace quarvel
