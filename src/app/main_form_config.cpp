// SPDX-License-Identifier: GPL-3.0-or-later
#include <QAction>
#include <QFile>
#include <QFileInfo>

#include "app/auto_cfg_path.h"
#include "app/core_path.h"
#include "app/file_dialog.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "config/cfg_file.h"
#include "table/source_path.h"

namespace quarvel {

namespace {

const QString kCfgFilter = QStringLiteral("Config File (*.Cfg)|*.Cfg|Any file (*.*)|*.*");

// The core's reason in the user's language, for the box's detail text.
bool Reported(bool ok, const Message& reason, QString* why) {
  if (!ok && why) *why = QString::fromStdString(Worded(reason));
  return ok;
}

}  // namespace

bool TForm1::LoadCfgFile(const QString& fileName, QString* why) {
  Message reason;
  const bool ok = quarvel::LoadCfgFile(table_, CorePath(fileName), &reason);
  cfgStates_[fileName] = CfgFileState(CorePath(fileName));
  return Reported(ok, reason, why);
}

// The file stores the fixed kCfgTableId rather than winId(): asking for the
// native handle would turn the grid into a native child window, and a fixed
// value keeps the files of equal tables identical. Saved elsewhere, relative
// names are written for the new folder; the table then reads them from
// there too, as from a file just opened.
// The save waits its turn with quarvel-cli add and rebuild on the file's
// folder.
bool TForm1::SaveCfgFile(const QString& fileName, QString* why) {
  const std::string path = CorePath(fileName);
  Message reason;
  const bool ok = SaveCfgFileInTurn(table_, path, kCfgTableId, &reason);
  cfgStates_[fileName] = CfgFileState(path);
  if (!Reported(ok, reason, why)) return false;
  RebaseSourcePaths(table_, FolderOf(path));
  return true;
}

bool TForm1::MaySaveOver(const QString& fileName) {
  const auto seen = cfgStates_.find(fileName);
  if (seen == cfgStates_.end() || CfgFileState(CorePath(fileName)) == seen->second) return true;
  return AskQuestion(this,
                     tr("配置文件\"%1\"在读入后已被其他程序修改。\n是否覆盖？").arg(QFileInfo(fileName).fileName()),
                     tr("警告"));
}

void TForm1::acOpenCfgExecute() {
  OpenDialog->FileName = FCfgFileName;
  OpenDialog->Filter = kCfgFilter;
  OpenDialog->DefaultExt = QStringLiteral("Cfg");
  OpenDialog->Title = tr("加载配置");
  if (!OpenDialog->Execute(this)) return;
  FCfgFileName = OpenDialog->FileName;
  if (QString why; !LoadCfgFile(FCfgFileName, &why)) {
    ShowMessageBox(this, QString::fromStdString(Worded(Message(kMsgCannotOpenCfg))), tr("错误"), BoxIcon::Error, why);
  }
}

void TForm1::acSaveCfgExecute() {
  SaveDialog->FileName = FCfgFileName;
  if (SaveDialog->FileName.isEmpty()) SaveDialog->FileName = QStringLiteral("unnamed.Cfg");
  SaveDialog->Filter = kCfgFilter;
  SaveDialog->DefaultExt = QStringLiteral("Cfg");
  SaveDialog->Title = tr("保存配置", "dialog title");
  if (!SaveDialog->Execute(this)) return;
  FCfgFileName = SaveDialog->FileName;
  if (!MaySaveOver(FCfgFileName)) return;
  if (QString why; !SaveCfgFile(FCfgFileName, &why)) {
    ShowMessageBox(this, QString::fromStdString(Worded(Message(kMsgCannotSaveCfg))), tr("错误"), BoxIcon::Error, why);
  }
}

// The action has already flipped its check mark. Turning it on writes
// nothing until the window closes; turning it off removes the file at once.
void TForm1::acAtuoLoadCfgExecute() {
  if (acAtuoLoadCfg->isChecked()) return;
  const QString path = AutoCfgFileName();
  if (QFileInfo(path).isFile()) QFile::remove(path);
  cfgStates_[path] = CfgFileState(CorePath(path));
}

// Taken from the running process, so a test executable gets its own file
// (its folder is writable); an installed program's users get theirs in their
// configuration folder. Start, close and the toggle all ask here, so they
// agree on the file.
QString TForm1::AutoCfgFileName() const { return AutoCfgPathOfThisProgram(); }

// Runs inside FormCreate, before the window is shown: a failure box has no
// visible owner yet.
void TForm1::AutoLoadCfg() {
  const QString path = AutoCfgFileName();
  if (!QFileInfo(path).isFile()) {
    cfgStates_[path] = std::nullopt;
    return;
  }
  acAtuoLoadCfg->setChecked(true);
  QString why;
  if (LoadCfgFile(path, &why)) return;
  ShowMessageBox(this,
                 tr("无法加载自动保存的配置文件，请检查配置文件\"%1\"！").arg(QFileInfo(path).fileName()),
                 tr("错误"), BoxIcon::Error, why);
  table_.SetRowCount(2);
  quarvel::ClearFirstRow(table_);
}

// Whatever the outcome, closing goes on and nothing is shown, unless another
// program wrote the file since this window read it: then the user decides
// whether the window's table replaces it. The user's configuration folder
// may not exist yet.
void TForm1::AutoSaveCfg() {
  if (!acAtuoLoadCfg->isChecked()) return;
  const QString path = AutoCfgFileName();
  if (!MaySaveOver(path)) return;
  if (MakeConfigFolder(QFileInfo(path).absolutePath())) SaveCfgFile(path);
}

}  // namespace quarvel
