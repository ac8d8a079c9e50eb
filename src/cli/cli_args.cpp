/*
 * Turns the words after the program name into one Arguments value, or into an error text for the
 * user. ParseArguments takes the command first, then walks the remaining words once to separate
 * options from operands. Checks that need several options together run after that walk, because
 * options may come in any order and on either side of the operands. The format names in the help
 * and in the errors come from the same table that selects the format, so they stay in step with
 * it.
 */
#include "cli/cli_args.h"

#include <cstdlib>

#include "platform/path_names.h"

namespace quarvel::cli {

namespace {

// A new command also needs a branch in Accepts, or it takes nothing but the help options. The word
// "help" is absent because ParseArguments handles it earlier; "help help" therefore shows the
// general text.
bool IsCommand(const std::string& word) {
  return word == "add" || word == "rebuild" || word == "merge" || word == "list" ||
         word == "map";
}

// Which options each command takes; anything else is a usage error.
bool Accepts(const std::string& command, const std::string& option) {
  if (option == "--help" || option == "-h") return true;
  if (option == "--wait") return command == "add" || command == "rebuild" || command == "merge";
  if (command == "add") return option == "--offset" || option == "--lock" || option == "--base";
  if (command == "rebuild") return option == "--insert";
  if (command == "merge")
    return option == "-o" || option == "--output" || option == "--fill" || option == "--insert" ||
           option == "--strict" || option == "--allow-overlap" || option == "--allow-missing" ||
           option == "--format" || option == "--base" || option == "--sparse" || option == "--pad-to" ||
           option == "--save-config" || option == "--json";
  if (command == "list") return option == "--json";
  if (command == "map") return option == "-o" || option == "--output" || option == "--insert";
  return false;
}

// Has to agree with Accepts and with the branches in ParseArguments. An option listed here
// consumes the next word whatever it looks like: "--fill --json" reads "--json" as the fill byte
// and fails as not a number. One left out is treated as a flag and refuses "=value".
bool TakesValue(const std::string& option) {
  return option == "--offset" || option == "--fill" || option == "-o" || option == "--output" ||
         option == "--format" || option == "--base" || option == "--pad-to" || option == "--save-config" ||
         option == "--wait";
}

constexpr const char* kNumberForms = "(decimal 4096, hexadecimal 0x1000, or 4k)";

// A 32-bit address or size for `what`; sets `error` when the text is not one.
std::optional<uint32_t> Address(const std::string& text, const std::string& what, std::string& error) {
  const auto number = ParseNumber(text, /*sizes=*/true);
  if (!number) {
    error = "'" + text + "' is not a number for " + what + " " + kNumberForms;
    return std::nullopt;
  }
  // ParseNumber works in 64 bits, so this test sees the full value. "4096M" is 0x100000000, one
  // past the limit, and gets the range message; the cast alone would turn it into address 0.
  if (*number > UINT32_MAX) {
    error = "'" + text + "' is out of range for " + what + " (at most 0xFFFFFFFF)";
    return std::nullopt;
  }
  return static_cast<uint32_t>(*number);
}

// Wider than Address on purpose of the message: 0x100000000 counts as a number here, so
// SourceOperands reports it as out of range rather than taking it for a file name. A file named
// 4096 has to be written with a path, such as ./4096, to be read as a file.
bool IsNumber(const std::string& word) { return ParseNumber(word, true).has_value(); }

// The formats' names (only those written as records, with `recordsOnly`),
// or with `extension` the first extension of each.
std::vector<std::string> FormatWords(bool recordsOnly, bool extension = false) {
  // Asking for extensions requires each listed format to have one, since front() needs a non-empty
  // list. The call that does so also sets recordsOnly, which leaves out the formats without a
  // record writer.
  std::vector<std::string> words;
  for (const OutputFormat& f : OutputFormats()) {
    if (recordsOnly && !f.makeWriter) continue;
    words.push_back(extension ? "." + f.extensions.front() : f.name);
  }
  return words;
}

// "a, b or c" with ", " and " or "; "a|b|c" with "|" and "|".
std::string Joined(const std::vector<std::string>& words, const std::string& between, const std::string& last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // The separator goes in front of a word, and `last` goes in front of the final one. Two words
    // are therefore joined by `last` alone, one word gets no separator, and an empty list gives an
    // empty string.
    if (i > 0) text += i + 1 == words.size() ? last : between;
    text += words[i];
  }
  return text;
}

// What --format writes and which extensions choose which format, from the
// table of output formats.
std::string FormatsHelp() {
  std::string chosen, byExtension;
  const OutputFormat* other = nullptr;
  for (const OutputFormat& f : OutputFormats()) {
    // The format without extensions is what a target gets when no extension matches, so it is held
    // back for the end of both halves of the sentence. The table must contain one, because `other`
    // is dereferenced in the return.
    if (f.extensions.empty()) {
      other = &f;
      continue;
    }
    // The verb "writes" appears with the first format and the later ones continue the same
    // sentence after a comma, so the table's order is the order of the text.
    chosen += (chosen.empty() ? "--format " + f.name + " writes " : ", --format " + f.name + " ") + f.title +
              f.detail;
    for (const std::string& extension : f.extensions) byExtension += "." + extension + " ";
    byExtension += f.title + ", ";
  }
  return chosen + ", --format " + other->name + " " + other->title +
         "; without --format TARGET's extension decides: " + byExtension + "anything else " + other->title + ".";
}

// `text` in lines of at most `width` characters, broken between words.
std::string Wrapped(const std::string& text, size_t width) {
  std::string lines, line;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    const std::string word = text.substr(from, to - from);
    // The 1 is the space before the word. At width 80, a line of 74 characters still takes a word
    // of 5 (74 + 1 + 5 = 80), while a word of 6 starts a new line. A word longer than the width
    // stands on a line of its own, uncut, because an empty line accepts whatever comes.
    if (!line.empty() && line.size() + 1 + word.size() > width) {
      lines += line + "\n";
      line.clear();
    }
    line += (line.empty() ? "" : " ") + word;
    from = to + 1;
  }
  return lines + line + "\n";
}

