// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A command-line program's arguments and output text as UTF-8, whatever
// form the system hands them over and shows them in.

#include <string>
#include <vector>

namespace quarvel {

// The arguments after the program name, as UTF-8.
std::vector<std::string> ProgramArguments(int argc, char** argv);

// Standard output and error carry UTF-8; a console shows it as such.
void UseUtf8Output();

// An interrupt from the terminal (Ctrl+C) ends the program with a failure
// status, never 0.
void InterruptEndsWithFailure();

}  // namespace quarvel
