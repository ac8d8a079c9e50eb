// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/cli_args.h"

#include <cstdlib>
#include <map>
#include <set>
#include <string_view>

#include "image/merge_preparation.h"
#include "platform/file_access.h"
#include "platform/path_names.h"

namespace quarvel::cli {

namespace {

// The usage forms of a command; "{options}" stands for its options not
// named in the form, each in brackets.
struct Command {
  // The word typed after the program's name. ParseArguments and Description compare it with
  // literals too, so a renamed command must be changed there as well.
  std::string name;
  // Tested against Option::commands, so one option row can serve several commands.
  CommandBit bit;
  std::vector<std::string> forms;
  // HelpText puts two blanks before this text and a line break after it, without wrapping. A text
  // of several lines therefore carries its own indent, as merge's does.
  std::string overview;  // its line in the overview: operands, then what it does
};

const std::vector<Command>& Commands() {
  // Static, because CommandNamed hands out pointers into it that must stay valid after the call.
  // The order here is the order in the general help. A new row also needs a branch in Description,
  // and ParseArguments treats it by default as a command that takes CONFIG and no further operand.
  static const std::vector<Command> commands = {
      {"add", kAdd, {"CONFIG {options} FILE..."}, "add CONFIG [options] FILE...          add files to a list"},
      {"rebuild", kRebuild, {"CONFIG {options}"}, "rebuild CONFIG [options]              put the list into address order"},
      {"merge", kMerge,
       {"CONFIG -o TARGET [options]", "-o TARGET [options] [OFFSET] FILE [[OFFSET] FILE]..."},
       "merge CONFIG -o TARGET [options]      write the image and its report\n"
       "  merge -o TARGET [options] [OFFSET] FILE...\n"
       "                                        the same without a project file"},
      {"list", kList, {"CONFIG {options}"}, "list CONFIG [--json]                  print the list"},
      {"map", kMap, {"CONFIG -o MAP.svg {options}"}, "map CONFIG -o MAP.svg [--insert]      draw the memory map as SVG"},
  };
  return commands;
}

// Exact and case-sensitive; null for an unknown word. ParseArguments turns null into an error,
// while HelpText answers it with the general page.
const Command* CommandNamed(const std::string& word) {
  for (const Command& c : Commands()) {
    if (c.name == word) return &c;
  }
  return nullptr;
}

// The formats' names (only those written as records, with `recordsOnly`),
// or with `extension` the first extension of each.
std::vector<std::string> FormatWords(bool recordsOnly, bool extension = false) {
  std::vector<std::string> words;
  for (const OutputFormat& f : OutputFormats()) {
    // A format without a makeWriter is not written as records. With `extension`, front() needs at
    // least one extension, so a format with a makeWriter must have one for FormatWords(true, true)
    // to work.
    if (recordsOnly && !f.makeWriter) continue;
    words.push_back(extension ? "." + f.extensions.front() : f.name);
  }
  return words;
}

// "a, b or c" with ", " and " or "; "a|b|c" with "|" and "|".
std::string Joined(const std::vector<std::string>& words, const std::string& between, const std::string& last) {
  std::string text;
  for (size_t i = 0; i < words.size(); ++i) {
    // The last separator wins when there are only two words: "a", "b" gives "a or b". One word
    // gets no separator, and an empty list gives an empty text.
    if (i > 0) text += i + 1 == words.size() ? last : between;
    text += words[i];
  }
  return text;
}

// What --format writes and which extensions choose which format, from the
// table of output formats.
std::string FormatsHelp() {
  std::string chosen, byExtension;
  // The format without extensions is the one used for "anything else". The table must hold one,
  // because `other` is dereferenced below without a test; if there were several, the last would be
  // named.
  const OutputFormat* other = nullptr;
  for (const OutputFormat& f : OutputFormats()) {
    if (f.extensions.empty()) {
      other = &f;
      continue;
    }
    // One pass builds both lists. The first format opens with "--format NAME writes", later ones
    // join with a comma. byExtension ends each entry with ", ", so "anything else" can follow it
    // directly.
    chosen += (chosen.empty() ? "--format " + f.name + " writes " : ", --format " + f.name + " ") + f.title +
              f.detail;
    for (const std::string& extension : f.extensions) byExtension += "." + extension + " ";
    byExtension += f.title + ", ";
  }
  return chosen + ", --format " + other->name + " " + other->title +
         "; without --format TARGET's extension decides: " + byExtension + "anything else " + other->title + ".";
}

}  // namespace

// Every option of every command. A new option is a row here and a field of
// Arguments; parsing and --help (and so the manual page) follow from it.
std::span<const Option> Options() {
  // OptionOf takes the first row that matches, so rows sharing a name, such as the two for --base,
  // must not share a command bit. The row order is the order in the help. The type of the member
  // pointer decides how Store reads the value and whether the option takes one; the value word is
  // only for display. The last number, where given, replaces the field type's own upper limit:
  // --pad-to and --max-size allow 0x100000000, one more than 32 bits can hold.
  static const std::vector<Option> options = {
      {"--offset", "", kAdd, "N", &Arguments::offset, "place the first FILE at N, locked there"},
      {"--lock", "", kAdd, "", &Arguments::lock, "lock the first FILE (at 0 without --offset)"},
      {"--base", "", kAdd, "N", &Arguments::base,
       "an Intel HEX, S-record or ELF FILE is locked at its lowest address less N (default 0)"},
      {"--output", "-o", kMerge, "TARGET", &Arguments::target,
       "the image to write; the allocation report goes beside it (TARGET's name with .txt for its extension)"},
      {"--output", "-o", kMap, "MAP.svg", &Arguments::target, "the SVG file to write"},
      {"--fill", "", kMerge, "N", &Arguments::fill,
       "the fill byte, 0 to 255 (default 0xFF); given, records hold the fill too"},
      {"--insert", "", kRebuild | kMerge | kMap, "", &Arguments::insert, "insert mode (default: truncate mode)"},
      {"--allow-overlap", "", kMerge, "", &Arguments::allowOverlap,
       "warn about overlapping locked files and merge them as the window does (default: a failure)"},
      {"--strict", "", kMerge, "", &Arguments::strict, "overlapping locked files are a failure: the default, "
                                                        "still accepted under its old name"},
      {"--allow-loss", "", kMerge, "", &Arguments::allowLoss,
       "merge even when bytes of a listed file would not be in the image (cut off, overwritten or left out by a "
       "stopped rebuild), naming each file, range and count on stderr (default: a failure)"},
      {"--allow-missing", "", kMerge, "", &Arguments::allowMissing,
       "merge a listed file or FILE that is missing or cannot be read as an empty file, naming it on stderr "
       "(default: a failure)"},
      {"--allow-missing", "", kRebuild | kMap, "", &Arguments::allowMissing,
       "count a listed file that is missing or cannot be read as empty, naming it on stderr (what is done "
       "without it too; taken so that one set of options serves every command)"},
      {"--format", "", kMerge, Joined(FormatWords(false), "|", "|"), &Arguments::formatGiven,
       "the output format (default: from TARGET's extension)"},
      {"--base", "", kMerge, "N", &Arguments::base,
       "the address of image byte 0 (default 0): an Intel HEX, S-record or ELF FILE without an OFFSET is placed "
       "at its lowest address less N, and records hold the addresses from N on"},
      {"--sparse", "", kMerge, "", &Arguments::sparse,
       "leave the fill out of the records even with --fill or --pad-to (without them it is out already)"},
      {"--pad-to", "", kMerge, "N", &Arguments::padEnd,
       "fill the image up to address N, at most 0x100000000 (with --base; without it, up to size N)",
       uint64_t{1} << 32},
      {"--max-size", "", kMerge, "N", &Arguments::maxSize,
       "the flash holds N bytes: a larger image is a failure, never cut", uint64_t{1} << 32},
      {"--json", "", kMerge, "", &Arguments::json,
       "print the image's size and checksums and every file's place as one JSON object"},
      {"--save-config", "", kMerge, "CONFIG", &Arguments::saveConfig,
       "merging files without CONFIG: save their list as a project file after the merge"},
      {"--json", "", kList, "", &Arguments::json, "print the list as a JSON array, one object per row"},
      {"--wait", "", kAdd | kRebuild, "SECONDS", &Arguments::wait,
       "give up after SECONDS, with nothing written, while another run holds CONFIG's folder (default: wait as "
       "long as it takes)"},
      {"--wait", "", kMerge, "SECONDS", &Arguments::wait,
       "give up after SECONDS, with nothing written, while another merge into TARGET's folder puts its files in "
       "place (default: wait as long as it takes)"},
      {"--help", "-h", kEvery, "", &Arguments::help, "show this text"},
  };
  // The span points into the static vector, so callers may keep pointers to its rows.
  return options;
}

namespace {

const Option* OptionOf(const Command& command, const std::string& word) {
  for (const Option& o : Options()) {
    // The command bit is tested along with the name, so --json finds one row for merge and another
    // for list, and an option of another command counts as unknown. The alias is compared only
    // when there is one.
    if ((o.commands & command.bit) && (o.name == word || (!o.alias.empty() && o.alias == word))) return &o;
  }
  return nullptr;
}

// Upper-case hexadecimal digits of any 64-bit value, without leading zeros.
std::string HexDigits(uint64_t value) {
  static constexpr char kDigits[] = "0123456789ABCDEF";
  std::string hex;
  // Works from the lowest digit up, putting each in front: 0x1A0 gives "0", "A0", "1A0". The test
  // for an empty text makes the loop run once for 0, which gives "0".
  for (uint64_t v = value; v != 0 || hex.empty(); v >>= 4) hex.insert(hex.begin(), kDigits[v & 0xF]);
  return hex;
}

// A number no larger than `max` for `what`; sets `error` when the text is
// not one.
std::optional<uint64_t> Number(const std::string& text, const std::string& what, uint64_t max, Message& error) {
  // A limit of 255 marks a byte option: it takes no size suffix, and its errors show byte
  // examples. With --fill, "1k" is thus not a number, while "256" is a number out of range.
  const bool byte = max == 0xFF;
  // ParseNumber also returns nothing for a value beyond 64 bits, so such a text is reported as not
  // a number rather than as out of range.
  const auto number = ParseNumber(text, /*sizes=*/!byte);
  if (!number) {
    error = byte ? Message("“{}”不是 {} 可用的数字（十进制 255 或十六进制 0xFF）。", text, what)
                 : Message("“{}”不是 {} 可用的数字（十进制 4096、十六进制 0x1000，或 4k、2M、4MB）。", text, what);
    return std::nullopt;
  }
  if (*number > max) {
    error = byte ? Message("“{}”超出了 {} 的范围（一个字节：0 到 255，0x00 到 0xFF）。", text, what)
                 : Message("“{}”超出了 {} 的范围（最多 0x{}）。", text, what, HexDigits(max));
    return std::nullopt;
  }
  return number;
}

// "a, b or c" in the user's language; with `commas` false "a or b or c".
MessagePart Alternatives(const std::vector<std::string>& words, bool commas) {
  // Each step wraps what is already listed as the first argument of a new Message, so the joining
  // words can be translated too. Three words with commas go from "a" to "a、b" to "a、b 或 c". The
  // list must not be empty, since front() is called at once.
  MessagePart listed = words.front();
  for (size_t i = 1; i < words.size(); ++i) {
    const bool last = i + 1 == words.size();
    listed = Message(commas && !last ? "{}、{}" : "{} 或 {}", std::move(listed), words[i]);
  }
  return listed;
}

// Size suffixes count, so "64k" and "2m" are numbers here. SourceOperands dereferences
// ParseNumber(word, true) on the strength of this answer, so both must parse with the same
// setting.
bool IsNumber(const std::string& word) { return ParseNumber(word, true).has_value(); }

// Puts an option's value where its row says; false with `error` set when
// the value does not fit.
bool Store(Arguments& a, const Option& o, const std::string& value, Message& error) {
  // std::visit picks the overload by the type of the field the row points to, so a row with a new
  // field type needs an overload here. Each overload writes the field only once the value has
  // passed, and sets `error` whenever it returns false.
  struct Visitor {
    Arguments& a;
    const Option& o;
    const std::string& value;
    Message& error;
    std::optional<uint64_t> number(uint64_t largest) const {
      // A row's own limit takes precedence over the field's. It must not be larger than the field
      // can hold, because the casts below would then drop the high bits without an error.
      return Number(value, o.name, o.max ? o.max : largest, error);
    }
    bool operator()(bool Arguments::*flag) const {
      // The value is ignored: ParseArguments has already refused one given to a flag.
      a.*flag = true;
      return true;
    }
    bool operator()(std::optional<uint8_t> Arguments::*field) const {
      const auto n = number(0xFF);
      if (n) a.*field = static_cast<uint8_t>(*n);
      return n.has_value();
    }
    bool operator()(std::optional<uint32_t> Arguments::*field) const {
      const auto n = number(UINT32_MAX);
      if (n) a.*field = static_cast<uint32_t>(*n);
      return n.has_value();
    }
    bool operator()(std::optional<uint64_t> Arguments::*field) const {
      const auto n = number(UINT64_MAX);
      if (n) a.*field = *n;
      return n.has_value();
    }
    bool operator()(std::optional<double> Arguments::*field) const {
      char* end = nullptr;
      const double seconds = std::strtod(value.c_str(), &end);
      // `end` must have reached the end of the text, so "2.5" is taken and "5s" refused. The
      // comparison is written as !(seconds >= 0) because NaN fails every comparison and is refused
      // that way; the upper bound also keeps out infinity.
      if (value.empty() || *end != '\0' || !(seconds >= 0) || seconds > 1e9) {
        error = Message("“{}”不是 {} 可用的秒数。", value, o.name);
        return false;
      }
      a.*field = seconds;
      return true;
    }
    bool operator()(std::string Arguments::*field) const {
      // An empty path, as from "--output=", is refused here because ParseArguments later reads an
      // empty target as an option that was not given.
      if (value.empty()) {
        error = Message("给 {} 的路径为空。", o.name);
        return false;
      }
      a.*field = value;
      return true;
    }
    bool operator()(std::optional<ImageFormat> Arguments::*field) const {
      // Both the lookup and the names listed in the error come from the table of output formats,
      // so a format added there is accepted and named here without a change.
      const OutputFormat* format = OutputFormatNamed(value);
      if (!format) {
        error = Message("“{}”不是 {} 可用的格式（{}）。", value, o.name, Alternatives(FormatWords(false), true));
        return false;
      }
      a.*field = format->format;
      return true;
    }
  };
  return std::visit(Visitor{a, o, value, error}, o.target);
}

// The operands of a merge without CONFIG: each FILE locked at the OFFSET
// before it, if any.
bool SourceOperands(const std::vector<std::string>& operands, std::vector<SourceOperand>& sources,
                    Message& error) {
  // Holds an offset until the next file takes it. "0x1000 a.bin b.bin" gives a.bin at 0x1000 and
  // b.bin without an offset, because the offset is cleared after each file. With no operands at
  // all the result is true and no sources; the caller reports that case.
  std::optional<uint32_t> offset;
  for (const std::string& word : operands) {
    if (IsNumber(word)) {
      // "2m" beside a file named 2m: which was meant cannot be told.
      if (KindOf(word) != FileKind::Missing) {
        // Adding "./" makes the word a file, since '.' is no digit. The 0x form offers the same
        // offset in another spelling: "2m" becomes 0x200000.
        error = Message("“{}”在这里是偏移量，但此文件夹中有同名文件：文件请写成 ./{}，偏移量请换一种写法（0x{}）。",
                        word, word, HexDigits(*ParseNumber(word, true)));
        return false;
      }
      if (offset) {
        error = Message("连续两个偏移量：“{}”前面是另一个偏移量，不是文件。", word);
        return false;
      }
      const uint64_t number = *ParseNumber(word, true);
      // The number is parsed in 64 bits and checked before it is narrowed: 4096M is 0x100000000,
      // which a 32-bit cast would turn into 0.
      if (number > UINT32_MAX) {
        error = Message("偏移量“{}”超出范围（最多 0xFFFFFFFF）。", word);
        return false;
      }
      offset = static_cast<uint32_t>(number);
      continue;
    }
    sources.push_back({offset, word});
    offset.reset();
  }
  // An offset still waiting here was the last operand, because a file after it would have cleared
  // it. That is why operands.back() is the text to name.
  if (offset) {
    error = Message("偏移量“{}”后面没有文件。", operands.back());
    return false;
  }
  return true;
}

// `text` in lines of at most `width` characters, broken between words, the
// first line after `first`, the others after `indent` blanks.
std::string Wrapped(const std::string& text, size_t width, const std::string& first = {}, size_t indent = 0) {
  // `line` is the line being filled, and `first` counts towards its width. Widths are counted in
  // bytes, which equals columns for ASCII text. The result ends with a line break, even for an
  // empty text.
  std::string lines, line = first;
  bool lineHasWord = false;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find(' ', from);
    if (to == std::string::npos) to = text.size();
    const std::string word = text.substr(from, to - from);
    // A line is broken only when it already holds a word. A word longer than the width therefore
    // gets a line to itself that runs over, instead of leaving an empty line before it. The 1 is
    // the blank between the words.
    if (lineHasWord && line.size() + 1 + word.size() > width) {
      lines += line + "\n";
      line = std::string(indent, ' ');
      lineHasWord = false;
    }
    line += (lineHasWord ? " " : "") + word;
    lineHasWord = true;
    from = to + 1;
  }
  return lines + line + "\n";
}

std::string Shown(const Option& o) {
  // Gives "-o, --output TARGET" with an alias and a value word, and "--lock" with neither.
  std::string shown = o.alias.empty() ? o.name : o.alias + ", " + o.name;
  return o.value.empty() ? shown : shown + " " + o.value;
}

// A command's usage lines, each form with its options in brackets where it
// says "{options}".
std::string UsageLines(const Command& command) {
  std::string lines;
  for (const std::string& form : command.forms) {
    std::string text = form;
    // A form without the mark is kept as written; merge's forms say "[options]" literally, so its
    // usage stays short and the options appear only in the block below.
    if (const size_t at = text.find("{options}"); at != std::string::npos) {
      std::string listed;
      std::set<std::string> seen;
      for (const Option& o : Options()) {
        if (!(o.commands & command.bit) || o.name == "--help" || !seen.insert(o.name).second) continue;
        // Leaves out an option the form already shows. map's form has "-o MAP.svg", so --output is
        // found through its alias and not listed again. The blank after the name keeps a longer
        // option that starts with the same letters from matching.
        if (form.find(o.name + " ") != std::string::npos || (!o.alias.empty() && form.find(o.alias + " ") != std::string::npos)) {
          continue;
        }
        listed += (listed.empty() ? "[" : " [") + (o.value.empty() ? o.name : o.name + " " + o.value) + "]";
      }
      // 9 is the length of "{options}". The brackets are ordinary text to Wrapped, so a line may
      // break between an option and its value word.
      text.replace(at, 9, listed);
    }
    // The first form starts with "usage:" and the others with seven blanks, the same width, so the
    // program names line up.
    lines += Wrapped(text, 80, (lines.empty() ? "usage: quarvel-cli " : "       quarvel-cli ") + command.name + " ", 7);
  }
  return lines;
}

// The "options:" block of a command: each option and what it does, the
// words aligned after the names where they fit.
std::string OptionLines(const Command& command) {
  constexpr size_t kColumn = 24;
  std::string lines = "options:\n";
  for (const Option& o : Options()) {
    if (!(o.commands & command.bit)) continue;
    const std::string shown = "  " + Shown(o);
    // At least two blanks must separate the name from its help. "  --save-config CONFIG" is 22
    // characters, so it just fits the column of 24; anything longer gets a line of its own, with
    // its help starting below at the column.
    if (shown.size() + 2 <= kColumn) {
      lines += Wrapped(o.help, 80, shown + std::string(kColumn - shown.size(), ' '), kColumn);
    } else {
      lines += shown + "\n" + Wrapped(o.help, 80, std::string(kColumn, ' '), kColumn);
    }
  }
  return lines;
}

// Paragraphs (between blank lines) wrapped anew within 80 columns.
std::string Reflowed(const std::string& text) {
  std::string out;
  size_t from = 0;
  while (from < text.size()) {
    size_t to = text.find("\n\n", from);
    if (to == std::string::npos) to = text.size();
    // The closing line breaks are removed first, since the next step turns each remaining one into
    // a blank. Every line break inside a paragraph is lost this way, so a description cannot hold
    // a list or columns that must keep their layout.
    std::string paragraph = text.substr(from, to - from);
    while (!paragraph.empty() && paragraph.back() == '\n') paragraph.pop_back();
    for (char& c : paragraph) c = c == '\n' ? ' ' : c;
    // Wrapped ends each paragraph with one line break, and the one added before every later
    // paragraph makes the empty line between them.
    out += (out.empty() ? "" : "\n") + Wrapped(paragraph, 80);
    from = to + 2;
  }
  return out;
}

// Printed as it stands, not passed through Reflowed, so the line breaks here must keep it within
// 80 columns by hand.
const char* const kNumbersHelp =
    "Numbers: 0x1000 is hexadecimal, 4096 decimal; k, K, kB, KB or KiB multiplies by\n"
    "1024 and m, M, MB or MiB by 1048576 (64k = 0x10000, 4MB = 0x400000). A value\n"
    "that is not a number, or does not fit its option, is a usage error.\n";

// What merge makes of an operand that reads as a number.
const char* const kOffsetOperandHelp =
    "An operand that reads as a number is an OFFSET, so a FILE named like one is\n"
    "written with its folder (./4096, ./2m); when a file of that name is there, the\n"
    "operand is a usage error until it is written either way.\n";

// What each command does, between its usage lines and its options.
std::string Description(const std::string& command) {
  // The breaks inside these texts only keep the source readable: HelpText passes the result
  // through Reflowed, where just the empty lines count. A name without a branch gives an empty
  // text.
  if (command == "add")
    return "Adds each FILE to the list in CONFIG (a new list when CONFIG does not exist) and\n"
           "saves it. The other files follow unlocked, placed after the files above them.\n"
           "An Intel HEX (.hex .ihex .ihx), S-record (.srec .s19 .s28 .s37 .mot) or ELF\n"
           "(.elf .axf .out) FILE is its data from its lowest address to its highest (ELF:\n"
           "the file bytes of its PT_LOAD segments at their physical addresses), holes\n"
           "filled; it is locked at its lowest address less --base, unless --offset places\n"
           "it. A FILE with such a name whose content is not that format is raw bytes, and\n"
           "said so on stderr. Every FILE is checked first: if one is missing, a folder, a\n"
           "device or a broken record or ELF file, none is added, CONFIG is left as it was\n"
           "(or not created) and every refused FILE is named. A relative FILE is stored\n"
           "relative to CONFIG's folder (fw/boot.bin with fw/flash.Cfg is stored as\n"
           "boot.bin). At most 100 files in a list.\n";
  if (command == "rebuild")
    return "Reads every size again, assigns the offsets of unlocked files, sorts the list into\n"
           "address order and saves CONFIG. Overlapping locked files stop the rebuild,\n"
           "naming both files and their addresses; CONFIG is then left unchanged. A listed\n"
           "file that is missing or cannot be read is named on stderr and counted as empty.\n";
  // Part of this text is put together at each call, because FormatsHelp takes the format names and
  // extensions from the table. It is wrapped here and then again by Reflowed, which does no harm
  // since it is plain prose.
  if (command == "merge")
    return "Rebuilds the addresses in memory (CONFIG is not modified) and writes the image to\n"
           "TARGET and the allocation report beside it. Relative paths in CONFIG are read\n"
           "from CONFIG's folder.\n"
           "\n"
           "Without CONFIG the files are merged as a list of those rows: each FILE after an\n"
           "OFFSET is locked there, a FILE without one follows the file above it. One FILE\n"
           "without an OFFSET is CONFIG when it is named *.Cfg or is a project file, and a\n"
           "source otherwise. An Intel HEX, S-record or ELF FILE (named as for add) is its\n"
           "data from its lowest address on, holes filled; without an OFFSET it is locked\n"
           "at its lowest address less --base. A broken one is a failure naming the file\n"
           "and the line or ELF field.\n"
           "\n"
           "Locked files that overlap are a failure with nothing written, naming both files\n"
           "and their addresses. A listed file that is missing or cannot be read is a\n"
           "failure with nothing written.\n"
           "\n"
           "Every byte of every listed file is in the image, or the merge fails with nothing\n"
           "written, naming each file that would lose bytes (cut off in truncate mode,\n"
           "overwritten by a later file in either mode, left out by a rebuild that stopped\n"
           "at an overlap), the range lost and the count; --allow-loss merges and names\n"
           "them on stderr. --allow-overlap accepts only what the overlapping locked files\n"
           "lose to each other. Bytes cut off that are all the fill byte (a padded file)\n"
           "are a note, not a failure.\n"
           "\n" +
           Wrapped(FormatsHelp() +
                       " Image byte 0 is at address --base, in every format: a raw image whose first"
                       " 16 MiB or more would be fill because Intel HEX, S-record or ELF files sit at"
                       " their own addresses is a failure naming the lowest address and the --base that"
                       " starts the image there (an OFFSET given is taken as given). An image running"
                       " past 4 GiB from --base, or larger than --max-size, is a failure, never cut."
                       " Records hold only the files'"
                       " bytes, as srec_cat and objcopy write them, unless --fill or --pad-to asks for"
                       " the fill (This changed: they used to hold the fill always); --sparse leaves it"
                       " out even then. They end with the start address of the one source that has one"
                       " (an ELF entry point, an Intel HEX 03 or 05 record, an S7, S8 or S9 record),"
                       " moved with its data; without one S-records give --base. An image already"
                       " larger than --pad-to is a failure, never cut. The report is the same whatever"
                       " the format and padding. --json gives the image's size, CRC-32 and SHA-256 (of"
                       " the image bytes, fill and padding included), the same of the file written"
                       " (file_size, file_crc32, file_sha256) and every file's offset, length, bytes"
                       " written and bytes lost.",
                   80) +
           "\n"
           "Merges into one folder put their files in place one at a time.\n";
  if (command == "map")
    return "Rebuilds the addresses in memory (CONFIG is not modified) and writes an SVG\n"
           "memory map of the image a merge would write: an address ruler, each file as a\n"
           "labelled block (name, offset, length, locked files marked), the fill, the part\n"
           "of a file cut off in truncate mode, and files that overlap, named in words.\n"
           "Overlapping locked files are drawn, not a failure (a warning on stderr naming\n"
           "both); a missing file is drawn as an empty one and named on stderr. MAP.svg is\n"
           "refused, as a merge target is, when it is a listed file, CONFIG or not a\n"
           "regular file; it is written whole or not at all. Open it in a browser.\n";
  if (command == "list") return "Prints the list in CONFIG as aligned text, or as JSON.\n";
  return {};
}

}  // namespace

