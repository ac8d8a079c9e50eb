// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Configuration files on disk. Neither function throws; a failure is the
// result false with the file and the reason in words, and the caller decides
// what the user sees.

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "config/cfg_reader.h"
#include "config/cfg_writer.h"
#include "language/message.h"
#include "platform/file_access.h"
#include "table/file_table.h"

namespace quarvel {

// What the user is told of a failed open or save. The `error` of the two
// functions below goes on the line under it: the file and the reason in
// words ("p.Cfg"：没有访问权限。). Both refuse a name that a source could not
// have (see CheckFileName).
inline constexpr const char* kMsgCannotOpenCfg = "无法打开配置文件！";
inline constexpr const char* kMsgCannotSaveCfg = "无法保存配置文件！";

// The line for a name that a configuration file may not have, or empty.
Message RefuseCfgName(const std::string& path);

// Writes the table to a temporary file beside `path`, flushes it to disk and
// renames it over `path`; an earlier file at `path` stays untouched unless
// the new one is complete. A link at `path` is followed, and the replaced
// file's permissions are kept. Relative file names of a table with a source
// folder are written relative to the folder of `path`, so they name the same
// files as in the table.
bool SaveCfgFile(const FileTable& table, const std::string& path, int32_t id = kCfgTableId,
                 Message* error = nullptr);

// SaveCfgFile under the lock that quarvel-cli add and rebuild take on the
// file's folder for their read and write, waited for while it is busy: a
// save never lands between their reading the file and their writing it.
// Where the folder cannot be locked the save goes on without the lock.
bool SaveCfgFileInTurn(const FileTable& table, const std::string& path, int32_t id = kCfgTableId,
                       Message* error = nullptr);

// Whether a configuration could be saved at `path`, asked before anything
// else is written: a name it may have, nothing in the way of replacing it,
// and a folder to hold it. False with the line naming the file and the
// reason in `error`, as SaveCfgFile would give it.
bool CanSaveCfgFile(const std::string& path, Message* error = nullptr);

// Reads the whole file, then the table from it (see ReadCfg for what a
// failure leaves in the table). Only regular files up to kCfgMaxFileSize
// are read. The file's folder becomes the table's source folder.
bool LoadCfgFile(FileTable& table, const std::string& path, Message* error = nullptr);

// The state the file at `path` is in now (which file, its length and times),
// nullopt when there is none. A program that read or wrote a configuration
// keeps this, so that it can tell whether another program (quarvel-cli add,
// a second window) wrote the file since, before it saves over it.
std::optional<FileVersion> CfgFileState(const std::string& path);

// Whether `path` is a regular file that begins as every configuration file
// does. Reads its first bytes only; never opens anything else (a FIFO would
// block).
bool LooksLikeCfgFile(const std::string& path);

// The automatic configuration file of a program: its path with the
// extension of the file name replaced by ".Cfg", or ".Cfg" appended when the
// file name has no full stop. Also gives the name shown in messages when
// passed the bare file name.
std::string WithCfgExtension(std::string_view path);

// The largest file read; a larger one is refused before any of it is read,
// so a wrong pick such as a disk image stays out of memory. Our writer
// spends about 5.1 KB on a data row besides the file name (eight cell
// records, property records for the name and the four buttons, four image
// records): 9215 bytes with a full 4096-byte path, so kCfgMaxRows rows of
// the longest paths make about 576 MiB. 10 KiB a row leaves room for longer
// texts and foreign records: 640 MiB.
inline constexpr uint64_t kCfgMaxRowBytes = 10 * 1024;
inline constexpr uint64_t kCfgMaxFileSize = uint64_t{kCfgMaxRows} * kCfgMaxRowBytes;

}  // namespace quarvel
