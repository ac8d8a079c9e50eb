// SPDX-License-Identifier: GPL-3.0-or-later
// One user's session on the real window, the same on every system: files
// added by relative names typed into the source box (one locked at a typed
// offset), insert mode and a fill byte chosen, the addresses rebuilt, the
// list saved beside the files and in a folder below, and merged. Run in a
// folder holding the sources; tests/windows compares what the Linux and the
// Windows program leave there byte for byte.

#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QTest>
#include <cstdio>

#include "app/application.h"
#include "app/main_form.h"
#include "support/app_test_support.h"

using namespace quarvel;
using quarvel::test::ModalScript;

namespace {

bool failed = false;

void Check(bool ok, const char* what) {
  if (ok) return;
  std::fprintf(stderr, "window_actions: %s\n", what);
  failed = true;
}

void AddTyped(TForm1& form, const QString& name, const QString& offset = {}, bool lock = false) {
  form.edtBinPath->clear();
  // Chinese arrives from an input method as committed text, not as keys.
  bool ascii = true;
  for (QChar c : name) ascii = ascii && c.unicode() < 0x80;
  if (ascii)
    QTest::keyClicks(form.edtBinPath, name);
  else
    form.edtBinPath->insert(name);
  if (!offset.isEmpty()) {
    form.edtOffset->selectAll();
    QTest::keyClicks(form.edtOffset, offset);
  }
  if (lock) QTest::mouseClick(form.chkLockOffset, Qt::LeftButton);
  QTest::mouseClick(form.btnacAddNewRow, Qt::LeftButton);
}

// Runs `command` with the file dialog answered by `path` (a full path) and
// every question after it by Yes.
void WithDialog(QAction* command, const QString& path, int questions) {
  ModalScript answers;
  answers.Then(test::ChooseInFileDialog(path));
  for (int i = 0; i < questions; ++i) answers.Then(test::PressBoxButton(QMessageBox::Yes));
  command->trigger();
  Check(answers.AllAnswered(), qPrintable(command->text() + QStringLiteral(": ") +
                                          answers.seen.join(QStringLiteral(" / "))));
}

}  // namespace

int main(int argc, char** argv) {
  QuarvelApplication app(argc, argv);
  InstallLanguage();
  TForm1 form;
  Check(test::ShowAndActivate(form), "the window did not come up");

  AddTyped(form, QStringLiteral("boot.bin"));
  AddTyped(form, QStringLiteral("固件/应用程序.bin"));
  AddTyped(form, QStringLiteral("cal data.bin"));
  AddTyped(form, QStringLiteral("big.bin"), QStringLiteral("0x8000"), true);
  AddTyped(form, QStringLiteral("empty.bin"), QStringLiteral("0"));
  Check(form.RowCount() == 6, "not every file was added");

  form.cbbInsertType->setFocus();
  QTest::keyClick(form.cbbInsertType, Qt::Key_Down);
  form.edtFill->selectAll();
  QTest::keyClicks(form.edtFill, QStringLiteral("5A"));
  QTest::mouseClick(form.btnacReMap, Qt::LeftButton);

  const QDir here = QDir::current();
  WithDialog(form.acSaveCfg, here.absoluteFilePath(QStringLiteral("project.Cfg")), 1);
  here.mkdir(QStringLiteral("sub"));
  WithDialog(form.acSaveCfg, here.absoluteFilePath(QStringLiteral("sub/copy.Cfg")), 1);
  WithDialog(form.acMerge, here.absoluteFilePath(QStringLiteral("flash.bin")), 1);

  form.close();
  return failed ? 1 : 0;
}
