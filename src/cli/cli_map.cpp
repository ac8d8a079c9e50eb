// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_map.h"

#include <cerrno>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "cli/cli_output.h"
#include "config/cfg_file.h"
#include "memory_map/memory_map.h"
#include "memory_map/memory_map_svg.h"
#include "image/output_check.h"
#include "platform/pending_file.h"
#include "platform/same_file.h"
#include "sources/source_layout.h"
#include "table/file_table.h"

namespace quarvel::cli {

namespace {

int Failed(const Message& message) {
  Fail(message);
  return 1;
}

}  // namespace

int MapCommand(const Arguments& a) {
  FileTable table;
  SetUpTable(table);
  if (Message why; !LoadCfgFile(table, a.config, &why)) {
    FailWithReason(Message(kMsgCannotOpenCfg), why);
    return 1;
  }

  // Every listed name counts, also those the map shows as missing: the file
  // may be on its way from a build step.
  std::vector<ListedSource> sources;
  for (int r = 1; r < table.RowCount(); ++r) sources.push_back({table.SourcePath(r), std::nullopt});
  SourceReadings readings;
  const MemoryMap map = BuildMemoryMap(std::move(table), a.insert, readings);
  if (map.rebuildStopped) {
    Warn(OverlapMessage(map.stoppedAt.earlier, map.stoppedAt.later));
  }

  for (const MapFile& f : map.files) {
    if (f.missing) WarnCountedEmpty(f.placement.row, f.placement.source);
  }

  // Each source is the file the map read, or what its name leads to where
  // nothing could be opened.
  for (ListedSource& source : sources) {
    if (source.path.empty()) continue;
    const SourceLayout& read = readings.Layout(source.path);
    source.file = read.opened ? std::optional(read.identity) : IdentityOf(source.path);
  }
  const OutputRefusal refusal = CheckOutput(a.target, sources, {a.config});
  if (refusal.why != OutputRefusal::Why::None)
    return Failed(OutputRefusalMessage(a.target, OutputRole::Target, refusal));
  PendingFile file;
  if (!file.Create(a.target))
    return Failed(Message("无法创建目标文件{}：{}。", QuotedPath(a.target), FileErrorMessage(errno)));
  // The layout goes on after a refused block: what the refusal left in
  // errno is kept for the message.
  int writeError = 0;
  const auto write = [&](std::string_view block) {
    if (file.WriteAll(block)) return true;
    writeError = errno;
    return false;
  };
  if (!WriteMemoryMapSvg(map, {}, write))
    return Failed(Message("写入目标文件{}失败：{}。", QuotedPath(a.target), FileErrorMessage(writeError)));
  if (!file.Commit())
    return Failed(Message("无法替换目标文件{}：{}。", QuotedPath(a.target), FileErrorMessage(errno)));
  return 0;
}

}  // namespace quarvel::cli
