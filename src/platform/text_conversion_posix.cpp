// SPDX-License-Identifier: GPL-3.0-or-later
#include "platform/text_conversion.h"

#include <iconv.h>

#include <algorithm>
#include <cerrno>
#include <stdexcept>

#include "platform/text_units.h"

namespace quarvel {

namespace {

// Converts one character at a time on failure so that a single unmappable
// character costs one "?" and the rest of the text survives.
class Converter {
 public:
  Converter(const char* to, const char* from) : cd_(iconv_open(to, from)) {
    if (cd_ == reinterpret_cast<iconv_t>(-1)) {
      throw std::runtime_error(std::string("iconv cannot convert ") + from + " to " + to);
    }
  }
  ~Converter() { iconv_close(cd_); }
  Converter(const Converter&) = delete;
  Converter& operator=(const Converter&) = delete;

  // `unitLength(p, n)` gives the length of the input unit at p to skip when
  // it cannot be converted; `replacement` is written in its place.
  template <typename UnitLength>
  std::string Run(std::string_view in, std::string_view replacement, UnitLength unitLength) {
    std::string out;
    out.reserve(in.size() * 2 + 8);
    char* src = const_cast<char*>(in.data());
    size_t srcLeft = in.size();
    char buffer[4096];
    iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    while (srcLeft > 0) {
      char* dst = buffer;
      size_t dstLeft = sizeof buffer;
      size_t rc = iconv(cd_, &src, &srcLeft, &dst, &dstLeft);
      out.append(buffer, dst - buffer);
      if (rc != static_cast<size_t>(-1)) continue;
      if (errno == E2BIG) continue;
      // EILSEQ or EINVAL: skip the offending unit.
      size_t skip = std::min(srcLeft, std::max<size_t>(1, unitLength(src, srcLeft)));
      src += skip;
      srcLeft -= skip;
      out.append(replacement);
      iconv(cd_, nullptr, nullptr, nullptr, nullptr);
    }
    return out;
  }

 private:
  iconv_t cd_;
};

}  // namespace

std::string Utf8ToCodePage936(std::string_view utf8) {
  // One converter per direction and thread: opening one for every text of
  // a large configuration costs more than converting it.
  thread_local Converter c("GBK", "UTF-8");
  return c.Run(utf8, "?", Utf8UnitLength);
}

std::string CodePage936ToUtf8(std::string_view bytes) {
  thread_local Converter c("UTF-8", "GBK");
  return c.Run(bytes, "?", GbkUnitLength);
}

std::u16string Utf8ToUtf16Units(std::string_view utf8) {
  thread_local Converter c("UTF-16LE", "UTF-8");
  std::string bytes = c.Run(utf8, std::string_view("\xFD\xFF", 2), Utf8UnitLength);
  std::u16string out(bytes.size() / 2, u'\0');
  for (size_t i = 0; i < out.size(); ++i) {
    out[i] = static_cast<char16_t>(static_cast<unsigned char>(bytes[2 * i]) |
                                   (static_cast<unsigned char>(bytes[2 * i + 1]) << 8));
  }
  return out;
}

}  // namespace quarvel
