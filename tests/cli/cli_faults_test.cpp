// SPDX-License-Identifier: GPL-3.0-or-later
// Command-line runs that go wrong or run side by side: refused targets and
// reports, missing sources, signals in the middle of a merge, parallel adds
// to one configuration and parallel merges into one target. The files a
// user had stay byte for byte and nothing new is left beside them.

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "cli_test_support.h"
#include "config/cfg_file.h"
#include "platform/pending_file.h"

namespace {

// Every entry of a folder: regular files with their bytes, links with where
// they point, anything else by its kind alone (a FIFO is never opened).
std::map<std::string, std::string> Snapshot(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
    const fs::file_status st = e.symlink_status();
    std::string what;
    if (fs::is_symlink(st)) {
      what = "link to " + fs::read_symlink(e.path()).string();
    } else if (fs::is_regular_file(st)) {
      what = "file " + ReadAll(e.path());
    } else {
      what = "kind " + std::to_string(static_cast<int>(st.type()));
    }
    entries[e.path().filename().string()] = what;
  }
  return entries;
}

// The entries added, removed or changed, for a failure message; empty when
// the folder is as it was.
std::string Changes(const std::map<std::string, std::string>& before,
                    const std::map<std::string, std::string>& after) {
  std::string changes;
  for (const auto& [name, what] : after) {
    const auto old = before.find(name);
    if (old == before.end()) {
      changes += " new: " + name;
    } else if (old->second != what) {
      changes += " changed: " + name;
    }
  }
  for (const auto& [name, what] : before) {
    if (!after.count(name)) changes += " gone: " + name;
  }
  return changes;
}

