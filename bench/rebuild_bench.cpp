// SPDX-License-Identifier: GPL-3.0-or-later
// Times the address rebuild on 2048 and on 16384 rows in which every locked
// row climbs: empty locked files, all at one offset, as a hand-made
// configuration may list them. Eight times the rows should take about ten
// times as long (n log n); a rebuild that walks the table again after every
// climb takes 64 times as long. Prints both times and the ratio.
//
//   rebuild_bench [work folder]     (the listed names do not exist; a new
//                                    empty folder for them is made inside it,
//                                    or under $TMPDIR or /tmp, and removed)

#include <stdlib.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "alloc/address_assignment.h"
#include "table/file_table.h"

namespace fs = std::filesystem;
using namespace quarvel;

namespace {

constexpr int kBaseRows = 2048;
constexpr int kLargeRows = 16384;
constexpr double kTargetRatio = 16.0;
constexpr int kRounds = 7;

FileTable MakeTable(const fs::path& dir, int rows) {
  FileTable table;
  SetUpTable(table);
  table.SetRowCount(rows + 1);
  for (int r = 1; r <= rows; ++r) {
    table.SetCell(colFileName, r, (dir / ("absent" + std::to_string(r) + ".bin")).string());
    table.SetCell(colOffset, r, "00010000");
    AttachRowImages(table, r, true);
  }
  return table;
}

// Each row climbs past the one above, so the first one sinks to the bottom.
bool RebuiltAsExpected(const FileTable& table, const fs::path& dir, int rows) {
  for (int r = 1; r <= rows; ++r) {
    const int added = r < rows ? r + 1 : 1;
    if (table.StoredText(colFileName, r) !=
            (dir / ("absent" + std::to_string(added) + ".bin")).string() ||
        table.StoredText(colIndex, r) != std::to_string(r)) {
      return false;
    }
  }
  return true;
}

// Best wall time, per table, of `rounds` runs that each rebuild `tables`
// fresh tables back to back. Both sizes are timed over about the same span,
// so a busy machine takes its share from both alike.
double BestSeconds(const fs::path& dir, int rows, int tables, bool& expected) {
  double best = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    std::vector<FileTable> batch;
    for (int t = 0; t < tables; ++t) batch.push_back(MakeTable(dir, rows));
    int warnings = 0;
    bool complete = true;
    const auto start = std::chrono::steady_clock::now();
    for (FileTable& table : batch) {
      complete = RebuildAddresses(table, false, [&warnings](const LockedOverlap&) { ++warnings; }) && complete;
    }
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    best = std::min(best, seconds / tables);
    expected = expected && complete && warnings == 0;
    for (const FileTable& table : batch) {
      expected = expected && RebuiltAsExpected(table, dir, rows);
    }
  }
  return best;
}

}  // namespace

int main(int argc, char** argv) {
  const char* tmp = std::getenv("TMPDIR");
  fs::path parent = argc > 1 ? fs::path(argv[1]) : fs::path(tmp && *tmp ? tmp : "/tmp");
  fs::create_directories(parent);
  std::string pattern = (parent / "quarvel_rebuild.XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) {
    std::perror(pattern.c_str());
    return 1;
  }
  const fs::path dir = pattern;

  bool expected = true;
  const double base = BestSeconds(dir, kBaseRows, kLargeRows / kBaseRows, expected);
  const double large = BestSeconds(dir, kLargeRows, 1, expected);
  fs::remove_all(dir);
  const double ratio = large / base;

  std::printf("rebuild_bench: empty locked files at one offset, every row climbs, best of %d\n",
              kRounds);
  std::printf("  %5d rows   %.4f s  (timed as %d tables in a row)\n", kBaseRows, base,
              kLargeRows / kBaseRows);
  std::printf("  %5d rows   %.4f s\n", kLargeRows, large);
  std::printf("  ratio        %.1f  (n log n about 10, quadratic 64; target <= %.0f)  %s\n", ratio,
              kTargetRatio, ratio <= kTargetRatio ? "met" : "MISSED");
  std::printf("  rows in the expected order and numbered: %s\n", expected ? "yes" : "NO");
  return expected ? 0 : 1;
}
