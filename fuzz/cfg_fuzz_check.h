// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the configuration reader must hold for any input; shared by the
// fuzzer and the tests that replay its corpus.

#include <string>
#include <string_view>

namespace quarvel {

// Reads `data` into a freshly set-up table. A failure must come with a
// reason; a success must give a table whose file reads back and writes out
// unchanged. Returns what went wrong, or an empty text.
std::string CheckCfgInput(std::string_view data);

}  // namespace quarvel
