// SPDX-License-Identifier: GPL-3.0-or-later
// What the main window costs with the memory map window open against closed:
// CPU time of a burst of 30 arrow-key presses at the keyboard's repeat rate,
// of 10 quick lock toggles by double-click and of 30 offsets typed into the
// table over 100 files, each followed
// by the same quiet time, in which the open map catches up. Printed for the
// whole process and for the window's thread alone, each round, then per
// burst the median and the best of the rounds' ratios: the rounds alternate
// closed and open, so one disturbed round does not decide. Needs a display
// (run_benchmarks.sh starts Xvfb when there is none).

#include <sys/resource.h>
#include <time.h>

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QTest>
#include <algorithm>
#include <cstdio>
#include <vector>

#include "app/file_table_view.h"
#include "bench_support.h"
#include "app/main_form.h"
#include "app/memory_map_window.h"

using namespace quarvel;

namespace {

constexpr int kFiles = 100;
constexpr int kArrowKeys = 30;
constexpr int kLockToggles = 10;
constexpr int kOffsetEdits = 30;
constexpr int kQuietMs = 1000;
constexpr int kKeyRepeatMs = 33;
constexpr int kToggleMs = 100;
constexpr int kRounds = 5;

struct Cpu {
  double process = 0;  // every thread
  double window = 0;   // the window's thread
};

Cpu Now() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  timespec thread{};
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &thread);
  return {usage.ru_utime.tv_sec + usage.ru_stime.tv_sec +
              (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6,
          thread.tv_sec + thread.tv_nsec / 1e9};
}

Cpu Since(const Cpu& start) {
  const Cpu end = Now();
  return {end.process - start.process, end.window - start.window};
}

struct Figures {
  Cpu arrows;
  Cpu locks;
  Cpu offsets;
};

Figures Run(const QStringList& files, bool mapOpen) {
  TForm1 form;
  form.show();
  if (!QTest::qWaitForWindowExposed(&form)) std::fprintf(stderr, "memory_map_bench: the window was not shown in time\n");
  for (const QString& f : files) form.AddBinFile(f, 0, false);
  if (mapOpen) form.acMemoryMap->trigger();
  QTest::qWait(kQuietMs);
  form.activateWindow();
  form.asg->setFocus();
  form.SelectRow(1);
  QTest::qWait(200);

  Figures figures;
  Cpu start = Now();
  for (int i = 0; i < kArrowKeys; ++i) {
    QTest::keyClick(form.asg, Qt::Key_Down);
    QTest::qWait(kKeyRepeatMs);
  }
  QTest::qWait(kQuietMs);
  figures.arrows = Since(start);

  start = Now();
  for (int i = 0; i < kLockToggles; ++i) {
    const QPoint at = form.asg->CellRect(colLock, 1 + i).center();
    QTest::mouseDClick(form.asg->viewport(), Qt::LeftButton, Qt::NoModifier, at);
    QTest::qWait(kToggleMs);
  }
  QTest::qWait(kQuietMs);
  figures.locks = Since(start);

  // Offsets typed into the table as a user does: the cell clicked, four
  // digits, Return; each edit moves rows in the rebuilt copy the map shows.
  const auto cell = [&](int row) { return form.asg->CellRect(colOffset, row).center(); };
  QTest::mouseDClick(form.asg->viewport(), Qt::LeftButton, Qt::NoModifier, cell(1));
  QTest::qWait(kQuietMs);
  start = Now();
  for (int i = 0; i < kOffsetEdits; ++i) {
    const int row = 1 + (i * 7) % 20;
    QTest::mouseClick(form.asg->viewport(), Qt::LeftButton, Qt::NoModifier, cell(row));
    const QString digits = QString::number(0x1000 + i * 0x340, 16);
    QTest::keyClicks(form.asg, digits, Qt::NoModifier, kKeyRepeatMs);
    QWidget* editor = QApplication::focusWidget();
    QTest::keyClick(editor ? editor : form.asg, Qt::Key_Return);
    QTest::qWait(kToggleMs);
  }
  QTest::qWait(kQuietMs);
  figures.offsets = Since(start);
  return figures;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  QTemporaryDir dir;
  if (!dir.isValid()) return 1;
  QStringList files;
  for (int i = 0; i < kFiles; ++i) {
    const QString path = dir.filePath(QStringLiteral("file_%1.bin").arg(i, 3, 10, QLatin1Char('0')));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly)) return 1;
    f.write(QByteArray(4096 + 64 * i, char(i)));
    files << path;
  }
  std::printf("memory map window: CPU seconds, map open against closed (%d files; %d ms quiet "
              "after each burst)\n",
              kFiles, kQuietMs);
  std::printf("%-28s %10s %10s %7s %10s %10s %7s\n", "burst", "closed", "open", "ratio",
              "closed/ui", "open/ui", "ratio");
  const char* const bursts[] = {"30 arrow keys", "10 lock toggles", "30 offsets typed"};
  constexpr int kBursts = 3;
  // Per burst and round: the whole process's ratio and the window thread's.
  std::vector<double> processRatios[kBursts], windowRatios[kBursts];
  for (int round = 0; round < kRounds; ++round) {
    const Figures closed = Run(files, false);
    const Figures open = Run(files, true);
    const Cpu Figures::*const of[kBursts] = {&Figures::arrows, &Figures::locks, &Figures::offsets};
    std::printf("round %d\n", round + 1);
    for (int b = 0; b < kBursts; ++b) {
      const Cpu& c = closed.*of[b];
      const Cpu& o = open.*of[b];
      processRatios[b].push_back(o.process / std::max(c.process, 1e-6));
      windowRatios[b].push_back(o.window / std::max(c.window, 1e-6));
      std::printf("%-28s %10.3f %10.3f %7.2f %10.3f %10.3f %7.2f\n", bursts[b], c.process, o.process,
                  processRatios[b].back(), c.window, o.window, windowRatios[b].back());
    }
  }
  std::printf("over %d rounds (target: whole process <= 1.5)\n", kRounds);
  std::printf("%-28s %10s %10s %10s %10s\n", "burst", "median", "best", "median/ui", "best/ui");
  for (int b = 0; b < kBursts; ++b)
    std::printf("%-28s %10.2f %10.2f %10.2f %10.2f\n", bursts[b], bench::Median(processRatios[b]), bench::Lowest(processRatios[b]),
                bench::Median(windowRatios[b]), bench::Lowest(windowRatios[b]));
  return 0;
}
