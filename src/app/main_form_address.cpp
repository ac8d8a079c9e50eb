#include "app/main_form.h"

#include "alloc/address_assignment.h"
#include "app/message_box.h"

namespace quarvel {

namespace {

void ShowOverlapWarning(QWidget* owner) {
  ShowMessageBox(owner, QString::fromUtf8(kMsgLockedOverlap), QStringLiteral("警告"),
                 BoxIcon::Warning);
}

}  // namespace

bool TForm1::UpdateAddresses(bool Check) {
  return quarvel::UpdateAddresses(table_, FInsertMode, Check, [this] {
    ShowOverlapWarning(this);
    TakeFocus();
  });
}

void TForm1::RebuildAddresses() {
  quarvel::RebuildAddresses(table_, FInsertMode, [this] {
    ShowOverlapWarning(this);
    TakeFocus();
  });
}

void TForm1::acReMapExecute() { RebuildAddresses(); }

void TForm1::acOrgRowsExecute() { RestoreRowOrder(table_); }

}  // namespace quarvel
