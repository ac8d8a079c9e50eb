// SPDX-License-Identifier: GPL-3.0-or-later
#include "table/file_name.h"

#include <cstdio>

#include "encoding/utf8_text.h"

namespace quarvel {

namespace {

// Decides which file names the table accepts and makes a one-line readable form of any name. Both
// paths walk the text one UTF-8 step at a time and share this control test; the check stops at the
// first fault, while the printable form escapes what it meets and goes on.
bool IsControl(char32_t c) { return c < 0x20 || c == 0x7F || (c >= 0x80 && c <= 0x9F); }

std::string Escaped(const char* format, unsigned value) {
  char buf[12];
  std::snprintf(buf, sizeof buf, format, value);
  return buf;
}

}  // namespace

std::optional<NameFault> CheckFileName(std::string_view name) {
  // Tested first so that the loop below only meets whole, valid characters.
  if (!IsValidUtf8(name)) return NameFault::NotUtf8;
  for (size_t pos = 0; pos < name.size();) {
    const Utf8Step step = Utf8StepAt(name, pos);
    if (IsControl(step.code)) return NameFault::ControlCharacter;
    pos += step.length;
  }
  return std::nullopt;
}

Message NameFaultMessage(NameFault fault) {
  return Message(fault == NameFault::NotUtf8 ? "文件名不是有效的 UTF-8 编码" : "文件名含有控制字符（如换行符）");
}

std::string PrintableName(std::string_view name) {
  // Most names are printable ASCII, which stands as it is.
  size_t plain = 0;
  while (plain < name.size() && name[plain] >= 0x20 && name[plain] < 0x7F) ++plain;
  if (plain == name.size()) return std::string(name);
  std::string out;
  out.reserve(name.size());
  out.append(name.substr(0, plain));
  for (size_t pos = plain; pos < name.size();) {
    const Utf8Step step = Utf8StepAt(name, pos);
    if (!step.valid) {
      for (size_t i = 0; i < step.length; ++i) {
        out += Escaped("\\x%02X", static_cast<unsigned char>(name[pos + i]));
      }
    } else if (step.code == '\n') {
      out += "\\n";
    } else if (step.code == '\r') {
      out += "\\r";
    } else if (step.code == '\t') {
      out += "\\t";
    } else if (step.code < 0x20 || step.code == 0x7F) {
      out += Escaped("\\x%02X", step.code);
    } else if (IsControl(step.code) || step.code == 0x2028 || step.code == 0x2029) {
      out += Escaped("\\u%04X", step.code);
    } else {
      out.append(name.substr(pos, step.length));
    }
    pos += step.length;
  }
  return out;
}

}  // namespace quarvel
