#pragma once
// Command-line words of quarvel-cli: one command, its options and its
// operands. Option values given as hexadecimal text must be readable.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

namespace quarvel::cli {

struct Arguments {
  std::string command;             // add, rebuild, merge, list, map
  std::string config;              // CONFIG
  std::vector<std::string> files;  // add: FILE...
  std::optional<uint32_t> offset;  // add --offset
  bool lock = false;               // add --lock
  bool insert = false;             // rebuild/merge/map --insert
  std::optional<uint32_t> fill;    // merge --fill
  std::string target;              // merge/map -o
  bool strict = false;             // merge --strict
  bool allowMissing = false;       // merge --allow-missing
  std::string format = "bin";      // merge --format: bin, ihex or srec
  std::optional<uint32_t> base;    // merge --base
  bool sparse = false;             // merge --sparse
  std::optional<uint32_t> padTo;   // merge --pad-to
  bool json = false;               // list/merge --json
  std::optional<double> wait;      // add/rebuild/merge --wait SECONDS; unset: as long as it takes
  bool help = false;
  bool version = false;
};

// Parses argv[1..]. On a usage error returns nullopt and sets `error`.
std::optional<Arguments> ParseArguments(const std::vector<std::string>& args, std::string& error);

// Help text for one command, or the overview when `command` is empty.
std::string HelpText(const std::string& command);

}  // namespace quarvel::cli
