// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// quarvel-cli map: the memory map of a configuration written as an SVG file,
// with the same refusals as a merge target.

#include "cli/cli_args.h"

namespace quarvel::cli {

// Exit status: 0 written, 1 refused or failed (one line on stderr).
int MapCommand(const Arguments& a);

}  // namespace quarvel::cli