// Waits until `pid` has written at least `bytes` into a file it holds open
// in `folder` (an unnamed file shows as "<folder>/#123 (deleted)").
bool WaitForWriteInto(pid_t pid, const fs::path& folder, off_t bytes) {
  const std::string prefix = folder.string() + "/";
  const std::string fds = "/proc/" + std::to_string(pid) + "/fd";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (std::chrono::steady_clock::now() < deadline) {
    std::error_code ec;
    for (fs::directory_iterator it(fds, ec), end; !ec && it != end; it.increment(ec)) {
      const fs::path target = fs::read_symlink(it->path(), ec);
      struct stat st {};
      if (!ec && target.string().rfind(prefix, 0) == 0 && ::stat(it->path().c_str(), &st) == 0 &&
          st.st_size >= bytes) {
        return true;
      }
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return false;
}

class CliFaultTest : public CliTest {
 protected:
  struct SignalledMerge {
    std::string stem;  // of the source, a sparse file of `sourceSize` bytes, and its list
    uint64_t sourceSize;
    std::string target;  // in the folder "out", beside its report t.txt
    std::string oldTarget;
    std::vector<std::string> options;
    off_t signalAfter;  // bytes the merge has written into the folder
  };

  // Merges the source into out/<target>, where an older target and report
  // stand, and stops it with each signal once it has written enough; the
  // folder must be as it was.
  void ExpectSignalsLeaveTheOldPair(const SignalledMerge& m) {
    const std::string source = Path(m.stem + ".bin");
    std::ofstream(source, std::ios::binary).close();
    fs::resize_file(source, m.sourceSize);
    const std::string cfg = Path(m.stem + ".Cfg");
    ASSERT_EQ(Cli({"add", cfg, source}).exitCode, 0);
    const fs::path folder = dir_ / "out";
    fs::create_directory(folder);
    std::ofstream(folder / m.target, std::ios::binary) << m.oldTarget;
    std::ofstream(folder / "t.txt", std::ios::binary) << "old report";
    const auto before = Snapshot(folder);
    // Where the file system has no unnamed files the new image has a hidden
    // name until it is complete, which nothing can remove after SIGKILL.
    const int probe = ::open(folder.c_str(), O_TMPFILE | O_RDWR, 0600);
    const bool unnamed = probe >= 0;
    if (unnamed) ::close(probe);

    std::vector<std::string> args = {"merge", cfg, "-o", (folder / m.target).string()};
    args.insert(args.end(), m.options.begin(), m.options.end());
    for (const int sig : {SIGINT, SIGTERM, SIGHUP, SIGKILL}) {
      if (sig == SIGKILL && !unnamed) continue;
      SCOPED_TRACE(::strsignal(sig));
      const pid_t pid = Start(args);
      const bool writing = WaitForWriteInto(pid, folder, m.signalAfter);
      ::kill(pid, writing ? sig : SIGKILL);
      CliRun r = Wait(pid);
      ASSERT_TRUE(writing) << "the merge never wrote " << m.signalAfter << " bytes into " << folder;
      EXPECT_EQ(r.signal, sig) << "exit " << r.exitCode << " " << r.err;
      EXPECT_EQ(Changes(before, Snapshot(folder)), "");
    }
  }
};

TEST_F(CliFaultTest, RefusedMergesLeaveEverythingAsItWas) {
  const auto in = [&](const std::string& folder, const std::string& name) {
    return Path(folder) + "/" + name;
  };
  const auto quoted = [&](const std::string& folder, const std::string& name) {
    return "\"" + in(folder, name) + "\"";
  };
  const auto addThen = [&](std::function<void(const std::string&)> change) {
    return [this, change](const std::string& folder) {
      const std::string b = folder + "/b.bin";
      std::ofstream(b, std::ios::binary) << "BBBB";
      ASSERT_EQ(Cli({"add", folder + "/p.Cfg", b}).exitCode, 0);
      fs::remove(b);
      change(b);
    };
  };
  const std::string stem(252, 'n');  // stem.b fits a 255-byte name, stem.txt does not
  const struct {
    std::string folder, config, target, report;
    std::function<void(const std::string& folder)> arrange;  // after the list names a.bin
    std::string message;
  } cases[] = {
      {"missing", "p.Cfg", "t.bin", "t.txt", addThen([](const std::string&) {}),
       "第 2 行的源文件" + quoted("missing", "b.bin") + "不存在或无法读取。"},
      {"unreadable", "p.Cfg", "t.bin", "t.txt", addThen([](const std::string& b) { fs::create_directory(b); }),
       "第 2 行的源文件" + quoted("unreadable", "b.bin") + "不存在或无法读取。"},
      {"device", "p.Cfg", "t.bin", "t.txt",
       [](const std::string& f) { ASSERT_EQ(::mknod((f + "/t.bin").c_str(), S_IFCHR | 0600, makedev(1, 3)), 0); },
       "目标文件" + quoted("device", "t.bin") + "是设备，不是普通文件，不能覆盖。"},
      {"fifo", "p.Cfg", "t.bin", "t.txt",
       [](const std::string& f) { ASSERT_EQ(::mkfifo((f + "/t.bin").c_str(), 0600), 0); },
       "目标文件" + quoted("fifo", "t.bin") + "是管道，不是普通文件，不能覆盖。"},
      {"folder", "p.Cfg", "t.bin", "t.txt", [](const std::string& f) { fs::create_directory(f + "/t.bin"); },
       "无法创建目标文件" + quoted("folder", "t.bin") + "：这是一个文件夹。"},
      {"targetconfig", "p.Cfg", "p.Cfg", "p.txt", nullptr,
       "目标文件" + quoted("targetconfig", "p.Cfg") + "是配置文件，不能覆盖。"},
      {"reportconfig", "p.txt", "p.bin", "p.txt", nullptr,
       "分配报告" + quoted("reportconfig", "p.txt") + "是配置文件，不能覆盖。"},
      {"reportimage", "p.Cfg", "flash.img", "flash.txt",
       [](const std::string& f) { fs::create_symlink("flash.img", f + "/flash.txt"); },
       "分配报告" + quoted("reportimage", "flash.txt") + "与目标文件" + quoted("reportimage", "flash.img") +
           "是同一个文件，不能覆盖。"},
      {"longreport", "p.Cfg", stem + ".b", stem + ".txt", nullptr,
       "无法替换分配报告" + quoted("longreport", stem + ".txt") + "：路径过长。"},
  };
  // Hex records come from the same checks and the same pair of pending
  // files, so every refusal holds for them too.
  for (const bool records : {false, true}) {
    for (const auto& c : cases) {
      SCOPED_TRACE(c.folder + (records ? " as Intel HEX" : ""));
      const std::string folder = Path(c.folder);
      fs::remove_all(folder);
      fs::create_directory(folder);
      const std::string config = folder + "/" + c.config;
      std::ofstream(folder + "/a.bin", std::ios::binary) << std::string(16, 'A');
      ASSERT_EQ(Cli({"add", config, folder + "/a.bin"}).exitCode, 0);
      if (c.arrange) c.arrange(folder);
      // An older pair wherever the names are free (a name over 255 bytes
      // cannot be made).
      for (const std::string& name : {c.target, c.report}) {
        std::error_code tooLong;
        if (!fs::exists(fs::symlink_status(folder + "/" + name, tooLong))) {
          std::ofstream(folder + "/" + name, std::ios::binary) << "old " << name << '\0';
        }
      }
      const auto before = Snapshot(folder);

      std::vector<std::string> args = {"merge", config, "-o", folder + "/" + c.target};
      if (records) args.insert(args.end(), {"--format", "ihex", "--base", "0x08000000", "--json"});
      CliRun r = Cli(args);
      EXPECT_EQ(r.exitCode, 1);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, "quarvel-cli: " + c.message + "\n");
      EXPECT_EQ(Changes(before, Snapshot(folder)), "");
    }
  }
}

// A target, map or configuration name that a source could not have is
// refused before anything is written, and named printably: a line break
// would split the report's first line, bytes that are not UTF-8 would make
// the JSON summary unreadable.
TEST_F(CliFaultTest, NamesASourceCouldNotHaveAreRefused) {
  const fs::path folder = dir_ / "w";
  fs::create_directory(folder);
  const auto in = [&](const std::string& name) { return (folder / name).string(); };
  const std::string a = in("a.bin");
  std::ofstream(a, std::ios::binary) << "AAAA";
  const std::string cfg = in("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, a}).exitCode, 0);
  // A configuration that got such a name some other way.
  fs::copy_file(cfg, in("cr\r\nlf.Cfg"));

  const std::string control = "文件名含有控制字符（如换行符）";
  const std::string notUtf8 = "文件名不是有效的 UTF-8 编码";
  const auto refusedTarget = [&](const std::string& fault, const std::string& shown) {
    return "目标" + fault + "，不能写入：" + in(shown);
  };
  const auto refusedCfg = [&](const char* message, const std::string& fault, const std::string& shown) {
    return std::string(message) + "\nquarvel-cli: \"" + in(shown) + "\"：" + fault + "。";
  };
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"merge", cfg, "-o", in("cr\r\nlf.hex"), "--format", "ihex"}, refusedTarget(control, "cr\\r\\nlf.hex")},
      {{"merge", cfg, "-o", in("\xFF\xFE.bin"), "--json"}, refusedTarget(notUtf8, "\\xFF\\xFE.bin")},
      {{"merge", cfg, "-o", in("tab\t.bin")}, refusedTarget(control, "tab\\t.bin")},
      {{"map", cfg, "-o", in("m\n.svg")}, refusedTarget(control, "m\\n.svg")},
      {{"add", in("new\n.Cfg"), a}, refusedCfg(quarvel::kMsgCannotSaveCfg, control, "new\\n.Cfg")},
      {{"add", in("\xFF.Cfg"), a}, refusedCfg(quarvel::kMsgCannotSaveCfg, notUtf8, "\\xFF.Cfg")},
      {{"add", in("cr\r\nlf.Cfg"), a}, refusedCfg(quarvel::kMsgCannotOpenCfg, control, "cr\\r\\nlf.Cfg")},
      {{"rebuild", in("cr\r\nlf.Cfg")}, refusedCfg(quarvel::kMsgCannotOpenCfg, control, "cr\\r\\nlf.Cfg")},
      {{"merge", in("cr\r\nlf.Cfg"), "-o", in("t.bin"), "--json"},
       refusedCfg(quarvel::kMsgCannotOpenCfg, control, "cr\\r\\nlf.Cfg")},
      {{"merge", "-o", in("t.bin"), "--save-config", in("s\n.Cfg"), a},
       refusedCfg(quarvel::kMsgCannotSaveCfg, control, "s\\n.Cfg")},
  };
  const auto before = Snapshot(folder);
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args[0] + " " + c.args[1] + (c.args.size() > 2 ? " " + c.args[2] : ""));
    CliRun r = Cli(c.args);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.out, "");
    EXPECT_EQ(r.err, "quarvel-cli: " + c.message + "\n");
    EXPECT_EQ(Changes(before, Snapshot(folder)), "");
  }
}

