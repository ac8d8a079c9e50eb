// SPDX-License-Identifier: GPL-3.0-or-later
#include "memory_map/svg_writer.h"

#include <array>
#include <cstring>

#include "encoding/utf8_text.h"

namespace quarvel {

namespace {

// Printable ASCII without markup characters, DEL, tab and line breaks: the
// bytes that stand as they are in an attribute or in character data.
constexpr std::array<bool, 128> kPlain = [] {
  std::array<bool, 128> plain{};
  for (int c = 0x20; c < 0x80; ++c) plain[c] = c != '&' && c != '<' && c != '>' && c != '"' && c != '\'';
  // The other control characters below 0x20 stay false and end up as code escapes.
  plain['\t'] = plain['\n'] = plain['\r'] = true;
  return plain;
}();

// \uXXXX for a character XML cannot carry.
char* WriteCodeEscape(char* out, char32_t c) {
  static const char digits[] = "0123456789ABCDEF";
  *out++ = '\\';
  *out++ = 'u';
  for (int shift = 12; shift >= 0; shift -= 4) *out++ = digits[(c >> shift) & 0xF];
  return out;
}

char* WriteLiteral(char* out, std::string_view text) {
  std::memcpy(out, text.data(), text.size());
  return out + text.size();
}

}  // namespace

std::string XmlEscaped(std::string_view text) {
  std::string out;
  AppendXmlEscaped(out, text);
  return out;
}

void AppendXmlEscaped(std::string& out, std::string_view text) {
  const size_t start = out.size();
  // Sized for the worst case, then cut back to the written end. The resize may move the string, so
  // text must not point into out.
  out.resize(start + kXmlEscapedGrowth * text.size());
  char* const end = WriteXmlEscaped(out.data() + start, text);
  out.resize(static_cast<size_t>(end - out.data()));
}

char* WriteXmlEscaped(char* out, std::string_view text) {
  for (size_t pos = 0; pos < text.size();) {
    // A plain char can be negative, which would pass the test below and index kPlain out of range.
    const auto c = static_cast<unsigned char>(text[pos]);
    if (c < 0x80) {
      ++pos;
      if (kPlain[c]) {
        *out++ = static_cast<char>(c);
        continue;
      }
      switch (c) {
        case '&': out = WriteLiteral(out, "&amp;"); break;
        case '<': out = WriteLiteral(out, "&lt;"); break;
        case '>': out = WriteLiteral(out, "&gt;"); break;
        case '"': out = WriteLiteral(out, "&quot;"); break;
        case '\'': out = WriteLiteral(out, "&apos;"); break;
        // Only control characters get here: the markup characters have their cases above and the
        // rest are plain.
        default: out = WriteCodeEscape(out, c);
      }
      continue;
    }
    // A byte from 0x80 up belongs to a longer sequence, which is judged and copied as a whole. The
    // loop relies on step.length being at least 1 for invalid bytes too.
    const Utf8Step step = Utf8StepAt(text, pos);
    if (!step.valid)
      out = WriteLiteral(out, "\xEF\xBF\xBD");
    else if (step.code == 0xFFFE || step.code == 0xFFFF)
      out = WriteCodeEscape(out, step.code);
    else
      out = WriteLiteral(out, text.substr(pos, step.length));
    pos += step.length;
  }
  return out;
}

namespace svg {

std::string Num(double v) {
  char text[kNumRoom];
  return std::string(text, WriteNum(text, v));
}

char* WriteNum(char* out, double v) {
  // The cast cuts toward zero, so adding half with the sign of v rounds halves away from zero:
  // 1.25 gives 13 and "1.3", -1.25 gives "-1.3". -0.04 gives 0 and so "0", never "-0". v must be
  // finite and its tenfold must fit a long long.
  long long tenths = static_cast<long long>(v * 10 + (v < 0 ? -0.5 : 0.5));
  if (tenths < 0) {
    *out++ = '-';
    tenths = -tenths;
  }
  char digits[20];
  int n = 0;
  // Digits come out lowest first and are written back in reverse. The loop runs at least once, so
  // 0.4 gets its leading zero.
  long long whole = tenths / 10;
  do {
    digits[n++] = static_cast<char>('0' + whole % 10);
    whole /= 10;
  } while (whole);
  while (n) *out++ = digits[--n];
  // Whole numbers carry no decimal part: 12.0 is written as "12".
  if (tenths % 10) {
    *out++ = '.';
    *out++ = static_cast<char>('0' + tenths % 10);
  }
  return out;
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

// No record of open elements is kept, so the caller has to close them in the right order.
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
