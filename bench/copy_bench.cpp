// SPDX-License-Identifier: GPL-3.0-or-later
// How fast the built quarvel-cli moves file bytes into an image against the
// faster of `cat` of the same files (the kernel's own copy) and a plain
// 1 MiB read and write copy (this program again), each a program started
// from this run with the page
// cache warm:
//   - on the first folder's file system (ext4 here), and on each further
//     folder given after the XFS one (a tmpfs, XFS at unaligned offsets),
//     100 sources of 256 MiB and of 1 GiB in all, into a new target and
//     replacing one;
//   - the same merge with --json against without, and the peak memory;
//   - where a second folder on XFS (reflink) is given, 100 sources of whole
//     4 KiB blocks one after the other: the time against cat, whether the
//     image shares its blocks with the sources (filefrag -v) and how much
//     free space the merge took; and two small files 1 GiB apart, whose
//     fill is shared from its first blocks, against writing the same image
//     through a 1 MiB buffer.
//
//   copy_bench [folder] [xfs folder [more folders...]]   (a new folder is
//                                       made inside each and removed afterwards)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/statvfs.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "same_bytes.h"

namespace fs = std::filesystem;
using namespace quarvel::bench;

namespace {

constexpr int kFiles = 100;
// Best of several rounds: on a virtual machine one round can lose a tenth
// to the host (memory handed back to it is slow to touch again).
constexpr int kRounds = 5;
// The XFS merges take milliseconds, where a scheduling hiccup weighs more.
constexpr int kXfsRounds = 15;
constexpr double kMiB = 1 << 20;

std::vector<fs::path> workDirs;  // removed on every way out

[[noreturn]] void Fail(const std::string& what) {
  for (size_t i = 1; i < workDirs.size(); ++i) fs::remove_all(workDirs[i]);
  FailRemoving(workDirs.empty() ? fs::path() : workDirs[0], "copy_bench: " + what);
}

struct Child {
  double seconds = 0;
  double peakMiB = 0;
};

// Waits for the child started at `start`; fails the bench, saying `what`
// and what the child wrote to `errFile`, when it did not exit with 0. The
// peak memory is the child's own.
Child Reap(pid_t pid, std::chrono::steady_clock::time_point start, const std::string& what,
           const fs::path& errFile = {}) {
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail("wait4 failed");
  }
  if (WIFSIGNALED(status)) Fail(what + " (signal " + std::to_string(WTERMSIG(status)) + ")");
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(what + (errFile.empty() ? std::string() : ReadText(errFile)));
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          static_cast<double>(usage.ru_maxrss) / 1024.0};
}

// Runs argv with stdout into `out` (or /dev/null); fails the bench when it
// fails. The wall time covers fork to reaping; the peak memory is the
// child's own.
Child Run(const std::vector<std::string>& argv, const std::string& out, const fs::path& errFile) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(argv, out.empty() ? "/dev/null" : out, errFile);
  if (pid < 0) Fail("fork failed");
  return Reap(pid, start, argv[0] + " failed: ", errFile);
}

// Writes `out` in a child process, as the merge runs in one, through a
// 1 MiB buffer: `write(buffer, put)` fills the buffer and puts bytes on.
template <typename Write>
Child PlainWriter(const std::string& out, const std::string& what, Write write) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = ::fork();
  if (pid < 0) Fail("fork failed");
  if (pid == 0) {
    std::vector<char> buffer(1 << 20);
    const int target = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (target < 0) ::_exit(1);
    const auto put = [&](const char* data, size_t n) {
      for (size_t done = 0; done < n;) {
        const ssize_t w = ::write(target, data + done, n - done);
        if (w <= 0) ::_exit(1);
        done += static_cast<size_t>(w);
      }
    };
    write(buffer, put);
    ::_exit(::close(target) == 0 ? 0 : 1);
  }
  return Reap(pid, start, what);
}

// The plain copy the merge is held against: every source read in 1 MiB
// pieces and written on, by a program started as the merge and cat are
// (this one, run with --plain-copy), so each pays its own start.
Child ReadWriteCopy(const std::vector<std::string>& sources, const std::string& out, const fs::path& errFile) {
  std::vector<std::string> argv{fs::read_symlink("/proc/self/exe").string(), "--plain-copy"};
  argv.insert(argv.end(), sources.begin(), sources.end());
  return Run(argv, out, errFile);
}

// What --plain-copy does: the sources to standard output, as cat writes.
int PlainCopy(int count, char** sources) {
  std::vector<char> buffer(1 << 20);
  for (int i = 0; i < count; ++i) {
    const int fd = ::open(sources[i], O_RDONLY | O_CLOEXEC);
    if (fd < 0) return 1;
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      for (ssize_t done = 0; done < n;) {
        const ssize_t w = ::write(1, buffer.data() + done, static_cast<size_t>(n - done));
        if (w <= 0) return 1;
        done += w;
      }
    }
    ::close(fd);
  }
  return 0;
}