// The operands of a merge without CONFIG: each FILE locked at the OFFSET
// before it, if any.
bool SourceOperands(const std::vector<std::string>& operands, std::vector<SourceOperand>& sources,
                    std::string& error) {
  // Holds an offset still waiting for its file. The operands "0 boot.bin app.bin 64k data.bin"
  // give boot.bin at 0, app.bin without an offset and data.bin at 0x10000. Being optional, it
  // keeps an explicit 0, which locks the file, apart from no offset at all.
  std::optional<uint32_t> offset;
  for (const std::string& word : operands) {
    if (IsNumber(word)) {
      if (offset) {
        error = "two offsets in a row: '" + word + "' follows another offset, not a file";
        return false;
      }
      offset = Address(word, "an offset", error);
      if (!offset) return false;
      continue;
    }
    sources.push_back({offset, word});
    // An offset belongs to one file; without the reset, the next file would be locked at the same
    // address, and a following number would be refused as a second offset in a row.
    offset.reset();
  }
  // A file would have cleared the offset, so one left over must be the last operand, which is why
  // back() names it. With no operands the function succeeds with no sources, and the caller
  // reports that case.
  if (offset) {
    error = "the offset '" + operands.back() + "' has no file after it";
    return false;
  }
  return true;
}

}  // namespace

// Strips the size suffix, then the 0x prefix, then builds the value digit by digit, checking each
// multiplication before doing it. "0x10k" becomes 16 with a unit of 1024, giving 16384. Signs,
// spaces and fractions are refused because they match no digit.
std::optional<uint64_t> ParseNumber(const std::string& text, bool sizes) {
  std::string digits = text;
  uint64_t unit = 1;
  if (sizes && !digits.empty()) {
    const char last = digits.back();
    // None of k, K and M is a hexadecimal digit, so removing the suffix before the radix is known
    // cannot eat part of a number. A lowercase m is not a suffix; it stays in the text and is
    // refused by the digit loop.
    if (last == 'k' || last == 'K') unit = 1024;
    if (last == 'M') unit = 1024 * 1024;
    if (unit != 1) digits.pop_back();
  }
  int radix = 10;
  // More than two characters are required, so a bare "0x" stays decimal and fails at its x. A
  // leading zero alone does not mean octal: "010" is ten.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    radix = 16;
    digits.erase(0, 2);
  }
  // Catches an empty text and a suffix with no digits, such as "k", which would otherwise pass
  // through the loop untouched and come out as 0.
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // This is value * radix + digit <= UINT64_MAX rearranged so that the test itself cannot wrap.
    // With value 1844674407370955161 in decimal, a next digit of 5 gives exactly UINT64_MAX and is
    // accepted; for a 6 the quotient is one lower and the number is refused.
    if (value > (UINT64_MAX - digit) / radix) return std::nullopt;
    value = value * radix + digit;
  }
  // The suffix can overflow a number whose digits fitted, so the multiplication by the unit gets
  // its own check.
  if (value > UINT64_MAX / unit) return std::nullopt;
  return value * unit;
}

