// SPDX-License-Identifier: GPL-3.0-or-later
// Loads generated configuration files of about N MiB through LoadCfgFile and
// prints the peak resident memory each load adds, as a ratio to the file size
// and to a baseline measured in the same process: reading the same file's
// bytes into memory. The files: a table our writer makes (long paths, rows
// up to the row limit) and hand-made ones that stress one part of the reader.
// Every one of them must load; the memory target is reported, not enforced.
//
//   cfg_load_bench [work folder [MiB [file]]]
//
// Defaults: a new folder under $TMPDIR or /tmp, 256 MiB, every file; `file`
// picks the files whose description contains it.

#include <fcntl.h>
#include <malloc.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "cfg_test_support.h"

#include "bench_support.h"
#include "config/cfg_file.h"
#include "config/cfg_values.h"
#include "config/cfg_writer.h"
#include "hex/hex_text.h"
#include "table/file_table.h"

namespace fs = std::filesystem;
using namespace quarvel;

namespace {

constexpr uint64_t kMiB = uint64_t{1} << 20;
// The target: what a load adds at its peak, less the table it leaves.
constexpr double kTargetRatio = 2.0;

[[noreturn]] void Fail(const std::string& what) {
  std::perror(what.c_str());
  std::exit(1);
}

// Peak and current resident memory come from /proc/self/status; writing 5 to
// clear_refs sets the peak back to the current size, so several loads can be
// measured one after the other in one process.
uint64_t StatusBytes(const char* key) {
  std::ifstream status("/proc/self/status");
  for (std::string line; std::getline(status, line);) {
    if (line.rfind(key, 0) == 0) return std::stoull(line.substr(std::strlen(key))) * 1024;
  }
  Fail(std::string("no ") + key + " in /proc/self/status");
}

void ResetPeak() {
  std::ofstream clear("/proc/self/clear_refs");
  clear << "5";
  clear.close();
  if (!clear) Fail("/proc/self/clear_refs");
}

struct Usage {
  uint64_t peak = 0;  // highest resident memory above the start
  uint64_t kept = 0;  // resident memory above the start once the step returned
};

// Runs `step` with the peak reset; `step` may keep what it built alive until
// `release` is called, so that its size is seen.
Usage Measure(const std::function<void()>& step, const std::function<void()>& release) {
  ::malloc_trim(0);
  ResetPeak();
  const uint64_t start = StatusBytes("VmRSS:");
  step();
  Usage u;
  const uint64_t peak = StatusBytes("VmHWM:");
  const uint64_t now = StatusBytes("VmRSS:");
  u.peak = peak > start ? peak - start : 0;
  u.kept = now > start ? now - start : 0;
  release();
  ::malloc_trim(0);
  return u;
}

class Output {
 public:
  explicit Output(const std::string& path)
      : path_(path), fd_(::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644)) {
    if (fd_ < 0) Fail(path);
  }
  ~Output() {
    if (::close(fd_) != 0) Fail(path_);
  }
  void Put(std::string_view bytes) {
    while (!bytes.empty()) {
      const ssize_t n = ::write(fd_, bytes.data(), bytes.size());
      if (n <= 0) Fail(path_);
      bytes.remove_prefix(static_cast<size_t>(n));
    }
  }
  // `count` bytes repeating `unit`, written through a buffer of about 1 MiB.
  void Repeat(std::string_view unit, uint64_t count) {
    std::string block;
    while (block.size() < kMiB) block.append(unit);
    block.resize(block.size() - block.size() % unit.size());
    for (; count >= block.size(); count -= block.size()) Put(block);
    Put(std::string_view(block).substr(0, count));
  }

 private:
  std::string path_;
  int fd_;
};

std::string Le32(uint32_t v) {
  std::string out;
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>((v >> (8 * i)) & 0xFF));
  return out;
}

std::string ShortString(std::string_view s) { return static_cast<char>(s.size()) + std::string(s); }


// The head of a cell record up to where its Cell value would go.
std::string CellHead(int col, int row) {
  RecordWriter w;
  w.Begin("TGridCellIO");
  w.Integer("Col", col);
  w.Integer("Row", row);
  return w.Take();
}

std::string CellTail(bool hasProp) {
  RecordWriter w;
  w.Boolean("HasProp", hasProp);
  w.End();
  return w.Take();
}

// A long path: nested folders, Chinese in every fourth.
std::string LongPath(int row, size_t length) {
  std::string path = row % 4 == 0 ? "/srv/固件/" : "/srv/firmware/";
  const std::string name = "part" + std::to_string(row) + ".bin";
  for (int d = 0; path.size() + name.size() + 16 < length; ++d) {
    path += "build-" + std::to_string(1000000 + row * 7 + d) + "/";
  }
  return path + name;
}

