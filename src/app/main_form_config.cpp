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
  return Reported(quarvel::LoadCfgFile(table_, CorePath(fileName), &reason), reason, why);
}

// The file stores the fixed kCfgTableId rather than winId(): asking for the
// native handle would turn the grid into a native child window, and a fixed
// value keeps the files of equal tables identical. Saved elsewhere, relative
// names are written for the new folder; the table then reads them from
// there too, as from a file just opened.
bool TForm1::SaveCfgFile(const QString& fileName, QString* why) {
  Message reason;
  if (!Reported(quarvel::SaveCfgFile(table_, CorePath(fileName), kCfgTableId, &reason), reason, why)) return false;
  RebaseSourcePaths(table_, FolderOf(CorePath(fileName)));
  return true;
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
  if (!QFileInfo(path).isFile()) return;
  acAtuoLoadCfg->setChecked(true);
  QString why;
  if (LoadCfgFile(path, &why)) return;
  ShowMessageBox(this,
                 tr("无法加载自动保存的配置文件，请检查配置文件\"%1\"！").arg(QFileInfo(path).fileName()),
                 tr("错误"), BoxIcon::Error, why);
  table_.SetRowCount(2);
  quarvel::ClearFirstRow(table_);
}

// Whatever the outcome, closing goes on and nothing is shown. The user's
// configuration folder may not exist yet.
void TForm1::AutoSaveCfg() {
  if (!acAtuoLoadCfg->isChecked()) return;
  const QString path = AutoCfgFileName();
  if (MakeConfigFolder(QFileInfo(path).absolutePath())) SaveCfgFile(path);
}

}  // namespace quarvel
