// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The formats a merge writes an image in, in one table: the word --format
// takes, the target extensions that choose it, the words --help uses for it
// and the writer of its records. A new format is a row here and a writer of
// its own.

#include <memory>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "records/record_writer.h"

namespace quarvel {

enum class ImageFormat { Binary, IntelHex, SRecord };

struct OutputFormat {
  ImageFormat format;
  std::string name;    // --format's word, and the "format" of --json
  std::string title;   // what --help calls what it writes
  std::string detail;  // what --help adds where --format chooses it
  // Lower case, without the dot; sources with these names are read as the
  // format too. The format with none is the one every other target is
  // written in.
  std::vector<std::string> extensions;
  // Makes the writer of its records; null for the raw image.
  std::unique_ptr<RecordWriter> (*makeWriter)(RecordSink sink);
};

// Every format, in the order the usage line names them.
std::span<const OutputFormat> OutputFormats();

const OutputFormat& OutputFormatOf(ImageFormat format);

// The format --format `name` asks for; null for a name the table lacks.
const OutputFormat* OutputFormatNamed(std::string_view name);

// The format a target with this extension (without the dot, in any case) is
// written in.
const OutputFormat& OutputFormatOfExtension(std::string_view extension);

}  // namespace quarvel