TEST_F(CliFaultTest, AllowMissingMergesAMissingSourceAsEmpty) {
  const std::string cfg = Path("p.Cfg");
  const std::string a = MakeFile("a.bin", 0x10, 'A'), b = MakeFile("b.bin", 0x10, 'B'),
                    c = MakeFile("c.bin", 0x10, 'C');
  ASSERT_EQ(Cli({"add", cfg, a, b, c}).exitCode, 0);
  fs::remove(b);
  CliRun r = Cli({"merge", cfg, "-o", Path("t.bin"), "--allow-missing"});
  ASSERT_EQ(r.exitCode, 0) << r.err;
  EXPECT_EQ(ReadAll(Path("t.bin")), std::string(0x10, 'A') + std::string(0x10, 'C'));

  // Each row: position, path, 0xLENGTH, 0xOFFSET, lock flag.
  std::map<std::string, std::vector<std::string>> rows;
  std::istringstream report(ReadAll(Path("t.txt")));
  for (std::string line; std::getline(report, line);) {
    std::istringstream words(line);
    std::vector<std::string> w;
    for (std::string word; words >> word;) w.push_back(word);
    if (w.size() == 5) rows[w[1]] = w;
  }
  ASSERT_EQ(rows.count(b), 1u);
  EXPECT_EQ(rows[b][0], "2");
  EXPECT_EQ(rows[b][2], "0x00000000");
  EXPECT_EQ(rows[b][3], "0x00000010");
  EXPECT_EQ(rows[c][2], "0x00000010");
  EXPECT_EQ(rows[c][3], "0x00000010");
}

