#pragma once
// What the merge tests share: a table of real source files in a fresh folder
// per test, the image bytes those files should give, older outputs a failed
// merge must leave alone, and a merge run in a child process that may die.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "hex/hex_text.h"
#include "merge/allocation_report.h"
#include "merge/image_writer.h"
#include "table/file_table.h"

namespace merge_test {

namespace fs = std::filesystem;

constexpr uint32_t kMissing = 0xFFFFFFFF;

// A row of the table as the rebuild leaves it, and the file behind it.
struct ListedFile {
  const char* name;
  uint32_t fileLength;  // kMissing: no file on disk
  uint32_t size;
  uint32_t offset;
  bool locked;
};

// A span of expected image bytes: `length` bytes of row `row`'s file from
// `from`, or fill bytes when row is kFill.
struct Span {
  int row;
  uint32_t from;
  uint32_t length;
};
constexpr int kFill = -1;

// Byte `i` of row `row`'s file; the (i >> 9) term keeps the pattern from
// repeating every 256 bytes, so a shifted copy does not read back equal.
inline char SourceByte(int row, uint32_t i) {
  return static_cast<char>(0x11 * (row + 1) + i * 7 + (i >> 9));
}

inline std::string ReadFile(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

inline void WriteFile(const fs::path& p, const std::string& bytes) {
  std::ofstream(p, std::ios::binary | std::ios::trunc) << bytes;
}

inline std::string Expected(const std::vector<Span>& spans, uint8_t fill) {
  std::string bytes;
  for (const Span& span : spans) {
    for (uint32_t i = 0; i < span.length; ++i) {
      bytes += span.row == kFill ? static_cast<char>(fill) : SourceByte(span.row, span.from + i);
    }
  }
  return bytes;
}

inline std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// How a child process ended and all it wrote to its pipe.
struct ChildEnd {
  std::string said;
  int status = -1;
};

// Runs `body` in a forked child that gets the write end of a pipe and exits
// 0 when body returns; a merge there can be limited, signalled or killed
// without touching this process.
inline ChildEnd RunInChild(const std::function<void(int fd)>& body) {
  ChildEnd end;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe";
    return end;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return end;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    body(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) end.said.append(buffer, n);
  ::close(pipeFds[0]);
  if (::waitpid(child, &end.status, 0) != child) {
    ADD_FAILURE() << "waitpid";
    end.status = -1;
  }
  return end;
}

// Writes how a merge in a child ended, as "cancelled:", "ok:" or "failed:"
// and its message, for the parent to read back.
inline void TellResult(int fd, const quarvel::MergeResult& result) {
  const std::string answer =
      (result.cancelled ? "cancelled:" : result.ok ? "ok:" : "failed:") + result.message;
  (void)!::write(fd, answer.data(), answer.size());
}

// A fresh folder per test holding the sources, with the table that lists
// them and the target a merge writes.
class MergeFixture : public ::testing::Test {
 protected:
  MergeFixture(std::string folderPrefix, std::string targetName)
      : folderPrefix_(std::move(folderPrefix)), targetName_(std::move(targetName)) {}

  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           (folderPrefix_ + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    Reset();
  }
  void TearDown() override { fs::remove_all(dir_); }

  // An empty folder, an empty table and the first target again.
  void Reset() {
    fs::remove_all(dir_);
    fs::create_directories(dir_);
    table_ = quarvel::FileTable();
    quarvel::SetUpTable(table_);
    target_ = (dir_ / targetName_).string();
  }

  std::string SourcePath(const ListedFile& file) const { return (dir_ / file.name).string(); }

  // Writes the files and fills the table, one row per listed file.
  void Load(const std::vector<ListedFile>& rows) {
    for (size_t r = 0; r < rows.size(); ++r) {
      const ListedFile& file = rows[r];
      if (file.fileLength != kMissing) {
        std::string bytes(file.fileLength, '\0');
        for (uint32_t i = 0; i < file.fileLength; ++i) bytes[i] = SourceByte(static_cast<int>(r), i);
        WriteFile(SourcePath(file), bytes);
      }
      AddRow(SourcePath(file), file.size, file.offset, file.locked);
    }
  }

  void AddRow(const std::string& path, uint32_t size, uint32_t offset, bool locked) {
    if (!table_.IsEmptyList()) table_.AppendRow();
    const int r = table_.RowCount() - 1;
    table_.SetCell(quarvel::colIndex, r, std::to_string(r));
    table_.SetCell(quarvel::colFileName, r, path);
    table_.SetCell(quarvel::colSize, r, quarvel::FormatHex(size, 8));
    table_.SetCell(quarvel::colOffset, r, quarvel::FormatHex(offset, 8));
    quarvel::AttachRowImages(table_, r, locked);
  }

  // An image and report from an earlier merge, which a failed merge must
  // leave alone.
  void PlantOldOutputs() {
    WriteFile(target_, "old image");
    WriteFile(quarvel::ReportPathFor(target_), "old report");
  }
  void ExpectOldOutputsAndNoLeftovers(const std::set<std::string>& expectedNames) {
    EXPECT_EQ(ReadFile(target_), "old image");
    EXPECT_EQ(ReadFile(quarvel::ReportPathFor(target_)), "old report");
    EXPECT_EQ(Names(), expectedNames);
  }
  std::set<std::string> Names() const { return NamesIn(dir_); }

  fs::path dir_;
  quarvel::FileTable table_;
  std::string target_;

 private:
  std::string folderPrefix_;
  std::string targetName_;
};

}  // namespace merge_test
