// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// One reader per source format behind one interface: the extensions that
// name the format, whether a file's content is the format, and the scan that
// lays out its data.

#include <span>
#include <string>
#include <string_view>

#include "language/message.h"
#include "sources/source_image.h"

namespace quarvel {

class SourceReader {
 public:
  virtual ~SourceReader() = default;
  virtual SourceFormat Format() const = 0;
  // As users know it ("Intel HEX").
  virtual const char* Name() const = 0;
  // Whether a file named with `extension` (lower case, without the dot) is
  // read as this format.
  virtual bool Names(std::string_view extension) const = 0;
  // Whether the content is to be read as this format. False for content a
  // file so named may hold as plain bytes (a binary table called .hex); a
  // text file that does not hold records is still this format's, and its
  // scan says which line is wrong.
  virtual bool Recognises(ByteInput& input) const = 0;
  // Fills `image.extents` (in file order) and `image.start`. Empty on
  // success, otherwise why the file is refused, naming `name` and the line
  // or ELF field.
  virtual Message Scan(ByteInput& input, const std::string& name, SourceImage& image) const = 0;
  // Where an extent of a scanned file begins, as its refusals name it: the
  // line for records, the program header for ELF.
  virtual uint64_t PlaceOf(ByteInput& input, const DataExtent& extent) const = 0;
};

// Every reader, one per format other than Raw.
std::span<const SourceReader* const> SourceReaders();

// The reader of `format`; null for Raw.
const SourceReader* ReaderOf(SourceFormat format);

}  // namespace quarvel