// A file-size limit (ulimit -f) below the image: the merge fails like any
// other failed write, in the user's language, and the older pair stays.
TEST_F(CliFaultTest, AFileSizeLimitFailsTheWriteAndKeepsTheOldPair) {
  const fs::path folder = Path("out");
  fs::create_directories(folder);
  const std::string target = (folder / "flash.bin").string();
  ASSERT_EQ(Cli({"merge", "-o", target, MakeFile("small.bin", 16)}).exitCode, 0);
  const auto before = Snapshot(folder);
  const std::string big = MakeFile("big.bin", 256 * 1024);
  const struct {
    const char* language;
    std::string err;
  } cases[] = {
      {"zh", "quarvel-cli: 写入目标文件\"" + target + "\"失败：文件超过允许的大小。\n"},
      {"en", "quarvel-cli: Writing the target file \"" + target + "\" failed: the file would pass the file-size limit.\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.language);
    ::setenv("QUARVEL_LANG", c.language, 1);
    rlimit old{};
    ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
    rlimit small = old;
    small.rlim_cur = 64 * 1024;
    ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
    const pid_t pid = Start({"merge", "-o", target, big});  // the child keeps the limit
    ::setrlimit(RLIMIT_FSIZE, &old);
    const CliRun r = Wait(pid);
    ::unsetenv("QUARVEL_LANG");
    EXPECT_EQ(r.signal, 0);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, c.err);
    EXPECT_EQ(Changes(before, Snapshot(folder)), "");
  }
}

TEST_F(CliFaultTest, ASignalMidMergeLeavesTheOldPair) {
  // A sparse gibibyte costs no disk; the merge still writes it out.
  ExpectSignalsLeaveTheOldPair({"big", uint64_t{1} << 30, "t.bin", "old image", {}, off_t{16} << 20});
}

