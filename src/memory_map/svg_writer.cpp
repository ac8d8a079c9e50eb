// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_map/svg_writer.h"

#include "encoding/utf8_text.h"

namespace quarvel {

namespace {

// Printable ASCII without markup characters: the text as it stands, which
// numbers, colours and most names are.
bool PlainAscii(std::string_view text) {
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (c < 0x20 || c >= 0x7F || c == '&' || c == '<' || c == '>' || c == '"' || c == '\'') return false;
  }
  return true;
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string out;
  AppendXmlEscaped(out, text);
  return out;
}

void AppendXmlEscaped(std::string& out, std::string_view text) {
  if (PlainAscii(text)) {
    out += text;
    return;
  }
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = Utf8StepAt(text, pos);
    const char32_t c = step.valid ? step.code : U'\uFFFD';
    switch (c) {
      case '&': out += "&amp;"; break;
      case '<': out += "&lt;"; break;
      case '>': out += "&gt;"; break;
      case '"': out += "&quot;"; break;
      case '\'': out += "&apos;"; break;
      default:
        if ((c < 0x20 && c != '\t' && c != '\n' && c != '\r') || c == 0xFFFE || c == 0xFFFF) {
          static const char digits[] = "0123456789ABCDEF";
          out += "\\u";
          for (int shift = 12; shift >= 0; shift -= 4) out += digits[(c >> shift) & 0xF];
        } else if (step.valid) {
          out.append(text.substr(pos, step.length));
        } else {
          out += "\xEF\xBF\xBD";
        }
    }
    pos += step.length;
  }
}

namespace svg {

std::string Num(double v) {
  long long tenths = static_cast<long long>(v * 10 + (v < 0 ? -0.5 : 0.5));
  std::string s;
  if (tenths < 0) {
    s = "-";
    tenths = -tenths;
  }
  s += std::to_string(tenths / 10);
  if (tenths % 10) s += "." + std::to_string(tenths % 10);
  return s;
}

template <typename Range>
void Writer::Start(const char* tag, const Range& attrs) {
  out_ += "<";
  out_ += tag;
  for (const auto& [name, value] : attrs) {
    out_ += ' ';
    out_ += name;
    out_ += "=\"";
    AppendXmlEscaped(out_, value);
    out_ += '"';
  }
}

void Writer::Open(const char* tag, Attrs attrs) {
  Start(tag, attrs);
  out_ += ">";
}

void Writer::Open(const char* tag, const AttrList& attrs) {
  Start(tag, attrs);
  out_ += ">";
}

void Writer::Close(const char* tag) {
  out_ += "</";
  out_ += tag;
  out_ += ">";
}

void Writer::Leaf(const char* tag, Attrs attrs) {
  Start(tag, attrs);
  out_ += "/>";
}

void Writer::Leaf(const char* tag, const AttrList& attrs) {
  Start(tag, attrs);
  out_ += "/>";
}

void Writer::Element(const char* tag, Attrs attrs, std::string_view content) {
  Open(tag, attrs);
  AppendXmlEscaped(out_, content);
  Close(tag);
}

void Writer::Element(const char* tag, const AttrList& attrs, std::string_view content) {
  Open(tag, attrs);
  AppendXmlEscaped(out_, content);
  Close(tag);
}

}  // namespace svg

}  // namespace quarvel
