// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writes the whole file table as a configuration file (in memory).

#include <cstdint>
#include <span>
#include <string>

#include "table/file_table.h"

namespace quarvel {

// The number stored as the table's window handle. Readers ignore it. A fixed
// value keeps the files of equal tables byte-identical from run to run, so
// project files diff cleanly; 0x10000 is at least 32768 like a real handle,
// so it takes the same four-byte integer form and the record its usual size.
inline constexpr int32_t kCfgTableId = 0x10000;

// Column widths and row height of the table as designed.
inline constexpr int kCfgColumnWidths[kColumnCount] = {32, 414, 70, 70, 22, 22, 22, 22};
inline constexpr int kCfgRowHeight = 18;

// The table record, then for every cell of every row (header included) its
// cell record and, when the cell carries them, its property and image
// records. Texts are what GetCell shows, so sizes and offsets carry "0x".
std::string WriteCfg(const FileTable& table, int32_t id = kCfgTableId);

// The same file holding the cell records of the listed rows only; the reader
// leaves the other rows empty. Lets a check of a table of tens of thousands
// of mostly empty rows write the rows that hold something.
std::string WriteCfgRows(const FileTable& table, std::span<const int> rows,
                         int32_t id = kCfgTableId);

}  // namespace quarvel