// The same while the records are made from the finished image, with the
// raw image and the records both pending in the folder.
TEST_F(CliFaultTest, ASignalWhileWritingRecordsLeavesTheOldPair) {
  // Only the records grow beyond the raw image's 64 MiB.
  ExpectSignalsLeaveTheOldPair(
      {"app", uint64_t{64} << 20, "t.hex", "old records", {"--format", "ihex"}, off_t{96} << 20});
}

TEST_F(CliFaultTest, ParallelAddsToOneConfigurationKeepEveryRow) {
  constexpr int kRuns = 40;
  const std::string cfg = Path("p.Cfg");
  std::vector<std::string> files;
  std::vector<pid_t> pids;
  for (int i = 0; i < kRuns; ++i) files.push_back(MakeFile(std::to_string(i) + ".bin", 4 + i));
  for (int i = 0; i < kRuns; ++i) pids.push_back(Start({"add", cfg, files[i]}, std::to_string(i)));
  for (int i = 0; i < kRuns; ++i) {
    CliRun r = Wait(pids[i], std::to_string(i));
    EXPECT_EQ(r.exitCode, 0) << files[i] << ": " << r.err;
  }
  CliRun list = Cli({"list", cfg, "--json"});
  ASSERT_EQ(list.exitCode, 0) << list.err;
  size_t rows = 0;
  for (size_t at = 0; (at = list.out.find("\"row\": ", at)) != std::string::npos; ++at) ++rows;
  EXPECT_EQ(rows, static_cast<size_t>(kRuns));
  for (const std::string& f : files) {
    EXPECT_NE(list.out.find("\"path\": \"" + f + "\""), std::string::npos) << f;
  }
}

// While another run holds the folder, each command says once on stderr that
// it waits and for which file, gives up after --wait with nothing written,
// and without --wait goes on once the folder is free.
TEST_F(CliFaultTest, AWaitForTheFolderIsToldAndBounded) {
  const std::string source = MakeFile("a.bin", 16, 'a');
  const std::string cfg = Path("p.Cfg"), target = Path("t.bin");
  ASSERT_EQ(Cli({"add", cfg, source}).exitCode, 0);
  const std::string cfgBytes = ReadAll(cfg);
  MakeFile("t.bin", 3, 'o');
  MakeFile("t.txt", 3, 'r');
  const std::string waiting = "quarvel-cli: 等待同一文件夹中的另一个合并……";
  struct Case {
    std::vector<std::string> args;
    std::string waitsFor;
    std::string file;
    std::string seconds;
  };
  const std::vector<Case> cases = {
      {{"merge", cfg, "-o", target, "--wait", "0.3"}, "目标文件", target, "0.3"},
      {{"add", cfg, "--wait=0.3", source}, "配置文件", cfg, "0.3"},
      {{"rebuild", "--wait", "0", cfg}, "配置文件", cfg, "0"},
  };
  std::optional<quarvel::FolderLock> other(std::in_place, std::vector<std::string>{cfg});
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args[0]);
    const auto start = std::chrono::steady_clock::now();
    const CliRun r = Cli(c.args);
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::duration<double>(std::stod(c.seconds)));
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_EQ(r.err, waiting + c.waitsFor + "\"" + c.file + "\"\nquarvel-cli: 等待 " + c.seconds +
                         " 秒后仍未轮到，未写入任何文件：\"" + c.file + "\"\n");
    EXPECT_EQ(ReadAll(cfg), cfgBytes);
    EXPECT_EQ(ReadAll(target), "ooo");
    EXPECT_EQ(ReadAll(Path("t.txt")), "rrr");
  }
  const pid_t pid = Start({"merge", cfg, "-o", target});
  const std::string told = waiting + "目标文件\"" + target + "\"\n";
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (ReadAll(dir_ / ".stderr") != told && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_EQ(ReadAll(target), "ooo");
  other.reset();
  const CliRun r = Wait(pid);
  EXPECT_EQ(r.exitCode, 0);
  EXPECT_EQ(r.err, told);
  EXPECT_EQ(ReadAll(target), std::string(16, 'a'));
}