FileTable WriterTable(int dataRows, size_t pathLength) {
  FileTable t;
  SetUpTable(t);
  t.SetRowCount(dataRows + 1);
  for (int r = 1; r <= dataRows; ++r) {
    t.SetCell(colIndex, r, std::to_string(r));
    t.SetCell(colFileName, r, LongPath(r, pathLength));
    t.SetCellFontColor(colFileName, r, r % 5 == 0 ? clGrayText : clBlack);
    t.SetCell(colSize, r, FormatHex(0x1000u + static_cast<uint32_t>(r), 8));
    t.SetCell(colOffset, r, FormatHex(static_cast<uint32_t>(r) << 12, 8));
    AttachRowImages(t, r, r % 3 == 0);
  }
  return t;
}

// Paths of up to 4000 bytes, and as many rows as make `bytes` (at most the
// row limit). Built in a child process so that neither the table nor the
// writer's output stays in this one's memory.
void WriteWriterFile(const std::string& path, uint64_t bytes) {
  const size_t pathLength = 4000;
  const uint64_t rowBytes = WriteCfg(WriterTable(2, pathLength)).size() -
                            WriteCfg(WriterTable(1, pathLength)).size();
  const int rows = static_cast<int>(std::clamp<uint64_t>(bytes / rowBytes, 1, 65535));
  const pid_t child = ::fork();
  if (child < 0) Fail("fork");
  if (child == 0) {
    Output(path).Put(WriteCfg(WriterTable(rows, pathLength)));
    std::_Exit(0);
  }
  int status = 0;
  if (::waitpid(child, &status, 0) != child || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    Fail("writing " + path);
  }
}

// One cell whose text, with the given tag, fills the file.
void WriteHugeText(const std::string& path, uint64_t bytes, uint8_t tag, std::string_view unit) {
  Output out(path);
  out.Put(quarvel::testing::TableRecord(2));
  out.Put(CellHead(colFileName, 1));
  const uint64_t size = bytes - bytes % unit.size();
  const uint64_t count = tag == tagWString ? size / 2 : size;
  out.Put(ShortString("Cell") + static_cast<char>(tag) + Le32(static_cast<uint32_t>(count)));
  out.Repeat(unit, size);
  out.Put(CellTail(false));
}

// A RowHeights list far longer than the rows need.
void WriteHugeHeights(const std::string& path, uint64_t bytes) {
  Output out(path);
  RecordWriter w;
  w.Begin("TGridPropIO");
  w.Integer("ColCount", kColumnCount);
  w.Integer("RowCount", 2);
  w.Text("ColWidths", "32,414,70,70,22,22,22,22");
  out.Put(w.Take());
  const uint64_t size = bytes - bytes % 3 - 2;
  out.Put(ShortString("RowHeights") + static_cast<char>(tagLString) +
          Le32(static_cast<uint32_t>(size)) + "18");
  out.Repeat(",18", size - 2);
  RecordWriter tail;
  tail.Boolean("FullGrid", true);
  tail.End();
  out.Put(tail.Take());
}

// The cells of the writer's one-row table over and over, all landing in the
// same two rows.
void WriteManyRecords(const std::string& path, uint64_t bytes) {
  const std::string whole = WriteCfg(WriterTable(1, 40));
  const std::string head = quarvel::testing::TableRecord(2);
  const std::string cells = whole.substr(head.size());
  Output out(path);
  out.Put(whole);
  out.Repeat(cells, (bytes - whole.size()) / cells.size() * cells.size());
}

// A property record whose font style lists fsBold again and again.
void WriteHugeSet(const std::string& path, uint64_t bytes) {
  Output out(path);
  out.Put(quarvel::testing::TableRecord(2));
  out.Put(CellHead(colFileName, 1) + CellTail(true));
  RecordWriter w;
  w.Begin("TGridCellPropIO");
  out.Put(w.Take() + ShortString("CellProperties.FontStyle") + static_cast<char>(tagSet));
  const std::string member = ShortString("fsBold");
  out.Repeat(member, bytes / member.size() * member.size());
  RecordWriter tail;
  tail.Boolean("HasGraphic", false);
  tail.End();
  out.Put(std::string(1, '\0') + tail.Take());
}

