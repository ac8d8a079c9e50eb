// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/message.h"

#include <optional>
#include <ostream>

#include "language/english_catalogue.h"

namespace quarvel {

namespace {

// `pattern` with its holes filled: "{}" takes the next part, "{N}" the N-th
// (from 1). A hole without its part stays as it is.
std::string Fill(std::string_view pattern, const std::vector<std::string>& parts) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < pattern.size(); ++i) {
    if (pattern[i] == '{') {
      const size_t close = pattern.find('}', i);
      const std::string_view inside =
          close == std::string_view::npos ? std::string_view() : pattern.substr(i + 1, close - i - 1);
      size_t which = next;
      bool hole = close != std::string_view::npos && inside.empty();
      if (hole) {
        ++next;
      } else if (close != std::string_view::npos && inside.size() <= 2 &&
                 inside.find_first_not_of("0123456789") == std::string_view::npos && inside != "0") {
        which = std::stoul(std::string(inside)) - 1;
        hole = true;
      }
      if (hole && which < parts.size()) {
        out += parts[which];
        i = close;
        continue;
      }
    }
    out += pattern[i];
  }
  return out;
}

}  // namespace

std::string Worded(const Message& message, Language language) {
  if (message.empty()) return {};
  std::vector<std::string> parts;
  parts.reserve(message.parts.size());
  for (const MessagePart& part : message.parts) {
    std::string text = part.text;
    for (const Message& inner : part.inner) text += Worded(inner, language);
    parts.push_back(std::move(text));
  }
  std::optional<std::string_view> english;
  if (language == Language::English) english = EnglishText(message.id);
  return Fill(english ? *english : std::string_view(message.id), parts);
}

std::string Worded(const Message& message) { return Worded(message, CurrentLanguage()); }

std::ostream& operator<<(std::ostream& out, const Message& message) {
  return out << Worded(message, Language::Chinese);
}

bool HasEnglish(std::string_view id) { return EnglishText(id).has_value(); }

}  // namespace quarvel
