#pragma once
// Offsets for unlocked source files, the overlap test of locked ones, and the
// rebuild that puts the table into address order.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "table/file_table.h"

namespace quarvel {

inline constexpr const char* kMsgLockedOverlap = "相邻两个锁定文件地址空间不允许重叠。";  // caption 警告

// Called when two adjacent locked files overlap; the window shows its warning
// box and takes the focus, a terminal prints the message.
using OverlapWarning = std::function<void()>;

// A source file's size, or nullopt when it cannot be opened. Unset, sizes
// are read from disk; the window reads them on another thread first and
// answers from what it read.
using SizeLookup = std::function<std::optional<uint32_t>(const std::string& path)>;

// One walk over the data rows in table order. With check false every size is
// read again from disk (unreadable files get size 0 and a grey name); with
// check true the sizes stand and adjacent locked rows are tested for
// overlap. Returns false when the walk stopped at an overlap.
bool UpdateAddresses(FileTable& table, bool insertMode, bool check, const OverlapWarning& warn,
                     const SizeLookup& sizeOf = {});

// Assign, renumber, sort by offset then index, assign with the overlap test,
// let locked rows climb one place, renumber. Returns false when it stopped at
// the overlap warning.
bool RebuildAddresses(FileTable& table, bool insertMode, const OverlapWarning& warn,
                      const SizeLookup& sizeOf = {});

// Puts the rows back into the order of their index numbers.
void RestoreRowOrder(FileTable& table);

}  // namespace quarvel