// A signal at the last moment: the merge waits for another run's lock,
// which goes, and the signal follows a few milliseconds later each time, so
// that it comes before, while and after the image and its report go in
// place. The run either ends by the signal with the folder as it was, or
// finishes with status 0 and the new pair: its status says which. Hidden
// files named like a killed run's leftovers, but newer than this run (so
// kept), make putting the pair in place take long enough for a signal to
// come while it happens.
TEST_F(CliFaultTest, ASignalAtTheLastMomentEndsTheRunOrLetsItFinish) {
  const std::string source = MakeFile("a.bin", 16, 'a');
  const std::string cfg = Path("p.Cfg");
  ASSERT_EQ(Cli({"add", cfg, source}).exitCode, 0);
  const fs::path folder = dir_ / "out";
  fs::create_directory(folder);
  const std::string target = (folder / "t.bin").string();
  const timespec later[2] = {{::time(nullptr) + 86400, 0}, {::time(nullptr) + 86400, 0}};
  for (int i = 0; i < 5000; ++i) {
    char name[64];
    std::snprintf(name, sizeof name, ".t.bin.quarvel-tmp-%06d", i);
    const int fd = ::open((folder / name).c_str(), O_WRONLY | O_CREAT | O_EXCL, 0600);
    ASSERT_GE(fd, 0) << name;
    ASSERT_EQ(::futimens(fd, later), 0);
    ::close(fd);
  }
  const std::string waiting = "quarvel-cli: 等待同一文件夹中的另一个合并……目标文件\"" + target + "\"\n";
  int ended = 0, finished = 0;
  for (int attempt = 0; attempt < 12; ++attempt) {
    const int sig = attempt % 2 ? SIGTERM : SIGINT;
    SCOPED_TRACE(std::string(::strsignal(sig)) + ", attempt " + std::to_string(attempt));
    std::ofstream(target, std::ios::binary) << "old image";
    std::ofstream(folder / "t.txt", std::ios::binary) << "old report";
    const auto before = Snapshot(folder);
    std::optional<quarvel::FolderLock> other(std::in_place, std::vector<std::string>{target});
    fs::remove(dir_ / ".stderr");
    const pid_t pid = Start({"merge", cfg, "-o", target});
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (ReadAll(dir_ / ".stderr") != waiting && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    other.reset();
    std::this_thread::sleep_for(std::chrono::milliseconds(attempt * 8));
    ::kill(pid, sig);
    const CliRun r = Wait(pid);
    if (r.signal != 0) {
      ++ended;
      EXPECT_EQ(r.signal, sig) << r.err;
      EXPECT_EQ(Changes(before, Snapshot(folder)), "");
    } else {
      ++finished;
      EXPECT_EQ(r.exitCode, 0) << r.err;
      EXPECT_EQ(r.err, waiting);
      EXPECT_EQ(ReadAll(target), std::string(16, 'a'));
      EXPECT_NE(ReadAll(folder / "t.txt").find(target), std::string::npos);
      EXPECT_EQ(Changes(before, Snapshot(folder)), " changed: t.bin changed: t.txt");
    }
  }
  std::printf("%d runs ended by the signal, %d finished\n", ended, finished);
}

// A configuration that is a FIFO is refused by every command at once,
// instead of waiting for a writer while holding the folder.
TEST_F(CliFaultTest, AConfigurationThatIsNotAFileIsRefused) {
  const std::string cfg = Path("p.Cfg"), source = MakeFile("a.bin", 4);
  ASSERT_EQ(::mkfifo(cfg.c_str(), 0644), 0);
  const std::vector<std::vector<std::string>> commands = {
      {"add", cfg, source}, {"list", cfg}, {"rebuild", cfg},
      {"merge", cfg, "-o", Path("t.bin")}, {"map", cfg, "-o", Path("m.svg")}};
  for (const auto& args : commands) {
    SCOPED_TRACE(args[0]);
    const pid_t pid = Start(args);
    int status = 0;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (::waitpid(pid, &status, WNOHANG) == 0 && std::chrono::steady_clock::now() < deadline) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (::kill(pid, 0) == 0) {
      ::kill(pid, SIGKILL);
      ::waitpid(pid, &status, 0);
      ADD_FAILURE() << "still waiting on the FIFO after 10 s";
      continue;
    }
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadAll(dir_ / ".stderr"),
              "quarvel-cli: 无法打开配置文件！\nquarvel-cli: \"" + cfg + "\"：不是普通文件。\n");
  }
  EXPECT_TRUE(fs::is_fifo(cfg));
  EXPECT_FALSE(fs::exists(Path("t.bin")) || fs::exists(Path("m.svg")));
}

