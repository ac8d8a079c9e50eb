// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the Intel HEX, S-record and ELF readers must hold for any input;
// shared by their fuzzers and the tests.

#include <string>
#include <string_view>

#include "sources/source_image.h"

namespace quarvel {

// Scans `data` as `format`. A refusal must come with a message naming the
// file; a success must give disjoint extents in address order inside the
// span, ELF bytes inside the input, and every extent must read back the
// same whole, in pieces and through the byte source the merge reads.
// Returns what went wrong, or an empty text.
std::string CheckSourceInput(SourceFormat format, std::string_view data);

}  // namespace quarvel
