// SPDX-License-Identifier: GPL-3.0-or-later
// A record source that changes after it was read, or whose reading fails,
// says which of the two happened: the merge words them apart.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <fstream>

#include "../test_folder.h"
#include "image/chunked_writer.h"
#include "record_text.h"
#include "sources/source_layout.h"

using namespace quarvel;
using namespace quarvel::test;
namespace fs = std::filesystem;

namespace {

TEST(SourceFaults, AGrownFileIsChangedAndAFailedReadSaysWhy) {
  const fs::path dir = quarvel::testing::FreshTestFolder("quarvel-source-faults-");
  const fs::path hex = dir / "app.hex";
  const std::string text = IntelData(0x08000000, DataPattern(1, 0x400), 16);
  std::ofstream(hex, std::ios::binary) << text;
  const SourceLayout layout = ReadSourceLayout(hex.string());
  ASSERT_TRUE(layout.HasData());
  std::ofstream(hex, std::ios::binary | std::ios::app) << IntelRecord(0, 0x2000, "more");
  OpenedFile grown(OpenSourceFile(hex.string()));
  FileInput input(grown.handle());
  DataSource source(input, layout.image);
  uint8_t bytes[0x400];
  EXPECT_EQ(source.Read(0, sizeof bytes, bytes), ReadStatus::Changed);
  OpenedFile target(::open((dir / "out.bin").c_str(), O_RDWR | O_CREAT | O_TRUNC | O_CLOEXEC, 0644));
  ChunkedWriter writer(target.handle(), nullptr);
  EXPECT_EQ(writer.CopyFrom(source, 0, 0, 0x400), ChunkedWriter::Status::SourceChanged);

  // A folder's handle reads as the system fails a read: records of its
  // length, scanned from memory, then read through it.
  OpenedFile folder(::open(dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC));
  FileInput failing(folder.handle());
  ASSERT_GT(failing.Length(), 64u);
  std::string padded = IntelRecord(0, 0x100, "abcd");
  padded += std::string(failing.Length() - padded.size(), '\n');
  MemoryInput memory(padded);
  SourceImage image;
  ASSERT_FALSE(ScanSource(SourceFormat::IntelHex, memory, "f", image));
  DataSource unreadable(failing, image);
  EXPECT_EQ(unreadable.Read(0, 4, bytes), ReadStatus::ReadFailed);
  EXPECT_EQ(unreadable.error(), EISDIR);
  ChunkedWriter second(target.handle(), nullptr);
  EXPECT_EQ(second.CopyFrom(unreadable, 0, 0, 4), ChunkedWriter::Status::ReadFailed);
  EXPECT_EQ(second.error(), EISDIR);
  fs::remove_all(dir);
}

}  // namespace
