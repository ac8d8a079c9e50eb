// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Writing SVG documents as text: elements with escaped attributes and
// content, and numbers as drawings need them, the same bytes on every system.

#include <initializer_list>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace quarvel {

// A text as XML character data or attribute value: markup characters
// escaped; characters XML cannot carry shown as \uXXXX, bytes that are not
// UTF-8 as U+FFFD.
std::string XmlEscaped(std::string_view text);
// The same appended to `out`.
void AppendXmlEscaped(std::string& out, std::string_view text);
// The same written at `out`, which has room for kXmlEscapedGrowth bytes per
// byte of `text`; returns the end of what it wrote.
inline constexpr size_t kXmlEscapedGrowth = 6;
char* WriteXmlEscaped(char* out, std::string_view text);

namespace svg {

// One decimal at most, whatever the C locale says about decimal points.
std::string Num(double v);
// The same written at `out`, which has room for kNumRoom bytes; returns
// the end of what it wrote.
inline constexpr size_t kNumRoom = 24;
char* WriteNum(char* out, double v);

using Attrs = std::initializer_list<std::pair<const char*, std::string>>;
using AttrList = std::vector<std::pair<const char*, std::string>>;

// Appends elements to one document, attributes in the order given.
class Writer {
 public:
  void Open(const char* tag, Attrs attrs = {});
  void Open(const char* tag, const AttrList& attrs);
  void Close(const char* tag);
  void Leaf(const char* tag, Attrs attrs);
  void Leaf(const char* tag, const AttrList& attrs);
  void Element(const char* tag, Attrs attrs, std::string_view content);
  void Element(const char* tag, const AttrList& attrs, std::string_view content);
  void Raw(std::string_view text) { out_ += text; }
  std::string Take() { return std::move(out_); }

 private:
  template <typename Range>
  void Start(const char* tag, const Range& attrs);
  std::string out_;
};

}  // namespace svg

}  // namespace quarvel
