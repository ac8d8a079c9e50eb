// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Offsets for unlocked source files, the overlap test of locked ones, and the
// rebuild that puts the table into address order.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "language/message.h"
#include "table/file_table.h"

namespace quarvel {

inline constexpr const char* kMsgLockedOverlap = "相邻两个锁定文件地址空间不允许重叠。";  // caption 警告

// The two adjacent locked files that overlap, the earlier one in walk order
// first, with the files their names lead to and the bytes each claims.
struct LockedFile {
  std::string path;
  uint32_t offset = 0;
  uint32_t size = 0;
};
struct LockedOverlap {
  LockedFile earlier;
  LockedFile later;
};

// A locked file as the user reads it: its name and the addresses it takes,
// "\"boot.bin\" 0x00000000-0x00000FFF" ("(0 字节)" for an empty one).
Message LockedFileMessage(const LockedFile& file);

// Two overlapping locked files on one line, as a terminal prints them.
Message OverlapMessage(const LockedFile& earlier, const LockedFile& later);

// Called when two adjacent locked files overlap; the window shows its warning
// box and takes the focus, a terminal prints the message.
using OverlapWarning = std::function<void(const LockedOverlap&)>;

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

// A locked file's bytes, for the overlap test outside a table.
struct LockedSpan {
  uint32_t offset = 0;
  uint32_t size = 0;
};

// Whether the rebuild warns about these two locked files, in whichever
// order they are listed.
bool LockedFilesOverlap(const LockedSpan& a, const LockedSpan& b);

// Every two of `files` that LockedFilesOverlap names, as indexes into
// `files` (first < second) with the bytes both claim, from the later one's
// offset (an empty range where one of them is empty).
struct LockedPair {
  int first = 0;
  int second = 0;
  uint64_t start = 0;
  uint64_t end = 0;
};
std::vector<LockedPair> OverlappingLockedFiles(const std::vector<LockedSpan>& files);

// Puts the rows back into the order of their index numbers.
void RestoreRowOrder(FileTable& table);

// The files the last reading of sizes could not open (their names are grey):
// row and where the name leads, in table order.
struct UnreadableSource {
  int row = 0;
  std::string path;
  bool operator==(const UnreadableSource&) const = default;
};
std::vector<UnreadableSource> UnreadableSources(const FileTable& table);

}  // namespace quarvel
