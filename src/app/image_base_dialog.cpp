// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/image_base_dialog.h"

#include <QCoreApplication>
#include <QDialog>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRegularExpressionValidator>
#include <QVBoxLayout>

#include "app/design_font.h"
#include "hex/hex_text.h"

namespace quarvel {

namespace {

// Asks for a 32-bit address in a modal dialog that lives only as long as the call. Tr() looks the
// texts up under the same context that the QT_TRANSLATE_NOOP marks in AskImageBase() name; the two
// have to stay equal or the translations are not found.
QString Tr(const char* text) { return QCoreApplication::translate("quarvel::ImageBaseDialog", text); }

}  // namespace

// base is both the start value and the result. It is written only after OK, so when this returns
// false the caller's value is unchanged. The validator allows eight digits at most, so the largest
// entry, FFFFFFFF, still fits in 32 bits.
bool AskImageBase(QWidget* owner, uint32_t& base) {
  QDialog dialog(owner);
  dialog.setObjectName(QStringLiteral("ImageBaseDialog"));
  dialog.setWindowTitle(Tr(QT_TRANSLATE_NOOP("quarvel::ImageBaseDialog", "映像基地址")));
  dialog.setFont(DesignFont(QStringLiteral("Tahoma"), 11));
  auto* text = new QLabel(Tr(QT_TRANSLATE_NOOP("quarvel::ImageBaseDialog",
                                                "映像第 0 字节对应的地址（十六进制）。\n"
                                                "HEX、S-record 和 ELF 文件按其地址减去基地址放入映像。")),
                          &dialog);
  auto* edit = new QLineEdit(QString::fromStdString(FormatHex(base, 8)), &dialog);
  edit->setObjectName(QStringLiteral("edtImageBase"));
  // Typed as the offset box takes numbers: hexadecimal digits, 0x allowed.
  edit->setValidator(new QRegularExpressionValidator(QRegularExpression(QStringLiteral("(0[xX])?[0-9A-Fa-f]{0,8}")), edit));
  auto* buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, &dialog);
  buttons->button(QDialogButtonBox::Ok)->setText(Tr(QT_TRANSLATE_NOOP("quarvel::ImageBaseDialog", "确定")));
  buttons->button(QDialogButtonBox::Cancel)->setText(Tr(QT_TRANSLATE_NOOP("quarvel::ImageBaseDialog", "取消")));
  QObject::connect(buttons, &QDialogButtonBox::accepted, &dialog, &QDialog::accept);
  QObject::connect(buttons, &QDialogButtonBox::rejected, &dialog, &QDialog::reject);
  auto* layout = new QVBoxLayout(&dialog);
  layout->addWidget(text);
  layout->addWidget(edit);
  layout->addWidget(buttons);
  // Fixed only after the layout holds all its widgets, as the size hint is worked out from them.
  dialog.setFixedSize(dialog.sizeHint());
  edit->selectAll();
  if (dialog.exec() != QDialog::Accepted) return false;
  base = HexStrToInt(edit->text().toStdString());
  return true;
}

}  // namespace quarvel
