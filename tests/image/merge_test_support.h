// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the merge tests share: a table of real source files in a fresh folder
// per test, the image bytes those files should give, older outputs a failed
// merge must leave alone, and failed merges checked case by case.

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <set>
#include <string>
#include <utility>
#include <vector>

#include "../test_folder.h"
#include "hex/hex_text.h"
#include "image/allocation_report.h"
#include "image/image_digest.h"
#include "image/image_writer.h"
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

// The size and checksums of `bytes`, as a merge gives them for an image.
inline quarvel::ImageDigest DigestOf(const std::string& bytes) {
  quarvel::ImageDigester digester;
  digester.Add(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  return digester.Finish();
}

inline std::set<std::string> NamesIn(const fs::path& dir) {
  std::set<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.insert(entry.path().filename().string());
  return names;
}

// A fresh folder per test holding the sources, with the table that lists
// them and the target a merge writes.
class MergeFixture : public ::testing::Test {
 protected:
  MergeFixture(std::string folderPrefix, std::string targetName)
      : folderPrefix_(std::move(folderPrefix)), targetName_(std::move(targetName)) {}

  void SetUp() override {
    dir_ = quarvel::testing::FreshTestFolder(folderPrefix_);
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

// The merge into out.bin of a table whose folder also holds a configuration
// (project.Cfg) and a second one (notes.txt), both never to be replaced.
class MergeTest : public MergeFixture {
 protected:
  MergeTest() : MergeFixture("quarvel_merge_", "out.bin") {}

  quarvel::MergeResult Merge(bool insertMode, const std::string& fillText = "0xFF") {
    quarvel::MergeOptions options;
    options.configFiles = {(dir_ / "project.Cfg").string(), (dir_ / "notes.txt").string()};
    options.insertMode = insertMode;
    options.fillByte = [fillText] { return quarvel::FillByteFromText(fillText); };
    return quarvel::MergeImage(table_, target_, options);
  }

  // A merge that must fail before it writes: what changed after the table
  // was filled, the target then merged into, and the message expected.
  struct FailureCase {
    const char* what;
    std::function<void()> change;
    std::function<std::string()> target;
    std::string expectedMessage;
  };
  static inline const std::vector<ListedFile> kFailureRows = {{"a.bin", 0x100, 0x100, 0, false},
                                                              {"b.bin", 0x10, 0x10, 0x80, true}};

  // Each case from a fresh folder holding kFailureRows and older outputs:
  // the merge fails with the message and leaves the folder as it was.
  void ExpectFailures(const std::vector<FailureCase>& cases) {
    for (const FailureCase& c : cases) {
      SCOPED_TRACE(c.what);
      Reset();
      Load(kFailureRows);
      PlantOldOutputs();
      c.change();
      const std::set<std::string> names = Names();
      const std::string source = ReadFile(dir_ / "a.bin");

      target_ = c.target();
      const quarvel::MergeResult result = Merge(false);
      EXPECT_FALSE(result.ok);
      EXPECT_FALSE(result.cancelled);
      EXPECT_EQ(Worded(result.message, quarvel::Language::Chinese), c.expectedMessage);

      target_ = (dir_ / "out.bin").string();
      ExpectOldOutputsAndNoLeftovers(names);
      EXPECT_EQ(ReadFile(dir_ / "a.bin"), source);
    }
  }
};

}  // namespace merge_test
