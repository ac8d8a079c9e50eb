// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX sources whose cost is in their records rather than their bytes:
// 16-byte records in shuffled order (4 MiB) and one-byte records at every
// other address (14 MiB). Each is merged by quarvel-cli into a binary image
// and converted by srec_cat and objcopy, all as subprocesses under
// /usr/bin/time -v, best of three with the page cache warm; prints the
// ratios and quarvel-cli's peak memory against 8 MiB + 32 bytes a run of
// data. The images of quarvel-cli and objcopy must be equal.
//
//   record_source_bench [work folder]

#include <sys/wait.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <vector>

#include "bench_support.h"
#include "sources/source_layout.h"

namespace fs = std::filesystem;
using namespace quarvel;
using namespace quarvel::bench;

namespace {

constexpr int kRounds = 3;
fs::path workDir;

[[noreturn]] void Fail(const std::string& what) { FailRemoving(workDir, "record_source_bench: " + what); }

std::string Record(uint8_t type, uint16_t offset, const uint8_t* bytes, int count) {
  char line[80];
  uint8_t sum = static_cast<uint8_t>(count + (offset >> 8) + offset + type);
  int n = std::snprintf(line, sizeof line, ":%02X%04X%02X", count, offset, type);
  for (int i = 0; i < count; ++i) {
    n += std::snprintf(line + n, sizeof line - n, "%02X", bytes[i]);
    sum = static_cast<uint8_t>(sum + bytes[i]);
  }
  n += std::snprintf(line + n, sizeof line - n, "%02X\n", static_cast<uint8_t>(-sum));
  return std::string(line, static_cast<size_t>(n));
}

// Data records at `addresses` (in that order) of `size` bytes each, with an
// extended linear address record wherever the upper half changes.
void WriteHex(const fs::path& path, const std::vector<uint32_t>& addresses, int size) {
  std::ofstream out(path, std::ios::binary);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint8_t data[16];
  uint32_t upper = 0xFFFFFFFF;
  for (uint32_t address : addresses) {
    if (address >> 16 != upper) {
      upper = address >> 16;
      const uint8_t base[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      out << Record(4, 0, base, 2);
    }
    FillPseudoRandom(data, sizeof data, state);
    out << Record(0, static_cast<uint16_t>(address), data, size);
  }
  out << Record(1, 0, nullptr, 0);
}

struct Run {
  double seconds = 1e9;
  long peakKiB = 0;
};

// Runs `argv` under /usr/bin/time -v: its wall time and peak memory.
Run Timed(const std::vector<std::string>& argv) {
  std::vector<std::string> timed = {"/usr/bin/time", "-v"};
  timed.insert(timed.end(), argv.begin(), argv.end());
  const fs::path err = workDir / "time.err";
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = Spawn(timed, (workDir / "out.txt").string(), err);
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(argv[0] + " failed: " + ReadText(err));
  }
  Run run;
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  const std::string text = ReadText(err);
  const std::string key = "Maximum resident set size (kbytes): ";
  if (const size_t at = text.find(key); at != std::string::npos) run.peakKiB = std::stol(text.substr(at + key.size()));
  return run;
}

const char* Verdict(bool ok) { return ok ? "ok" : "MISSED"; }

void Case(const std::string& what, const fs::path& hex, uint32_t lowest, const std::string& srecCat,
          const std::string& objcopy) {
  const SourceLayout layout = ReadSourceLayout(hex.string());
  if (layout.error || !layout.HasData()) Fail(hex.string() + " is not read as Intel HEX");
  const uint64_t runs = layout.image.extents.size();
  const fs::path cfg = workDir / (hex.stem().string() + ".Cfg");
  char base[16];
  std::snprintf(base, sizeof base, "0x%08X", lowest);
  Timed({QUARVEL_CLI, "add", cfg.string(), "--base", base, hex.string()});
  const fs::path ours = workDir / "ours.bin", theirs = workDir / "objcopy.bin";
  char offset[16];
  std::snprintf(offset, sizeof offset, "-0x%08X", lowest);
  // Alternating, so a busy moment of the machine falls on each alike.
  Run quarvel, srec, obj;
  for (int round = 0; round < kRounds; ++round) {
    const Run q = Timed({QUARVEL_CLI, "merge", cfg.string(), "-o", ours.string()});
    const Run s = Timed({srecCat, hex.string(), "-intel", "-offset", offset, "-o", (workDir / "srec_cat.bin").string(), "-binary"});
    const Run o = Timed({objcopy, "-I", "ihex", "-O", "binary", "--gap-fill", "0xFF", hex.string(), theirs.string()});
    quarvel.seconds = std::min(quarvel.seconds, q.seconds);
    quarvel.peakKiB = std::max(quarvel.peakKiB, q.peakKiB);
    srec.seconds = std::min(srec.seconds, s.seconds);
    obj.seconds = std::min(obj.seconds, o.seconds);
  }
  if (ReadText(ours) != ReadText(theirs)) Fail(what + ": the image differs from objcopy's");
  const double toSrec = quarvel.seconds / srec.seconds, toObjcopy = quarvel.seconds / obj.seconds;
  const long limitKiB = static_cast<long>((8u << 20) + 32 * runs) / 1024;
  std::printf("%s (%.1f MiB .hex, %llu runs of data):\n", what.c_str(),
              static_cast<double>(fs::file_size(hex)) / (1 << 20), static_cast<unsigned long long>(runs));
  std::printf("  quarvel-cli merge %.3f s, srec_cat %.3f s, objcopy %.3f s\n", quarvel.seconds, srec.seconds, obj.seconds);
  std::printf("  ratio to srec_cat %.2fx (target 1.5x) %s; to objcopy %.2fx (target 1.0x) %s\n", toSrec,
              Verdict(toSrec <= 1.5), toObjcopy, Verdict(toObjcopy <= 1.0));
  std::printf("  peak memory %ld KiB, limit %ld KiB (8 MiB + 32 B a run) %s\n", quarvel.peakKiB, limitKiB,
              Verdict(quarvel.peakKiB <= limitKiB));
}

}  // namespace

