// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text_conversion.h"

#include <algorithm>

#include "platform/text_units.h"
#include "platform/win32_support.h"

namespace quarvel {

namespace {

constexpr UINT kCodePage936 = 936;

// Bytes in `from` to UTF-16, refusing anything that is not a character.
bool ToWide(UINT from, std::string_view in, std::wstring& out) {
  out.clear();
  if (in.empty()) return true;
  const int n = ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()),
                                      nullptr, 0);
  if (n <= 0) return false;
  out.resize(static_cast<size_t>(n));
  ::MultiByteToWideChar(from, MB_ERR_INVALID_CHARS, in.data(), static_cast<int>(in.size()), out.data(), n);
  return true;
}

// UTF-16 to `to`, refusing characters the code page lacks (no "best fit"
// look-alikes: a look-alike is not the name the user typed).
bool FromWide(UINT to, std::wstring_view in, std::string& out) {
  out.clear();
  if (in.empty()) return true;
  const DWORD flags = to == CP_UTF8 ? WC_ERR_INVALID_CHARS : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* const usedDefaultPtr = to == CP_UTF8 ? nullptr : &usedDefault;
  const int n = ::WideCharToMultiByte(to, flags, in.data(), static_cast<int>(in.size()), nullptr, 0, nullptr,
                                      usedDefaultPtr);
  if (n <= 0 || usedDefault) return false;
  out.resize(static_cast<size_t>(n));
  ::WideCharToMultiByte(to, flags, in.data(), static_cast<int>(in.size()), out.data(), n, nullptr,
                        usedDefaultPtr);
  return !usedDefault;
}

// Converts the whole text in one call when it is clean, otherwise unit by
// unit, so one bad character costs one replacement and the rest survives.
template <typename Convert, typename UnitLength>
std::string ByUnits(std::string_view in, std::string_view replacement, Convert convert, UnitLength unitLength) {
  std::string out;
  if (convert(in, out)) return out;
  out.clear();
  std::string part;
  for (size_t i = 0; i < in.size();) {
    const size_t len = std::min(in.size() - i, std::max<size_t>(1, unitLength(in.data() + i, in.size() - i)));
    if (convert(in.substr(i, len), part)) {
      out += part;
    } else {
      out += replacement;
    }
    i += len;
  }
  return out;
}

}  // namespace

std::string Utf8ToCodePage936(std::string_view utf8) {
  return ByUnits(utf8, "?",
                 [](std::string_view in, std::string& out) {
                   std::wstring wide;
                   return ToWide(CP_UTF8, in, wide) && FromWide(kCodePage936, wide, out);
                 },
                 Utf8UnitLength);
}

std::string CodePage936ToUtf8(std::string_view bytes) {
  return ByUnits(bytes, "?",
                 [](std::string_view in, std::string& out) {
                   std::wstring wide;
                   return ToWide(kCodePage936, in, wide) && FromWide(CP_UTF8, wide, out);
                 },
                 GbkUnitLength);
}

std::u16string Utf8ToUtf16Units(std::string_view utf8) {
  std::wstring wide;
  if (ToWide(CP_UTF8, utf8, wide)) return std::u16string(wide.begin(), wide.end());
  // A malformed sequence becomes U+FFFD.
  std::u16string out;
  for (size_t i = 0; i < utf8.size();) {
    const size_t len = std::max<size_t>(1, Utf8UnitLength(utf8.data() + i, utf8.size() - i));
    if (ToWide(CP_UTF8, utf8.substr(i, len), wide)) {
      out.append(wide.begin(), wide.end());
    } else {
      out += u'\uFFFD';
    }
    i += len;
  }
  return out;
}

}  // namespace quarvel
