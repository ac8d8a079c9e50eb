// SPDX-License-Identifier: GPL-3.0-or-later
// Hex record output against its yardsticks, in one run, pinned to one core:
// sparse records of two 1 KiB files 1 GiB apart and of 100 files of 1-4 KiB
// spread over 4 GiB, made by quarvel-cli and by srec_cat (their data compared
// with srec_cmp); and dense Intel HEX and S-records of a pseudo-random image
// made by the merge and by a plain formatter of the same text included here
// (the two texts compared byte for byte). Prints each ratio and the load.
//
//   record_bench [work folder] [MiB of the dense image, default 64]

#include <sched.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench_support.h"
#include "hex/hex_text.h"
#include "image/image_writer.h"
#include "language/message.h"
#include "table/file_table.h"

namespace fs = std::filesystem;
using namespace quarvel;
using namespace quarvel::bench;

namespace {

constexpr int kRounds = 7;
fs::path workDir;

[[noreturn]] void Fail(const std::string& what) { FailRemoving(workDir, "record_bench: " + what); }

double Since(std::chrono::steady_clock::time_point start) {
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Seconds the program took; exits when it fails.
double Run(const std::vector<std::string>& argv) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = Spawn(argv, "", workDir / "run.err");
  int status = 0;
  if (child < 0 || waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail(argv[0] + " failed: " + ReadText(workDir / "run.err"));
  }
  return Since(start);
}

// A plain one-core formatter of the records the merge writes for one raw
// file from address 0: 16 bytes a record from a table of digit pairs into a
// buffer written in 1 MiB pieces; Intel HEX with a type 04 record at each
// 64 KiB, S-records with an S0 header of `name` and an S7 of 0.
void PlainRecords(const std::string& in, const std::string& out, bool intel, const std::string& name) {
  static char pairs[256][2];
  for (int b = 0; b < 256; ++b) pairs[b][0] = "0123456789ABCDEF"[b >> 4], pairs[b][1] = "0123456789ABCDEF"[b & 15];
  std::FILE* src = std::fopen(in.c_str(), "rb");
  std::FILE* dst = std::fopen(out.c_str(), "wb");
  if (!src || !dst) Fail("plain formatter cannot open its files");
  std::vector<uint8_t> data(1 << 20);
  std::vector<char> text((1 << 20) / 16 * 64 + 1024);
  char* p = text.data();
  const auto line = [&](const char* lead, const uint8_t* head, int headSize, const uint8_t* bytes, size_t size) {
    unsigned sum = 0;
    *p++ = lead[0];
    if (lead[1]) *p++ = lead[1];
    for (int i = 0; i < headSize; ++i, p += 2) std::memcpy(p, pairs[head[i]], 2), sum += head[i];
    for (size_t i = 0; i < size; ++i, p += 2) std::memcpy(p, pairs[bytes[i]], 2), sum += bytes[i];
    std::memcpy(p, pairs[static_cast<uint8_t>(intel ? 0u - sum : ~sum)], 2);
    std::memcpy(p + 2, "\r\n", 2);
    p += 4;
  };
  const auto srec = [&](char type, uint32_t a, const uint8_t* bytes, size_t size, int addressBytes) {
    uint8_t head[5] = {static_cast<uint8_t>(addressBytes + size + 1)};
    for (int i = 0; i < addressBytes; ++i) head[1 + i] = static_cast<uint8_t>(a >> (8 * (addressBytes - 1 - i)));
    const char lead[3] = {'S', type, 0};
    line(lead, head, 1 + addressBytes, bytes, size);
  };
  if (!intel) srec('0', 0, reinterpret_cast<const uint8_t*>(name.data()), name.size(), 2);
  uint32_t address = 0;
  for (size_t got; (got = std::fread(data.data(), 1, data.size(), src)) > 0;) {
    for (size_t at = 0; at < got; at += 16, address += 16) {
      const size_t n = std::min<size_t>(16, got - at);
      if (intel && address != 0 && (address & 0xFFFF) == 0) {
        const uint8_t upper[6] = {2, 0, 0, 4, static_cast<uint8_t>(address >> 24), static_cast<uint8_t>(address >> 16)};
        line(":", upper, 6, nullptr, 0);
      }
      const uint8_t head[4] = {static_cast<uint8_t>(n), static_cast<uint8_t>(address >> 8), static_cast<uint8_t>(address), 0};
      if (intel) line(":", head, 4, data.data() + at, n);
      else srec('3', address, data.data() + at, n, 4);
    }
    std::fwrite(text.data(), 1, static_cast<size_t>(p - text.data()), dst);
    p = text.data();
  }
  if (intel) line(":", std::array<uint8_t, 4>{0, 0, 0, 1}.data(), 4, nullptr, 0);
  else srec('7', 0, nullptr, 0, 4);
  std::fwrite(text.data(), 1, static_cast<size_t>(p - text.data()), dst);
  std::fclose(src);
  if (std::fclose(dst) != 0) Fail("plain formatter cannot write " + out);
}

// The merge of one raw file at 0 into dense records, the fill asked for.
void MergeRecords(const std::string& in, uint32_t size, const std::string& out, ImageFormat format) {
  FileTable table;
  SetUpTable(table);
  table.SetCell(colIndex, 1, "1");
  table.SetCell(colFileName, 1, in);
  table.SetCell(colSize, 1, FormatHex(size, 8));
  table.SetCell(colOffset, 1, FormatHex(0, 8));
  MergeOptions options;
  options.format = format;
  options.fillByte = [] { return uint8_t{0xFF}; };
  const MergeResult result = MergeImage(table, out, options);
  if (!result.ok) Fail("merge failed: " + Worded(result.message, Language::English));
}

void WriteSource(const fs::path& path, uint64_t size, uint64_t& state) {
  if (!WritePseudoRandomFile(path.string(), size, state)) Fail("cannot write " + path.string());
}

}  // namespace