// A dot before the start of the file name belongs to a folder: "build.v2/image" has no extension,
// while "build.v2/image.hex" has "hex". The last dot counts, and the extension is looked up
// without it.
ImageFormat FormatOfTarget(const std::string& target) {
  const size_t name = FileNameStart(target);
  const size_t dot = target.rfind('.');
  const std::string extension = dot == std::string::npos || dot < name ? "" : target.substr(dot + 1);
  return OutputFormatOfExtension(extension).format;
}

// Stops at the first problem, so `error` describes one mistake even if there are several. Version
// and help requests return early with the other fields mostly unset and the later checks skipped;
// the caller has to test those two flags before it uses the rest.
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
  // Lets "help merge" and "--help merge" mean the same as "merge --help". A following word that is
  // not a command is ignored and the general text is shown.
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
  bool strict = false;
  // The padding end, its original text and the chosen format wait in locals until the loop is
  // over: --base or the target may still follow, and both the padded length and the format depend
  // on them.
  std::optional<uint32_t> padEnd;
  std::string padText;
  const OutputFormat* format = nullptr;
  for (; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" and an empty word count as operands because they are shorter than two characters.
    // A word such as "-5" is looked up as an option and refused, so negative numbers do not reach
    // the number parser as operands.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      // Just the first "--" is consumed; a second one is an operand, since the test above comes
      // first. It ends options and nothing else: in a merge, a number after it is still read as an
      // offset.
      optionsEnded = true;
      continue;
    }
    std::string option = word;
    std::optional<std::string> inlineValue;
    // Splits at the first '=', so a value may itself contain one. Single-dash options are not
    // split: "-o=x" is looked up whole and refused. The optional keeps "--output=", an empty
    // value, apart from no inline value, which would take the next word.
    if (auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
      option = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    if (!Accepts(a.command, option)) {
      error = "'" + a.command + "' does not take the option '" + option + "'";
      return std::nullopt;
    }
    // Returns before the checks on operands and target, so "merge --help" works without either. An
    // error in an earlier word is still reported first.
    if (option == "--help" || option == "-h") {
      a.help = true;
      return a;
    }
    if (!TakesValue(option)) {
      if (inlineValue) {
        error = "the option '" + option + "' takes no value";
        return std::nullopt;
      }
      if (option == "--lock") a.lock = true;
      if (option == "--insert") a.insert = true;
      if (option == "--strict") strict = true;
      if (option == "--allow-overlap") a.allowOverlap = true;
      if (option == "--allow-missing") a.allowMissing = true;
      if (option == "--sparse") a.sparse = true;
      if (option == "--json") a.json = true;
      continue;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (i + 1 < args.size()) {
      // Advancing the index here keeps the loop from reading the value again as an operand or
      // option. When an option is repeated, the later value replaces the earlier one.
      value = args[++i];
    } else {
      error = "the option '" + option + "' needs a value";
      return std::nullopt;
    }
    if (option == "-o" || option == "--output" || option == "--save-config") {
      // An empty target or saveConfig stands for "not given" further on, so an empty value is
      // refused here, where the message can still say which path was empty.
      if (value.empty()) {
        error = option == "--save-config" ? "the configuration path is empty" : "the target path is empty";
        return std::nullopt;
      }
      (option == "--save-config" ? a.saveConfig : a.target) = value;
      continue;
    }
    if (option == "--wait") {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      // The whole text must be consumed, and empty text needs its own test because strtod then
      // leaves `end` on the terminator. Writing !(seconds >= 0) also refuses NaN, which seconds <
      // 0 would let through, and the upper bound refuses infinity. Zero is allowed.
      if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) {
        error = "'" + value + "' is not a number of seconds for --wait";
        return std::nullopt;
      }
      a.wait = seconds;
      continue;
    }
    if (option == "--format") {
      format = OutputFormatNamed(value);
      if (!format) {
        error = "'" + value + "' is not a format (" + Joined(FormatWords(false), ", ", " or ") + ") for --format";
        return std::nullopt;
      }
      continue;
    }
    if (option == "--fill") {
      // A byte: no size suffix, and nothing silently cut to its low 8 bits.
      const auto number = ParseNumber(value, /*sizes=*/false);
      if (!number) {
        error = "'" + value + "' is not a number for --fill (decimal 255 or hexadecimal 0xFF)";
        return std::nullopt;
      }
      if (*number > 0xFF) {
        error = "'" + value + "' is out of range for --fill (a byte: 0 to 255, 0x00 to 0xFF)";
        return std::nullopt;
      }
      a.fill = static_cast<uint8_t>(*number);
      continue;
    }
    // The options left at this point, --offset, --base and --pad-to, share the 32-bit range and
    // the size suffixes. A new option with a value needs its own branch above, or it would be
    // parsed as an address and then dropped.
    const auto number = Address(value, option, error);
    if (!number) return std::nullopt;
    if (option == "--offset") a.offset = number;
    if (option == "--base") a.base = number;
    if (option == "--pad-to") {
      padEnd = number;
      padText = value;
    }
  }

  // --strict leaves no trace in Arguments because refusing overlaps is already the default; it
  // matters solely for this contradiction. Testing after the loop makes the order of the two
  // options irrelevant.
  if (strict && a.allowOverlap) {
    error = "--strict and --allow-overlap contradict each other";
    return std::nullopt;
  }
  if (a.command == "merge") {
    // One operand that is not a number is CONFIG, or a lone source (told
    // apart by what the file holds); anything else is [OFFSET] FILE pairs.
    if (operands.size() == 1 && !IsNumber(operands[0])) {
      // Whether this is really a configuration is left to the caller, because telling means
      // looking at the file. A lone number goes to SourceOperands instead and fails there as an
      // offset without a file.
      a.config = operands[0];
    } else if (!SourceOperands(operands, a.sources, error)) {
      return std::nullopt;
    }
    if (operands.empty()) {
      error = "'merge' needs a configuration file or files to merge";
      return std::nullopt;
    }
  } else {
    if (operands.empty()) {
      error = "'" + a.command + "' needs a configuration file";
      return std::nullopt;
    }
    // The first operand is the configuration for these commands, so it is removed before the rest
    // are judged: files for add, one too many for the others.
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
  }
  if (a.command == "merge" && a.target.empty()) {
    error = "'merge' needs a target: -o TARGET";
    return std::nullopt;
  }
  if (a.command == "map" && a.target.empty()) {
    error = "'map' needs a target: -o MAP.svg";
    return std::nullopt;
  }
  if (a.command == "merge") {
    // An explicit --format wins over the target's extension, so "-o image.bin --format" with a
    // record format still writes records. Other commands keep the default of the field.
    a.format = format ? format->format : FormatOfTarget(a.target);
    // A format without a record writer has no addresses to shift or leave out. The test is whether
    // --base was given, not its value, so "--base 0" is refused as well; when both options are
    // present the message names --base.
    if (!OutputFormatOf(a.format).makeWriter && (a.base || a.sparse)) {
      error = std::string("'") + (a.base ? "--base" : "--sparse") + "' needs hex records: a " +
              Joined(FormatWords(true, true), " or ", " or ") + " target, or --format " +
              Joined(FormatWords(true), " or ", " or ");
      return std::nullopt;
    }
    // With a base, --pad-to is the address the image ends at.
    if (padEnd) {
      const uint32_t base = a.base.value_or(0);
      // Without this check the unsigned subtraction below would wrap: an end of 0x4000 with a base
      // of 0x8000 would ask for an image of 0xFFFFC000 bytes.
      if (*padEnd < base) {
        error = "--pad-to '" + padText + "' is below --base: with --base it is the address the image ends at";
        return std::nullopt;
      }
      // Turns the end address into a length: --base 0x8000 --pad-to 0x10000 gives 0x8000 bytes.
      // Without --base the two are equal. An end equal to the base gives a set length of 0, which
      // differs from no padding request.
      a.padTo = *padEnd - base;
    }
  }
  return a;
}

