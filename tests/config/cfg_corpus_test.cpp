// SPDX-License-Identifier: GPL-3.0-or-later
// Replays the fuzzing corpus: every seed (files the writer makes, plus a few
// using what only foreign files hold) must load, and every input the fuzzer
// once crashed on must now pass the same checks the fuzzer makes.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>

#include "cfg_fuzz_check.h"
#include "config/cfg_reader.h"

using namespace quarvel;
namespace fs = std::filesystem;

namespace {

std::vector<fs::path> FilesIn(const fs::path& dir) {
  std::vector<fs::path> out;
  if (fs::is_directory(dir)) {
    for (const auto& e : fs::directory_iterator(dir)) {
      if (e.is_regular_file()) out.push_back(e.path());
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

std::string Contents(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), {}};
}

TEST(CfgCorpus, SeedsLoadAndPassTheFuzzChecks) {
  const auto seeds = FilesIn(fs::path(QUARVEL_TEST_DATA_DIR) / "corpus");
  ASSERT_GE(seeds.size(), 4u);
  for (const fs::path& p : seeds) {
    const std::string data = Contents(p);
    FileTable t;
    SetUpTable(t);
    Message error;
    EXPECT_TRUE(ReadCfg(t, data, &error)) << p << ": " << error;
    EXPECT_EQ(CheckCfgInput(data), "") << p;
  }
}

TEST(CfgCorpus, FormerCrashesPassTheFuzzChecks) {
  for (const fs::path& p : FilesIn(fs::path(QUARVEL_TEST_DATA_DIR) / "crashes")) {
    EXPECT_EQ(CheckCfgInput(Contents(p)), "") << p;
  }
}

}  // namespace
