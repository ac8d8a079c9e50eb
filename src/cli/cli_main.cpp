// quarvel-cli: the window's project files, rebuilt and merged from a
// terminal or a build pipeline with the same core and the same bytes.

#include <algorithm>
#include <chrono>
#include <optional>
#include <sstream>
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "cli/cli_args.h"
#include "cli/cli_map.h"
#include "cli/cli_output.h"
#include "config/cfg_file.h"
#include "hex/hex_text.h"
#include "language/language.h"
#include "merge/allocation_report.h"
#include "merge/image_layout.h"
#include "merge/image_writer.h"
#include "merge/output_check.h"
#include "platform/pending_file.h"
#include "platform/program_arguments.h"
#include "table/add_file.h"
#include "table/file_name.h"
#include "table/file_table.h"
#include "table/source_file.h"

namespace quarvel::cli {
namespace {

constexpr int kExitOk = 0;
constexpr int kExitFailed = 1;
constexpr int kExitUsage = 2;

void Fail(const std::string& message, const std::string& file = {}) {
  std::cerr << "quarvel-cli: " << Translated(message);
  if (!file.empty()) std::cerr << ' ' << file;
  std::cerr << '\n';
}

// Loads CONFIG into a set-up table. A missing CONFIG gives the empty list
// only where the command may create it, and only under a name it may have.
bool LoadTable(FileTable& table, const std::string& config, bool mayBeMissing) {
  SetUpTable(table);
  std::string why;
  if (mayBeMissing && !IsExistingFile(config)) {
    why = RefuseCfgName(config);
    if (why.empty()) return true;
    FailWithReason(kMsgCannotSaveCfg, why);
    return false;
  }
  if (LoadCfgFile(table, config, &why)) return true;
  FailWithReason(kMsgCannotOpenCfg, why);
  return false;
}

std::string WaitText(const Arguments& a) {
  std::ostringstream text;
  text << *a.wait;
  return text.str();
}

// Says once on stderr that the run waits for another one in the same
// folder, and for which file; gives up once --wait has passed.
LockWait WaitingNotice(const Arguments& a, const char* role) {
  using Clock = std::chrono::steady_clock;
  return [&a, role, start = std::optional<Clock::time_point>()](const std::string& heldFor) mutable {
    if (!start) {
      start = Clock::now();
      std::cerr << "quarvel-cli: "
                << Translated("等待同一文件夹中的另一个合并……" + std::string(role) + QuotedPath(heldFor)) << '\n';
    }
    return !a.wait || Clock::now() - *start < std::chrono::duration<double>(*a.wait);
  };
}

void LockNotTaken(const Arguments& a, const FolderLock& lock, const std::string& file) {
  if (lock.outcome() == FolderLock::Outcome::Cancelled) {
    Fail("等待 " + WaitText(a) + " 秒后仍未轮到，未写入任何文件：" + QuotedPath(file));
  } else {
    Fail("无法锁定文件夹" + QuotedPath(lock.failedFolder()) + "：" + FileErrorText(lock.error()) + "。");
  }
}

bool SaveTable(const FileTable& table, const std::string& config) {
  std::string why;
  if (SaveCfgFile(table, config, kCfgTableId, &why)) return true;
  FailWithReason(kMsgCannotSaveCfg, why);
  return false;
}

int Add(const Arguments& a) {
  FileTable table;
  if (!LoadTable(table, a.config, /*mayBeMissing=*/true)) return kExitFailed;
  if (!DropFitsLimit(table, static_cast<int>(a.files.size()))) {
    Fail(kMsgDropTooMany, a.config);
    return kExitFailed;
  }
  bool refused = false;
  bool lock = a.lock;  // like the lock box, it applies to one add attempt only
  for (const std::string& file : a.files) {
    // Named in printable form: a refused name may hold a line break.
    const AddOutcome outcome = AddBinFile(table, file, a.offset.value_or(0), lock);
    switch (outcome) {
      case AddOutcome::Added:
        break;
      case AddOutcome::TooManyFiles:
        Fail(kMsgTooManyFiles, PrintableName(file));
        refused = true;
        break;
      case AddOutcome::FileMissing:
        Fail(kMsgFileMissing, PrintableName(file));
        refused = true;
        break;
      case AddOutcome::NameNotUtf8:
      case AddOutcome::NameHasControl:
        Fail(NameRefusalMessage(outcome, file));
        refused = true;
        break;
    }
    lock = false;
  }
  if (!SaveTable(table, a.config)) return kExitFailed;
  return refused ? kExitFailed : kExitOk;
}

int Rebuild(const Arguments& a) {
  FileTable table;
  if (!LoadTable(table, a.config, false)) return kExitFailed;
  bool overlap = false;
  RebuildAddresses(table, a.insert, [&] { overlap = true; });
  if (overlap) {
    // The window leaves a half-sorted table on screen; a file on disk is not
    // replaced by one.
    Fail(kMsgLockedOverlap, a.config);
    return kExitFailed;
  }
  return SaveTable(table, a.config) ? kExitOk : kExitFailed;
}

int Merge(const Arguments& a) {
  FileTable table;
  if (!LoadTable(table, a.config, false)) return kExitFailed;
  if (table.RowCount() <= 2 && !IsExistingFile(table.GetCell(colFileName, 1))) {
    Fail("nothing to merge: the list names no existing file:", a.config);
    return kExitFailed;
  }
  bool overlap = false;
  RebuildAddresses(table, a.insert, [&] { overlap = true; });
  if (overlap) {
    if (a.strict) {
      Fail(kMsgLockedOverlap, a.config);
      return kExitFailed;
    }
    std::cerr << "quarvel-cli: warning: " << Translated(kMsgLockedOverlap) << ' ' << a.config << '\n';
  }
  MergeOptions options;
  options.insertMode = a.insert;
  const uint8_t fill = static_cast<uint8_t>(a.fill.value_or(0xFF) & 0xFF);
  options.fillByte = [fill] { return fill; };
  options.configFiles = {a.config};
  options.requireSources = !a.allowMissing;
  options.format = a.format == "ihex"   ? ImageFormat::IntelHex
                   : a.format == "srec" ? ImageFormat::SRecord
                                        : ImageFormat::Binary;
  options.base = a.base.value_or(0);
  options.sparse = a.sparse;
  options.padTo = a.padTo;
  options.digest = a.json;
  options.lockWait = WaitingNotice(a, "目标文件");
  // Where the records would end depends on the rebuilt layout; past 4 GiB
  // the options asked for the impossible, which is a usage error.
  const std::vector<RowPlacement> rows = LayOutImage(table, a.insert);
  const uint64_t size = std::max<uint64_t>(ImageLength(rows), a.padTo.value_or(0));
  if (options.format != ImageFormat::Binary && options.base + size > (uint64_t{1} << 32)) {
    Fail("an image of " + std::to_string(size) + " bytes at --base 0x" + FormatHex(options.base, 8) +
         " goes beyond 4 GiB");
    return kExitUsage;
  }
  MergeResult result = MergeImage(table, a.target, options);
  if (result.cancelled) {
    Fail("等待 " + WaitText(a) + " 秒后仍未轮到，未写入任何文件：" + QuotedPath(a.target));
    return kExitFailed;
  }
  if (!result.ok) {
    Fail(result.message);
    return kExitFailed;
  }
  if (a.json) std::cout << MergeAsJson(a.target, ReportPathFor(a.target), a.format, result.image, rows, a.insert);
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
  std::string error;
  auto parsed = ParseArguments(args, error);
  if (!parsed) {
    Fail(error);
    std::cerr << "Try 'quarvel-cli --help'.\n";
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
    FolderLock lock({a.config}, a.config, WaitingNotice(a, "配置文件"));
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
  const std::vector<std::string> args = quarvel::ProgramArguments(argc, argv);
  try {
    return quarvel::cli::Main(args);
  } catch (const std::exception& e) {
    std::cerr << "quarvel-cli: " << e.what() << '\n';
    return 1;
  }
}
