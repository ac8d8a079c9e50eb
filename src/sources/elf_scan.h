// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// ELF files as flash programmers load them: the file bytes of every PT_LOAD
// segment at its physical address.

#include <string>

#include "sources/source_reader.h"

namespace quarvel {

class ElfReader : public SourceReader {
 public:
  SourceFormat Format() const override { return SourceFormat::Elf; }
  const char* Name() const override { return "ELF"; }
  // .elf, .axf and .out.
  bool Names(std::string_view extension) const override;
  // The ELF magic.
  bool Recognises(ByteInput& input) const override;
  // The extents in program header order, from the PT_LOAD segments with
  // file bytes; the start is the entry point.
  Message Scan(ByteInput& input, const std::string& name, SourceImage& image) const override;
  // The index of the program header of the extent.
  uint64_t PlaceOf(ByteInput& input, const DataExtent& extent) const override;
};

// The message for an ELF field: "源文件"x"的 ELF 字段 field：reason。"
Message ElfMessage(const std::string& name, const std::string& field, Message reason);

}  // namespace quarvel
