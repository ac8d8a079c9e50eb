// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// A small, strict XML reader for the memory map tests: it refuses what a
// browser's XML parser refuses (unescaped markup characters, unknown
// entities, mismatched or duplicate names, bytes that are not UTF-8,
// characters XML cannot carry) and gives back the element tree with the
// entities resolved, so tests check the map as a document, not as pixels.

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace svgtest {

// Attribute order in the source is not kept, since the map sorts by key. Pieces of text around
// children are appended to one string, so the places where children stood are not recorded.
struct Node {
  std::string name;
  std::map<std::string, std::string> attrs;
  std::vector<Node> children;
  std::string text;  // the node's own character data, entities resolved

  // A missing attribute and one set to "" both give an empty string; Has tells them apart.
  std::string Attr(const std::string& key) const {
    auto it = attrs.find(key);
    return it == attrs.end() ? std::string() : it->second;
  }
  bool Has(const std::string& key) const { return attrs.count(key) != 0; }
  // Own text and that of every descendant, in document order.
  std::string AllText() const {
    std::string all = text;
    for (const Node& c : children) all += c.AllText();
    return all;
  }
  // Descendants (not itself) with this element name and, when given, class.
  std::vector<const Node*> Find(const std::string& element, const std::string& cls = {}) const {
    // Pointers go into this node's children, so they must not outlive the tree. A match comes
    // before its own descendants. The class is compared as a whole string: class="a b" does not
    // match "a".
    std::vector<const Node*> found;
    for (const Node& c : children) {
      if (c.name == element && (cls.empty() || c.Attr("class") == cls)) found.push_back(&c);
      for (const Node* d : c.Find(element, cls)) found.push_back(d);
    }
    return found;
  }
  // Looks at direct children only, unlike Find, and gives null when none has the name.
  const Node* First(const std::string& element) const {
    for (const Node& c : children)
      if (c.name == element) return &c;
    return nullptr;
  }
};

class Reader {
 public:
  // Only a view is kept, so the text must stay alive until Document returns. A Reader serves one
  // Document call, because p_ and error_ are not reset.
  explicit Reader(std::string_view text) : s_(text) {}

  std::optional<Node> Document(std::string& error) {
    if (!ValidUtf8()) return Fail(error, "not UTF-8");
    // A declaration counts only at byte 0. After leading white space it would reach Element, which
    // refuses it because '?' cannot start a name.
    if (s_.substr(0, 5) == "<?xml") {
      const size_t end = s_.find("?>");
      if (end == std::string_view::npos) return Fail(error, "unterminated declaration");
      p_ = end + 2;
    }
    SkipMisc();
    Node root;
    if (!Element(root)) return Fail(error, error_);
    SkipMisc();
    // SkipMisc has passed trailing space and comments, so anything left, such as a second root, is
    // refused.
    if (p_ != s_.size()) return Fail(error, "content after the root element at " + std::to_string(p_));
    return root;
  }

 private:
  static std::optional<Node> Fail(std::string& error, const std::string& why) {
    error = why;
    return std::nullopt;
  }
  bool Error(const std::string& why) {
    // The first reason wins, so an outer caller cannot overwrite the more exact one from deeper
    // down. Returning false lets callers write return Error(...).
    if (error_.empty()) error_ = why + " at byte " + std::to_string(p_);
    return false;
  }

  bool ValidUtf8() const {
    for (size_t i = 0; i < s_.size();) {
      const auto c = static_cast<unsigned char>(s_[i]);
      // The lead byte's high bits give the sequence length; 0 marks a stray continuation byte or
      // an impossible lead. The size test then keeps the loop below from reading past the end.
      size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
      if (n == 0 || i + n > s_.size()) return false;
      uint32_t cp = n == 1 ? c : n == 2 ? (c & 0x1F) : n == 3 ? (c & 0x0F) : (c & 0x07);
      for (size_t k = 1; k < n; ++k) {
        const auto d = static_cast<unsigned char>(s_[i + k]);
        if ((d & 0xC0) != 0x80) return false;
        // Each continuation byte adds six bits: C3 A9 starts as 3 and becomes 3 * 64 + 0x29 =
        // 0xE9.
        cp = (cp << 6) | (d & 0x3F);
      }
      // Refuses overlong forms, such as C0 AF for '/' (0x2F, below 0x80), along with surrogates
      // and values past the Unicode range.
      if ((n == 2 && cp < 0x80) || (n == 3 && cp < 0x800) || (n == 4 && cp < 0x10000) ||
          cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
        return false;
      // Characters XML 1.0 cannot carry, escaped or not.
      if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || cp == 0xFFFE || cp == 0xFFFF)
        return false;
      i += n;
    }
    return true;
  }

  static bool NameChar(char c) {
    return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
           c == '_' || c == ':' || c == '.';
  }
  void SkipSpace() {
    while (p_ < s_.size() && (s_[p_] == ' ' || s_[p_] == '\n' || s_[p_] == '\t' || s_[p_] == '\r')) ++p_;
  }
  void SkipMisc() {
    for (;;) {
      SkipSpace();
      if (s_.substr(p_, 4) == "<!--") {
        const size_t end = s_.find("-->", p_ + 4);
        if (end == std::string_view::npos) return;
        p_ = end + 3;
        continue;
      }
      return;
    }
  }
  std::string Name() {
    const size_t start = p_;
    while (p_ < s_.size() && NameChar(s_[p_])) ++p_;
    return std::string(s_.substr(start, p_ - start));
  }

  static void AppendUtf8(std::string& out, uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  }

  // Character data up to `stop`, entities resolved.
  bool CharData(std::string& out, std::string_view stops) {
    while (p_ < s_.size() && stops.find(s_[p_]) == std::string_view::npos) {
      const char c = s_[p_];
      if (c == '<') return Error("'<' in character data");
      // Looks back at the raw source, not at the resolved output, so brackets written as
      // references do not count.
      if (c == '>' && s_.substr(p_ >= 2 ? p_ - 2 : 0, 3) == "]]>") return Error("']]>' in text");
      if (c != '&') {
        out += c;
        ++p_;
        continue;
      }
      const size_t semi = s_.find(';', p_);
      if (semi == std::string_view::npos) return Error("unterminated entity");
      // The slice leaves out '&' and ';'. For "&#xE9;" it is "#xE9", the digits are "E9", and
      // AppendUtf8 writes C3 A9.
      const std::string_view ref = s_.substr(p_ + 1, semi - p_ - 1);
      if (ref == "amp") out += '&';
      else if (ref == "lt") out += '<';
      else if (ref == "gt") out += '>';
      else if (ref == "quot") out += '"';
      else if (ref == "apos") out += '\'';
      else if (ref.size() > 1 && ref[0] == '#') {
        const bool hex = ref[1] == 'x';
        const std::string digits(ref.substr(hex ? 2 : 1));
        if (digits.empty() || digits.find_first_not_of(hex ? "0123456789abcdefABCDEF" : "0123456789") !=
                                  std::string::npos)
          return Error("bad character reference");
        const uint32_t cp = static_cast<uint32_t>(std::stoul(digits, nullptr, hex ? 16 : 10));
        // ValidUtf8 saw only the ASCII spelling of a reference, so "&#1;" passed there and has to
        // be refused here.
        if ((cp < 0x20 && cp != 0x9 && cp != 0xA && cp != 0xD) || (cp >= 0xD800 && cp <= 0xDFFF) ||
            cp == 0xFFFE || cp == 0xFFFF || cp > 0x10FFFF)
          return Error("character reference to a character XML cannot carry");
        AppendUtf8(out, cp);
      } else {
        return Error("unknown entity &" + std::string(ref) + ";");
      }
      p_ = semi + 1;
    }
    return true;
  }

  // Expects p_ on '<'. On success p_ is past the end tag or "/>"; on failure node may be partly
  // filled and must be dropped.
  bool Element(Node& node) {
    if (p_ >= s_.size() || s_[p_] != '<') return Error("expected an element");
    ++p_;
    node.name = Name();
    // Also where "<!DOCTYPE" and "<![CDATA[" end up, since '!' is not a name character.
    if (node.name.empty()) return Error("element without a name");
    for (;;) {
      // Remembered so that the loop can tell whether any space was skipped: in a="1"b="2" none is,
      // and b is refused.
      const size_t before = p_;
      SkipSpace();
      if (p_ >= s_.size()) return Error("unterminated start tag");
      if (s_.substr(p_, 2) == "/>") {
        p_ += 2;
        return true;
      }
      if (s_[p_] == '>') {
        ++p_;
        break;
      }
      if (p_ == before) return Error("attributes must be separated by white space");
      const std::string key = Name();
      if (key.empty()) return Error("bad attribute name");
      SkipSpace();
      if (p_ >= s_.size() || s_[p_] != '=') return Error("attribute without '='");
      ++p_;
      SkipSpace();
      if (p_ >= s_.size() || (s_[p_] != '"' && s_[p_] != '\'')) return Error("unquoted attribute");
      const char quote = s_[p_++];
      std::string value;
      // Only the opening quote character stops the value, so the other kind may appear inside it
      // as plain data.
      if (!CharData(value, std::string_view(&quote, 1))) return false;
      if (p_ >= s_.size()) return Error("unterminated attribute");
      ++p_;
      // emplace does not replace an existing key, so its false result is what reveals a duplicate.
      if (!node.attrs.emplace(key, value).second) return Error("duplicate attribute " + key);
    }
    for (;;) {
      // Stops on '<' or at the end of input, so what follows is a comment, an end tag or a child.
      if (!CharData(node.text, "<")) return false;
      if (p_ >= s_.size()) return Error("unterminated element " + node.name);
      if (s_.substr(p_, 4) == "<!--") {
        SkipMisc();
        continue;
      }
      if (s_.substr(p_, 2) == "</") {
        p_ += 2;
        if (Name() != node.name) return Error("mismatched end tag for " + node.name);
        SkipSpace();
        if (p_ >= s_.size() || s_[p_] != '>') return Error("bad end tag");
        ++p_;
        return true;
      }
      Node child;
      // One level of call stack is used per level of nesting.
      if (!Element(child)) return false;
      node.children.push_back(std::move(child));
    }
  }

  std::string_view s_;
  size_t p_ = 0;
  std::string error_;
};

inline std::optional<Node> Parse(std::string_view text, std::string& error) {
  return Reader(text).Document(error);
}

}  // namespace svgtest
