// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A merge run in a forked child process, which may be limited, signalled or
// killed without touching the test process.

#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <string>

#include "image/image_writer.h"

namespace merge_test {

// How a child process ended and all it wrote to its pipe.
struct ChildEnd {
  std::string said;
  int status = -1;
};

// Runs `body` in a forked child that gets the write end of a pipe and exits
// 0 when body returns; a merge there can be limited, signalled or killed
// without touching this process.
inline ChildEnd RunInChild(const std::function<void(int fd)>& body) {
  ChildEnd end;
  int pipeFds[2];
  if (::pipe(pipeFds) != 0) {
    ADD_FAILURE() << "pipe";
    return end;
  }
  const pid_t child = ::fork();
  if (child < 0) {
    ADD_FAILURE() << "fork";
    return end;
  }
  if (child == 0) {
    ::close(pipeFds[0]);
    body(pipeFds[1]);
    ::_exit(0);
  }
  ::close(pipeFds[1]);
  char buffer[512];
  for (ssize_t n; (n = ::read(pipeFds[0], buffer, sizeof buffer)) > 0;) end.said.append(buffer, n);
  ::close(pipeFds[0]);
  if (::waitpid(child, &end.status, 0) != child) {
    ADD_FAILURE() << "waitpid";
    end.status = -1;
  }
  return end;
}

// Writes how a merge in a child ended, as "cancelled:", "ok:" or "failed:"
// and its message, for the parent to read back.
inline void TellResult(int fd, const quarvel::MergeResult& result) {
  const std::string answer =
      (result.cancelled ? "cancelled:" : result.ok ? "ok:" : "failed:") + Worded(result.message, quarvel::Language::Chinese);
  (void)!::write(fd, answer.data(), answer.size());
}

}  // namespace merge_test
