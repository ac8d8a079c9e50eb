// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Adding source files to the table: the limit, the existence test, reuse of
// the blank row and the new row's cells. The caller shows the refusals.

#include <cstdint>
#include <string>

#include "language/message.h"
#include "table/file_table.h"

namespace quarvel {

class SourceReadings;

inline constexpr const char* kMsgTooManyFiles = "超过最大文件数100。";       // caption 警告, error icon
inline constexpr const char* kMsgFileMissing = "添加的文件不存在！";         // caption 错误, error icon
inline constexpr const char* kMsgDropTooMany = "请不要添加超过100个文件。";  // caption 警告, warning icon
// The same on a terminal, followed by the file or configuration it names.
inline constexpr const char* kMsgFileMissingNamed = "添加的文件不存在！ {}";
inline constexpr const char* kMsgDropTooManyNamed = "请不要添加超过100个文件。 {}";
// With the name (printable form); caption 错误, error icon.
inline constexpr const char* kMsgNameNotUtf8 = "文件名不是有效的 UTF-8 编码，无法添加：{}";
inline constexpr const char* kMsgNameHasControl = "文件名含有控制字符（如换行符），无法添加：{}";

enum class AddOutcome { Added, TooManyFiles, FileMissing, NameNotUtf8, NameHasControl, SourceRefused };

// Validates one file and adds it as a row (the blank row of an empty list is
// reused). The new row is the last row. The limit is tested first, then the
// name (see CheckFileName), then whether the file exists, then whether it
// reads. A file whose data lies at addresses (Intel HEX, S-records, ELF) is
// locked at its own lowest address less `base`, unless `lock` puts it at
// `offset`; SourceRefused, with the reason in `refusal`, when it is broken
// or its data lies below `base`. The file is looked at and read through
// `readings` when given, otherwise now.
AddOutcome AddBinFile(FileTable& table, const std::string& fileName, uint32_t offset, bool lock,
                      uint32_t base = 0, Message* refusal = nullptr, SourceReadings* readings = nullptr);

// The image base changed from `from` to `to`: every locked row of an Intel
// HEX, S-record or ELF file that sits at its own lowest address less `from`
// moves to that address less `to`, so it stays where its data belongs. A
// row the user placed elsewhere keeps its offset, and so does one whose
// data lies below `to`; the count of those is returned.
int RebaseDataRows(FileTable& table, uint32_t from, uint32_t to, SourceReadings& readings);

// The message for NameNotUtf8 or NameHasControl, naming the file in printable
// form.
Message NameRefusalMessage(AddOutcome outcome, const std::string& fileName);

// The refusal of a file that is there but cannot be read (no permission,
// held without sharing), naming it and why.
Message UnreadableAddMessage(const std::string& path, int error);

// The refusal of a file whose data begins below the base it is added with.
Message BelowBaseMessage(const std::string& path, uint32_t lowest, uint32_t base);

// Moves every Intel HEX, S-record or ELF row locked at its data's own lowest
// address (listed by the window, or added without a base) to that address
// less `base`, where add --base would have listed it, so that `base` is
// image byte 0 for them too. Rows whose data lies below `base`, and rows
// placed anywhere else, keep their offsets.
void PlaceDataRowsFromBase(FileTable& table, uint32_t base, SourceReadings& readings);

// Largest colIndex number; 0 when any data row's index is not a number.
int GetMaxIndex(const FileTable& table);

// Fills the last row: index, path, size read from disk ("00000000" when it
// cannot be opened), offset, lock flag and the button images.
void SetRowData(FileTable& table, int index, const std::string& fileName, uint32_t offset,
                bool lock, SourceReadings* readings = nullptr);

// Whether a drop of `dropped` items keeps the list within the limit.
bool DropFitsLimit(const FileTable& table, int dropped);

}  // namespace quarvel
