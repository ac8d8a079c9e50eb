// SPDX-License-Identifier: GPL-3.0-or-later
#include "records/output_formats.h"

#include <algorithm>

#include "records/intel_hex_writer.h"
#include "records/srecord_writer.h"

namespace quarvel {

namespace {

// Keeps one table that ties each image format to its name, extensions and writer, and looks rows
// up by enum value, by exact name or by extension. The table is built on first use and lives until
// the program ends, so the references and pointers handed out stay valid.
template <typename Writer>
std::unique_ptr<RecordWriter> Make(RecordSink sink) {
  return std::make_unique<Writer>(std::move(sink));
}

const std::vector<OutputFormat>& Table() {
  static const std::vector<OutputFormat> table = {
      {ImageFormat::Binary, "bin", "raw bytes", "", {}, nullptr},
      {ImageFormat::IntelHex, "ihex", "Intel HEX", "", {"hex", "ihex", "ihx"}, Make<IntelHexWriter>},
      {ImageFormat::SRecord, "srec", "S-records", " (S3)", {"srec", "s19", "s28", "s37", "mot"},
       Make<SRecordWriter>},
  };
  return table;
}

bool SameIgnoringCase(std::string_view a, std::string_view b) {
  return std::equal(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
    const auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    return lower(x) == lower(y);
  });
}

}  // namespace

std::span<const OutputFormat> OutputFormats() { return Table(); }

const OutputFormat& OutputFormatOf(ImageFormat format) {
  // The result is dereferenced without a comparison with end(), so each ImageFormat value needs a
  // row in the table.
  return *std::find_if(Table().begin(), Table().end(), [&](const OutputFormat& f) { return f.format == format; });
}

const OutputFormat* OutputFormatNamed(std::string_view name) {
  for (const OutputFormat& f : Table()) {
    if (f.name == name) return &f;
  }
  return nullptr;
}

const OutputFormat& OutputFormatOfExtension(std::string_view extension) {
  const OutputFormat* fallback = nullptr;
  for (const OutputFormat& f : Table()) {
    // One row must keep an empty list, since fallback is dereferenced after the loop: "HEX" finds
    // the ihex row, while "txt" matches nothing and gets bin.
    if (f.extensions.empty()) fallback = &f;
    for (const std::string& e : f.extensions) {
      if (SameIgnoringCase(e, extension)) return f;
    }
  }
  return *fallback;
}

}  // namespace quarvel
