#include <QCoreApplication>
#include <QLineEdit>

#include "app/core_path.h"
#include "app/file_dialog.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "app/merge_progress.h"
#include "app/message_box.h"
#include "merge/image_writer.h"
#include "table/source_file.h"

namespace quarvel {

void TForm1::acMergeExecute() {
  if (RowCount() <= 2 && !IsExistingFile(table_.GetCell(colFileName, 1))) return;
  if (!SelectTargetFile()) return;
  // Goes on after an overlap warning too: the table is merged as it stands.
  RebuildAddresses();
  // New sizes, offsets and order show before the writing starts; user input
  // waits until the merge is over.
  QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
  asg->viewport()->repaint();
  MergeToFile(FTargetFileName);
}

bool TForm1::SelectTargetFile() {
  SaveDialog->FileName = FTargetFileName.isEmpty() ? QStringLiteral("unnamed.bin") : FTargetFileName;
  SaveDialog->Filter = QStringLiteral("Bin File (*.bin)|*.bin|Hex File (*.hex)|*.hex|Any file (*.*)|*.*");
  SaveDialog->DefaultExt = QStringLiteral("Bin");
  SaveDialog->Title = tr("选择二进制目标文件");
  if (!SaveDialog->Execute(this)) return false;
  FTargetFileName = SaveDialog->FileName;
  return true;
}

// The merge reads a copy of the rows on a thread of its own. The fill box is
// read once: it cannot change while the merge holds the user's input.
bool TForm1::MergeToFile(const QString& targetPath) {
  MergeResult result;
  {
    MergeProgress progress(this);
    MergeOptions options;
    options.insertMode = FInsertMode;
    const uint8_t fill = FillByteFromText(edtFill->text().toStdString());
    options.fillByte = [fill] { return fill; };
    options.configFiles = {CorePath(FCfgFileName), CorePath(AutoCfgFileName())};
    result = progress.Run(table_, CorePath(targetPath), options);
  }
  // A cancelled merge was the user's own choice and needs no box.
  if (!result.ok && !result.cancelled) {
    ShowMessageBox(this, QString::fromStdString(result.message), tr("错误"),
                   BoxIcon::Error);
  }
  return result.ok;
}

// Bound to no control, menu item or shortcut.
void TForm1::acSaveBinExecute() {}

}  // namespace quarvel
