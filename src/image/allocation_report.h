// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The allocation report: a GBK text file beside the target image listing
// every row with its position, path, length, offset and lock flag. Field
// widths count GBK bytes, so a Chinese character takes two columns.

#include <cstdint>
#include <string>
#include <string_view>

namespace quarvel {

// The report's path: the target with the extension of its last component
// replaced by ".txt" (".txt" appended when it has none). A target that itself
// ends in ".txt", in any letter case, gets ".txt" appended instead, so the
// report never replaces the image.
std::string ReportPathFor(const std::string& targetPath);

class AllocationReport {
 public:
  // Starts with the heading line, the empty line and the column header.
  AllocationReport();

  // `position` is the row's place in the table (1 for the first data row).
  void AddRow(int position, std::string_view path, uint32_t length, uint32_t offset, bool locked);

  // The whole file: the target line and the image length in front, an empty
  // line at the end, every line closed by CR LF.
  std::string Complete(std::string_view targetPath, uint32_t imageLength) const;

 private:
  std::string body_;  // GBK bytes, lines already closed
};

}  // namespace quarvel