// Reads an unsigned decimal or 0x number, with a size suffix when `sizes` is set: "64k" is cut to
// "64" with unit 1024 and gives 65536, and "0x10k" gives 16384. The result is empty for an empty
// text, a sign, a blank, any other stray character or a value beyond 64 bits. A leading 0 does not
// mean octal: "010" is 10.
std::optional<uint64_t> ParseNumber(const std::string& text, bool sizes) {
  std::string digits = text;
  uint64_t unit = 1;
  if (sizes) {
    // As esptool and the data sheets write sizes: 64k, 4M, 2m, 4MB, 512KiB.
    static constexpr struct {
      std::string_view suffix;
      uint64_t unit;
    } kUnits[] = {{"KiB", 1024}, {"MiB", 1024 * 1024}, {"kB", 1024}, {"KB", 1024}, {"MB", 1024 * 1024},
                  {"k", 1024},   {"K", 1024},          {"m", 1024 * 1024}, {"M", 1024 * 1024}};
    for (const auto& u : kUnits) {
      // Something must be left before the suffix, so "k" alone is not a number. Every suffix
      // contains a k or an m, which are not hexadecimal digits, so the end of a number like 0x1B
      // is never taken for one. Case matters: "4mb" matches none and fails at its letters.
      if (digits.size() > u.suffix.size() && std::string_view(digits).ends_with(u.suffix)) {
        digits.resize(digits.size() - u.suffix.size());
        unit = u.unit;
        break;
      }
    }
  }
  int radix = 10;
  // "0x" with nothing behind it stays decimal and fails at the x, so digits can be empty below
  // only when the text itself was.
  if (digits.size() > 2 && digits[0] == '0' && (digits[1] == 'x' || digits[1] == 'X')) {
    radix = 16;
    digits.erase(0, 2);
  }
  if (digits.empty()) return std::nullopt;
  uint64_t value = 0;
  for (char c : digits) {
    int digit = -1;
    if (c >= '0' && c <= '9') digit = c - '0';
    if (radix == 16 && c >= 'a' && c <= 'f') digit = c - 'a' + 10;
    if (radix == 16 && c >= 'A' && c <= 'F') digit = c - 'A' + 10;
    if (digit < 0) return std::nullopt;
    // Tested before multiplying, since unsigned arithmetic would wrap without notice. At
    // 1844674407370955161, a further decimal digit 5 gives exactly the largest 64-bit value and
    // passes, while a 6 is refused.
    if (value > (UINT64_MAX - digit) / radix) return std::nullopt;
    value = value * radix + digit;
  }
  // The unit can overflow a number that fitted by itself, so it gets its own test, again before
  // the multiplication.
  if (value > UINT64_MAX / unit) return std::nullopt;
  return value * unit;
}

