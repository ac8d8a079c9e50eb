// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The fixture of the command-line tests: runs the built quarvel-cli as a
// user would, as subprocesses on real files in a fresh folder per test.

#include <fcntl.h>
#include <grp.h>
#include <pwd.h>
#include <signal.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace fs = std::filesystem;

struct CliRun {
  int exitCode = -1;  // -1 when a signal ended it
  int signal = 0;     // the signal that ended it, 0 when it exited
  std::string out;
  std::string err;
};

inline std::string ReadAll(const fs::path& p) {
  std::ifstream in(p, std::ios::binary);
  std::ostringstream s;
  s << in.rdbuf();
  return s.str();
}

class CliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir_ = fs::temp_directory_path() /
           ("quarvel_cli_" + std::to_string(::getpid()) + "_" +
            ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir_);
    fs::create_directories(dir_);
  }
  void TearDown() override { fs::remove_all(dir_); }

  // Starts quarvel-cli with the arguments without waiting for it; stdout and
  // stderr go to files named after `tag`, so that neither pipe can fill up
  // and block and runs side by side keep their output apart.
  pid_t Start(const std::vector<std::string>& args, const std::string& tag = {}) {
    const fs::path outPath = dir_ / (".stdout" + tag), errPath = dir_ / (".stderr" + tag);
    pid_t pid = ::fork();
    if (pid == 0) {
      int out = ::open(outPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      int err = ::open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      ::dup2(out, 1);
      ::dup2(err, 2);
      // A shell's background job ignores SIGINT and SIGQUIT, and the run
      // would inherit that; the runs here end as a terminal's would.
      ::signal(SIGINT, SIG_DFL);
      ::signal(SIGQUIT, SIG_DFL);
      if (!workingDir.empty() && ::chdir(workingDir.c_str()) != 0) ::_exit(126);
      if (asUser && (::setgroups(0, nullptr) != 0 || ::setgid(asUser->pw_gid) != 0 || ::setuid(asUser->pw_uid) != 0)) {
        ::_exit(125);
      }
      std::vector<char*> argv{const_cast<char*>(QUARVEL_CLI)};
      for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
      argv.push_back(nullptr);
      ::execv(QUARVEL_CLI, argv.data());
      ::_exit(127);
    }
    return pid;
  }

  CliRun Wait(pid_t pid, const std::string& tag = {}) {
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    CliRun r;
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    r.out = ReadAll(dir_ / (".stdout" + tag));
    r.err = ReadAll(dir_ / (".stderr" + tag));
    return r;
  }

  CliRun Cli(const std::vector<std::string>& args) { return Wait(Start(args)); }

  std::string MakeFile(const std::string& name, size_t size, char fill = 'a') {
    const fs::path p = dir_ / name;
    std::ofstream(p, std::ios::binary) << std::string(size, fill);
    return p.string();
  }
  std::string Path(const std::string& name) const { return (dir_ / name).string(); }

  fs::path dir_;
  // The folder quarvel-cli starts in; empty: the test's own.
  fs::path workingDir;
  // The user quarvel-cli runs as (getpwnam("nobody")); null: the test's own.
  const struct passwd* asUser = nullptr;
};