// `kFiles` sources of `each` bytes and a few more or less, summing to
// about `each` * kFiles; `block` rounds every size to whole blocks.
std::vector<std::string> Generate(const fs::path& dir, uint64_t each, uint64_t block) {
  std::vector<std::string> paths;
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int i = 0; i < kFiles; ++i) {
    uint64_t size = each - 50 * 7919 + static_cast<uint64_t>(i) * 7919;
    if (block > 1) size = size / block * block;
    const std::string path = (dir / ("src" + std::to_string(i) + ".bin")).string();
    if (!WritePseudoRandomFile(path, size, state)) Fail("cannot write " + path);
    paths.push_back(path);
  }
  ::sync();
  return paths;
}

struct Best {
  double seconds = 1e9;
  double peakMiB = 0;
  void Add(const Child& c) {
    seconds = std::min(seconds, c.seconds);
    peakMiB = std::max(peakMiB, c.peakMiB);
  }
};

void Remove(const std::string& path) {
  std::error_code ec;
  fs::remove(path, ec);
  fs::remove(fs::path(path).replace_extension(".txt"), ec);
}

const char* Verdict(bool met) { return met ? "met" : "MISSED"; }

struct Totals {
  bool allMet = true;
  double peakMiB = 0;
};

// 100 sources of `each` bytes on this file system: cat and merge into a new
// target and over the last one, plain and with --json.
void Ext4(const std::string& cli, const fs::path& parent, uint64_t each, Totals& totals) {
  const fs::path dir = NewFolderIn(parent, "quarvel_copy_bench.");
  if (dir.empty()) Fail("cannot make a folder in " + parent.string());
  workDirs.push_back(dir);
  const fs::path errFile = dir / "stderr.txt";
  const std::vector<std::string> sources = Generate(dir, each, 1);
  const std::string catOut = (dir / "cat.bin").string(), ours = (dir / "merged.bin").string(),
                    json = (dir / "json.bin").string();
  std::vector<std::string> catArgs{"/bin/cat"}, mergeArgs{cli, "merge", "-o", ours};
  catArgs.insert(catArgs.end(), sources.begin(), sources.end());
  mergeArgs.insert(mergeArgs.end(), sources.begin(), sources.end());
  std::vector<std::string> jsonArgs = mergeArgs;
  jsonArgs[3] = json;
  jsonArgs.insert(jsonArgs.begin() + 2, "--json");
  Run(catArgs, catOut, errFile);  // warms the page cache

  const std::string rwOut = (dir / "rw.bin").string();
  Best catNew, catOver, rwNew, rwOver, mergeNew, mergeOver, jsonNew;
  const auto catPair = [&] {
    Remove(catOut);
    ::sync();
    catNew.Add(Run(catArgs, catOut, errFile));
    ::sync();
    catOver.Add(Run(catArgs, catOut, errFile));
    Remove(rwOut);
    ::sync();
    rwNew.Add(ReadWriteCopy(sources, rwOut, errFile));
    ::sync();
    rwOver.Add(ReadWriteCopy(sources, rwOut, errFile));
  };
  const auto mergePair = [&] {
    Remove(ours);
    ::sync();
    mergeNew.Add(Run(mergeArgs, {}, errFile));
    ::sync();
    mergeOver.Add(Run(mergeArgs, {}, errFile));
  };
  for (int round = 0; round < kRounds; ++round) {
    // Each goes first in every other round, so neither always finds the
    // memory and the disk as the other left them.
    if (round % 2 == 0) {
      catPair();
      mergePair();
    } else {
      mergePair();
      catPair();
    }
    Remove(json);
    ::sync();
    jsonNew.Add(Run(jsonArgs, {}, errFile));
  }
  const bool same = SameBytes(ours, catOut) && SameBytes(json, catOut) && SameBytes(rwOut, catOut);
  const double floorNew = std::min(catNew.seconds, rwNew.seconds), floorOver = std::min(catOver.seconds, rwOver.seconds);
  const double newRatio = mergeNew.seconds / floorNew, overRatio = mergeOver.seconds / floorOver,
               jsonRatio = jsonNew.seconds / mergeNew.seconds;
  const double peak = std::max(mergeNew.peakMiB, mergeOver.peakMiB);
  std::printf("copy_bench: %d files, %.0f MiB, %s, best of %d rounds\n", kFiles,
              static_cast<double>(fs::file_size(ours)) / kMiB, parent.c_str(), kRounds);
  std::printf("  new target: cat %.3f s, read/write %.3f s, merge %.3f s   %.3f of the faster  (target <= 1.1)  %s\n",
              catNew.seconds, rwNew.seconds, mergeNew.seconds, newRatio, Verdict(newRatio <= 1.1));
  std::printf("  replacing:  cat %.3f s, read/write %.3f s, merge %.3f s   %.3f of the faster  (target <= 1.1)  %s\n",
              catOver.seconds, rwOver.seconds, mergeOver.seconds, overRatio, Verdict(overRatio <= 1.1));
  std::printf("  merge --json %.3f s: against plain merge  %.3f  (target <= 1.5)  %s\n", jsonNew.seconds, jsonRatio,
              Verdict(jsonRatio <= 1.5));
  std::printf("  peak RSS of a merge  %.1f MiB  (target <= 8)  %s; with --json %.1f MiB\n", peak, Verdict(peak <= 8),
              jsonNew.peakMiB);
  std::printf("  images equal cat's: %s\n", same ? "yes" : "NO");
  totals.allMet = totals.allMet && same;
  totals.peakMiB = std::max(totals.peakMiB, peak);
  fs::remove_all(dir);
  workDirs.pop_back();
}

