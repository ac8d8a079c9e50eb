#include "cli/cli_args.h"

#include <cstdlib>

#include "hex/hex_text.h"

namespace quarvel::cli {

namespace {

bool IsCommand(const std::string& word) {
  return word == "add" || word == "rebuild" || word == "merge" || word == "list" ||
         word == "map";
}

// Which options each command takes; anything else is a usage error.
bool Accepts(const std::string& command, const std::string& option) {
  if (option == "--help" || option == "-h") return true;
  if (option == "--wait") return command == "add" || command == "rebuild" || command == "merge";
  if (command == "add") return option == "--offset" || option == "--lock";
  if (command == "rebuild") return option == "--insert";
  if (command == "merge")
    return option == "-o" || option == "--output" || option == "--fill" || option == "--insert" ||
           option == "--strict" || option == "--allow-missing" || option == "--format" ||
           option == "--base" || option == "--sparse" || option == "--pad-to" || option == "--json";
  if (command == "list") return option == "--json";
  if (command == "map") return option == "-o" || option == "--output" || option == "--insert";
  return false;
}

}  // namespace

std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error) {
  Arguments a;
  if (args.empty()) {
    error = "no command given";
    return std::nullopt;
  }
  size_t i = 0;
  if (args[0] == "--version") {
    a.version = true;
    return a;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    a.help = true;
    if (args.size() > 1 && IsCommand(args[1])) a.command = args[1];
    return a;
  }
  if (!IsCommand(args[0])) {
    error = "unknown command '" + args[0] + "'";
    return std::nullopt;
  }
  a.command = args[i++];

  std::vector<std::string> operands;
  bool optionsEnded = false;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string option = word;
    std::optional<std::string> inlineValue;
    if (auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
      option = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    if (!Accepts(a.command, option)) {
      error = "'" + a.command + "' does not take the option '" + option + "'";
      return std::nullopt;
    }
    if (option == "--help" || option == "-h") {
      a.help = true;
      return a;
    }
    const bool takesValue = option == "--offset" || option == "--fill" || option == "-o" ||
                            option == "--output" || option == "--format" || option == "--base" ||
                            option == "--pad-to" || option == "--wait";
    if (!takesValue) {
      if (inlineValue) {
        error = "the option '" + option + "' takes no value";
        return std::nullopt;
      }
      if (option == "--lock") a.lock = true;
      if (option == "--insert") a.insert = true;
      if (option == "--strict") a.strict = true;
      if (option == "--allow-missing") a.allowMissing = true;
      if (option == "--sparse") a.sparse = true;
      if (option == "--json") a.json = true;
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      value = args[++i];
    } else {
      error = "the option '" + option + "' needs a value";
      return std::nullopt;
    }
    if (option == "-o" || option == "--output") {
      if (value.empty()) {
        error = "the target path is empty";
        return std::nullopt;
      }
      a.target = value;
      continue;
    }
    if (option == "--wait") {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) {
        error = "'" + value + "' is not a number of seconds for --wait";
        return std::nullopt;
      }
      a.wait = seconds;
      continue;
    }
    if (option == "--format") {
      if (value != "bin" && value != "ihex" && value != "srec") {
        error = "'" + value + "' is not a format (bin, ihex or srec) for --format";
        return std::nullopt;
      }
      a.format = value;
      continue;
    }
    // In a pipeline a typo must not silently become 0, so unreadable
    // hexadecimal text is refused here instead of read as 0.
    auto number = ParseHex(value);
    if (!number) {
      error = "'" + value + "' is not a hexadecimal number (0x1000 or 1000) for " + option;
      return std::nullopt;
    }
    if (option == "--base") {
      a.base = *number;
    } else if (option == "--pad-to") {
      a.padTo = *number;
    } else {
      (option == "--offset" ? a.offset : a.fill) = *number;
    }
  }

  if (operands.empty()) {
    error = "'" + a.command + "' needs a configuration file";
    return std::nullopt;
  }
  a.config = operands[0];
  operands.erase(operands.begin());
  if (a.command == "add") {
    if (operands.empty()) {
      error = "'add' needs at least one file";
      return std::nullopt;
    }
    a.files = std::move(operands);
  } else if (!operands.empty()) {
    error = "unexpected operand '" + operands[0] + "'";
    return std::nullopt;
  }
  if (a.command == "merge" && a.target.empty()) {
    error = "'merge' needs a target: -o TARGET";
    return std::nullopt;
  }
  if (a.command == "map" && a.target.empty()) {
    error = "'map' needs a target: -o MAP.svg";
    return std::nullopt;
  }
  if (a.command == "merge" && a.format == "bin" && (a.base || a.sparse)) {
    error = std::string("'") + (a.base ? "--base" : "--sparse") + "' needs --format ihex or srec";
    return std::nullopt;
  }
  // The image is at least as long as it is padded to.
  if (a.command == "merge" && uint64_t{a.base.value_or(0)} + a.padTo.value_or(0) > (uint64_t{1} << 32)) {
    error = "--base plus --pad-to goes beyond 4 GiB";
    return std::nullopt;
  }
  return a;
}

