// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_map.h"

#include <cerrno>
#include <iostream>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "cli/cli_output.h"
#include "config/cfg_file.h"
#include "memory_map/memory_map.h"
#include "memory_map/memory_map_svg.h"
#include "image/output_check.h"
#include "platform/pending_file.h"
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

  const MemoryMap map = BuildMemoryMap(table, a.insert);
  if (map.rebuildStopped) {
    Warn(OverlapMessage(map.stoppedAt.earlier, map.stoppedAt.later));
  }

  for (const MapFile& f : map.files) {
    if (f.missing) WarnCountedEmpty(f.placement.row, f.placement.source);
  }

  // Every listed name counts, also those the map shows as missing: the file
  // may be on its way from a build step.
  std::vector<std::string> sources;
  for (int r = 1; r < table.RowCount(); ++r) sources.push_back(table.SourcePath(r));
  if (Message refusal = RefuseOutput(a.target, OutputRole::Target, sources, {a.config}); !refusal.empty())
    return Failed(refusal);
  const std::string svg = MemoryMapSvg(map);
  PendingFile file;
  if (!file.Create(a.target))
    return Failed(Message("无法创建目标文件{}：{}。", QuotedPath(a.target), FileErrorMessage(errno)));
  if (!file.WriteAll(svg))
    return Failed(Message("写入目标文件{}失败：{}。", QuotedPath(a.target), FileErrorMessage(errno)));
  if (!file.Commit())
    return Failed(Message("无法替换目标文件{}：{}。", QuotedPath(a.target), FileErrorMessage(errno)));
  return 0;
}

}  // namespace quarvel::cli
