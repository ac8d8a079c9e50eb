// SPDX-License-Identifier: GPL-3.0-or-later
// Kills `quarvel-cli merge` with SIGKILL around the moment it replaces the
// image and its report, 30 times, and sorts what is left: both old, both
// new, or a split pair (the new image beside the old report or the
// reverse), plus any hidden file left behind. Each merge writes a 512 MiB
// image to the disk over a small older pair made from another list. The
// end of a merge varies too much from run to run on a shared machine to aim
// at from its start, so the kill is aimed from the moment the new image is
// seen at its full size (through /proc/PID/fd): uniform in 50%-110% of the
// rest of a plain merge, measured first. The plain merge is also timed
// against `cat` of the same bytes, both as subprocesses of this run.
//
//   kill_pair [work folder] [seed]   (a new folder is made inside it, or
//                                     under $TMPDIR or /tmp, and removed)

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <time.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "bench_support.h"

namespace fs = std::filesystem;
using namespace quarvel::bench;

namespace {

constexpr uint64_t kImageBytes = uint64_t{512} << 20;
constexpr int kKills = 30;
constexpr int kTimedRounds = 3;   // plain merges and cats, for the ratio
constexpr int kTailRounds = 5;    // merges watched for the moment their image is whole
constexpr double kEarliest = 0.50;  // of the rest of a merge once its image is whole
constexpr double kLatest = 1.10;

fs::path workDir;  // removed on every way out: it holds over a gibibyte

[[noreturn]] void Fail(const std::string& what) { FailRemoving(workDir, "kill_pair: " + what); }

// `length` bytes of the file from `offset`, fewer where it ends; empty when
// it cannot be opened.
std::string ReadBytes(const fs::path& p, uint64_t offset, size_t length) {
  const int fd = ::open(p.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd < 0) return {};
  std::string bytes(length, '\0');
  const ssize_t n = ::pread(fd, bytes.data(), length, static_cast<off_t>(offset));
  ::close(fd);
  bytes.resize(n > 0 ? static_cast<size_t>(n) : 0);
  return bytes;
}

void WritePatterned(const std::string& path, uint64_t size, uint64_t state) {
  if (!WritePseudoRandomFile(path, size, state)) Fail("cannot write " + path);
}

// Starts argv[0] with stdout and stderr into `errFile` (stdout into `out`
// when given).
pid_t Start(const std::vector<std::string>& argv, const fs::path& errFile, const std::string& out = {}) {
  const pid_t pid = Spawn(argv, out, errFile);
  if (pid < 0) Fail("fork failed");
  return pid;
}

int Reap(pid_t pid) {
  int status = 0;
  while (::waitpid(pid, &status, 0) < 0) {
    if (errno != EINTR) Fail("waitpid failed");
  }
  return status;
}

double Now() {
  timespec t{};
  ::clock_gettime(CLOCK_MONOTONIC, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// Runs to the end; the seconds from fork to reaping.
double Timed(const std::vector<std::string>& argv, const fs::path& errFile, const std::string& out = {}) {
  const double start = Now();
  const int status = Reap(Start(argv, errFile, out));
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail(argv[0] + " failed: " + ReadText(errFile));
  return Now() - start;
}

void SleepUntil(double when) {
  timespec t{};
  t.tv_sec = static_cast<time_t>(when);
  t.tv_nsec = static_cast<long>((when - static_cast<double>(t.tv_sec)) * 1e9);
  while (::clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
  }
}

// Whether the child has ended, leaving it to be reaped.
bool Ended(pid_t pid) {
  siginfo_t info{};
  return ::waitid(P_PID, static_cast<id_t>(pid), &info, WEXITED | WNOHANG | WNOWAIT) == 0 &&
         info.si_pid == pid;
}

// The moment `pid` holds a file in `folder` of the image's full size (the
// new image is an unnamed file there), or -1 when it ended first.
double WaitForWholeImage(pid_t pid, const fs::path& folder) {
  const std::string prefix = folder.string() + "/";
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  while (!Ended(pid)) {
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path target = fs::read_symlink(it->path(), ec);
      struct stat st {};
      if (!ec && target.string().rfind(prefix, 0) == 0 && ::stat(it->path().c_str(), &st) == 0 &&
          static_cast<uint64_t>(st.st_size) >= kImageBytes) {
        return Now();
      }
    }
    timespec pause{0, 200000};
    ::nanosleep(&pause, nullptr);
  }
  return -1;
}

enum class Side { Old, New, Other };

const char* Name(Side s) { return s == Side::Old ? "old" : s == Side::New ? "new" : "other"; }

}  // namespace

int main(int argc, char** argv) {
  const fs::path parent = argc > 1 ? fs::path(argv[1]) : TempFolder();
  const unsigned seed = argc > 2 ? static_cast<unsigned>(std::strtoul(argv[2], nullptr, 10))
                                 : std::random_device{}();
  const fs::path dir = NewFolderIn(parent, "quarvel_kill_pair.");
  if (dir.empty()) Fail("cannot make a folder in " + parent.string());
  workDir = dir;
  const fs::path errFile = dir / "stderr.txt";
  const fs::path outDir = dir / "out";
  fs::create_directory(outDir);
  const std::string cli = QUARVEL_CLI;

  // The old pair comes from a small list, the new one from a list of one
  // 512 MiB file: the first bytes of the image and the file named in the
  // report tell which merge wrote each.
  const std::string oldSource = (dir / "old.bin").string();
  const std::string newSource = (dir / "new.bin").string();
  WritePatterned(oldSource, 0x10000, 0x9E3779B97F4A7C15ull);
  WritePatterned(newSource, kImageBytes, 0x2545F4914F6CDD1Dull);
  const std::string oldCfg = (dir / "old.Cfg").string(), newCfg = (dir / "new.Cfg").string();
  Timed({cli, "add", oldCfg, oldSource}, errFile);
  Timed({cli, "add", newCfg, newSource}, errFile);
  const std::string target = (outDir / "t.bin").string();
  const fs::path report = outDir / "t.txt";
  const std::string oldHead = ReadBytes(oldSource, 0, 64), newHead = ReadBytes(newSource, 0, 64);
  const std::string newTail = ReadBytes(newSource, kImageBytes - 4096, 4096);

  const std::vector<std::string> plantOld{cli, "merge", oldCfg, "-o", target};
  const std::vector<std::string> mergeNew{cli, "merge", newCfg, "-o", target};
  // Every merge and every cat starts alike: the old pair in place, nothing
  // of an earlier run waiting to be written, the source in the page cache.
  const auto prepare = [&] {
    Timed(plantOld, errFile);
    ::sync();
  };
  const std::string catOut = (dir / "cat.bin").string();
  Timed({"/bin/cat", newSource}, errFile, "/dev/null");

  std::vector<double> mergeTimes, catTimes, tails;
  for (int round = 0; round < kTimedRounds; ++round) {
    prepare();
    mergeTimes.push_back(Timed(mergeNew, errFile));
    std::error_code ec;
    fs::remove(catOut, ec);
    ::sync();
    catTimes.push_back(Timed({"/bin/cat", newSource}, errFile, catOut));
  }
  for (int round = 0; round < kTailRounds; ++round) {
    prepare();
    const pid_t pid = Start(mergeNew, errFile);
    const double whole = WaitForWholeImage(pid, outDir);
    const int status = Reap(pid);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) Fail("quarvel-cli merge failed: " + ReadText(errFile));
    if (whole < 0) Fail("the merge ended before its image was seen whole");
    tails.push_back(Now() - whole);
  }
  const double tail = Median(tails);

