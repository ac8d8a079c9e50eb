// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCoreApplication>
#include <QLineEdit>

#include "app/core_path.h"
#include "app/file_dialog.h"
#include "app/file_table_view.h"
#include "app/main_form.h"
#include "app/merge_progress.h"
#include "app/message_box.h"
#include "alloc/address_assignment.h"
#include "app/off_thread.h"
#include "image/image_writer.h"
#include "image/merge_preparation.h"
#include "language/message.h"
#include "sources/source_layout.h"
#include "table/source_file.h"

namespace quarvel {

namespace {

// The files a merge would leave out, up to ten by name, and the question.
QString MissingSourcesQuestion(const std::vector<UnreadableSource>& sources) {
  constexpr size_t kNamesShown = 10;
  QString text = TForm1::tr("下列源文件不存在或无法读取，合并时将被略去（按空文件处理）：\n");
  for (size_t i = 0; i < sources.size() && i < kNamesShown; ++i) text += QString::fromStdString(sources[i].path) + u'\n';
  if (sources.size() > kNamesShown) text += TForm1::tr("……另外还有 %1 个文件。\n").arg(sources.size() - kNamesShown);
  return text + TForm1::tr("\n是否仍然合并？");
}

// The data a merge would lose, up to ten stretches by name, and the
// question; the default answer writes nothing.
QString LossQuestion(const std::vector<FileLoss>& losses) {
  constexpr size_t kShown = 10;
  QString text = TForm1::tr("下列源文件的数据不会完整写入映像：\n");
  for (size_t i = 0; i < losses.size() && i < kShown; ++i) {
    text += QString::fromStdString(Worded(LossMessage(losses[i]))) + u'\n';
  }
  if (losses.size() > kShown) text += TForm1::tr("……另外还有 %1 处。\n").arg(losses.size() - kShown);
  return text + TForm1::tr("\n是否仍然合并？");
}

}  // namespace

void TForm1::acMergeExecute() {
  if (RowCount() <= 2 && !IsExistingFile(table_.SourcePath(1))) return;
  if (!SelectTargetFile()) return;
  // Goes on after an overlap warning too: the table is merged as it stands.
  RebuildAddresses();
  const std::vector<UnreadableSource> missing = UnreadableSources(table_);
  // A data file that is there but broken is not left out as a missing one
  // would be: the merge refuses it, so it is named now, with its line.
  for (const UnreadableSource& source : missing) {
    if (const SourceLayout layout = ReadSourceLayout(source.path); !layout.error.empty()) {
      ShowMessageBox(this, layout.error, tr("错误"), BoxIcon::Error);
      return;
    }
  }
  // An image without a listed file is written only when the user says so.
  if (!missing.empty() && !AskQuestion(this, MissingSourcesQuestion(missing), tr("警告"))) return;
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
  MergeOptions options;
  options.insertMode = FInsertMode;
  options.base = FImageBase;
  const uint8_t fill = FillByteFromText(edtFill->text().toStdString());
  options.fillByte = [fill] { return fill; };
  options.configFiles = {CorePath(FCfgFileName), CorePath(AutoCfgFileName())};
  const std::string target = CorePath(targetPath);
  // A .hex or .srec name gets records, as quarvel-cli writes for it.
  options.format = FormatOfTargetName(target);
  // The overlap warning was shown: what locked files lose to each other is
  // known; any other loss is asked about, and so is a raw image that would
  // start with 16 MiB of fill because a record or ELF file sits at its own
  // address.
  Preparation prepared;
  RunOffThread([&] { prepared = PrepareMerge(table_, target, options, {.overlapAccepted = true, .placedByUser = {}}); });
  MergeResult result;
  if (prepared.failure.kind != MergeFailure::Kind::None) {
    result.failure = prepared.failure;
    result.message = MergeFailureMessage(prepared.failure);
  } else if (!prepared.losses.empty() && !AskQuestion(this, LossQuestion(prepared.losses), tr("警告"))) {
    return false;
  } else if (prepared.hugeFill &&
             !AskQuestion(this,
                          QString::fromStdString(Worded(HugeFillMessage(*prepared.hugeFill, /*suggestBase=*/false))) +
                              tr("\n是否仍然合并？"),
                          tr("警告"))) {
    return false;
  } else {
    MergeProgress progress(this);
    result = progress.Run(prepared, target, options);
  }
  // A cancelled merge was the user's own choice and needs no box; a Cancel
  // that came once the files were going in place did not undo them, and
  // the user must not take the old files for still there.
  if (!result.ok && !result.cancelled) {
    ShowMessageBox(this, result.message, tr("错误"), BoxIcon::Error);
  } else if (result.ok && result.cancelRefused) {
    ShowMessageBox(this, tr("取消时合并已经完成：目标文件\"%1\"及其报告已写入。").arg(targetPath), tr("警告"),
                   BoxIcon::Warning);
  }
  return result.ok;
}

// Bound to no control, menu item or shortcut.
void TForm1::acSaveBinExecute() {}

}  // namespace quarvel
