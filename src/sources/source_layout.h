// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How a listed file is read, decided from its name and its content each
// time it is read: as the data of an Intel HEX, S-record or ELF file laid
// out from its lowest address, or as raw bytes.

#include <cstdint>
#include <map>
#include <string>
#include <unordered_map>
#include <vector>

#include "language/message.h"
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
  // False when the file cannot be opened (`openError` says why: an errno,
  // EBUSY when another program holds it); everything else is then empty.
  bool opened = false;
  int openError = 0;
  // The file's full length, and which file was opened.
  uint64_t length = 0;
  FileIdentity identity;
  // The state of that file when it was read: the merge copies from a file
  // in the same state or not at all.
  FileVersion version;
  // Format Raw for raw bytes (also after a refusal), otherwise the data.
  SourceImage image;
  // Why the file is refused, naming it and the line or ELF field.
  Message error;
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

// The sources of one run of a command, each looked at and read once, when
// first asked for, and handed on from there: the checks of the list, the
// sizes of the rebuild and the merge see the same reading. Kept for one run
// only; the window reads the files again for every action.
class SourceReadings {
 public:
  // KindOf the name.
  FileKind Kind(const std::string& path);
  // ReadSourceLayout of the name.
  const SourceLayout& Layout(const std::string& path);
  // Reads the layouts of those of `paths` not read yet, several files at a
  // time when there are many: opening thousands of small files waits on the
  // file system far longer than it computes. What each reading finds is the
  // same as Layout's, one by one.
  void ReadAhead(const std::vector<std::string>& paths);

 private:
  std::map<std::string, FileKind> kinds_;
  std::unordered_map<std::string, SourceLayout> layouts_;
};

// The note for a file read as raw bytes although its name promises a
// format: "源文件"x"的内容不是 Intel HEX，按原始字节读取。"
Message RawDespiteNameNote(const std::string& path, SourceFormat namedFormat);

}  // namespace quarvel
