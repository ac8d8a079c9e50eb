// SPDX-License-Identifier: GPL-3.0-or-later
// The CRC-32 against zlib's, which the released checksums were taken with:
// every length around the fold's 16- and 64-byte steps, at every alignment,
// continued from any value, whole or in pieces.

#include <gtest/gtest.h>
#include <zlib.h>

#include <cstdint>
#include <random>
#include <vector>

#include "image/crc32.h"

using namespace quarvel;

namespace {

// Takes and returns finished checksums, as zlib's crc32 does, so a result can be passed back in as
// the start of the next piece. zlib counts length as uInt, hence the cast; the longest run here is
// 1 MiB + 1 bytes.
uint32_t Zlib(uint32_t crc, const uint8_t* bytes, size_t size) {
  return static_cast<uint32_t>(::crc32(crc, bytes, static_cast<uInt>(size)));
}

// One generator draw gives one byte, its low 8 bits. The fixed seed repeats the same bytes on each
// run, so a failing offset and size can be tried again.
std::vector<uint8_t> RandomBytes(size_t size, uint64_t seed) {
  std::mt19937_64 random(seed);
  std::vector<uint8_t> bytes(size);
  for (uint8_t& byte : bytes) byte = static_cast<uint8_t>(random());
  return bytes;
}

TEST(Crc32, EqualsZlibAtEveryLengthAndAlignment) {
  // The 256 spare bytes are needed by the last listed case: offset 255 plus 0x100001 bytes ends
  // exactly at 0x100100, the end of the buffer.
  const std::vector<uint8_t> bytes = RandomBytes((size_t{1} << 20) + 256, 19);
  const struct {
    size_t offset, size;
    uint32_t start;
  } cases[] = {
      {0, 0, 0},           {0, 0, 0x12345678},  {5, 1, 0},         {0, 15, 0},          {3, 16, 0xFFFFFFFF},
      {0, 63, 0},          {0, 64, 0},          {1, 64, 0xDEADBEEF}, {15, 65, 0},       {0, 79, 0},
      {7, 80, 0x80000001}, {9, 127, 0},         {0, 128, 0},       {13, 129, 0},        {2, 4095, 0x00000001},
      {11, 4096, 0},       {4, 65536 + 17, 0},  {0, size_t{1} << 20, 0}, {255, (size_t{1} << 20) + 1, 0xCAFEF00D},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Crc32(c.start, bytes.data() + c.offset, c.size), Zlib(c.start, bytes.data() + c.offset, c.size))
        << "offset " << c.offset << " size " << c.size << " from " << c.start;
  }
  std::mt19937_64 random(2026);
  for (int i = 0; i < 3000; ++i) {
    // Odd rounds stay under 300 bytes and even ones under 20000, so short lengths come up often.
    // The furthest read ends at 63 + 19999, well inside the buffer.
    const size_t offset = random() % 64, size = random() % (i % 2 ? 300 : 20000);
    const auto start = static_cast<uint32_t>(random());
    ASSERT_EQ(Crc32(start, bytes.data() + offset, size), Zlib(start, bytes.data() + offset, size))
        << "offset " << offset << " size " << size << " from " << start;
  }
}

TEST(Crc32, InPiecesEqualsWhole) {
  const std::vector<uint8_t> bytes = RandomBytes(300000, 7);
  const uint32_t whole = Zlib(0, bytes.data(), bytes.size());
  // Cuts are ascending positions in the data, not lengths: {63, 64, 65} makes pieces of 63, 1 and
  // 1 bytes, then the remaining 299935.
  for (const std::vector<size_t>& cuts : std::vector<std::vector<size_t>>{
           {1}, {63, 64, 65}, {16, 32, 48, 64, 80}, {100, 262144}, {131071, 131072, 131073}, {299999}}) {
    uint32_t crc = 0;
    size_t from = 0;
    for (size_t cut : cuts) {
      crc = Crc32(crc, bytes.data() + from, cut - from);
      from = cut;
    }
    // The tail after the last cut completes the checksum; for {299999} it is a single byte.
    EXPECT_EQ(Crc32(crc, bytes.data() + from, bytes.size() - from), whole) << "first cut at " << cuts.front();
  }
}

}  // namespace
