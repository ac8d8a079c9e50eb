#pragma once
// How quarvel-cli prints a list: texts exactly as the table shows them.

#include <string>

#include "table/file_table.h"

namespace quarvel::cli {

// One object per data row: row, index, path, size, offset, locked, exists.
std::string ListAsJson(const FileTable& table);

// Aligned columns with the table's own headers, the path last.
std::string ListAsText(const FileTable& table);

// JSON string literal of a UTF-8 text, quotes included.
std::string JsonString(const std::string& text);

// Terminal columns a UTF-8 text takes: East Asian wide characters count 2.
int DisplayWidth(const std::string& text);

}  // namespace quarvel::cli
