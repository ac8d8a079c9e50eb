// SPDX-License-Identifier: GPL-3.0-or-later
// How often adding a file opens it, counted by the kernel (inotify): a
// record file is read once for its place and its size together. Closes are
// watched too: the kernel folds an event into an identical one before it.

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>

#include "../test_folder.h"
#include "table/add_file.h"

using namespace quarvel;
namespace fs = std::filesystem;

namespace {

int OpensOf(int watch) {
  alignas(inotify_event) char buffer[4096];
  int opens = 0;
  for (ssize_t n; (n = ::read(watch, buffer, sizeof buffer)) > 0;) {
    for (char* p = buffer; p < buffer + n;) {
      const auto* event = reinterpret_cast<const inotify_event*>(p);
      if (event->mask & IN_OPEN) ++opens;
      p += sizeof(inotify_event) + event->len;
    }
  }
  return opens;
}

TEST(AddFilePosix, ARecordFileIsOpenedOnce) {
  const fs::path dir = quarvel::testing::FreshTestFolder("quarvel_add_opens_");
  const std::string hex = (dir / "app.hex").string();
  std::ofstream(hex) << ":0400100001020304E2\n:00000001FF\n";
  const int watch = ::inotify_init1(IN_NONBLOCK);
  ASSERT_GE(watch, 0);
  ASSERT_GE(::inotify_add_watch(watch, hex.c_str(), IN_OPEN | IN_CLOSE), 0);

  FileTable table;
  SetUpTable(table);
  ASSERT_EQ(AddBinFile(table, hex, 0, false), AddOutcome::Added);
  EXPECT_EQ(table.GetCell(colSize, 1), "0x00000004");
  EXPECT_EQ(table.GetCell(colOffset, 1), "0x00000010");
  EXPECT_EQ(OpensOf(watch), 1);
  ::close(watch);
  fs::remove_all(dir);
}

}  // namespace
