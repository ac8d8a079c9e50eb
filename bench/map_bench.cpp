// SPDX-License-Identifier: GPL-3.0-or-later
// `quarvel-cli map` against `quarvel-cli list` of the same project: both
// read the .Cfg and every file's size and rebuild the addresses; map also
// lays the map out and writes it. 16384 rows of real files (every eighth
// locked, some cut by the next) by default, eleven runs of each, alternated;
// the best and the median of each, and the CPU both took (the map opens its
// files several at a time, so its wall time is below its CPU time).
//
//   map_bench [rows [work folder]]

#include <sys/resource.h>
#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "config/cfg_file.h"
#include "hex/hex_text.h"
#include "table/file_table.h"

namespace fs = std::filesystem;
using namespace quarvel;
using namespace quarvel::bench;

namespace {

constexpr int kRounds = 11;

fs::path workDir;

[[noreturn]] void Fail(const std::string& what) { FailRemoving(workDir, "map_bench: " + what); }

struct Times {
  std::vector<double> wall, cpu;
};

// Its standard output into `out`: both commands write what they make.
void Run(const std::vector<std::string>& argv, Times& times, const std::string& out = "/dev/null") {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = Spawn(argv, out, workDir / "stderr.txt");
  if (pid < 0) Fail("cannot start " + argv[0]);
  int status = 0;
  rusage usage{};
  if (wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0)
    Fail(argv[1] + " failed: " + ReadText(workDir / "stderr.txt"));
  times.wall.push_back(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  const auto seconds = [](const timeval& t) { return static_cast<double>(t.tv_sec) + t.tv_usec / 1e6; };
  times.cpu.push_back(seconds(usage.ru_utime) + seconds(usage.ru_stime));
}

}  // namespace

int main(int argc, char** argv) {
  const int rows = argc > 1 ? std::atoi(argv[1]) : 16384;
  if (rows < 1 || rows > 65535) Fail("rows must be 1 to 65535");
  bool made = false;
  const fs::path parent = GivenOrNewFolder(argc > 2 ? argv[2] : nullptr, made);
  workDir = NewFolderIn(parent, "map_bench_");
  if (workDir.empty()) Fail("cannot make a work folder");

  // Past the window's 100 files, as a .Cfg written by hand or a script
  // may hold them.
  FileTable table;
  SetUpTable(table);
  table.SetRowCount(rows + 1);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  for (int r = 1; r <= rows; ++r) {
    const std::string path = (workDir / ("f" + std::to_string(r) + ".bin")).string();
    const uint32_t size = 16 + static_cast<uint32_t>(r * 7919) % 241;
    if (!WritePseudoRandomFile(path, size, state)) Fail("cannot write " + path);
    const bool locked = r % 8 == 0;
    // Locked a little below where the files above end, so it cuts the one before.
    const uint32_t offset = locked ? static_cast<uint32_t>(r) * 130 : 0;
    table.SetCell(colIndex, r, std::to_string(r));
    table.SetCell(colFileName, r, path);
    table.SetCell(colSize, r, FormatHex(size, 8));
    table.SetCell(colOffset, r, FormatHex(offset, 8));
    AttachRowImages(table, r, locked);
  }
  const std::string cfg = (workDir / "project.Cfg").string();
  if (!SaveCfgFile(table, cfg)) Fail("cannot save " + cfg);
  const std::string svg = (workDir / "map.svg").string();

  std::printf("quarvel-cli map against list of the same %d rows (seconds, %d runs each, alternated)\n",
              rows, kRounds);
  Times list, map;
  for (int round = 0; round < kRounds; ++round) {
    Run({QUARVEL_CLI, "list", cfg}, list, (workDir / "list.txt").string());
    Run({QUARVEL_CLI, "map", cfg, "-o", svg}, map);
  }
  std::printf("%-10s %10s %10s %10s\n", "", "best", "median", "CPU best");
  for (const auto& [name, t] : {std::pair{"list", &list}, std::pair{"map", &map}})
    std::printf("%-10s %10.3f %10.3f %10.3f\n", name, Lowest(t->wall), Median(t->wall), Lowest(t->cpu));
  std::printf("ratio      %10.2f %10.2f %10.2f (target 1.5 at most, wall time)\n",
              Lowest(map.wall) / Lowest(list.wall), Median(map.wall) / Median(list.wall),
              Lowest(map.cpu) / Lowest(list.cpu));
  fs::remove_all(workDir);
  if (made) fs::remove_all(parent);
  return 0;
}
