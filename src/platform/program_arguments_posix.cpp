// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_arguments.h"

namespace quarvel {

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Names are bytes here and pass through as they are: a name that is not
  // UTF-8 still reaches the checks that name it.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Output() {}

// SIGINT's own end already tells the parent the program was interrupted.
void InterruptEndsWithFailure() {}

}  // namespace quarvel
