// SPDX-License-Identifier: GPL-3.0-or-later
#include "sources/source_reader.h"

#include "sources/elf_scan.h"
#include "sources/intel_hex_reader.h"
#include "sources/srecord_reader.h"

namespace quarvel {

// Holds one instance of each format's reader, built on the first call and kept until the program
// ends, and finds a reader by asking each in turn for its format.
std::span<const SourceReader* const> SourceReaders() {
  static const IntelHexReader intelHex;
  static const SRecordReader sRecord;
  static const ElfReader elf;
  static const SourceReader* const readers[] = {&intelHex, &sRecord, &elf};
  return readers;
}

const SourceReader* ReaderOf(SourceFormat format) {
  for (const SourceReader* reader : SourceReaders()) {
    if (reader->Format() == format) return reader;
  }
  return nullptr;
}

}  // namespace quarvel
