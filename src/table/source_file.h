// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the table needs to know of a source file on disk.

#include <cstdint>
#include <optional>
#include <string>

namespace quarvel {

enum class FileKind;
struct SourceLayout;

// The file's full length, opened for reading only and never created;
// nullopt when it cannot be opened. A FIFO or device does not block the call.
std::optional<uint64_t> ReadSourceFileLength(const std::string& path);

// The size the table shows: the low 32 bits of the length, or for an Intel
// HEX, S-record or ELF file the span of its data; nullopt when it cannot be
// opened or is such a file but broken.
std::optional<uint32_t> ReadSourceFileSize(const std::string& path);
// The same of a layout already read.
std::optional<uint32_t> SourceFileSize(const SourceLayout& layout);

// Something that exists under the name and is not a folder.
bool IsExistingFile(const std::string& path);
// The same of the kind the name led to.
bool IsExistingFile(FileKind kind);

}  // namespace quarvel
