// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/program_arguments.h"

#include <signal.h>

#include "platform/end_gate.h"

namespace quarvel {

namespace {

constexpr int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT};

void EndUnlessGateDrops(int sig) {
  if (!EndGoesAhead()) return;
  struct sigaction fallback {};
  fallback.sa_handler = SIG_DFL;
  sigemptyset(&fallback.sa_mask);
  ::sigaction(sig, &fallback, nullptr);
  // Delivered once the handler returns.
  ::raise(sig);
}

}  // namespace

std::vector<std::string> ProgramArguments(int argc, char** argv) {
  // Names are bytes here and pass through as they are: a name that is not
  // UTF-8 still reaches the checks that name it.
  return std::vector<std::string>(argv + (argc > 0 ? 1 : 0), argv + argc);
}

void UseUtf8Output() {}

// The signal's own end tells the parent the program was interrupted; it
// is the default action, taken once the gate lets it.
void InterruptEndsWithFailure() {
  for (const int sig : kEndSignals) {
    struct sigaction previous {};
    if (::sigaction(sig, nullptr, &previous) != 0) continue;
    // A signal the program ignores (nohup) does not end it.
    if (!(previous.sa_flags & SA_SIGINFO) && previous.sa_handler == SIG_IGN) continue;
    struct sigaction action {};
    action.sa_handler = EndUnlessGateDrops;
    sigemptyset(&action.sa_mask);
    for (const int s : kEndSignals) sigaddset(&action.sa_mask, s);
    // A dropped request leaves the calls it interrupted going on.
    action.sa_flags = SA_RESTART;
    ::sigaction(sig, &action, nullptr);
  }
}

}  // namespace quarvel
