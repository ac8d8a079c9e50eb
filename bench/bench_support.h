// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the benchmarks share around the timed work: their work folders, a
// file's text, a program started with its output in files, and a failure
// that removes what the run made.

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace quarvel::bench {

// $TMPDIR, or /tmp where it is unset or empty.
std::filesystem::path TempFolder();

// A new folder named `stem` plus six random characters inside `parent`,
// which is made first when missing; empty when it cannot be made.
std::filesystem::path NewFolderIn(const std::filesystem::path& parent, const std::string& stem);

// `given` (made when missing) or, when null, a new folder under TempFolder();
// `made` says whether the caller should remove it. Exits on failure.
std::filesystem::path GivenOrNewFolder(const char* given, bool& made);

// The file's bytes; empty when it cannot be read.
std::string ReadText(const std::filesystem::path& p);

// Starts argv[0] with stderr into `errFile` and stdout into `out`, or into
// `errFile` as well when `out` is empty; -1 when it cannot fork.
pid_t Spawn(const std::vector<std::string>& argv, const std::string& out,
            const std::filesystem::path& errFile, bool append = false);

// The first executable of that name on PATH, or empty.
std::string FindProgram(const std::string& name);

// Fills `n` bytes with the xorshift sequence that goes on from `state`:
// sources no file system can compress or share.
void FillPseudoRandom(uint8_t* data, size_t n, uint64_t& state);

// Writes `size` bytes of that sequence, going on from `state`, to a new file
// at `path`; false when it cannot.
bool WritePseudoRandomFile(const std::string& path, uint64_t size, uint64_t& state);

// The middle of `values` (the mean of the two middle ones for an even
// count), and the least of them; `values` is not empty.
double Median(std::vector<double> values);
double Lowest(const std::vector<double>& values);

// Prints `message` to stderr, removes `workDir` when set, exits 1.
[[noreturn]] void FailRemoving(const std::filesystem::path& workDir, const std::string& message);

}  // namespace quarvel::bench
