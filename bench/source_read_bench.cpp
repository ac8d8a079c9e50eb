// SPDX-License-Identifier: GPL-3.0-or-later
// Reads a 64 MiB Intel HEX file (about 28 MiB of data in 32-byte records,
// crossing 64 KiB segments, with a few holes) into a binary image, and times
// it against srec_cat converting the same file to binary, both with the page
// cache warm. Both images must be equal. Also prints how much the reading
// added to this process's peak memory.
//
//   source_read_bench [work folder]   (a new folder is made inside it, or
//                                      under $TMPDIR or /tmp, and removed)

#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench_support.h"
#include "platform/file_access.h"
#include "sources/source_layout.h"

namespace fs = std::filesystem;
using namespace quarvel;
using namespace quarvel::bench;

namespace {

constexpr uint64_t kHexBytes = uint64_t{64} << 20;
constexpr int kRounds = 3;
fs::path workDir;

[[noreturn]] void Fail(const std::string& what) { FailRemoving(workDir, "source_read_bench: " + what); }

// Writes records until the file reaches kHexBytes: 32 data bytes each, an
// extended linear address record at every 64 KiB, a 4 KiB hole every MiB.
void WriteHexFile(const fs::path& path) {
  std::ofstream out(path, std::ios::binary);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint8_t data[32];
  char line[80];
  uint32_t address = 0x08000000;
  uint32_t upper = 0xFFFFFFFF;
  uint64_t written = 0;
  auto record = [&](uint8_t type, uint16_t offset, const uint8_t* bytes, int count) {
    uint8_t sum = static_cast<uint8_t>(count + (offset >> 8) + offset + type);
    int n = std::snprintf(line, sizeof line, ":%02X%04X%02X", count, offset, type);
    for (int i = 0; i < count; ++i) {
      n += std::snprintf(line + n, sizeof line - n, "%02X", bytes[i]);
      sum = static_cast<uint8_t>(sum + bytes[i]);
    }
    n += std::snprintf(line + n, sizeof line - n, "%02X\n", static_cast<uint8_t>(-sum));
    out.write(line, n);
    written += static_cast<uint64_t>(n);
  };
  while (written < kHexBytes) {
    if (address >> 16 != upper) {
      upper = address >> 16;
      const uint8_t base[2] = {static_cast<uint8_t>(upper >> 8), static_cast<uint8_t>(upper)};
      record(4, 0, base, 2);
    }
    FillPseudoRandom(data, sizeof data, state);
    record(0, static_cast<uint16_t>(address), data, 32);
    address += 32;
    if ((address & 0xFFFFF) == 0) address += 0x1000;
  }
  record(1, 0, nullptr, 0);
}

// Our reader: the layout, then every extent decoded into the image file.
double ReadOurs(const fs::path& hex, const fs::path& image) {
  const auto start = std::chrono::steady_clock::now();
  const SourceLayout layout = ReadSourceLayout(hex.string());
  if (layout.error || !layout.HasData()) Fail("not read as Intel HEX: " + Worded(layout.error));
  OpenedFile source(OpenSourceFile(hex.string()));
  FileInput input(source.handle());
  ExtentReader reader(input, layout.image);
  std::FILE* out = std::fopen(image.c_str(), "wb");
  if (!out) Fail("cannot create " + image.string());
  std::vector<uint8_t> buffer(256 * 1024);
  const std::vector<uint8_t> fill(64 * 1024, 0xFF);
  uint64_t at = 0;
  for (size_t i = 0; i < layout.image.extents.size(); ++i) {
    const DataExtent& e = layout.image.extents[i];
    for (uint64_t gap = e.address - layout.image.lowest - at; gap > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(gap, fill.size()));
      std::fwrite(fill.data(), 1, n, out);
      gap -= n;
      at += n;
    }
    for (uint32_t done = 0; done < e.length;) {
      const uint32_t n = std::min<uint32_t>(e.length - done, static_cast<uint32_t>(buffer.size()));
      if (reader.Read(i, done, n, buffer.data()) != ReadStatus::Done) Fail("cannot read " + hex.string());
      std::fwrite(buffer.data(), 1, n, out);
      done += n;
      at += n;
    }
  }
  std::fclose(out);
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

double RunSrecCat(const std::string& srecCat, const fs::path& hex, const fs::path& image) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = Spawn({srecCat, hex.string(), "-intel", "-offset", "-0x08000000", "-fill", "0xFF",
                             "-over", "(", hex.string(), "-intel", "-offset", "-0x08000000", ")", "-o",
                             image.string(), "-binary"},
                            "", workDir / "srec_cat.err");
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("srec_cat failed: " + ReadText(workDir / "srec_cat.err"));
  }
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

long PeakKiB() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
}

}  // namespace

int main(int argc, char** argv) {
  bool made = false;
  const fs::path parent = GivenOrNewFolder(argc > 1 ? argv[1] : nullptr, made);
  workDir = NewFolderIn(parent, "source-read-");
  if (workDir.empty()) Fail("cannot make a work folder");
  const std::string srecCat = FindProgram("srec_cat");
  if (srecCat.empty()) {
    std::printf("source_read_bench: srec_cat (package srecord) is not installed; skipped\n");
    fs::remove_all(workDir);
    return 0;
  }
  const fs::path hex = workDir / "big.hex";
  WriteHexFile(hex);
  const long before = PeakKiB();
  double ours = 1e9, theirs = 1e9;
  for (int round = 0; round < kRounds; ++round) {
    ours = std::min(ours, ReadOurs(hex, workDir / "ours.bin"));
    theirs = std::min(theirs, RunSrecCat(srecCat, hex, workDir / "srec_cat.bin"));
  }
  const long grew = PeakKiB() - before;
  if (ReadText(workDir / "ours.bin") != ReadText(workDir / "srec_cat.bin")) Fail("images differ from srec_cat's");
  std::printf("Intel HEX source of %.0f MiB to binary (best of %d):\n", static_cast<double>(fs::file_size(hex)) / (1 << 20),
              kRounds);
  std::printf("  quarvel reader %.3f s, srec_cat %.3f s: ratio %.2fx\n", ours, theirs, ours / theirs);
  std::printf("  peak memory added by reading: %ld KiB (file %.0f MiB)\n", grew,
              static_cast<double>(fs::file_size(hex)) / (1 << 20));
  fs::remove_all(workDir);
  if (made) fs::remove_all(parent);
  return 0;
}
