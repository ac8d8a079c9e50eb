// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/file_dialog.h"

#include <QCoreApplication>
#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QLineEdit>
#include <QMessageBox>
#include <QStringList>
#include <utility>

#include "app/core_path.h"

namespace quarvel {

namespace {

// "Name (*.x)|*.x|Any file (*.*)|*.*" as Qt name filters. The pattern part
// is what filters; "*.*" means every file, also one without an extension.
QStringList ToNameFilters(const QString& filter) {
  QStringList result;
  const QStringList parts = filter.split(u'|');
  for (int i = 0; i + 1 < parts.size(); i += 2) {
    QStringList patterns = parts[i + 1].split(u';', Qt::SkipEmptyParts);
    for (QString& p : patterns) {
      p = p.trimmed();
      if (p == QLatin1String("*.*")) p = QStringLiteral("*");
    }
    // Qt reads the patterns from the last parenthesised group of the name,
    // so the description's own group is replaced by the converted one.
    QString description = parts[i].trimmed();
    if (description.endsWith(u')') && description.contains(u'('))
      description = description.left(description.lastIndexOf(u'(')).trimmed();
    result << description + QStringLiteral(" (") + patterns.join(u' ') + u')';
  }
  return result;
}

// Asks before a file that does not exist yet is created, and refuses a path
// whose folder is missing. No keeps the dialog open for another choice.
class QuestioningFileDialog : public QFileDialog {
 public:
  using QFileDialog::QFileDialog;

  void accept() override {
    TakeNameInOtherCase();
    const QStringList files = selectedFiles();
    if (acceptMode() == AcceptSave && !files.isEmpty()) {
      const QFileInfo info(files.first());
      if (!info.isDir() && !info.exists()) {
        if (!info.absoluteDir().exists()) {
          QMessageBox::warning(
              this, windowTitle(),
              QCoreApplication::translate("quarvel::TForm1", "%1\n路径不存在。\n请检查文件名中的路径是否正确。")
                  .arg(QDir::toNativeSeparators(info.absolutePath())));
          return;
        }
        const auto answer = QMessageBox::question(
            this, windowTitle(),
            QCoreApplication::translate("quarvel::TForm1", "%1\n该文件不存在。\n要创建该文件吗？")
                .arg(QDir::toNativeSeparators(info.absoluteFilePath())),
            QMessageBox::Yes | QMessageBox::No, QMessageBox::Yes);
        if (answer != QMessageBox::Yes) return;
      }
    }
    QFileDialog::accept();
  }

 private:
  // The names users type come from a world where letter case does not tell
  // files apart: "u1" with the default extension "Bin" is meant to find
  // "u1.bin". Only when the extension was added and no file has the exact
  // name, the typed name is replaced by the existing file whose name differs
  // in letter case alone; the dialog then goes on as if that name had been
  // typed (open takes it, save asks before replacing it). Of several such
  // files the one that keeps the typed part as typed wins, then the first in
  // code point order (uppercase before lowercase), so the choice never
  // depends on the order of the folder listing.
  void TakeNameInOtherCase() {
    if (defaultSuffix().isEmpty()) return;
    auto* edit = findChild<QLineEdit*>(QStringLiteral("fileNameEdit"));
    if (!edit) return;
    const QString typed = edit->text();
    const QString typedName = typed.mid(typed.lastIndexOf(u'/') + 1);
    if (typedName.isEmpty() || typedName.contains(u'.') || typed.contains(u'"')) return;
    const QStringList files = selectedFiles();
    if (files.size() != 1) return;
    const QFileInfo wanted(files.first());
    if (wanted.fileName() != typedName + u'.' + defaultSuffix()) return;
    if (wanted.exists() || wanted.isSymLink()) return;

    QString best;
    const QStringList names = QDir(wanted.absolutePath()).entryList(QDir::Files | QDir::Hidden);
    const auto rank = [&typedName](const QString& name) {
      return std::pair(!name.startsWith(typedName), name);
    };
    for (const QString& name : names) {
      if (name.compare(wanted.fileName(), Qt::CaseInsensitive) != 0) continue;
      if (best.isEmpty() || rank(name) < rank(best)) best = name;
    }
    if (best.isEmpty()) return;
    edit->setText(typed.left(typed.size() - typedName.size()) + best);
  }
};

}  // namespace

bool FileDialog::Execute(QWidget* parent) {
  QuestioningFileDialog dialog(parent, Title);
  dialog.setOption(QFileDialog::DontUseNativeDialog, true);
  dialog.setOption(QFileDialog::ReadOnly, false);
  if (kind_ == Kind::Open) {
    dialog.setAcceptMode(QFileDialog::AcceptOpen);
    dialog.setFileMode(QFileDialog::ExistingFile);
  } else {
    dialog.setAcceptMode(QFileDialog::AcceptSave);
    dialog.setFileMode(QFileDialog::AnyFile);
  }
  const QStringList filters = ToNameFilters(Filter);
  if (!filters.isEmpty()) {
    dialog.setNameFilters(filters);
    const int index = (filterIndex_ >= 1 && filterIndex_ <= filters.size()) ? filterIndex_ : 1;
    dialog.selectNameFilter(filters[index - 1]);
  }
  dialog.setDefaultSuffix(DefaultExt);
  if (!FileName.isEmpty()) {
    // A name without a folder lies in the current folder, not in whichever
    // folder the last dialog of the process visited.
    const QFileInfo info(FileName);
    if (info.absoluteDir().exists()) dialog.setDirectory(info.absolutePath());
    dialog.selectFile(info.fileName());
  }

  if (dialog.exec() != QDialog::Accepted) return false;
  const QStringList files = dialog.selectedFiles();
  if (files.isEmpty()) return false;
  FileName = SystemPath(files.first());
  const int chosen = filters.indexOf(dialog.selectedNameFilter());
  if (chosen >= 0) filterIndex_ = chosen + 1;
  return true;
}

}  // namespace quarvel
