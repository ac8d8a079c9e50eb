#pragma once
// Command-line words of quarvel-cli: one command, its options and its
// operands. Numbers are read as other image tools read them: "0x" for
// hexadecimal, decimal otherwise, k/K and M for KiB and MiB; a value that is
// not a number or does not fit its option is a usage error naming it.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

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
  bool allowMissing = false;       // merge --allow-missing
  ImageFormat format = ImageFormat::Binary;  // merge --format, or what TARGET's extension stands for
  std::optional<uint32_t> base;    // merge --base
  bool sparse = false;             // merge --sparse
  std::optional<uint32_t> padTo;   // merge --pad-to, as an image length (its end address less --base)
  std::string saveConfig;          // merge --save-config
  bool json = false;               // list/merge --json
  std::optional<double> wait;      // add/rebuild/merge --wait SECONDS; unset: as long as it takes
  bool help = false;
  bool version = false;
};

// Parses argv[1..]. On a usage error returns nullopt and sets `error`.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error);

// The number a command-line value gives: "0x"/"0X" and hexadecimal digits,
// or decimal digits; with `sizes`, a "k"/"K" (x1024) or "M" (x1024x1024)
// suffix. nullopt for anything else, or beyond 64 bits.
std::optional<uint64_t> ParseNumber(const std::string& text, bool sizes);

// The format a target's extension stands for in the table of output formats;
// raw bytes for any other.
ImageFormat FormatOfTarget(const std::string& target);

// Help text for one command, or the overview when `command` is empty.
std::string HelpText(const std::string& command);

}  // namespace quarvel::cli
