// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Benchmarks check that what they timed wrote the right bytes.

#include <string>

namespace quarvel::bench {

// Whether two files hold the same bytes; compared through 1 MiB buffers so
// images of any size fit.
bool SameBytes(const std::string& a, const std::string& b);

}  // namespace quarvel::bench
