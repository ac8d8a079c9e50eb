// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Reads a configuration file (already in memory) into the file table.

#include <string>
#include <string_view>

#include "language/message.h"
#include "table/file_table.h"

namespace quarvel {

// Any input gives either the table or false with a reason in *error (when
// given); nothing throws. A fault in the table record leaves the table as it
// was. A later fault leaves what was read so far: the table cleared to the
// file's row count and the cells before the fault.
bool ReadCfg(FileTable& table, std::string_view data, Message* error = nullptr);

// Upper bound on the rows a file may declare: cell records address rows
// with 16 bits.
inline constexpr int kCfgMaxRows = 65536;

// The first bytes of a file, which hold its row count when it has one.
inline constexpr size_t kCfgHeadBytes = 4096;

// The reason ReadCfg gives for a file whose first bytes already declare a
// row count out of range, so it is refused before the rest is read; empty
// when those bytes cannot tell.
Message CfgHeadFault(std::string_view head);

}  // namespace quarvel