uint64_t FreeBytes(const fs::path& p) {
  ::sync();
  struct statvfs st {};
  if (::statvfs(p.c_str(), &st) != 0) Fail("cannot ask the free space of " + p.string());
  return uint64_t{st.f_bavail} * st.f_frsize;
}

// Extents of `path` that filefrag -v lists, and how many of them it marks
// shared.
std::pair<int, int> Extents(const std::string& path, const fs::path& errFile) {
  const fs::path out = fs::path(path).replace_extension(".frag");
  Run({"/usr/sbin/filefrag", "-v", path}, out.string(), errFile);
  std::istringstream lines(ReadText(out));
  fs::remove(out);
  int extents = 0, shared = 0;
  for (std::string line; std::getline(lines, line);) {
    if (line.find("..") == std::string::npos || line.find(':') == std::string::npos) continue;
    ++extents;
    if (line.find("shared") != std::string::npos) ++shared;
  }
  return {extents, shared};
}

void Xfs(const std::string& cli, const fs::path& parent, Totals& totals) {
  const fs::path dir = NewFolderIn(parent, "quarvel_copy_bench.");
  if (dir.empty()) Fail("cannot make a folder in " + parent.string());
  workDirs.push_back(dir);
  const fs::path errFile = dir / "stderr.txt";
  const std::vector<std::string> sources = Generate(dir, (uint64_t{192} << 20) / kFiles, 4096);
  const std::string catOut = (dir / "cat.bin").string(), ours = (dir / "merged.bin").string();
  std::vector<std::string> catArgs{"/bin/cat"}, mergeArgs{cli, "merge", "-o", ours};
  catArgs.insert(catArgs.end(), sources.begin(), sources.end());
  mergeArgs.insert(mergeArgs.end(), sources.begin(), sources.end());

  Best cat, merge;
  uint64_t drop = 0;
  for (int round = 0; round < kXfsRounds; ++round) {
    Remove(catOut);
    FreeBytes(dir);
    cat.Add(Run(catArgs, catOut, errFile));
    Remove(ours);
    const uint64_t before = FreeBytes(dir);
    merge.Add(Run(mergeArgs, {}, errFile));
    const uint64_t after = FreeBytes(dir);
    drop = std::max(drop, before - std::min(before, after));
  }
  // What starting each program costs alone, a large share of so short a
  // merge.
  Best cliStart, catStart;
  for (int round = 0; round < 10; ++round) {
    cliStart.Add(Run({cli, "--version"}, {}, errFile));
    catStart.Add(Run({"/bin/cat", "/dev/null"}, {}, errFile));
  }
  const uint64_t image = fs::file_size(ours);
  const bool same = SameBytes(ours, catOut);
  const auto [extents, shared] = Extents(ours, errFile);
  const double ratio = merge.seconds / cat.seconds;
  const double dropShare = static_cast<double>(drop) / static_cast<double>(image);
  std::printf("copy_bench: XFS with reflink, %d files of whole 4 KiB blocks, %.0f MiB, best of %d rounds\n", kFiles,
              static_cast<double>(image) / kMiB, kXfsRounds);
  std::printf("  cat %.4f s, merge %.4f s      %.2f  (target <= 2)  %s\n", cat.seconds, merge.seconds, ratio,
              Verdict(ratio <= 2));
  std::printf("  starting the program alone: quarvel-cli %.4f s, cat %.4f s; the rest  %.2f\n", cliStart.seconds,
              catStart.seconds,
              std::max(0.0, merge.seconds - cliStart.seconds) / std::max(1e-6, cat.seconds - catStart.seconds));
  std::printf("  image extents shared with the sources  %d of %d  %s\n", shared, extents,
              Verdict(extents > 0 && shared == extents));
  std::printf("  free space taken  %.1f KiB = %.3f %% of the image  (target < 1 %%)  %s\n",
              static_cast<double>(drop) / 1024, dropShare * 100, Verdict(dropShare < 0.01));
  std::printf("  peak RSS of a merge  %.1f MiB  (target < 8)  %s\n", merge.peakMiB, Verdict(merge.peakMiB < 8));
  std::printf("  image equals cat's: %s\n", same ? "yes" : "NO");
  totals.allMet = totals.allMet && same;
  totals.peakMiB = std::max(totals.peakMiB, merge.peakMiB);
  fs::remove_all(dir);
  workDirs.pop_back();
}