// Goes through the words once, sorting them into options, stored at once, and operands, kept for
// later. Checks that involve several options or the operands come after that pass, so the order in
// which options are typed does not matter. An empty result always comes with `error` set. After
// --version or --help the other fields may be unset or incomplete, so the caller must look at
// those two first.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, Message& error) {
  Arguments a;
  if (args.empty()) {
    error = Message("没有给出命令。");
    return std::nullopt;
  }
  // Known only as the first word; after a command, --version is looked up as an option of that
  // command and refused.
  if (args[0] == "--version") {
    a.version = true;
    return a;
  }
  if (args[0] == "--help" || args[0] == "-h" || args[0] == "help") {
    a.help = true;
    // An unknown name after help is not an error: `command` stays empty, and HelpText gives its
    // general page for an empty name.
    if (args.size() > 1 && CommandNamed(args[1])) a.command = args[1];
    return a;
  }
  const Command* command = CommandNamed(args[0]);
  if (!command) {
    error = Message("未知命令“{}”。", args[0]);
    return std::nullopt;
  }
  a.command = command->name;

  std::vector<std::string> operands;
  std::map<std::string, std::string> given;  // each option's value as typed
  bool optionsEnded = false;
  for (size_t i = 1; i < args.size(); ++i) {
    const std::string& word = args[i];
    // A lone "-" and an empty word are operands. After "--" every word is one, which lets a file
    // whose name starts with a dash be given.
    if (optionsEnded || word.size() < 2 || word[0] != '-') {
      operands.push_back(word);
      continue;
    }
    if (word == "--") {
      optionsEnded = true;
      continue;
    }
    std::string typed = word;
    std::optional<std::string> inlineValue;
    // Only long options take "=", so "-o=x" is looked up whole and not found. The split is at the
    // first "=": "--output=a=b" has the value "a=b". "--output=" has an empty value, which is not
    // the same as no value.
    if (auto eq = word.find('='); eq != std::string::npos && word.rfind("--", 0) == 0) {
      typed = word.substr(0, eq);
      inlineValue = word.substr(eq + 1);
    }
    const Option* option = OptionOf(*command, typed);
    if (!option) {
      error = Message("命令 {} 没有选项 {}。", a.command, typed);
      return std::nullopt;
    }
    // Returns at once, before operands are checked, so "merge --help" works without files. A
    // mistake in an earlier word is still reported first.
    if (option->name == "--help") {
      a.help = true;
      return a;
    }
    // Taking the last of two would hide a mistake in a script.
    if (given.count(option->name)) {
      error = Message("选项 {} 只能给出一次。", typed);
      return std::nullopt;
    }
    const bool flag = std::holds_alternative<bool Arguments::*>(option->target);
    if (flag && inlineValue) {
      error = Message("选项 {} 不带值。", typed);
      return std::nullopt;
    }
    std::string value;
    if (inlineValue) {
      value = *inlineValue;
    } else if (!flag && i + 1 < args.size()) {
      // The next word is the value whatever it looks like, and ++i keeps it from being read again.
      // In "--offset --lock" the value is "--lock", which Store then refuses as a number.
      value = args[++i];
    } else if (!flag) {
      error = Message("选项 {} 需要一个值。", typed);
      return std::nullopt;
    }
    if (!Store(a, *option, value, error)) return std::nullopt;
    given[option->name] = value;
  }

  if (a.strict && a.allowOverlap) {
    error = Message("--strict 与 --allow-overlap 互相矛盾。");
    return std::nullopt;
  }
  if (a.command == "merge") {
    // One operand that is not a number is CONFIG, or a lone source (told
    // apart by what the file holds); anything else is [OFFSET] FILE pairs.
    if (operands.size() == 1 && !IsNumber(operands[0])) {
      // `sources` stays empty in this case. A single operand that reads as a number goes to
      // SourceOperands instead, which refuses it either as the name of an existing file or as an
      // offset without a file.
      a.config = operands[0];
    } else if (!SourceOperands(operands, a.sources, error)) {
      return std::nullopt;
    }
    // Needed because SourceOperands accepts an empty list.
    if (operands.empty()) {
      error = Message("merge 需要一个配置文件或要合并的文件。");
      return std::nullopt;
    }
  } else {
    if (operands.empty()) {
      error = Message("{} 需要一个配置文件。", a.command);
      return std::nullopt;
    }
    // The first operand is CONFIG for every command but merge. Once it is removed, what remains
    // are the files for add and a mistake for the others.
    a.config = operands[0];
    operands.erase(operands.begin());
    if (a.command == "add") {
      if (operands.empty()) {
        error = Message("add 至少需要一个文件。");
        return std::nullopt;
      }
      a.files = std::move(operands);
    } else if (!operands.empty()) {
      error = Message("多余的操作数“{}”。", operands[0]);
      return std::nullopt;
    }
  }
  // Named as the system names them: where it drops a name's last blanks and
  // dots, the image is written under that name and so is its report's.
  for (std::string* path : {&a.config, &a.target, &a.saveConfig}) *path = WholeName(*path);
  for (std::string& file : a.files) file = WholeName(file);
  for (SourceOperand& source : a.sources) source.path = WholeName(source.path);
  // An empty target can be taken as a missing -o, because Store refuses an empty path.
  if (a.command == "merge" && a.target.empty()) {
    error = Message("merge 需要目标文件：-o TARGET。");
    return std::nullopt;
  }
  if (a.command == "map" && a.target.empty()) {
    error = Message("map 需要目标文件：-o MAP.svg。");
    return std::nullopt;
  }
  if (a.command == "merge") {
    // Comes after WholeName, so the extension is judged on the name the file will really have. An
    // explicit --format wins over it.
    a.format = a.formatGiven ? *a.formatGiven : FormatOfTargetName(a.target);
    if (!OutputFormatOf(a.format).makeWriter && a.sparse) {
      error = Message("--sparse 需要十六进制记录：目标文件为 {}，或给出 --format {}。",
                      Alternatives(FormatWords(true, true), false), Alternatives(FormatWords(true), false));
      return std::nullopt;
    }
    // With a base, --pad-to is the address the image ends at.
    if (a.padEnd) {
      const uint64_t base = a.base.value_or(0);
      // Both are unsigned, so without this test the subtraction below would wrap to a huge size.
      // Equal values are allowed and give a size of 0. The message shows the number as typed,
      // which is what `given` keeps the texts for.
      if (*a.padEnd < base) {
        error = Message("--pad-to “{}”低于 --base：给出 --base 时，它是映像结束的地址。", given["--pad-to"]);
        return std::nullopt;
      }
      // Turns the end address into an image size: --base 0x8000000 with --pad-to 0x8010000 gives
      // 0x10000. Without --base the two are the same.
      a.padTo = *a.padEnd - base;
    }
  }
  return a;
}

