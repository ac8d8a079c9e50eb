// SPDX-License-Identifier: GPL-3.0-or-later
// quarvel-cli: the window's project files, rebuilt and merged from a
// terminal or a build pipeline with the same core and the same bytes.

#include <algorithm>
#include <cctype>
#include <chrono>
#include <optional>
#include <sstream>
#include <cstdio>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "cli/cli_args.h"
#include "cli/cli_map.h"
#include "cli/cli_output.h"
#include "config/cfg_file.h"
#include "hex/hex_text.h"
#include "language/language.h"
#include "image/allocation_report.h"
#include "image/image_writer.h"
#include "image/merge_decision.h"
#include "image/merge_preparation.h"
#include "language/message.h"
#include "image/output_check.h"
#include "platform/end_gate.h"
#include "platform/file_access.h"
#include "platform/path_names.h"
#include "platform/same_file.h"
#include "platform/pending_file.h"
#include "platform/program_arguments.h"
#include "records/output_formats.h"
#include "sources/source_layout.h"
#include "table/add_file.h"
#include "table/file_name.h"
#include "table/file_table.h"
#include "table/source_file.h"
#include "table/source_path.h"

namespace quarvel::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

// Loads CONFIG into a set-up table. A missing CONFIG gives the empty list
// only where the command may create it, and only under a name it may have.
bool LoadTable(FileTable& table, const std::string& config, bool mayBeMissing) {
  SetUpTable(table);
  table.SetSourceFolder(FolderOf(config));
  Message why;
  if (mayBeMissing && !IsExistingFile(config)) {
    why = RefuseCfgName(config);
    if (why.empty()) return true;
    FailWithReason(Message(kMsgCannotSaveCfg), why);
    return false;
  }
  if (LoadCfgFile(table, config, &why)) return true;
  FailWithReason(Message(kMsgCannotOpenCfg), why);
  return false;
}

std::string WaitText(const Arguments& a) {
  std::ostringstream text;
  text << *a.wait;
  return text.str();
}

// Says once on stderr that the run waits for another one in the same
// folder, and for which file; gives up once --wait has passed.
// `notice` is the message's id, with the file for its part.
LockWait WaitingNotice(const Arguments& a, const char* notice) {
  using Clock = std::chrono::steady_clock;
  return [&a, notice, start = std::optional<Clock::time_point>()](const std::string& heldFor) mutable {
    if (!start) {
      start = Clock::now();
      Fail(Message(notice, QuotedPath(heldFor)));
    }
    return !a.wait || Clock::now() - *start < std::chrono::duration<double>(*a.wait);
  };
}

void LockNotTaken(const Arguments& a, const FolderLock& lock, const std::string& file) {
  if (lock.outcome() == FolderLock::Outcome::Cancelled) {
    Fail(Message("等待 {} 秒后仍未轮到，未写入任何文件：{}", WaitText(a), QuotedPath(file)));
  } else {
    Fail(Message("无法锁定文件夹{}：{}。", QuotedPath(lock.failedFolder()), FileErrorMessage(lock.error())));
  }
}

bool SaveTable(const FileTable& table, const std::string& config) {
  Message why;
  if (SaveCfgFile(table, config, kCfgTableId, &why)) return true;
  FailWithReason(Message(kMsgCannotSaveCfg), why);
  return false;
}

// A file `add` or a merge of files refuses, in the message naming it, or
// empty when it may be listed: a name that is not UTF-8 or holds control
// characters, no such file (or a folder), something other than a regular
// file (a device such as /dev/zero, CON or NUL, a FIFO), a file that cannot
// be read.
Message Refusal(const std::string& file, SourceReadings& readings) {
  if (auto fault = CheckFileName(file)) {
    return NameRefusalMessage(*fault == NameFault::NotUtf8 ? AddOutcome::NameNotUtf8 : AddOutcome::NameHasControl,
                              file);
  }
  const FileKind kind = readings.Kind(file);
  if (kind == FileKind::Missing || kind == FileKind::Folder) return Message(kMsgFileMissingNamed, PrintableName(file));
  if (kind != FileKind::Regular) {
    return Message("添加的文件{}是{}，不是普通文件，不能添加。", QuotedPath(PrintableName(file)), SpecialKind(kind));
  }
  const SourceLayout& layout = readings.Layout(file);
  if (!layout.opened) return UnreadableAddMessage(file, layout.openError);
  return layout.error;
}

// Says on stderr which listed files are read as raw bytes although their
// names promise records or ELF.
void NoteRawDespiteName(const std::string& path, SourceReadings& readings) {
  const SourceLayout& layout = readings.Layout(path);
  if (layout.RawDespiteName()) {
    Warn(RawDespiteNameNote(PrintableName(path), layout.namedFormat));
  }
}

