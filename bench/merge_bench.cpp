// SPDX-License-Identifier: GPL-3.0-or-later
// Merges 100 generated source files (more than 512 MiB, with gaps) through
// the core and compares the wall time with a plain sequential copy of the
// same bytes made in the same process: read every file, write it to one
// output. Prints the ratio and the peak resident memory.
//
//   merge_bench [work folder]     (default: a new folder under $TMPDIR or /tmp)

#include <fcntl.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "same_bytes.h"
#include "hex/hex_text.h"
#include "image/image_writer.h"
#include "table/file_table.h"

namespace fs = std::filesystem;
using quarvel::bench::SameBytes;
using quarvel::FileTable;

namespace {

constexpr int kFiles = 100;
constexpr size_t kBuffer = size_t{1} << 20;
// Both the merge and the plain copy fill gaps with this value; if the two differed, the final byte
// comparison would fail.
constexpr uint8_t kFill = 0xFF;
constexpr int kRounds = 5;

// One generated file and its place in the image. Offsets ascend without overlap, each being the
// previous file's end plus this file's gap.
struct Source {
  std::string path;
  uint32_t size;
  uint32_t offset;
  uint32_t gap;  // fill bytes before it
};

// Prints the text of the current errno, so call it right after the failing call, before anything
// else can change errno.
[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// write() may accept fewer bytes than asked, so the loop advances by what was taken until nothing
// is left. A size of 0 writes nothing.
void WriteAll(int fd, const uint8_t* data, size_t size) {
  while (size > 0) {
    const ssize_t n = ::write(fd, data, size);
    if (n <= 0) Fail("write");
    data += n;
    size -= static_cast<size_t>(n);
  }
}

std::vector<Source> Generate(const fs::path& dir) {
  std::vector<Source> sources;
  std::vector<uint8_t> buffer(kBuffer);
  uint64_t state = 0x9E3779B97F4A7C15ull;
  uint32_t end = 0;
  for (int i = 0; i < kFiles; ++i) {
    Source s;
    s.path = (dir / ("src" + std::to_string(i) + ".bin")).string();
    // Sizes grow by 7919 bytes a file, so most files end off any block boundary. File 0 has
    // 5242880 bytes at offset 123 and ends at 5243003; file 1 has a gap of 4219, so it starts at
    // 5247222. The last file ends near 538 MiB, well inside 32 bits.
    s.size = (5u << 20) + static_cast<uint32_t>(i) * 7919u;
    s.gap = static_cast<uint32_t>(i % 4) * 4096u + 123u;
    s.offset = end + s.gap;
    end = s.offset + s.size;
    const int fd = ::open(s.path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (fd < 0) Fail(s.path);
    // Written in pieces of at most 1 MiB: file 1 takes five full pieces and a last one of 7919
    // bytes.
    for (uint32_t left = s.size; left > 0;) {
      const size_t n = std::min<size_t>(left, buffer.size());
      quarvel::bench::FillPseudoRandom(buffer.data(), n, state);
      WriteAll(fd, buffer.data(), n);
      left -= static_cast<uint32_t>(n);
    }
    ::close(fd);
    sources.push_back(s);
  }
  return sources;
}

// The baseline: the same output bytes by the plainest means.
void PlainCopy(const std::vector<Source>& sources, const std::string& out) {
  std::vector<uint8_t> buffer(kBuffer);
  std::vector<uint8_t> fill(kBuffer, kFill);
  const int target = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (target < 0) Fail(out);
  for (const Source& s : sources) {
    // The gap comes from a single buffer, so it must not exceed kBuffer; the largest one generated
    // is 3 * 4096 + 123 = 12411 bytes. The first file has a gap too, so the output starts at
    // address 0 with 123 fill bytes.
    WriteAll(target, fill.data(), s.gap);
    const int fd = ::open(s.path.c_str(), O_RDONLY);
    if (fd < 0) Fail(s.path);
    for (ssize_t n; (n = ::read(fd, buffer.data(), buffer.size())) > 0;) {
      WriteAll(target, buffer.data(), static_cast<size_t>(n));
    }
    ::close(fd);
  }
  // Some write errors are reported only at close, so the result is checked here.
  if (::close(target) != 0) Fail(out);
}

void Merge(const FileTable& table, const std::string& out) {
  quarvel::MergeOptions options;
  options.fillByte = [] { return kFill; };
  uint64_t calls = 0;
  // The count is raised before the test, so the callback returns true from the first call on.
  options.progress = [&calls](uint64_t, uint64_t) { return ++calls != 0; };
  const quarvel::MergeResult result = quarvel::MergeImage(table, out, options);
  if (!result.ok) {
    std::fprintf(stderr, "merge failed: %s\n", Worded(result.message, quarvel::Language::Chinese).c_str());
    std::exit(1);
  }
}

template <typename F>
double Seconds(F&& f) {
  // The steady clock is not moved by changes to the system time.
  const auto start = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

}  // namespace

int main(int argc, char** argv) {
  bool ownDir = false;
  const fs::path dir = quarvel::bench::GivenOrNewFolder(argc > 1 ? argv[1] : nullptr, ownDir);

  const std::vector<Source> sources = Generate(dir);
  FileTable table;
  quarvel::SetUpTable(table);
  uint64_t sourceBytes = 0;
  for (int i = 0; i < kFiles; ++i) {
    // Row 1 is filled without being appended, so SetUpTable has to leave it ready; source i goes
    // into row i + 1.
    if (i > 0) table.AppendRow();
    const int r = i + 1;
    table.SetCell(quarvel::colIndex, r, std::to_string(r));
    table.SetCell(quarvel::colFileName, r, sources[i].path);
    table.SetCell(quarvel::colSize, r, quarvel::FormatHex(sources[i].size, 8));
    table.SetCell(quarvel::colOffset, r, quarvel::FormatHex(sources[i].offset, 8));
    quarvel::AttachRowImages(table, r, true);
    sourceBytes += sources[i].size;
  }

  const std::string plainOut = (dir / "plain.bin").string();
  const std::string mergeOut = (dir / "merged.bin").string();
  double plainBest = 1e9, mergeBest = 1e9;
  // The two sides alternate, so a busy spell is less likely to hit only one. Old outputs are
  // removed outside the timed calls, which keeps freeing half a gigabyte out of the result.
  for (int round = 0; round < kRounds; ++round) {
    fs::remove(plainOut);
    plainBest = std::min(plainBest, Seconds([&] { PlainCopy(sources, plainOut); }));
    fs::remove(mergeOut);
    mergeBest = std::min(mergeBest, Seconds([&] { Merge(table, mergeOut); }));
  }
  // Compares the outputs of the last round, the only ones still on disk, and stays outside the
  // timing.
  const bool same = SameBytes(plainOut, mergeOut);

  rusage usage{};
  ::getrusage(RUSAGE_SELF, &usage);
  // Linux gives ru_maxrss in KiB. It is the high-water mark of the whole process, so generation,
  // the plain copy and the comparison count as well as the merge.
  const double peakMiB = static_cast<double>(usage.ru_maxrss) / 1024.0;
  const double ratio = mergeBest / plainBest;

  std::printf("merge_bench: %d files, %.1f MiB of sources, image %.1f MiB, best of %d rounds\n", kFiles,
              static_cast<double>(sourceBytes) / (1 << 20),
              static_cast<double>(fs::file_size(mergeOut)) / (1 << 20), kRounds);
  std::printf("  plain copy  %.3f s\n", plainBest);
  std::printf("  merge       %.3f s\n", mergeBest);
  std::printf("  ratio       %.3f  (target <= 1.15)  %s\n", ratio, ratio <= 1.15 ? "met" : "MISSED");
  std::printf("  peak RSS    %.1f MiB  (target <= 32)  %s\n", peakMiB, peakMiB <= 32 ? "met" : "MISSED");
  std::printf("  image equals the plain copy: %s\n", same ? "yes" : "NO");

  // A folder made for this run goes entirely; in one given by the caller only the files named here
  // are removed, and fs::remove accepts a missing one.
  if (ownDir) {
    fs::remove_all(dir);
  } else {
    for (const Source& s : sources) fs::remove(s.path);
    fs::remove(plainOut);
    fs::remove(mergeOut);
    fs::remove(dir / "merged.txt");
  }
  // Only differing bytes fail the run; a missed time or memory target is just printed.
  return same ? 0 : 1;
}
