// SPDX-License-Identifier: GPL-3.0-or-later
// libFuzzer target for one source reader, chosen when it is built:
// QUARVEL_FUZZ_FORMAT is IntelHex, SRecord or Elf.
#include <cstdint>
#include <cstdio>
#include <cstdlib>

#include "source_fuzz_check.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  const std::string problem = quarvel::CheckSourceInput(
      quarvel::SourceFormat::QUARVEL_FUZZ_FORMAT, std::string_view(reinterpret_cast<const char*>(data), size));
  if (!problem.empty()) {
    std::fprintf(stderr, "%s\n", problem.c_str());
    std::abort();
  }
  return 0;
}
