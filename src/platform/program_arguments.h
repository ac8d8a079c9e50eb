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

// An interrupt from the terminal (Ctrl+C) or a request to end the program
// (SIGTERM, SIGHUP, SIGQUIT; Ctrl+Break on Windows) ends it with a failure
// status, never 0, unless the end gate (end_gate.h) drops it.
void InterruptEndsWithFailure();

}  // namespace quarvel