std::string HelpText(const std::string& command) {
  if (command == "add")
    return "usage: quarvel-cli add CONFIG [--offset HEX] [--lock] [--wait SECONDS] FILE...\n"
           "\n"
           "Adds each FILE to the list in CONFIG (a new list when CONFIG does not exist) and\n"
           "saves it. --offset gives the offset text of the new rows (hexadecimal, 0x1000 or\n"
           "1000); --lock locks the first file at that offset. At most 100 files in a list.\n"
           "--wait SECONDS: how long to wait for another run on CONFIG's folder (default: as\n"
           "long as it takes).\n";
  if (command == "rebuild")
    return "usage: quarvel-cli rebuild CONFIG [--insert] [--wait SECONDS]\n"
           "\n"
           "Reads every size again, assigns the offsets of unlocked files, sorts the list into\n"
           "address order and saves CONFIG. --insert uses insert mode (default: truncate mode).\n"
           "Overlapping locked files stop the rebuild; CONFIG is then left unchanged.\n"
           "--wait SECONDS: how long to wait for another run on CONFIG's folder (default: as\n"
           "long as it takes).\n";
  if (command == "merge")
    return "usage: quarvel-cli merge CONFIG -o TARGET [--fill HEX] [--insert] [--strict]\n"
           "                         [--allow-missing] [--format bin|ihex|srec] [--base HEX]\n"
           "                         [--sparse] [--pad-to HEX] [--json] [--wait SECONDS]\n"
           "\n"
           "Rebuilds the addresses in memory (CONFIG is not modified) and writes the image to\n"
           "TARGET and the allocation report beside it. --fill gives the fill byte (default\n"
           "0xFF; only the low 8 bits count); --insert uses insert mode; --strict turns the\n"
           "overlap warning of locked files into a failure with nothing written.\n"
           "A listed file that is missing or cannot be read is a failure with nothing\n"
           "written; --allow-missing merges it as an empty file instead, as the window does.\n"
           "\n"
           "--format ihex writes the image as Intel HEX, --format srec as S-records (S3), with\n"
           "image byte 0 at address --base (default 0); --format bin (the default) writes the\n"
           "raw bytes and takes no --base. --sparse leaves the fill out of the records, so only\n"
           "the files' bytes are programmed. --pad-to fills the image with the fill byte up to\n"
           "that size; an image already larger is a failure, never cut. The report is the\n"
           "same whatever the format and padding. --json prints the image's size, CRC-32 and\n"
           "SHA-256 (of the image bytes, fill and padding included) and every file's offset\n"
           "and length as one JSON object.\n"
           "\n"
           "Merges into one folder put their files in place one at a time; --wait SECONDS\n"
           "gives up after that long with nothing written (default: as long as it takes).\n";
  if (command == "map")
    return "usage: quarvel-cli map CONFIG -o MAP.svg [--insert]\n"
           "\n"
           "Rebuilds the addresses in memory (CONFIG is not modified) and writes an SVG\n"
           "memory map of the image a merge would write: an address ruler, each file as a\n"
           "labelled block (name, offset, length, locked files marked), the fill, the part\n"
           "of a file cut off in truncate mode, and files that overlap, named in words.\n"
           "--insert uses insert mode. Overlapping locked files are drawn, not a failure\n"
           "(a warning on stderr); a missing file is drawn as an empty one. MAP.svg is\n"
           "refused, as a merge target is, when it is a listed file, CONFIG or not a\n"
           "regular file; it is written whole or not at all. Open it in a browser.\n";
  if (command == "list")
    return "usage: quarvel-cli list CONFIG [--json]\n"
           "\n"
           "Prints the list in CONFIG as aligned text, or with --json as a JSON array with one\n"
           "object per row.\n";
  return "usage: quarvel-cli COMMAND [OPTIONS]\n"
         "\n"
         "Works on the same .Cfg project files as the Quarvel window.\n"
         "\n"
         "commands:\n"
         "  add CONFIG [--offset HEX] [--lock] FILE...   add files to a list\n"
         "  rebuild CONFIG [--insert]                     put the list into address order\n"
         "  merge CONFIG -o TARGET [--fill HEX] [--insert] [--strict] [--allow-missing]\n"
         "        [--format bin|ihex|srec] [--base HEX] [--sparse] [--pad-to HEX] [--json]\n"
         "                                                write the image and its report\n"
         "  list CONFIG [--json]                          print the list\n"
         "  map CONFIG -o MAP.svg [--insert]              draw the memory map as SVG\n"
         "\n"
         "  --help       this text; COMMAND --help for one command\n"
         "  --version    print the version\n"
         "  --wait SECONDS  add, rebuild, merge: how long to wait for another run in the\n"
         "               same folder (default: as long as it takes)\n"
         "\n"
         "exit status: 0 success, 1 the operation failed or a file was refused, 2 usage error\n";
}

}  // namespace quarvel::cli
