// SPDX-License-Identifier: GPL-3.0-or-later
#include "same_bytes.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <system_error>
#include <vector>

namespace fs = std::filesystem;

namespace quarvel::bench {

namespace {
constexpr size_t kBuffer = size_t{1} << 20;
}  // namespace

// Sizes are compared before anything is opened, so unequal files return early.
bool SameBytes(const std::string& a, const std::string& b) {
  std::error_code ec;
  // A failed size call returns the largest uintmax_t, so one failure shows as a difference and two
  // leave ec set.
  if (fs::file_size(a, ec) != fs::file_size(b, ec) || ec) return false;
  std::vector<uint8_t> x(kBuffer), y(kBuffer);
  const int fa = ::open(a.c_str(), O_RDONLY), fb = ::open(b.c_str(), O_RDONLY);
  bool same = fa >= 0 && fb >= 0;
  while (same) {
    const ssize_t n = ::read(fa, x.data(), x.size());
    const ssize_t m = ::read(fb, y.data(), y.size());
    // Equal counts keep both buffers at the same file position; zero from both ends the loop with
    // same still true.
    if (n != m || n < 0) same = false;
    if (n <= 0) break;
    same = same && std::memcmp(x.data(), y.data(), static_cast<size_t>(n)) == 0;
  }
  if (fa >= 0) ::close(fa);
  if (fb >= 0) ::close(fb);
  return same;
}

}  // namespace quarvel::bench
