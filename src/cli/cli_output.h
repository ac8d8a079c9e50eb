// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How quarvel-cli prints a list, texts exactly as the table shows them, the
// summary of a merge for a build log, and a failure with its reason.

#include <string>
#include <vector>

#include "image/image_digest.h"
#include "image/merge_plan.h"
#include "language/message.h"
#include "table/file_table.h"

namespace quarvel::cli {

// One object per data row: row, index, path, size, offset, locked, exists.
std::string ListAsJson(const FileTable& table);

// Aligned columns with the table's own headers, the path last.
std::string ListAsText(const FileTable& table);

// One line with one JSON object about a finished merge: the image and report
// paths, the format, the image's size and checksums, those of the file
// written, and every row with the offset and length the report gives it.
std::string MergeAsJson(const std::string& image, const std::string& report, const std::string& format,
                        const ImageDigest& digest, const ImageDigest& file,
                        const std::vector<PlannedFile>& rows);

// Messages on stderr, one line each after "quarvel-cli: ", worded in the
// user's language; a warning says it is one.
void Fail(const Message& message);
void Warn(const Message& message);

// A failure on stderr: the message, then the file and the reason on a line
// of their own.
void FailWithReason(const Message& message, const Message& reason);

// Warns on stderr that a listed file is counted as empty: first why a
// broken Intel HEX, S-record or ELF file does not read (its line or ELF
// field), then the row and path.
void WarnCountedEmpty(int row, const std::string& path);

// JSON string literal of a text, quotes included; always valid UTF-8.
std::string JsonString(const std::string& text);

// Terminal columns a UTF-8 text takes: East Asian wide characters count 2.
int DisplayWidth(const std::string& text);

}  // namespace quarvel::cli