// A name that matches no branch gets the general text, as an empty one does. Most of the wording
// is fixed, so a change to Accepts, TakesValue or a default has to be repeated here by hand.
std::string HelpText(const std::string& command) {
  if (command == "add")
    return "usage: quarvel-cli add CONFIG [--offset N] [--lock] [--base N] [--wait SECONDS]\n"
           "       FILE...\n"
           "\n"
           "Adds each FILE to the list in CONFIG (a new list when CONFIG does not exist) and\n"
           "saves it. --offset N places the first FILE at N, locked there; --lock alone locks\n"
           "the first FILE at 0. The other files follow unlocked, placed after the files above\n"
           "them. An Intel HEX (.hex .ihex .ihx), S-record (.srec .s19 .s28 .s37 .mot) or ELF\n"
           "(.elf .axf .out) FILE is its data from its lowest address to its highest (ELF:\n"
           "the file bytes of its PT_LOAD segments at their physical addresses), holes\n"
           "filled; it is locked at its lowest address less --base N (default 0), unless\n"
           "--offset places it. A FILE with such a name whose content is not that format is\n"
           "raw bytes, and said so on stderr. Every FILE is checked first: if one is\n"
           "missing, a folder, a device or a broken record or ELF file, none is added,\n"
           "CONFIG is left as it was (or not created) and every refused FILE is named. A\n"
           "relative FILE is stored relative to CONFIG's folder (fw/boot.bin with\n"
           "fw/flash.Cfg is stored as boot.bin). At most 100 files in a list.\n"
           "\n"
           "Numbers: 0x1000 is hexadecimal, 4096 decimal; k and M multiply by 1024 and\n"
           "1048576 (64k = 0x10000). A value that is not a number or above 0xFFFFFFFF is a\n"
           "usage error.\n"
           "\n"
           "--wait SECONDS: how long to wait for another run on CONFIG's folder (default: as\n"
           "long as it takes).\n";
  if (command == "rebuild")
    return "usage: quarvel-cli rebuild CONFIG [--insert] [--wait SECONDS]\n"
           "\n"
           "Reads every size again, assigns the offsets of unlocked files, sorts the list into\n"
           "address order and saves CONFIG. --insert uses insert mode (default: truncate mode).\n"
           "Overlapping locked files stop the rebuild, naming both files and their addresses;\n"
           "CONFIG is then left unchanged. A listed file that is missing or cannot be read is\n"
           "named on stderr and counted as empty. --wait SECONDS: how long to wait for another\n"
           "run on CONFIG's folder (default: as long as it takes).\n";
  // The format list and the paragraph about formats are built from the table, so their length can
  // change; that paragraph is therefore wrapped at run time to 80 columns, while the text around
  // it has its line breaks written in.
  if (command == "merge")
    return "usage: quarvel-cli merge CONFIG -o TARGET [options]\n"
           "       quarvel-cli merge -o TARGET [options] [OFFSET] FILE [[OFFSET] FILE]...\n"
           "options: [--fill N] [--insert] [--allow-overlap] [--allow-missing]\n"
           "         [--format " + Joined(FormatWords(false), "|", "|") +
           "] [--base N] [--sparse] [--pad-to N] [--json]\n"
           "         [--wait SECONDS]\n"
           "         [--save-config CONFIG] (the second form only)\n"
           "\n"
           "Rebuilds the addresses in memory (CONFIG is not modified) and writes the image to\n"
           "TARGET and the allocation report beside it. Relative paths in CONFIG are read\n"
           "from CONFIG's folder.\n"
           "\n"
           "Without CONFIG the files are merged as a list of those rows: each FILE after an\n"
           "OFFSET is locked there, a FILE without one follows the file above it. One FILE\n"
           "without an OFFSET is CONFIG when it is named *.Cfg or is a project file, and a\n"
           "source otherwise. --save-config writes the list as a project file after the merge.\n"
           "An Intel HEX, S-record or ELF FILE (named as for add) is its data from its lowest\n"
           "address on, holes filled; without an OFFSET it is locked at its lowest address\n"
           "less --base. A broken one is a failure naming the file and the line or ELF field.\n"
           "\n"
           "Locked files that overlap are a failure with nothing written, naming both files\n"
           "and their addresses; --allow-overlap warns and merges them as the window does\n"
           "(--strict, the old name for the default, is still accepted). A listed file that\n"
           "is missing or cannot be read is a failure with nothing written; --allow-missing\n"
           "merges it as an empty file instead and names it on stderr.\n"
           "\n"
           "--fill gives the fill byte (default 0xFF); --insert uses insert mode.\n" +
           Wrapped(FormatsHelp() +
                       " Image byte 0 is at address --base (default 0; records only). --sparse leaves"
                       " the fill out of the records, so only the files' bytes are programmed. --pad-to"
                       " fills the image with the fill byte up to that address (with --base; without"
                       " it, that size); an image already larger is a failure, never cut. The report is"
                       " the same whatever the format and padding. --json prints, as one JSON object,"
                       " the image's size, CRC-32 and SHA-256 (of the image bytes, fill and padding"
                       " included), the same of the file written (file_size, file_crc32, file_sha256)"
                       " and every file's offset and length.",
                   80) +
           "\n"
           "Numbers: 0x1000 is hexadecimal, 4096 decimal; k and M multiply by 1024 and\n"
           "1048576 (offsets, --base, --pad-to). --fill takes a byte, 0 to 255 (0xFF).\n"
           "A value that does not fit its option is a usage error.\n"
           "\n"
           "Merges into one folder put their files in place one at a time; --wait SECONDS\n"
           "gives up after that long with nothing written (default: as long as it takes).\n";
  // The usage shows no --wait because Accepts refuses it for map, as it does for list.
  if (command == "map")
    return "usage: quarvel-cli map CONFIG -o MAP.svg [--insert]\n"
           "\n"
           "Rebuilds the addresses in memory (CONFIG is not modified) and writes an SVG\n"
           "memory map of the image a merge would write: an address ruler, each file as a\n"
           "labelled block (name, offset, length, locked files marked), the fill, the part\n"
           "of a file cut off in truncate mode, and files that overlap, named in words.\n"
           "--insert uses insert mode. Overlapping locked files are drawn, not a failure\n"
           "(a warning on stderr naming both); a missing file is drawn as an empty one and\n"
           "named on stderr. MAP.svg is refused, as a merge target is, when it is a listed\n"
           "file, CONFIG or not a regular file; it is written whole or not at all. Open it\n"
           "in a browser.\n";
  if (command == "list")
    return "usage: quarvel-cli list CONFIG [--json]\n"
           "\n"
           "Prints the list in CONFIG as aligned text, or with --json as a JSON array with one\n"
           "object per row.\n";
  // The exit statuses in the last line have to match the constants the command-line program
  // returns: 0, 1 and 2.
  return "usage: quarvel-cli COMMAND [OPTIONS]\n"
         "\n"
         "Works on the same .Cfg project files as the Quarvel window.\n"
         "\n"
         "commands:\n"
         "  add CONFIG [--offset N] [--lock] [--base N] FILE...  add files to a list\n"
         "  rebuild CONFIG [--insert]                     put the list into address order\n"
         "  merge CONFIG -o TARGET [options]              write the image and its report\n"
         "  merge -o TARGET [options] [OFFSET] FILE...    the same without a project file\n"
         "  list CONFIG [--json]                          print the list\n"
         "  map CONFIG -o MAP.svg [--insert]              draw the memory map as SVG\n"
         "\n"
         "  --help       this text; COMMAND --help for one command\n"
         "  --version    print the version\n"
         "  --wait SECONDS  add, rebuild, merge: how long to wait for another run in the\n"
         "               same folder (default: as long as it takes)\n"
         "\n"
         "Numbers: 0x1000 is hexadecimal, 4096 decimal, 64k = 65536, 1M = 1048576.\n"
         "exit status: 0 success, 1 the operation failed or a file was refused, 2 usage error\n";
}

}  // namespace quarvel::cli
