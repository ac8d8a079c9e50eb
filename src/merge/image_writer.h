#pragma once
// Writes the target image and its allocation report from the file table, as
// the table stands: every row's source at its offset, the gaps filled with
// the fill byte. Both files appear under their names together once both are
// complete; a refused, failed or cancelled merge leaves older files of those
// names as they were and nothing else behind.

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "table/file_table.h"

namespace quarvel {

struct MergeOptions {
  bool insertMode = false;
  // Asked once for every gap; the fill box can change between gaps. Unset
  // means 0xFF.
  std::function<uint8_t()> fillByte;
  // Told the bytes written so far and the bytes the whole image needs;
  // returning false cancels the merge. May be unset.
  std::function<bool(uint64_t done, uint64_t total)> progress;
  // Configuration files the target and its report must never replace: the
  // one being merged, the window's last opened or saved one, the automatic
  // one.
  std::vector<std::string> configFiles;
  // A listed source that is missing or cannot be read stops the merge
  // before anything is written. Off, it is merged as an empty file, as the
  // window does.
  bool requireSources = false;
};

struct MergeResult {
  bool ok = false;
  bool cancelled = false;
  std::string message;  // for the user, names the file that failed; empty on success
};

// The fill byte of a fill box text: the low 8 bits of its hexadecimal value
// (an unreadable text gives 0).
uint8_t FillByteFromText(std::string_view text);

MergeResult MergeImage(const FileTable& table, const std::string& targetPath,
                       const MergeOptions& options);

}  // namespace quarvel
