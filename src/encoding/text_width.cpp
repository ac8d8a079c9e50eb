// SPDX-License-Identifier: GPL-3.0-or-later
#include "encoding/text_width.h"

#include <array>
#include <vector>

#include "encoding/utf8_text.h"

namespace quarvel {

namespace {

std::vector<char32_t> CodePoints(std::string_view text) {
  std::vector<char32_t> out;
  for (size_t pos = 0; pos < text.size();) {
    const Utf8Step step = Utf8StepAt(text, pos);
    out.push_back(step.valid ? step.code : U'\uFFFD');
    pos += step.length;
  }
  return out;
}

bool IsWide(char32_t c) {
  return (c >= 0x1100 && c <= 0x115F) || (c >= 0x2E80 && c <= 0xA4CF) ||
         (c >= 0xAC00 && c <= 0xD7A3) || (c >= 0xF900 && c <= 0xFAFF) ||
         (c >= 0xFE30 && c <= 0xFE4F) || (c >= 0xFF00 && c <= 0xFF60) ||
         (c >= 0xFFE0 && c <= 0xFFE6) || (c >= 0x1F300 && c <= 0x1F64F) ||
         (c >= 0x20000 && c <= 0x3FFFD) || c == U'…' || c == U'“' || c == U'”' || c == U'–';
}

constexpr double AsciiEms(char32_t c) {
  switch (c) {
    case 'i': case 'j': case 'l': case 'I': case '.': case ',': case ':': case ';':
    case '!': case '|': case '\'': case ' ': case '(': case ')': case '[': case ']':
      return 0.36;
    case 'f': case 't': case 'r': case '-': case '/': case '\\':
      return 0.45;
    case 'm': case 'w': case 'M': case 'W': case '@': case '%': case '&':
      return 0.92;
    default:
      return c >= 'A' && c <= 'Z' ? 0.72 : 0.62;
  }
}

// Ems of the ASCII characters, looked up: most of what is measured.
constexpr std::array<double, 128> kAsciiEms = [] {
  std::array<double, 128> ems{};
  for (char32_t c = 0; c < 128; ++c) ems[c] = AsciiEms(c);
  return ems;
}();

// Measured without a list of code points: most texts of a map are measured
// only to find that they fit.
double Width(std::string_view text, double fontSize) {
  double ems = 0;
  for (size_t pos = 0; pos < text.size();) {
    const auto byte = static_cast<unsigned char>(text[pos]);
    if (byte < 0x80) {
      ems += kAsciiEms[byte];
      ++pos;
      continue;
    }
    const Utf8Step step = Utf8StepAt(text, pos);
    ems += Ems(step.valid ? step.code : U'\uFFFD');
    pos += step.length;
  }
  return ems * fontSize;
}

}  // namespace

double Ems(char32_t c) {
  if (c >= 0x80) return IsWide(c) ? 1.0 : 0.7;
  return kAsciiEms[c];
}

double TextWidth(std::string_view text, double fontSize) { return Width(text, fontSize); }

bool Fits(std::string_view text, double fontSize, double maxWidth) {
  // No character is wider than an em, and none takes less than a byte.
  if (static_cast<double>(text.size()) * fontSize <= maxWidth) return true;
  return Width(text, fontSize) <= maxWidth;
}

std::string Elided(std::string_view text, double fontSize, double maxWidth) {
  if (Fits(text, fontSize, maxWidth)) return std::string(text);
  const std::vector<char32_t> cps = CodePoints(text);
  const double budget = maxWidth - Ems(U'…') * fontSize;
  size_t head = 0, tail = 0;
  double used = 0;
  while (head + tail < cps.size()) {
    // Head and tail take turns, the head a little ahead.
    const bool takeHead = used <= 0 || (head <= tail * 3 / 2 + 1);
    const char32_t c = takeHead ? cps[head] : cps[cps.size() - 1 - tail];
    const double w = Ems(c) * fontSize;
    if (used + w > budget) break;
    used += w;
    (takeHead ? head : tail)++;
  }
  std::string out;
  for (size_t i = 0; i < head; ++i) AppendUtf8(out, cps[i]);
  out += "…";
  for (size_t i = cps.size() - tail; i < cps.size(); ++i) AppendUtf8(out, cps[i]);
  return out;
}

}  // namespace quarvel