// The image of two small files 1 GiB apart written plainly: the first
// file's bytes, the fill in 1 MiB pieces, the second file's bytes.
Child PlainFill(const std::string& first, uint64_t gap, const std::string& second, const std::string& out) {
  return PlainWriter(out, "the plain fill failed", [&](std::vector<char>& buffer, const auto& put) {
    const std::string a = ReadText(first), b = ReadText(second);
    put(a.data(), a.size());
    std::fill(buffer.begin(), buffer.end(), static_cast<char>(0xFF));
    for (uint64_t left = gap; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, buffer.size()));
      put(buffer.data(), n);
      left -= n;
    }
    put(b.data(), b.size());
  });
}

// Two files of a few KiB with 1 GiB of fill between them on XFS: the merge
// shares the fill's whole blocks from its first written ones.
void XfsFill(const std::string& cli, const fs::path& parent, Totals& totals) {
  const fs::path dir = NewFolderIn(parent, "quarvel_copy_bench.");
  if (dir.empty()) Fail("cannot make a folder in " + parent.string());
  workDirs.push_back(dir);
  const fs::path errFile = dir / "stderr.txt";
  uint64_t state = 0x2545F4914F6CDD1Dull;
  const std::string first = (dir / "first.bin").string(), second = (dir / "second.bin").string();
  if (!WritePseudoRandomFile(first, 5003, state) || !WritePseudoRandomFile(second, 7001, state)) Fail("cannot write the sources");
  constexpr uint64_t kGap = uint64_t{1} << 30;
  const std::string plainOut = (dir / "plain.bin").string(), ours = (dir / "merged.bin").string();
  const std::vector<std::string> mergeArgs{cli, "merge", "-o", ours, "0", first, std::to_string(5003 + kGap), second};
  Best plain, merge;
  uint64_t drop = 0;
  for (int round = 0; round < kRounds; ++round) {
    Remove(plainOut);
    ::sync();
    plain.Add(PlainFill(first, kGap, second, plainOut));
    Remove(ours);
    const uint64_t before = FreeBytes(dir);
    merge.Add(Run(mergeArgs, {}, errFile));
    const uint64_t after = FreeBytes(dir);
    drop = std::max(drop, before - std::min(before, after));
  }
  const bool same = SameBytes(ours, plainOut);
  const auto [extents, shared] = Extents(ours, errFile);
  const double ratio = merge.seconds / plain.seconds;
  std::printf("copy_bench: XFS with reflink, two files 1 GiB apart, the fill shared, best of %d rounds\n", kRounds);
  std::printf("  writing the image plainly %.3f s, merge %.3f s   %.3f\n", plain.seconds, merge.seconds, ratio);
  std::printf("  image extents shared  %d of %d; free space taken  %.1f MiB\n", shared, extents,
              static_cast<double>(drop) / kMiB);
  std::printf("  peak RSS of a merge  %.1f MiB\n", merge.peakMiB);
  std::printf("  image equals the plain one: %s\n", same ? "yes" : "NO");
  totals.allMet = totals.allMet && same;
  fs::remove_all(dir);
  workDirs.pop_back();
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::string(argv[1]) == "--plain-copy") return PlainCopy(argc - 2, argv + 2);
  const fs::path parent = argc > 1 && argv[1][0] != '\0' ? fs::path(argv[1]) : TempFolder();
  const std::string cli = QUARVEL_CLI;
  Totals totals;
  // The sources' lengths are no multiples of 4 KiB, so from the second on
  // their image offsets are unaligned: on XFS nothing can be shared there.
  std::vector<fs::path> folders{parent};
  for (int i = 3; i < argc; ++i) folders.emplace_back(argv[i]);
  for (const fs::path& folder : folders) {
    Ext4(cli, folder, (uint64_t{256} << 20) / kFiles, totals);
    Ext4(cli, folder, (uint64_t{1} << 30) / kFiles, totals);
  }
  if (argc > 2) {
    Xfs(cli, argv[2], totals);
    XfsFill(cli, argv[2], totals);
  } else {
    std::printf("copy_bench: no XFS folder given: shared blocks not measured\n");
  }
  return totals.allMet ? 0 : 1;
}
