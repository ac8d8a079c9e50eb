// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What an output of ours (target image, report, memory map) may replace:
// never a listed source, a configuration file, a folder or special file, or
// a file that could not be replaced, and no name a source could not have; and the words that tell the user why a
// file operation failed.

#include <optional>
#include <string>
#include <vector>

#include "language/file_error.h"
#include "language/message.h"
#include "platform/file_access.h"
#include "table/file_name.h"

namespace quarvel {

// How messages name the output: "目标文件" (target) or "分配报告" (report).
enum class OutputRole { Target, Report };

// Why a path must not be written as an output.
struct OutputRefusal {
  enum class Why { None, BadName, ForeignLink, Source, Configuration, Folder, SpecialFile, CannotReplace };
  Why why = Why::None;
  NameFault fault = NameFault::ControlCharacter;  // BadName
  FileKind kind = FileKind::Missing;              // SpecialFile
  int error = 0;                                  // CannotReplace: what replacing would meet
};

// Why `path` must not be written as an output, Why::None when it may.
// `sources` are the listed source paths, `configFiles` the configuration
// files in use; empty names among them are skipped.
OutputRefusal CheckOutput(const std::string& path, const std::vector<std::string>& sources,
                          const std::vector<std::string>& configFiles);

// A listed source with the file its name led to when it was looked at
// (nullopt: none), so any number of outputs are checked against one look.
struct ListedSource {
  std::string path;
  std::optional<FileIdentity> file;
};
// The same check against sources looked at already; the output's name is
// looked at now.
OutputRefusal CheckOutput(const std::string& path, const std::vector<ListedSource>& sources,
                          const std::vector<std::string>& configFiles);

// A refusal as the user is told it, naming `path` as the output it was to be.
Message OutputRefusalMessage(const std::string& path, OutputRole role, const OutputRefusal& refusal);

// CheckOutput as the user is told it, or an empty message when `path` may be
// written.
Message RefuseOutput(const std::string& path, OutputRole role, const std::vector<std::string>& sources,
                     const std::vector<std::string>& configFiles);


// A path between double quotes, as messages show it.
std::string QuotedPath(const std::string& path);

// What a file that is neither a regular file nor a folder is ("设备",
// "管道", ...).
Message SpecialKind(FileKind kind);

}  // namespace quarvel