// A known command gets its usage, description and options, all drawn from the same tables that
// parsing uses. The note on numbers is added for add and merge, the one on offset operands for
// merge alone. Any other name, including an empty one, gives the general page.
std::string HelpText(const std::string& name) {
  if (const Command* command = CommandNamed(name)) {
    return UsageLines(*command) + "\n" + Reflowed(Description(name)) + "\n" + OptionLines(*command) +
           (command->bit & (kAdd | kMerge) ? "\n" + std::string(kNumbersHelp) : "") +
           (command->bit & kMerge ? "\n" + std::string(kOffsetOperandHelp) : "");
  }
  std::string commands;
  // The overview lines go in as they are, in table order, so a new command shows up here without a
  // change.
  for (const Command& c : Commands()) commands += "  " + c.overview + "\n";
  return "usage: quarvel-cli COMMAND [OPTIONS]\n"
         "\n"
         "Works on the same .Cfg project files as the Quarvel window.\n"
         "\n"
         "commands:\n" +
         commands +
         "\n"
         "  --help       this text; COMMAND --help for one command\n"
         "  --version    print the version\n"
         "\n" +
         kNumbersHelp +
         "\n"
         "environment:\n"
         "  QUARVEL_LANG  en: messages and list headers in English; zh: in Chinese\n"
         "  LC_ALL, LC_MESSAGES, LANG\n"
         "                with QUARVEL_LANG unset, the first of them that is set\n"
         "                chooses: an English locale (en, en_GB.UTF-8...) English, any\n"
         "                other locale, C and none Chinese; --help is always English\n"
         "\n"
         "exit status:\n"
         "  0  success\n"
         "  1  the operation failed or a file was refused (named on stderr)\n"
         "  2  usage error: an option or operand that cannot work; nothing is written\n"
         "  an interrupt (Ctrl+C, SIGTERM) stops a merge with nothing written and a\n"
         "  failure status; one that comes once the image goes in place is too late:\n"
         "  the merge finishes, and its status says how\n";
}

}  // namespace quarvel::cli
