// SPDX-License-Identifier: GPL-3.0-or-later
#include <QCheckBox>
#include <QCursor>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QLineEdit>
#include <QMimeData>
#include <QUrl>

#include "app/core_path.h"
#include "app/file_dialog.h"
#include "app/file_table_model.h"
#include "app/file_table_view.h"
#include "app/image_base_dialog.h"
#include "app/main_form.h"
#include "app/message_box.h"
#include "encoding/utf8_text.h"
#include "hex/hex_text.h"
#include "sources/source_layout.h"
#include "table/add_file.h"

namespace quarvel {

namespace {

// The move buttons keep the pointer on the moved file's button.
constexpr int kPointerStep = FileTableView::kRowHeight;

// Table cells and the core's functions work with UTF-8 std::string, while widgets and dialogs hold
// QString; text crosses between them through these two. The way back is not exact for every input:
// fromStdString puts U+FFFD in place of bytes that are not UTF-8, so Q followed by S can name
// another file.
QString Q(const std::string& text) { return QString::fromStdString(text); }
std::string S(const QString& text) { return text.toStdString(); }

// The name on disk behind a file URL. toLocalFile() turns bytes that are not
// UTF-8 into U+FFFD, naming a file that does not exist; such a path is taken
// from its percent-encoded form instead, so the name check sees it as it is.
std::string LocalFileBytes(const QUrl& url) {
  // The fully encoded path is plain ASCII, so toLatin1() loses nothing, and decoding gives back
  // the raw bytes: "%FF" becomes the single byte 0xFF.
  const QByteArray bytes =
      QByteArray::fromPercentEncoding(url.path(QUrl::FullyEncoded).toLatin1());
  if (IsValidUtf8(bytes.toStdString())) return S(SystemPath(url.toLocalFile()));
  const QString host = url.host();
  return (host.isEmpty() ? std::string() : "//" + S(host)) + bytes.toStdString();
}

}  // namespace

// --- table operations ---

QString TForm1::GetCell(int col, int row) const { return Q(table_.GetCell(col, row)); }

void TForm1::SetCell(int col, int row, const QString& text) { table_.SetCell(col, row, S(text)); }

// The count includes the header, row 0. Files stand in rows 1 to RowCount() - 1, and a count of 2
// means a single file row.
int TForm1::RowCount() const { return table_.RowCount(); }

void TForm1::SetRowCount(int n) { table_.SetRowCount(n); }

void TForm1::AppendRow() { table_.AppendRow(); }

void TForm1::RemoveRow(int row) { table_.RemoveRow(row); }

void TForm1::MoveRow(int from, int to) { table_.MoveRow(from, to); }

void TForm1::SelectRow(int row) { asg->SelectRow(row); }

void TForm1::FocusCell(int col, int row) { asg->FocusCell(col, row); }

void TForm1::SetRowSelectMode(bool on) { asg->SetRowSelectMode(on); }

void TForm1::RenumberIndexColumn() { table_.RenumberIndexColumn(); }

void TForm1::SortRows(const std::vector<int>& keys) { table_.SortRows(keys); }

void TForm1::SetCellFontColor(int col, int row, CellColor color) {
  table_.SetCellFontColor(col, row, color);
}

void TForm1::AttachDataImage(int col, int row, int image) { table_.AttachDataImage(col, row, image); }

void TForm1::ClearFirstRow() { quarvel::ClearFirstRow(table_); }

// --- display and editing rules: the model's, read back for one cell ---

void TForm1::asgGetDisplText(int col, int row, QString& value) const { value = GetCell(col, row); }

// Row 0 has no model index of its own here; its alignment comes from the model's header data. A
// missing value reads as 0, which is no alignment flag.
void TForm1::asgGetAlignment(int col, int row, Qt::Alignment& align) const {
  const QVariant rule = row == 0 ? model_->headerData(col, Qt::Horizontal, Qt::TextAlignmentRole)
                                 : ModelCell(col, row).data(Qt::TextAlignmentRole);
  align = Qt::Alignment(rule.toInt());
}

// Only ever withdraws permission: for an editable cell, canEdit keeps the value the caller gave
// it.
void TForm1::asgCanEditCell(int col, int row, bool& canEdit) const {
  if (!(ModelCell(col, row).flags() & Qt::ItemIsEditable)) canEdit = false;
}

void TForm1::asgGetEditorType(int col, int row, EditorKind& kind) const {
  kind = static_cast<EditorKind>(ModelCell(col, row).data(FileTableModel::EditorKindRole).toInt());
}

QModelIndex TForm1::ModelCell(int col, int row) const {
  return model_->index(FileTableModel::ModelRow(row), col);
}

// --- adding files ---

bool TForm1::SelectSourceFile() {
  // OpenDialog is shared with the loading of configurations, so name, filter, extension and title
  // are all set again before it runs. FBinFileName changes only once the user confirms; a cancel
  // keeps the previous choice.
  OpenDialog->FileName = FBinFileName;
  OpenDialog->Filter = QStringLiteral("Bin File (*.bin)|*.bin|Hex File (*.hex)|*.hex|Any file (*.*)|*.*");
  OpenDialog->DefaultExt = QStringLiteral("Bin");
  OpenDialog->Title = tr("打开二进制源文件");
  if (!OpenDialog->Execute(this)) return false;
  FBinFileName = OpenDialog->FileName;
  return true;
}

void TForm1::acOpenBinExecute() {
  if (SelectSourceFile()) edtBinPath->setText(FBinFileName);
}

// The lock tick serves one add. It is cleared afterwards even when the file was refused, because
// AddBinFile reports no result.
void TForm1::acAddNewRowExecute() {
  if (edtBinPath->text().isEmpty()) return;
  const bool lock = chkLockOffset->isChecked();
  const uint32_t offset = HexStrToInt(S(edtOffset->text()));
  const QString path = edtBinPath->text();
  AddBinFile(path, offset, lock);
  if (chkLockOffset->isChecked()) chkLockOffset->setChecked(false);
}

void TForm1::AddBinFile(const QString& fileName, uint32_t offset, bool lock) {
  AddPath(S(fileName), offset, lock, /*cameAsText=*/true);
}

// The common end of the path box and of drops. The core decides and changes the table; this turns
// its outcome into either one message box or the selection of the new row, and gives the focus
// back in each case.
void TForm1::AddPath(const std::string& path, uint32_t offset, bool lock, bool cameAsText) {
  // An Intel HEX, S-record or ELF file goes to its own lowest address unless
  // the lock box puts it at the typed offset.
  Message refusal;
  AddOutcome outcome = quarvel::AddBinFile(table_, path, offset, lock, FImageBase, &refusal);
  // A name from the browse dialog or the path box that was not UTF-8 on disk
  // now holds U+FFFD and names no file: say why rather than that it is missing.
  if (outcome == AddOutcome::FileMissing && cameAsText &&
      Q(path).contains(QChar::ReplacementCharacter)) {
    // A dropped path is left as FileMissing: it came as bytes, so a U+FFFD in a valid name is a
    // character the name really has.
    outcome = AddOutcome::NameNotUtf8;
  }
  switch (outcome) {
    case AddOutcome::TooManyFiles:
      ShowMessageBox(this, Message(kMsgTooManyFiles), tr("警告"), BoxIcon::Error);
      TakeFocus();
      return;
    case AddOutcome::FileMissing:
      ShowMessageBox(this, Message(kMsgFileMissing), tr("错误"), BoxIcon::Error);
      TakeFocus();
      return;
    case AddOutcome::NameNotUtf8:
    case AddOutcome::NameHasControl:
      ShowMessageBox(this, NameRefusalMessage(outcome, path), tr("错误"), BoxIcon::Error);
      TakeFocus();
      return;
    case AddOutcome::SourceRefused:
      ShowMessageBox(this, refusal, tr("错误"), BoxIcon::Error);
      TakeFocus();
      return;
    case AddOutcome::Added:
      // The last row is taken as the added one: with RowCount() at 2 that is row 1, the first
      // below the header.
      SelectRow(RowCount() - 1);
      TakeFocus();
      return;
  }
}

int TForm1::GetMaxIndex() const { return quarvel::GetMaxIndex(table_); }

void TForm1::SetRowData(int index, const QString& fileName, uint32_t offset, bool lock) {
  quarvel::SetRowData(table_, index, S(fileName), offset, lock);
}

// Paths arrive whole: a path cut to a fixed length would name another file.
void TForm1::WMDropFiles(const std::vector<std::string>& paths) {
  // The whole drop is counted before the first file is added, so one that is too large adds
  // nothing instead of a part of itself.
  if (!DropFitsLimit(table_, static_cast<int>(paths.size()))) {
    ShowMessageBox(this, Message(kMsgDropTooMany), tr("警告"), BoxIcon::Warning);
    TakeFocus();
    return;
  }
  for (const std::string& path : paths) {
    // Read again for each path, since the tick is cleared after the first. Of three files dropped
    // with the box ticked, the first is locked at the typed offset and the other two are added
    // unlocked.
    const bool lock = chkLockOffset->isChecked();
    const uint32_t offset = HexStrToInt(S(edtOffset->text()));
    AddPath(path, offset, lock, /*cameAsText=*/false);
    if (chkLockOffset->isChecked()) chkLockOffset->setChecked(false);
  }
}

// One local file is enough to accept the drag; dropEvent then leaves out the URLs that are not
// local.
void TForm1::dragEnterEvent(QDragEnterEvent* event) {
  const QList<QUrl> urls = event->mimeData()->urls();
  for (const QUrl& url : urls) {
    if (url.isLocalFile()) {
      event->acceptProposedAction();
      return;
    }
  }
  event->ignore();
}

void TForm1::dropEvent(QDropEvent* event) {
  // The queued call below captures its own copy of this list, as the event and this function are
  // over by the time it runs.
  std::vector<std::string> paths;
  for (const QUrl& url : event->mimeData()->urls())
    if (url.isLocalFile()) paths.push_back(LocalFileBytes(url));
  if (paths.empty()) {
    event->ignore();
    return;
  }
  event->acceptProposedAction();
  // The drop is finished with its source first; the files, and any boxes
  // they bring, follow right after.
  QMetaObject::invokeMethod(this, [this, paths]() { WMDropFiles(paths); }, Qt::QueuedConnection);
}

// --- row interaction ---

void TForm1::asgClickCell(int row, int col) {
  // FRowSelectMode mirrors the grid's mode, so the two are changed together. Name and offset cells
  // are passed over because a double click edits them. Mind the argument order: the click handlers
  // take (row, col), the cell functions (col, row).
  if (col == colFileName || col == colOffset || row <= 0 || FRowSelectMode) return;
  SetRowSelectMode(true);
  FRowSelectMode = true;
}

void TForm1::asgExit() {
  if (FRowSelectMode) return;
  SetRowSelectMode(true);
  FRowSelectMode = true;
}

void TForm1::asgDblClickCell(int row, int col) {
  if (row <= 0) return;
  switch (col) {
    case colFileName:
    case colOffset:
      // Already in cell mode, the double click belongs to the editing under way, and the focus
      // stays where it is.
      if (!FRowSelectMode) return;
      SetRowSelectMode(false);
      FRowSelectMode = false;
      FocusCell(colOffset, row);
      FocusCell(col, row);
      return;
    case colLock:
      // Only "0" turns into "1"; any other content, an empty cell included, becomes "0".
      SetCell(colLock, row, GetCell(colLock, row) == QLatin1String("0") ? QStringLiteral("1")
                                                                        : QStringLiteral("0"));
      return;
    case colMoveUp:
      // Row 1 is the first file and cannot go up, as it would change places with the header.
      if (row < 2) return;
      MoveRow(row, row - 1);
      SelectRow(row - 1);
      QCursor::setPos(QCursor::pos() - QPoint(0, kPointerStep));
      return;
    case colMoveDown:
      // With four rows, row 2 can move to 3, but row 3 is the last and stays.
      if (row >= RowCount() - 1) return;
      MoveRow(row, row + 1);
      SelectRow(row + 1);
      QCursor::setPos(QCursor::pos() + QPoint(0, kPointerStep));
      return;
    case colDelete:
      // The last file row is emptied rather than removed, so the table keeps its header and one
      // row to work with.
      if (RowCount() <= 2)
        ClearFirstRow();
      else
        RemoveRow(row);
      return;
    default:
      return;
  }
}

// Names are stored at each change. Offsets are not, since a half-typed number would be rewritten
// under the user; asgEditCellDone deals with them.
void TForm1::asgEditChange(int col, int row, const QString& text) {
  if (col == colFileName) SetCell(colFileName, row, text);
}

void TForm1::asgEllipsClick(int col, int row, QString& text) {
  // The column is tested first, so no dialog opens for other cells. A cancel leaves cell, colour
  // and text alone.
  if (col != colFileName || !SelectSourceFile()) return;
  SetCell(colFileName, row, FBinFileName);
  SetCellFontColor(colFileName, row, clBlack);
  text = FBinFileName;
}

void TForm1::asgEditCellDone(int col, int row) {
  if (col != colOffset) return;
  // Works on what the cell holds, so the edited text must already be in the table. Parsing and
  // formatting it again gives equal offsets the same spelling.
  SetCell(colOffset, row, Q(FormatHex(HexStrToInt(S(GetCell(colOffset, row))), 8)));
}

void TForm1::asgAutoAddRow(int) { RenumberIndexColumn(); }

void TForm1::asgAutoInsertRow(int) { RenumberIndexColumn(); }

void TForm1::asgAutoDeleteRow(int) { RenumberIndexColumn(); }

void TForm1::acClearRowsExecute() {
  // Cutting the table to two rows still leaves row 1 with its old file, hence the clearing that
  // follows.
  SetRowCount(2);
  ClearFirstRow();
  RenumberIndexColumn();
}

void TForm1::acImageBaseExecute() {
  uint32_t base = FImageBase;
  if (!AskImageBase(this, base) || base == FImageBase) return;
  SourceReadings readings;
  // Needs the old and the new base together, so FImageBase is overwritten only afterwards. From
  // then on, added files and merges use the new one.
  RebaseDataRows(table_, FImageBase, base, readings);
  FImageBase = base;
}

}  // namespace quarvel