void ReadBytes(const std::string& path, std::string& bytes) {
  const int fd = ::open(path.c_str(), O_RDONLY);
  if (fd < 0) Fail(path);
  bytes.resize(fs::file_size(path));
  for (size_t done = 0; done < bytes.size();) {
    const ssize_t n = ::read(fd, bytes.data() + done, bytes.size() - done);
    if (n <= 0) Fail(path);
    done += static_cast<size_t>(n);
  }
  ::close(fd);
}

struct Case {
  const char* what;
  std::function<void(const std::string&, uint64_t)> write;
};

double InMiB(uint64_t bytes) { return static_cast<double>(bytes) / kMiB; }

}  // namespace

int main(int argc, char** argv) {
  // A fixed threshold keeps every large buffer in its own mapping, returned
  // when freed, as in a process that loads one file; glibc would otherwise
  // raise it after the first large free and later buffers would stay
  // resident in the heap after they were freed.
  ::mallopt(M_MMAP_THRESHOLD, 128 * 1024);
  bool ownDir = false;
  const fs::path dir = quarvel::bench::GivenOrNewFolder(argc > 1 ? argv[1] : nullptr, ownDir);
  const uint64_t mib = argc > 2 ? std::strtoull(argv[2], nullptr, 10) : 256;
  const std::string only = argc > 3 ? argv[3] : "";
  const uint64_t bytes = std::max<uint64_t>(mib, 1) * kMiB;

  const Case cases[] = {
      {"table from our writer", WriteWriterFile},
      {"one 8-bit text", [](auto& p, uint64_t n) { WriteHugeText(p, n, tagLString, "x"); }},
      {"one GBK text", [](auto& p, uint64_t n) { WriteHugeText(p, n, tagLString, "\xCE\xC4"); }},
      {"one UTF-8 text", [](auto& p, uint64_t n) { WriteHugeText(p, n, tagUtf8String, "文"); }},
      {"one UTF-16 text",
       [](auto& p, uint64_t n) { WriteHugeText(p, n, tagWString, std::string("\x87\x65", 2)); }},
      {"long RowHeights", WriteHugeHeights},
      {"many cell records", WriteManyRecords},
      {"long font style set", WriteHugeSet},
  };

  std::printf("cfg_load_bench: generated files of about %llu MiB (the limit is %.0f MiB)\n",
              static_cast<unsigned long long>(mib), InMiB(kCfgMaxFileSize));
  std::printf("  read = peak memory reading the file's bytes (baseline), load = peak memory of\n"
              "  LoadCfgFile, table = what the loaded table keeps; memory in MiB\n");
  std::printf("  %-20s %7s %7s %7s %7s %9s %12s %9s %8s\n", "file", "size", "read", "load",
              "table", "load/file", "(-table)/file", "load/read", "time");
  bool allMet = true;
  bool allLoaded = true;
  const std::string path = (dir / "bench.Cfg").string();
  for (const Case& c : cases) {
    if (std::string(c.what).find(only) == std::string::npos) continue;
    c.write(path, bytes);
    const uint64_t size = fs::file_size(path);

    std::string data;
    const Usage read = Measure([&] { ReadBytes(path, data); }, [&] { std::string().swap(data); });

    FileTable table;
    SetUpTable(table);
    bool loaded = false;
    Message error;
    double seconds = 0;
    const Usage load = Measure(
        [&] {
          const auto start = std::chrono::steady_clock::now();
          loaded = LoadCfgFile(table, path, &error);
          seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        },
        [&] { table = FileTable(); });

    const double file = static_cast<double>(size);
    const double beyondTable = static_cast<double>(load.peak - std::min(load.peak, load.kept)) / file;
    // 1% above the target is the allocator's own pages, not a copy.
    const bool met = beyondTable <= kTargetRatio * 1.01;
    allMet = allMet && met;
    allLoaded = allLoaded && loaded;
    std::printf("  %-20s %7.1f %7.1f %7.1f %7.1f %9.2f %12.2f %9.2f %7.2fs%s\n", c.what,
                InMiB(size), InMiB(read.peak), InMiB(load.peak), InMiB(load.kept),
                static_cast<double>(load.peak) / file, beyondTable,
                static_cast<double>(load.peak) / static_cast<double>(std::max<uint64_t>(read.peak, 1)),
                seconds, met ? "" : "  over the target");
    if (!loaded) std::printf("  NOT LOADED: %s\n", Worded(error, Language::Chinese).c_str());
    fs::remove(path);
  }
  std::printf("  target: a load adds at most %.1f x the file besides the table: %s\n", kTargetRatio,
              allMet ? "met" : "MISSED");

  if (ownDir) fs::remove_all(dir);
  return allLoaded ? 0 : 1;
}