struct NewRow {
  std::string file;  // as given, from the current folder
  uint32_t offset = 0;
  bool lock = false;
};

// A file that is not there listed as a project's row whose file has gone:
// a merge with --allow-missing merges it as an empty file and names it.
void ListMissing(FileTable& table, const std::string& listed, const NewRow& row, SourceReadings& readings) {
  const bool blank = table.RowCount() <= 2 && table.GetCell(colFileName, 1).empty();
  const int index = blank ? 1 : GetMaxIndex(table) + 1;
  if (!blank) table.AppendRow();
  SetRowData(table, index, listed, row.offset, row.lock, &readings);
}

// All or nothing: every file is checked before any is listed, and each
// refused file is named; a refusal leaves the table as it was. With
// `allowMissing` a file that does not exist or cannot be read is listed all
// the same.
bool AddAll(FileTable& table, const std::vector<NewRow>& rows, const std::string& config, uint32_t base,
            SourceReadings& readings, bool allowMissing = false) {
  const auto missingAllowed = [&](const NewRow& row) {
    if (!allowMissing || CheckFileName(row.file)) return false;
    const FileKind kind = readings.Kind(row.file);
    return kind == FileKind::Missing || (kind == FileKind::Regular && !readings.Layout(row.file).opened);
  };
  bool refused = false;
  for (const NewRow& row : rows) {
    if (missingAllowed(row)) continue;
    if (Message refusal = Refusal(row.file, readings); !refusal.empty()) {
      Fail(refusal);
      refused = true;
    }
  }
  if (!DropFitsLimit(table, static_cast<int>(rows.size()))) {
    Fail(config.empty() ? Message(kMsgDropTooMany) : Message(kMsgDropTooManyNamed, config));
    refused = true;
  }
  if (refused) return false;
  for (const NewRow& row : rows) {
    // Given from the current folder, listed from the configuration's.
    const std::string listed = RebaseSourcePath(row.file, "", table.SourceFolder());
    if (missingAllowed(row)) {
      ListMissing(table, listed, row, readings);
      continue;
    }
    Message refusal;
    switch (AddBinFile(table, listed, row.offset, row.lock, base, &refusal, &readings)) {
      case AddOutcome::Added: break;
      case AddOutcome::SourceRefused: Fail(refusal); return false;
      default: Fail(Message(kMsgFileMissingNamed, PrintableName(row.file))); return false;  // gone since the check
    }
    NoteRawDespiteName(row.file, readings);
  }
  return true;
}

int Add(const Arguments& a) {
  FileTable table;
  if (!LoadTable(table, a.config, /*mayBeMissing=*/true)) return kExitFailed;
  std::vector<NewRow> rows;
  // --offset places the first file there; like the lock box, a lock applies
  // to one file only, and the others follow it.
  for (const std::string& file : a.files) {
    rows.push_back({file, a.offset.value_or(0), rows.empty() && (a.lock || a.offset.has_value())});
  }
  SourceReadings readings;
  if (!AddAll(table, rows, a.config, a.base.value_or(0), readings)) return kExitFailed;
  return SaveTable(table, a.config) ? kExitOk : kExitFailed;
}

// The overlap message in one line: both files and the bytes each claims.
Message OverlapText(const LockedOverlap& o) { return OverlapMessage(o.earlier, o.later); }

int Rebuild(const Arguments& a) {
  FileTable table;
  if (!LoadTable(table, a.config, false)) return kExitFailed;
  std::optional<LockedOverlap> overlap;
  RebuildAddresses(table, a.insert, [&](const LockedOverlap& o) { overlap = o; });
  for (const UnreadableSource& m : UnreadableSources(table)) WarnCountedEmpty(m.row, m.path);
  if (overlap) {
    // The window leaves a half-sorted table on screen; a file on disk is not
    // replaced by one.
    Fail(OverlapText(*overlap));
    return kExitFailed;
  }
  return SaveTable(table, a.config) ? kExitOk : kExitFailed;
}

// Whether merge's one operand is a source rather than CONFIG: not named
// *.Cfg, and a regular file that does not begin as a configuration does, or
// no file at all.
bool IsLoneSource(const std::string& operand) {
  const size_t dot = operand.rfind('.');
  std::string extension = dot == std::string::npos || dot < FileNameStart(operand) ? "" : operand.substr(dot);
  for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (extension == ".cfg") return false;
  const FileKind kind = KindOf(operand);
  if (kind == FileKind::Regular) return !LooksLikeCfgFile(operand);
  return kind == FileKind::Missing;
}

