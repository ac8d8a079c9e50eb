// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// File names as the system hands them over (any bytes but "/" and NUL):
// which ones the table takes and our outputs may have, and a printable form
// of any of them for messages and listings.

#include <optional>
#include <string>
#include <string_view>

#include "language/message.h"

namespace quarvel {

enum class NameFault {
  NotUtf8,           // a configuration could not store it and read it back
  ControlCharacter,  // C0 (CR, LF, TAB...), DEL or C1: could forge lines
};

// nullopt for a name the table can hold. Bytes that are not UTF-8 are
// reported before control characters.
std::optional<NameFault> CheckFileName(std::string_view name);

// The fault as the user is told it, beginning with "文件名"
// ("文件名含有控制字符（如换行符）").
Message NameFaultMessage(NameFault fault);

// The name on one line and readable: control characters escaped as "\n",
// "\r", "\t", "\x1B" (C0, DEL) or "\u0085" (C1, and the line and paragraph
// separators U+2028/U+2029), bytes that are not UTF-8 as "\xFF". Any other
// name comes back unchanged.
std::string PrintableName(std::string_view name);

}  // namespace quarvel
