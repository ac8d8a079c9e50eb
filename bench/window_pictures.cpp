// SPDX-License-Identifier: GPL-3.0-or-later
// Pictures of the windows as a user sees them, for looking at a change and
// for the README: the main window with rows, and the memory map window with
// 3, 20 and 60 files. Writes PNG files into the folder given (default: the
// current one). Needs a display (xvfb-run).

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QScrollArea>
#include <QScrollBar>
#include <QTemporaryDir>
#include <QTest>
#include <cstdio>

#include "app/main_form.h"
#include "app/memory_map_window.h"

using namespace quarvel;

namespace {

QString MakeFile(const QDir& dir, const QString& name, qint64 size) {
  const QString path = dir.filePath(name);
  QFile file(path);
  if (!file.open(QIODevice::WriteOnly)) return path;
  file.write(QByteArray(size, '\x5A'));
  return path;
}

// A list as a project has it: boot loader, application images of varied
// sizes, a few locked parameter blocks, one file cut by the next.
void Fill(TForm1& form, const QDir& dir, int files) {
  for (int i = 0; i < files; ++i) {
    const qint64 size = (i % 7 == 0 ? 0x6000 : 0) + ((i * 7919) % 13 + 1) * 0x100 + (i % 11 == 3 ? 0x30000 : 0);
    const QString name = i == 0 ? QStringLiteral("bootloader.bin")
                         : i % 9 == 4 ? QStringLiteral("参数表_%1.bin").arg(i)
                                      : QStringLiteral("app_part%1.bin").arg(i, 2, 10, QChar(u'0'));
    const bool locked = i % 9 == 4;
    form.AddBinFile(MakeFile(dir, name, size), locked ? 0x100000 + i * 0x2000 : 0, locked);
  }
}

bool Save(QWidget* widget, const QString& path) {
  const bool saved = widget->grab().save(path);
  std::printf("%s %s\n", saved ? "wrote" : "could not write", qPrintable(path));
  return saved;
}

}  // namespace

int main(int argc, char** argv) {
  QApplication app(argc, argv);
  const QDir out(argc > 1 ? QString::fromLocal8Bit(argv[1]) : QDir::currentPath());
  QTemporaryDir scratch;
  bool ok = true;
  for (int files : {3, 20, 60}) {
    const QDir dir(scratch.filePath(QString::number(files)));
    QDir().mkpath(dir.path());
    TForm1 form;
    form.show();
    if (!QTest::qWaitForWindowExposed(&form)) std::printf("the main window was not shown in time\n");
    Fill(form, dir, files);
    if (files == 20) {
      form.SelectRow(2);
      QTest::qWait(100);
      ok &= Save(&form, out.filePath(QStringLiteral("main_window.png")));
    }
    form.acMemoryMap->trigger();
    auto* map = form.findChild<MemoryMapWindow*>();
    map->resize(860, 900);
    map->Refresh();
    QTest::qWait(300);
    ok &= Save(map, out.filePath(QStringLiteral("memory_map_%1.png").arg(files)));
    if (files == 20) {
      // An edit redraws only what it changed: the picture must show the
      // map as a fresh drawing would.
      form.SetCell(colLock, 2, QStringLiteral("1"));
      map->Refresh();
      QTest::qWait(300);
      ok &= Save(map, out.filePath(QStringLiteral("memory_map_%1_edited.png").arg(files)));
    }
    // Further down, where a crowd of small files is labelled.
    if (auto* scroll = map->findChild<QScrollArea*>()) {
      scroll->verticalScrollBar()->setValue(scroll->verticalScrollBar()->maximum() / 2);
      QTest::qWait(300);
      ok &= Save(map, out.filePath(QStringLiteral("memory_map_%1_middle.png").arg(files)));
    }
  }
  return ok ? 0 : 1;
}
