// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Configuration files on disk: a fresh folder per test, a file's bytes, and
// what else the folder holds.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <initializer_list>
#include <iterator>
#include <string>
#include <vector>

#include "../test_folder.h"

namespace quarvel::testing {

class CfgFile : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = FreshTestFolder("cfgfile");
  }
  void TearDown() override { std::filesystem::remove_all(dir_); }

  static std::string Contents(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
  }
  // Everything in the folder except the named entries.
  std::vector<std::string> Others(std::initializer_list<std::string> known) const {
    std::vector<std::string> out;
    for (const auto& e : std::filesystem::directory_iterator(dir_)) {
      const std::string name = Utf8Of(e.path().filename());
      if (std::find(known.begin(), known.end(), name) == known.end()) out.push_back(name);
    }
    return out;
  }

  std::filesystem::path dir_;
};

}  // namespace quarvel::testing