// The list a merge of files merges: each file locked at the offset given
// before it, the others after the files above them.
bool ListSources(FileTable& table, const std::vector<SourceOperand>& sources, uint32_t base,
                 SourceReadings& readings, bool allowMissing) {
  SetUpTable(table);
  table.SetSourceFolder({});  // named from the current folder
  std::vector<NewRow> rows;
  for (const SourceOperand& s : sources) rows.push_back({s.path, s.offset.value_or(0), s.offset.has_value()});
  return AddAll(table, rows, {}, base, readings, allowMissing);
}

int Merge(const Arguments& a) {
  std::vector<SourceOperand> sources = a.sources;
  if (sources.empty() && IsLoneSource(a.config)) sources.push_back({std::nullopt, a.config});
  if (sources.empty() && !a.saveConfig.empty()) {
    Fail(Message("--save-config 只能与要合并的文件一起使用，不能与配置文件一起使用"));
    return kExitUsage;
  }
  // Every source is looked at and read once in this run, from the checks of
  // the list to the merge.
  SourceReadings readings;
  FileTable table;
  if (sources.empty() ? !LoadTable(table, a.config, false)
                      : !ListSources(table, sources, a.base.value_or(0), readings, a.allowMissing)) {
    return kExitFailed;
  }
  if (sources.empty()) {
    // Broken record or ELF files are named with their line or field rather
    // than as unreadable.
    for (int r = 1; r < table.RowCount(); ++r) {
      const SourceLayout& layout = readings.Layout(table.SourcePath(r));
      if (!layout.error.empty()) {
        Fail(layout.error);
        return kExitFailed;
      }
      NoteRawDespiteName(table.SourcePath(r), readings);
    }
  }
  // --base is image byte 0 for the project's record and ELF files that sit
  // at their own addresses, as for the files of a merge without CONFIG.
  if (sources.empty() && a.base) PlaceDataRowsFromBase(table, *a.base, readings);
  const FileTable listed = table;
  if (table.RowCount() <= 2 && !IsExistingFile(table.SourcePath(1))) {
    Fail(Message("没有可合并的文件：列表中的文件都不存在：{}", a.config));
    return kExitFailed;
  }
  // Overlapping locked files stop a pipeline unless it allows them; the
  // window warns and merges the table as it stands.
  std::optional<LockedOverlap> overlap;
  RebuildAddresses(table, a.insert, [&](const LockedOverlap& o) { overlap = o; },
                   [&readings](const std::string& path) { return SourceFileSize(readings.Layout(path)); });
  if (overlap) {
    if (!a.allowOverlap) {
      Fail(OverlapText(*overlap));
      return kExitFailed;
    }
    Warn(OverlapText(*overlap));
  }
  // In a pipeline a missing build output must not give an image without it:
  // every such file is named.
  const std::vector<UnreadableSource> missing = UnreadableSources(table);
  if (!a.allowMissing && !missing.empty()) {
    for (const UnreadableSource& m : missing) Fail(UnreadableSourceMessage(m.row, m.path, readings.Layout(m.path).openError));
    return kExitFailed;
  }
  if (!a.saveConfig.empty()) {
    // Refused now rather than after the image has been written.
    Message why;
    if (!CanSaveCfgFile(a.saveConfig, &why)) {
      FailWithReason(Message(kMsgCannotSaveCfg), why);
      return kExitFailed;
    }
    for (int r = 1; r < table.RowCount(); ++r) {
      if (NamesSameFile(a.saveConfig, table.SourcePath(r))) {
        Fail(Message("配置文件{}是源文件之一，不能覆盖。", QuotedPath(a.saveConfig)));
        return kExitFailed;
      }
    }
  }
  MergeOptions options;
  options.insertMode = a.insert;
  const uint8_t fill = static_cast<uint8_t>(a.fill.value_or(0xFF) & 0xFF);
  options.fillByte = [fill] { return fill; };
  options.configFiles = {sources.empty() ? a.config : a.saveConfig};
  options.requireSources = !a.allowMissing;
  options.format = a.format;
  options.base = a.base.value_or(0);
  // Records hold the files' bytes alone, as other image tools write them,
  // unless a fill is asked for.
  options.sparse = a.sparse || (!a.fill && !a.padTo);
  options.padTo = a.padTo;
  options.maxSize = a.maxSize;
  options.digest = a.json;
  options.lockWait = WaitingNotice(a, "等待同一文件夹中的另一个合并……目标文件{}");
  options.readings = &readings;
  // An interrupt ends the run with nothing written until the image and its
  // report go in place; from then on the run finishes, and its status says
  // how that went.
  static MergeDecision decision;
  options.decision = &decision;
  SetEndGate([] { return decision.Cancel(); });
  PrepareChoices choices;
  choices.overlapAccepted = overlap.has_value();
  for (const SourceOperand& s : sources) {
    if (s.offset) choices.placedByUser.push_back(s.path);
  }
  const Preparation prepared = PrepareMerge(table, a.target, options, choices);
  // An image past 4 GiB: the options asked for the impossible, which is a
  // usage error.
  if (prepared.failure.kind == MergeFailure::Kind::PastAddressSpace) {
    Fail(Message("映像有 {} 字节，从 --base 0x{} 起超出 4 GiB", prepared.failure.length,
                 FormatHex(static_cast<uint32_t>(prepared.failure.limit), 8)));
    return kExitUsage;
  }
  if (prepared.failure.kind != MergeFailure::Kind::None) {
    Fail(MergeFailureMessage(prepared.failure));
    return kExitFailed;
  }
  if (prepared.hugeFill) {
    Fail(HugeFillMessage(*prepared.hugeFill, /*suggestBase=*/true));
    return kExitFailed;
  }
  for (const FileLoss& loss : prepared.fillOnly) Fail(Message("注意：{}", LossMessage(loss)));
  // Bytes of a listed file missing from the image stop a pipeline: each is
  // named, with nothing written, unless --allow-loss accepts them.
  if (!a.allowLoss && !prepared.losses.empty()) {
    for (const FileLoss& loss : prepared.losses) Fail(LossMessage(loss));
    Fail(Message("未写入任何文件；--allow-loss 可接受这些丢失。"));
    return kExitFailed;
  }
  for (const FileLoss& loss : prepared.losses) Warn(LossMessage(loss));
  MergeResult result = MergePrepared(prepared, a.target, options);
  if (result.cancelled) {
    Fail(Message("等待 {} 秒后仍未轮到，未写入任何文件：{}", WaitText(a), QuotedPath(a.target)));
    return kExitFailed;
  }
  if (!result.ok) {
    Fail(result.message);
    return kExitFailed;
  }
  for (const UnreadableSource& m : missing) {
    Warn(Message("第 {} 行的源文件{}不存在或无法读取，已按空文件合并。", m.row, QuotedPath(m.path)));
  }
  if (!a.saveConfig.empty() && !SaveTable(listed, a.saveConfig)) return kExitFailed;
  if (a.json) {
    std::cout << MergeAsJson(a.target, ReportPathFor(a.target), OutputFormatOf(a.format).name, result.image,
                             result.file, result.plan.files);
  }
  return kExitOk;
}

