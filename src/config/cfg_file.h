#pragma once
// Configuration files on disk. Neither function throws; a failure is the
// result false and the caller decides what the user sees.

#include <cstdint>
#include <string>
#include <string_view>

#include "config/cfg_writer.h"
#include "table/file_table.h"

namespace quarvel {

// Writes the table to a temporary file beside `path`, flushes it to disk and
// renames it over `path`; an earlier file at `path` stays untouched unless
// the new one is complete. A link at `path` is followed, and the replaced
// file's permissions are kept.
bool SaveCfgFile(const FileTable& table, const std::string& path, int32_t id = kCfgTableId,
                 std::string* error = nullptr);

// Reads the whole file, then the table from it (see ReadCfg for what a
// failure leaves in the table). Only regular files up to kCfgMaxFileSize
// are read.
bool LoadCfgFile(FileTable& table, const std::string& path, std::string* error = nullptr);

// The automatic configuration file of a program: its path with the
// extension of the file name replaced by ".Cfg", or ".Cfg" appended when the
// file name has no full stop. Also gives the name shown in messages when
// passed the bare file name.
std::string WithCfgExtension(std::string_view path);

// Far above the largest table a file can describe with its own writer
// (65536 rows take about 340 MB) while keeping a wrong pick such as a disk
// image from filling the memory.
inline constexpr uint64_t kCfgMaxFileSize = uint64_t{1} << 30;

}  // namespace quarvel
