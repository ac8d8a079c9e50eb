// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Whether a request from outside to end the program (an interrupt, a
// termination signal, Ctrl+C, a closed console) is carried out when it
// comes: a program that has begun putting its output in place finishes
// instead, so that how it ends says what it left.

namespace quarvel {

// Asked when such a request comes; false drops it, and the program goes on
// to its own end. It runs in a signal handler or on a thread of the
// system's, so it may use lock-free atomics only.
using EndGate = bool (*)();

// Unset (the start), every request ends the program.
void SetEndGate(EndGate gate);

// The gate's answer for a request that came now.
bool EndGoesAhead();

}  // namespace quarvel
