// SPDX-License-Identifier: GPL-3.0-or-later
// Runs the built quarvel-cli on 100 generated source files (more than
// 512 MiB, locked files leaving holes) as a build pipeline would, and times
// it against `cat` of the same files, both as subprocesses of this run with
// the page cache warm. Where srec_cat is installed it gets the same files at
// the offsets of our allocation report, and its image must equal ours byte
// for byte. Peak memory is each child's own, from wait4.
//
//   cli_bench [work folder]     (a new folder is made inside it, or under
//                                $TMPDIR or /tmp, and removed afterwards)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "same_bytes.h"

namespace fs = std::filesystem;
using namespace quarvel::bench;

namespace {

constexpr int kFiles = 100;
constexpr int kLockEvery = 10;  // every tenth file is locked past the end of the one above
constexpr int kRounds = 5;

fs::path workDir;  // removed on every way out: it holds over a gibibyte

[[noreturn]] void Fail(const std::string& what) { FailRemoving(workDir, "cli_bench: " + what); }

std::string Hex(uint64_t value) {
  char text[24];
  std::snprintf(text, sizeof text, "0x%llX", static_cast<unsigned long long>(value));
  return text;
}


struct Child {
  double seconds = 0;
  double peakMiB = 0;
  bool ok = false;
  std::string err;  // its standard error, for a failure
};

// Runs argv[0] with stdout into `out` (or /dev/null) and stderr into a file
// beside it. The wall time covers fork to reaping; the peak resident memory
// is the child's own. GNU cat copies with copy_file_range, inside the kernel;
// an output opened for appending makes it fall back to read and write.
Child Run(const std::vector<std::string>& argv, const std::string& out, const fs::path& errFile,
          bool append = false) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(argv, out.empty() ? "/dev/null" : out, errFile, append);
  if (pid < 0) Fail("fork failed");
  int status = 0;
  rusage usage{};
  while (::wait4(pid, &status, 0, &usage) < 0) {
    if (errno != EINTR) Fail("wait4 failed");
  }
  Child c;
  c.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  c.peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  c.ok = WIFEXITED(status) && WEXITSTATUS(status) == 0;
  if (!c.ok) c.err = ReadText(errFile);
  return c;
}

void MustRun(const std::vector<std::string>& argv, const fs::path& errFile) {
  const Child c = Run(argv, {}, errFile);
  if (!c.ok) Fail(argv[0] + " " + argv[1] + " failed: " + c.err);
}

struct Source {
  std::string path;
  uint64_t size;
};

std::vector<Source> Generate(const fs::path& dir) {
  std::vector<Source> sources;
  uint64_t state = 0x2545F4914F6CDD1Dull;
  for (int i = 0; i < kFiles; ++i) {
    Source s{(dir / ("src" + std::to_string(i) + ".bin")).string(),
             (uint64_t{5} << 20) + static_cast<uint64_t>(i) * 7919u};
    if (!WritePseudoRandomFile(s.path, s.size, state)) Fail("cannot write " + s.path);
    sources.push_back(s);
  }
  return sources;
}

// Builds the list with quarvel-cli itself: runs of unlocked files, and every
// tenth file locked at an odd distance past the end of the file above it,
// except one locked just inside it, which cuts that file short.
void BuildConfig(const std::string& cli, const std::string& cfg, const std::vector<Source>& sources,
                 const fs::path& errFile) {
  uint64_t end = 0;
  std::vector<std::string> batch{cli, "add", cfg};
  for (int i = 0; i < kFiles; ++i) {
    if (i % kLockEvery == kLockEvery - 1) {
      if (batch.size() > 3) MustRun(batch, errFile);
      batch.resize(3);
      const uint64_t offset = i == kFiles / 2 - 1
                                  ? end - 0x1001
                                  : end + static_cast<uint64_t>(i / kLockEvery + 1) * 0x10000 + 0x123;
      MustRun({cli, "add", cfg, "--offset", Hex(offset), "--lock", sources[i].path}, errFile);
      end = offset;
    } else {
      batch.push_back(sources[i].path);
    }
    end += sources[i].size;
  }
  if (batch.size() > 3) MustRun(batch, errFile);
}

struct Placement {
  std::string path;
  uint64_t length;
  uint64_t offset;
};

// The rows of an allocation report: position, path, 0xLENGTH, 0xOFFSET and
// the lock flag, from the sixth line up to the empty last one.
std::vector<Placement> ReadReport(const fs::path& report) {
  std::istringstream in(ReadText(report));
  std::vector<Placement> rows;
  std::string line;
  for (int n = 1; std::getline(in, line); ++n) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (n < 6 || line.empty()) continue;
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() != 5) Fail("cannot read the report line: " + line);
    rows.push_back({w[1], std::stoull(w[2], nullptr, 16), std::stoull(w[3], nullptr, 16)});
  }
  return rows;
}

// Each timed run starts alike: no older output of its own to replace and no
// dirty pages of an earlier run waiting to be written.
void Prepare(const std::string& out) {
  std::error_code ec;
  fs::remove(out, ec);
  ::sync();
}

struct Best {
  double seconds = 1e9;
  double peakMiB = 0;
  std::string rounds;
  void Add(const Child& c) {
    seconds = std::min(seconds, c.seconds);
    peakMiB = std::max(peakMiB, c.peakMiB);
    char text[16];
    std::snprintf(text, sizeof text, " %.3f", c.seconds);
    rounds += text;
  }
};

}  // namespace

