// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/main_form.h"

#include "alloc/address_assignment.h"
#include "app/message_box.h"
#include "app/source_sizes.h"

namespace quarvel {

namespace {

// The overlap warning, with the two files and their addresses under it.
void ShowOverlapWarning(QWidget* owner, const LockedOverlap& overlap) {
  ShowMessageBox(owner, Message(kMsgLockedOverlap), TForm1::tr("警告"), BoxIcon::Warning,
                 Message("{}\n{}", LockedFileMessage(overlap.earlier), LockedFileMessage(overlap.later)));
}

}  // namespace

// Sizes are read on a thread of their own first; the table is written here,
// on the window's thread.
bool TForm1::UpdateAddresses(bool Check) {
  const SourceSizes sizes = Check ? SourceSizes() : SourceSizes::ReadOffThread(table_);
  return quarvel::UpdateAddresses(
      table_, FInsertMode, Check,
      [this](const LockedOverlap& overlap) {
        ShowOverlapWarning(this, overlap);
        TakeFocus();
      },
      sizes.Lookup());
}

void TForm1::RebuildAddresses() {
  const SourceSizes sizes = SourceSizes::ReadOffThread(table_);
  quarvel::RebuildAddresses(
      table_, FInsertMode,
      [this](const LockedOverlap& overlap) {
        ShowOverlapWarning(this, overlap);
        TakeFocus();
      },
      sizes.Lookup());
}

void TForm1::acReMapExecute() { RebuildAddresses(); }

void TForm1::acOrgRowsExecute() { RestoreRowOrder(table_); }

}  // namespace quarvel