int main(int argc, char** argv) {
  bool made = false;
  const fs::path parent = GivenOrNewFolder(argc > 1 ? argv[1] : nullptr, made);
  workDir = NewFolderIn(parent, "record-source-");
  if (workDir.empty()) Fail("cannot make a work folder");
  const std::string srecCat = FindProgram("srec_cat"), objcopy = FindProgram("objcopy");
  if (srecCat.empty() || objcopy.empty() || !fs::exists("/usr/bin/time")) {
    std::printf("record_source_bench: srec_cat (srecord), objcopy (binutils) or /usr/bin/time (time) missing; skipped\n");
    fs::remove_all(workDir);
    return 0;
  }
  // 4 MiB of records of 16 bytes in an order of no pattern, under 0x08000000.
  std::vector<uint32_t> addresses(4u << 20 >> 6);
  for (size_t i = 0; i < addresses.size(); ++i) addresses[i] = 0x08000000 + static_cast<uint32_t>(i) * 16;
  std::shuffle(addresses.begin(), addresses.end(), std::mt19937(42));
  WriteHex(workDir / "shuffled.hex", addresses, 16);
  Case("shuffled 16-byte records", workDir / "shuffled.hex", 0x08000000, srecCat, objcopy);
  // One byte at every other address.
  addresses.resize((14u << 20) / 14);
  for (size_t i = 0; i < addresses.size(); ++i) addresses[i] = static_cast<uint32_t>(i) * 2;
  WriteHex(workDir / "holes.hex", addresses, 1);
  Case("one-byte records at every other address", workDir / "holes.hex", 0, srecCat, objcopy);
  fs::remove_all(workDir);
  if (made) fs::remove_all(parent);
  return 0;
}