int main(int argc, char** argv) {
  const fs::path parent = argc > 1 ? fs::path(argv[1]) : TempFolder();
  const fs::path dir = NewFolderIn(parent, "quarvel_cli_bench.");
  if (dir.empty()) Fail("cannot make a folder in " + parent.string());
  workDir = dir;
  const fs::path errFile = dir / "stderr.txt";

  const std::string cli = QUARVEL_CLI;
  const std::string srecCat = FindProgram("srec_cat");
  const bool haveSrec = !srecCat.empty();
  const std::vector<Source> sources = Generate(dir);
  uint64_t sourceBytes = 0;
  for (const Source& s : sources) sourceBytes += s.size;

  const std::string cfg = (dir / "bench.Cfg").string();
  BuildConfig(cli, cfg, sources, errFile);

  const std::string ours = (dir / "merged.bin").string();
  const std::string catOut = (dir / "cat.bin").string();
  const std::string appendOut = (dir / "cat_append.bin").string();
  const std::string srecOut = (dir / "srec.bin").string();
  const std::vector<std::string> mergeArgs{cli, "merge", cfg, "-o", ours};
  std::vector<std::string> catArgs{"/bin/cat"};
  for (const Source& s : sources) catArgs.push_back(s.path);

  // Warms the page cache with every source and gives the layout for srec_cat.
  MustRun(catArgs, errFile);
  MustRun(mergeArgs, errFile);
  const std::vector<Placement> layout = ReadReport(dir / "merged.txt");
  if (layout.size() != sources.size()) Fail("the report does not list every file");
  const uint64_t imageBytes = fs::file_size(ours);
  uint64_t placedBytes = 0;
  for (const Placement& p : layout) placedBytes += p.length;

  std::vector<std::string> srecArgs{srecCat, "("};
  for (size_t i = 0; i < layout.size(); ++i) {
    if (layout[i].length == 0) continue;
    srecArgs.insert(srecArgs.end(), {layout[i].path, "-binary"});
    // A file cut where the next one begins goes in cut.
    if (layout[i].length < fs::file_size(layout[i].path)) {
      srecArgs.insert(srecArgs.end(), {"-crop", "0", Hex(layout[i].length)});
    }
    srecArgs.insert(srecArgs.end(), {"-offset", Hex(layout[i].offset)});
  }
  srecArgs.insert(srecArgs.end(), {")", "-fill", "0xFF", "0", Hex(imageBytes), "-o", srecOut, "-binary"});

  Best cat, catRw, merge, srec;
  for (int round = 0; round < kRounds; ++round) {
    Prepare(catOut);
    const Child c = Run(catArgs, catOut, errFile);
    if (!c.ok) Fail("cat failed: " + c.err);
    cat.Add(c);

    Prepare(appendOut);
    const Child a = Run(catArgs, appendOut, errFile, /*append=*/true);
    if (!a.ok) Fail("cat failed: " + a.err);
    catRw.Add(a);

    Prepare(ours);
    const Child m = Run(mergeArgs, {}, errFile);
    if (!m.ok) Fail("quarvel-cli merge failed: " + m.err);
    merge.Add(m);
  }
  // srec_cat builds the image in memory and is far slower; one run gives
  // its order of magnitude and the image to compare.
  std::string srecVerdict = "srec_cat is not installed: no comparison";
  if (haveSrec) {
    Prepare(srecOut);
    const Child s = Run(srecArgs, {}, errFile);
    if (!s.ok) Fail("srec_cat failed: " + s.err);
    srec.Add(s);
    srecVerdict = SameBytes(ours, srecOut) ? "yes" : "NO";
  }
  const bool catSized = fs::file_size(catOut) == sourceBytes && fs::file_size(appendOut) == sourceBytes;

  const double ratio = merge.seconds / cat.seconds;
  std::printf("cli_bench: %d files (%d locked, one file cut), %.1f MiB of sources, image %.1f MiB\n"
              "           (%.2f MiB of fill), best of %d rounds, page cache warm, subprocesses of this run\n",
              kFiles, kFiles / kLockEvery, static_cast<double>(sourceBytes) / (1 << 20),
              static_cast<double>(imageBytes) / (1 << 20),
              static_cast<double>(imageBytes - placedBytes) / (1 << 20), kRounds);
  std::printf("  %-26s %8s %8s %9s   %s\n", "", "best s", "vs cat", "peak MiB", "every round, s");
  const auto row = [&](const char* name, const Best& b) {
    std::printf("  %-26s %8.3f %8.3f %9.1f  %s\n", name, b.seconds, b.seconds / cat.seconds, b.peakMiB,
                b.rounds.c_str());
  };
  row("cat", cat);
  row("cat, read/write (append)", catRw);
  row("quarvel-cli merge", merge);
  if (haveSrec) row("srec_cat", srec);
  std::printf("  ratio to cat   %.3f  (target <= 1.15)  %s\n", ratio, ratio <= 1.15 ? "met" : "MISSED");
  std::printf("  ratio to cat's read/write path   %.3f\n", merge.seconds / catRw.seconds);
  std::printf("  peak RSS       %.1f MiB  (target <= 32)  %s\n", merge.peakMiB,
              merge.peakMiB <= 32 ? "met" : "MISSED");
  std::printf("  image equals srec_cat's: %s\n", srecVerdict.c_str());
  if (!catSized) std::printf("  cat did not write the sum of the sources\n");

  fs::remove_all(dir);
  return catSized && srecVerdict != "NO" ? 0 : 1;
}
