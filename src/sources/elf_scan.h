#pragma once
// ELF files as flash programmers load them: the file bytes of every PT_LOAD
// segment at its physical address.

#include <string>

#include "language/message.h"
#include "sources/source_image.h"

namespace quarvel {

// Fills `image.extents` (in program header order) from the PT_LOAD
// segments with file bytes. Empty on success, otherwise the message naming
// the ELF field at fault.
Message ScanElf(ByteInput& input, const std::string& name, SourceImage& image);

// The message for an ELF field: "源文件"x"的 ELF 字段 field：reason。"
Message ElfMessage(const std::string& name, const std::string& field, Message reason);

}  // namespace quarvel
