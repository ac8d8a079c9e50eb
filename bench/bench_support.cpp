// SPDX-License-Identifier: GPL-3.0-or-later
#include "bench_support.h"

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <system_error>

namespace fs = std::filesystem;

namespace quarvel::bench {

fs::path TempFolder() {
  const char* tmp = std::getenv("TMPDIR");
  return tmp && *tmp ? tmp : "/tmp";
}

// The result of create_directories is not checked: if `parent` is still missing, mkdtemp fails too
// and the empty path reports both cases.
fs::path NewFolderIn(const fs::path& parent, const std::string& stem) {
  std::error_code ec;
  fs::create_directories(parent, ec);
  std::string pattern = (parent / (stem + "XXXXXX")).string();
  // mkdtemp overwrites the six X's in place, so `pattern` holds the real name once it returns.
  if (::mkdtemp(pattern.data()) == nullptr) return {};
  return pattern;
}

fs::path GivenOrNewFolder(const char* given, bool& made) {
  made = given == nullptr;
  if (given) {
    fs::create_directories(given);
    return given;
  }
  const fs::path dir = NewFolderIn(TempFolder(), "quarvel_bench.");
  if (dir.empty()) {
    std::perror((TempFolder() / "quarvel_bench.XXXXXX").c_str());
    std::exit(1);
  }
  return dir;
}

std::string ReadText(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& out, const fs::path& errFile,
            bool append) {
  // These pointers borrow the strings of `argv`, which must outlive the exec; execv needs the
  // closing null.
  std::vector<char*> args;
  for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
  args.push_back(nullptr);
  const pid_t pid = ::fork();
  if (pid == 0) {
    const int e = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    // With `out` empty both streams use one descriptor and so one file offset, which keeps them
    // from overwriting each other.
    const int o = out.empty() ? e : ::open(out.c_str(), O_WRONLY | O_CREAT | (append ? O_APPEND : O_TRUNC), 0644);
    // _exit skips the stdio buffers copied from the parent, which would otherwise be flushed
    // twice. The caller sees 126 or 127 only as an exit status, after waiting.
    if (o < 0 || e < 0) ::_exit(126);
    ::dup2(o, 1);
    ::dup2(e, 2);
    ::execv(args[0], args.data());
    ::_exit(127);
  }
  return pid;
}

std::string FindProgram(const std::string& name) {
  const char* path = std::getenv("PATH");
  std::istringstream folders(path ? path : "/usr/bin:/bin");
  for (std::string folder; std::getline(folders, folder, ':');) {
    // An empty PATH entry stands for the current folder.
    const std::string candidate = (fs::path(folder.empty() ? "." : folder) / name).string();
    if (::access(candidate.c_str(), X_OK) == 0) return candidate;
  }
  return {};
}

// `state` must not be zero, since the shifts and xors would then yield zeros forever.
void FillPseudoRandom(uint8_t* data, size_t n, uint64_t& state) {
  for (size_t k = 0; k < n; k += 8) {
    state ^= state << 13;
    state ^= state >> 7;
    state ^= state << 17;
    // The last word is cut to fit: for n = 13 the copies are 8 and 5 bytes, and the next call
    // starts from a new word.
    std::memcpy(data + k, &state, std::min<size_t>(8, n - k));
  }
}

bool WritePseudoRandomFile(const std::string& path, uint64_t size, uint64_t& state) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0) return false;
  std::vector<uint8_t> buffer(size_t{1} << 20);
  bool ok = true;
  for (uint64_t left = size; left > 0 && ok;) {
    const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
    FillPseudoRandom(buffer.data(), n, state);
    // A short write counts as a failure and ends the loop.
    ok = ::write(fd, buffer.data(), n) == static_cast<ssize_t>(n);
    left -= n;
  }
  // close comes first in the expression so that the descriptor is released even after a failed
  // write.
  return ::close(fd) == 0 && ok;
}

double Median(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  // Four sorted values average indexes 1 and 2; five take index 2.
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

double Lowest(const std::vector<double>& values) { return *std::min_element(values.begin(), values.end()); }

void FailRemoving(const fs::path& workDir, const std::string& message) {
  std::fprintf(stderr, "%s\n", message.c_str());
  std::error_code ec;
  // The error_code overload does not throw on a failed removal, so the exit below is still
  // reached.
  if (!workDir.empty()) fs::remove_all(workDir, ec);
  std::exit(1);
}

}  // namespace quarvel::bench