  std::mt19937 random(seed);
  std::uniform_real_distribution<double> when(kEarliest, kLatest);
  int bothOld = 0, bothNew = 0, newImageOldReport = 0, oldImageNewReport = 0, other = 0;
  int finishedFirst = 0, killedAfterCommit = 0, leftovers = 0;
  std::string leftoverNames;
  std::printf("kill_pair: %d SIGKILLs of a 512 MiB merge at 50%%-110%% of the %.1f ms it takes from its\n"
              "           image being whole to its exit (median of %d), seed %u\n",
              kKills, tail * 1e3, kTailRounds, seed);
  std::printf("  kill at   exited   image  report\n");
  for (int kill = 0; kill < kKills; ++kill) {
    prepare();
    const double fraction = when(random);
    const pid_t pid = Start(mergeNew, errFile);
    const double whole = WaitForWholeImage(pid, outDir);
    if (whole >= 0) SleepUntil(whole + fraction * tail);
    ::kill(pid, SIGKILL);
    const int status = Reap(pid);
    const bool exited = WIFEXITED(status);
    if (exited) ++finishedFirst;

    const std::string head = ReadBytes(target, 0, 64);
    Side image = head == oldHead ? Side::Old : head == newHead ? Side::New : Side::Other;
    std::error_code noImage;
    if (image == Side::New && (fs::file_size(target, noImage) != kImageBytes ||
                               ReadBytes(target, kImageBytes - 4096, 4096) != newTail)) {
      image = Side::Other;  // a new image that is not whole
    }
    const std::string text = ReadText(report);
    const bool namesOld = text.find(oldSource) != std::string::npos;
    const bool namesNew = text.find(newSource) != std::string::npos;
    const Side paired = namesOld && !namesNew ? Side::Old : namesNew && !namesOld ? Side::New : Side::Other;

    if (image == Side::Old && paired == Side::Old) {
      ++bothOld;
    } else if (image == Side::New && paired == Side::New) {
      ++bothNew;
      if (!exited) ++killedAfterCommit;
    } else if (image == Side::New && paired == Side::Old) {
      ++newImageOldReport;
    } else if (image == Side::Old && paired == Side::New) {
      ++oldImageNewReport;
    } else {
      ++other;
    }
    std::string names;
    for (const fs::directory_entry& e : fs::directory_iterator(outDir)) {
      const std::string name = e.path().filename().string();
      if (name == "t.bin" || name == "t.txt") continue;
      const std::string bytes = ReadBytes(e.path(), 0, 64);
      const char* what = bytes == oldHead ? "old image"
                         : bytes == newHead ? "new image"
                         : ReadText(e.path()).find(oldSource) != std::string::npos ? "old report"
                         : ReadText(e.path()).find(newSource) != std::string::npos ? "new report"
                                                                                   : "unknown";
      names += " " + name + " (" + what + ")";
      ++leftovers;
      fs::remove(e.path());
    }
    leftoverNames += names;
    std::printf("  %5.1f%%   %-6s   %-5s  %-6s%s\n", fraction * 100, exited ? "yes" : "no", Name(image),
                Name(paired), names.empty() ? "" : ("  left:" + names).c_str());
  }

  const double bestMerge = *std::min_element(mergeTimes.begin(), mergeTimes.end());
  const double bestCat = *std::min_element(catTimes.begin(), catTimes.end());
  const int split = newImageOldReport + oldImageNewReport;
  std::printf("  both old %d, both new %d, split %d (new image + old report %d, old image + new report %d),"
              " other %d\n",
              bothOld, bothNew, split, newImageOldReport, oldImageNewReport, other);
  std::printf("  exited before the kill %d, killed after the pair was replaced %d, killed before %d;"
              " hidden files left %d%s\n",
              finishedFirst, killedAfterCommit, kKills - finishedFirst - killedAfterCommit, leftovers,
              leftoverNames.c_str());
  std::printf("  split pairs %d  (target 0)  %s\n", split, split == 0 && other == 0 ? "met" : "MISSED");
  std::printf("  plain merge best %.3f s, cat best %.3f s (of %d each, after sync), ratio to cat %.3f\n",
              bestMerge, bestCat, kTimedRounds, bestMerge / bestCat);

  fs::remove_all(dir);
  // A hidden file left by a kill is removed by the next merge of the target
  // (counted above as it was seen); a split pair is the failure.
  return split == 0 && other == 0 ? 0 : 1;
}