int main(int argc, char** argv) {
  bool made = false;
  const fs::path parent = GivenOrNewFolder(argc > 1 ? argv[1] : nullptr, made);
  workDir = NewFolderIn(parent, "records-");
  if (workDir.empty()) Fail("cannot make a work folder");
  const uint32_t denseMiB = argc > 2 ? static_cast<uint32_t>(std::atoi(argv[2])) : 64;
  // One core for everything, children included, so no side gets a second.
  cpu_set_t one;
  CPU_ZERO(&one);
  CPU_SET(sched_getcpu(), &one);
  sched_setaffinity(0, sizeof one, &one);
  std::printf("record_bench: load %s", ReadText("/proc/loadavg").c_str());

  uint64_t state = 0x2545F4914F6CDD1Dull;
  const std::string srecCat = FindProgram("srec_cat"), srecCmp = FindProgram("srec_cmp");
  if (srecCat.empty()) {
    std::printf("  srec_cat (package srecord) is not installed: sparse records skipped\n");
  } else {
    struct Layout {
      const char* what;
      std::vector<std::pair<uint32_t, uint32_t>> files;  // offset, size
    } layouts[] = {{"2 x 1 KiB at 0 and 0x3FFFFC00", {{0, 1024}, {0x3FFFFC00, 1024}}}, {"100 files of 1-4 KiB over 4 GiB", {}}};
    for (int i = 0; i < 100; ++i) {
      layouts[1].files.push_back({static_cast<uint32_t>(i) * (0xFFFFFFFFu / 100) & ~0xFu, 1024u + 31u * i * 33u % 3073u});
    }
    for (const Layout& layout : layouts) {
      std::vector<std::string> ours = {QUARVEL_CLI, "merge", "-o", (workDir / "ours.hex").string()};
      std::vector<std::string> peer = {srecCat};
      for (size_t i = 0; i < layout.files.size(); ++i) {
        const fs::path file = workDir / ("s" + std::to_string(i) + ".bin");
        WriteSource(file, layout.files[i].second, state);
        ours.insert(ours.end(), {"0x" + FormatHex(layout.files[i].first, 8), file.string()});
        peer.insert(peer.end(), {file.string(), "-binary", "-offset", "0x" + FormatHex(layout.files[i].first, 8)});
      }
      peer.insert(peer.end(), {"-o", (workDir / "peer.hex").string(), "-intel"});
      double oursBest = 1e9, peerBest = 1e9;
      for (int round = 0; round < kRounds; ++round) {
        oursBest = std::min(oursBest, Run(ours));
        peerBest = std::min(peerBest, Run(peer));
      }
      if (!srecCmp.empty()) {
        Run({srecCmp, (workDir / "ours.hex").string(), "-intel", (workDir / "peer.hex").string(), "-intel"});
      }
      std::printf("  sparse Intel HEX, %s: quarvel-cli %.1f ms, srec_cat %.1f ms: ratio %.2fx (target <= 3)%s\n",
                  layout.what, oursBest * 1e3, peerBest * 1e3, oursBest / peerBest,
                  srecCmp.empty() ? "" : ", same data (srec_cmp)");
    }
  }

  const fs::path source = workDir / "dense.bin";
  const uint32_t size = denseMiB << 20;
  WriteSource(source, size, state);
  for (const bool intel : {true, false}) {
    const std::string ours = (workDir / (intel ? "ours.hex" : "ours.srec")).string();
    const std::string plain = (workDir / (intel ? "plain.hex" : "plain.srec")).string();
    double oursBest = 1e9, plainBest = 1e9;
    for (int round = 0; round < 3; ++round) {
      auto start = std::chrono::steady_clock::now();
      MergeRecords(source.string(), size, ours, intel ? ImageFormat::IntelHex : ImageFormat::SRecord);
      oursBest = std::min(oursBest, Since(start));
      start = std::chrono::steady_clock::now();
      PlainRecords(source.string(), plain, intel, fs::path(ours).filename().string());
      plainBest = std::min(plainBest, Since(start));
    }
    if (ReadText(ours) != ReadText(plain)) Fail(std::string(intel ? "Intel HEX" : "S-records") + " differ from the plain formatter's");
    std::printf("  dense %s of %u MiB: merge %.0f ms, plain formatter %.0f ms: ratio %.2fx (target <= 1.5), same text\n",
                intel ? "Intel HEX" : "S-records", denseMiB, oursBest * 1e3, plainBest * 1e3, oursBest / plainBest);
  }
  fs::remove_all(workDir);
  if (made) fs::remove_all(parent);
  return 0;
}
