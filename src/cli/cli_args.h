// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Command-line words of quarvel-cli: one command, its options and its
// operands, all read from one table of commands and one of options, from
// which --help and the manual page are made too.

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <variant>
#include <vector>

#include "language/message.h"
#include "records/output_formats.h"

namespace quarvel::cli {

// A source of a merge without a configuration: locked at `offset` when one
// came before it, otherwise placed after the files above it.
struct SourceOperand {
  std::optional<uint32_t> offset;
  std::string path;
};

struct Arguments {
  std::string command;             // add, rebuild, merge, list, map
  std::string config;              // CONFIG; for merge empty when sources are given
  std::vector<std::string> files;  // add: FILE...
  std::vector<SourceOperand> sources;  // merge [OFFSET] FILE...
  std::optional<uint32_t> offset;  // add --offset (locks the first file)
  bool lock = false;               // add --lock
  bool insert = false;             // rebuild/merge/map --insert
  std::optional<uint8_t> fill;     // merge --fill
  std::string target;              // merge/map -o
  bool allowOverlap = false;       // merge --allow-overlap
  bool strict = false;             // merge --strict, the default's old name
  bool allowMissing = false;       // merge --allow-missing
  bool allowLoss = false;          // merge --allow-loss
  std::optional<ImageFormat> formatGiven;    // merge --format
  ImageFormat format = ImageFormat::Binary;  // --format, or what TARGET's extension stands for
  std::optional<uint32_t> base;    // merge --base
  bool sparse = false;             // merge --sparse
  std::optional<uint64_t> padEnd;  // merge --pad-to as given, up to 4 GiB
  std::optional<uint64_t> padTo;   // the same as an image length (its end address less --base)
  std::optional<uint64_t> maxSize;  // merge --max-size
  std::string saveConfig;          // merge --save-config
  bool json = false;               // list/merge --json
  std::optional<double> wait;      // add/rebuild/merge --wait SECONDS; unset: as long as it takes
  bool help = false;
  bool version = false;
};

// The commands, as bits of Option::commands.
enum CommandBit : unsigned { kAdd = 1, kRebuild = 2, kMerge = 4, kList = 8, kMap = 16, kEvery = 31 };

// Where an option's value goes; the kind of value follows from it: a flag,
// a byte (no size suffix), an address or size, seconds, a path, a format.
using OptionTarget =
    std::variant<bool Arguments::*, std::optional<uint8_t> Arguments::*, std::optional<uint32_t> Arguments::*,
                 std::optional<uint64_t> Arguments::*, std::optional<double> Arguments::*, std::string Arguments::*,
                 std::optional<ImageFormat> Arguments::*>;

// One option of one or more commands. An option that means something else
// to another command has a row of its own for it.
struct Option {
  std::string name;   // "--fill"
  std::string alias;  // "-o", or empty
  unsigned commands;  // CommandBit of every command that takes it
  std::string value;  // its value's name in --help ("N", "TARGET"); empty for a flag
  OptionTarget target;
  std::string help;   // what it does, for --help (wrapped there)
  uint64_t max = 0;   // a number's largest value; 0: the most its target holds
};

std::span<const Option> Options();

// Parses argv[1..]. On a usage error returns nullopt and sets `error`.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, Message& error);

// The number a command-line value gives: "0x"/"0X" and hexadecimal digits,
// or decimal digits; with `sizes`, a "k", "K", "kB", "KB" or "KiB" (x1024)
// or "m", "M", "MB" or "MiB" (x1024x1024) suffix. nullopt for anything else,
// or beyond 64 bits.
std::optional<uint64_t> ParseNumber(const std::string& text, bool sizes);

// Help text for one command, or the overview when `command` is empty.
std::string HelpText(const std::string& command);

}  // namespace quarvel::cli