// A folder its user may write in but not read cannot be locked: adds and
// merges there are refused, naming the folder, not run without the lock.
TEST_F(CliFaultTest, AFolderThatCannotBeLockedIsRefused) {
  if (::geteuid() != 0) GTEST_SKIP() << "needs root to run the commands as another user";
  const std::string source = MakeFile("a.bin", 4);
  const fs::path drop = dir_ / "drop";
  fs::create_directory(drop);
  ASSERT_EQ(::chown(drop.c_str(), 65534, 65534), 0);
  fs::permissions(drop, fs::perms(0300));
  ASSERT_EQ(Cli({"add", Path("p.Cfg"), source}).exitCode, 0);
  const std::string cfg = (drop / "p.Cfg").string();
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"add", cfg, source}, {"merge", Path("p.Cfg"), "-o", (drop / "t.bin").string()}}) {
    SCOPED_TRACE(args[0]);
    std::string command = "setpriv --reuid=65534 --regid=65534 --clear-groups " + std::string(QUARVEL_CLI);
    for (const std::string& a : args) command += " '" + a + "'";
    command += " 2>'" + (dir_ / ".stderr").string() + "'";
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 1) << status;
    EXPECT_EQ(ReadAll(dir_ / ".stderr"), "quarvel-cli: 无法锁定文件夹\"" + drop.string() + "\"：没有访问权限。\n");
  }
  EXPECT_TRUE(fs::is_empty(drop));
}

TEST_F(CliFaultTest, ParallelMergesIntoOneTargetLeaveAMatchingPair) {
  constexpr int kRuns = 8;
  std::vector<std::string> sources, configs;
  for (int k = 0; k < kRuns; ++k) {
    // Told apart by every byte and by the length.
    sources.push_back(MakeFile("s" + std::to_string(k) + ".bin", 0x10000 + k * 0x100,
                               static_cast<char>('a' + k)));
    configs.push_back(Path("c" + std::to_string(k) + ".Cfg"));
    ASSERT_EQ(Cli({"add", configs[k], sources[k]}).exitCode, 0);
  }
  const fs::path folder = dir_ / "out";
  fs::create_directory(folder);
  const std::string target = (folder / "t.bin").string();

  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE("round " + std::to_string(round));
    std::vector<pid_t> pids;
    for (int k = 0; k < kRuns; ++k) {
      pids.push_back(Start({"merge", configs[k], "-o", target}, std::to_string(k)));
    }
    for (int k = 0; k < kRuns; ++k) {
      CliRun r = Wait(pids[k], std::to_string(k));
      EXPECT_EQ(r.exitCode, 0) << r.err;
    }
    const std::string image = ReadAll(target);
    ASSERT_FALSE(image.empty());
    const int k = image[0] - 'a';
    ASSERT_TRUE(k >= 0 && k < kRuns);
    EXPECT_EQ(image, ReadAll(sources[k]));
    const std::string report = ReadAll(folder / "t.txt");
    for (int other = 0; other < kRuns; ++other) {
      EXPECT_EQ(report.find(sources[other]) != std::string::npos, other == k)
          << "image of " << sources[k] << ", report names " << sources[other];
    }
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(folder)) {
      names.push_back(e.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    EXPECT_EQ(names, (std::vector<std::string>{"t.bin", "t.txt"}));
  }
}

}  // namespace