int List(const Arguments& a) {
  FileTable table;
  if (!LoadTable(table, a.config, false)) return kExitFailed;
  std::cout << (a.json ? ListAsJson(table) : ListAsText(table));
  return kExitOk;
}

}  // namespace

int Main(const std::vector<std::string>& args) {
  Message error;
  auto parsed = ParseArguments(args, error);
  if (!parsed) {
    Fail(error);
    std::cerr << Worded(Message("请用 'quarvel-cli --help' 查看用法。")) << '\n';
    return kExitUsage;
  }
  const Arguments& a = *parsed;
  if (a.version) {
    std::cout << "Quarvel V1.1\n";
    return kExitOk;
  }
  if (a.help) {
    std::cout << HelpText(a.command);
    return kExitOk;
  }
  // Read, change and save as one step: parallel runs on one configuration
  // take turns instead of saving over each other's rows.
  if (a.command == "add" || a.command == "rebuild") {
    FolderLock lock({a.config}, a.config, WaitingNotice(a, "等待同一文件夹中的另一个合并……配置文件{}"));
    if (lock.outcome() != FolderLock::Outcome::Held) {
      LockNotTaken(a, lock, a.config);
      return kExitFailed;
    }
    return a.command == "add" ? Add(a) : Rebuild(a);
  }
  if (a.command == "merge") return Merge(a);
  if (a.command == "map") return MapCommand(a);
  return List(a);
}

}  // namespace quarvel::cli

int main(int argc, char** argv) {
  quarvel::UseUtf8Output();
  quarvel::UseLanguage(quarvel::LanguageFromEnvironment());
  quarvel::InterruptEndsWithFailure();
  quarvel::FileSizeLimitFailsWrites();
  const std::vector<std::string> args = quarvel::ProgramArguments(argc, argv);
  try {
    return quarvel::cli::Main(args);
  } catch (const std::exception& e) {
    std::cerr << "quarvel-cli: " << e.what() << '\n';
    return 1;
  }
}
