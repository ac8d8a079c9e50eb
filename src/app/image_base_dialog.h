// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The image base: the address that byte 0 of the image stands for. Intel HEX,
// S-record and ELF files are placed at their own address less it, and
// records written from the image carry it again.

#include <cstdint>

class QWidget;

namespace quarvel {

// Asks for the base in a small dialog of the window's look, starting from
// `base`; false when the user cancels.
bool AskImageBase(QWidget* owner, uint32_t& base);

}  // namespace quarvel
