// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/message.h"

#include <optional>
#include <span>
#include <ostream>

#include "language/english_catalogue.h"

namespace quarvel {

namespace {

// `pattern` with its holes filled: "{}" takes the next part, "{N}" the N-th
// (from 1). A hole without its part stays as it is.
std::string Fill(std::string_view pattern, std::span<const std::string_view> parts) {
  std::string out;
  size_t length = pattern.size();
  for (const std::string_view part : parts) length += part.size();
  out.reserve(length);
  size_t next = 0;
  for (size_t i = 0; i < pattern.size();) {
    const size_t open = pattern.find('{', i);
    if (open == std::string_view::npos) {
      out.append(pattern.substr(i));
      break;
    }
    out.append(pattern.substr(i, open - i));
    i = open;
    const size_t close = pattern.find('}', i);
    const std::string_view inside =
        close == std::string_view::npos ? std::string_view() : pattern.substr(i + 1, close - i - 1);
    // Only "{}" advances next; a numbered hole leaves it alone, so "{2} {}" gives the second part,
    // then the first.
    size_t which = next;
    bool hole = close != std::string_view::npos && inside.empty();
    if (hole) {
      ++next;
    } else if (close != std::string_view::npos && inside.size() <= 2 &&
               inside.find_first_not_of("0123456789") == std::string_view::npos && inside != "0") {
      // Two digits at most keep stoul from overflowing. "00" gets this far, but subtracting 1
      // wraps it to a huge index that the bound below rejects.
      which = std::stoul(std::string(inside)) - 1;
      hole = true;
    }
    if (hole && which < parts.size()) {
      // The scan goes on after the hole in the pattern, so braces inside a part's own text are
      // never taken for holes.
      out.append(parts[which]);
      i = close + 1;
      continue;
    }
    // Only the brace is copied, and the scan resumes right after it: in "{a{}" the inner "{}" is
    // still filled.
    out += '{';
    ++i;
  }
  return out;
}

}  // namespace

std::string Worded(const Message& message, Language language) {
  if (message.empty()) return {};
  // Plain parts are filled in as they stand; those holding messages are
  // worded first. Few messages have more parts than fit on the stack.
  constexpr size_t kOnStack = 8;
  std::string_view onStack[kOnStack];
  std::vector<std::string_view> onHeap;
  // The heap vector stays empty unless the parts outnumber the stack slots; the choice of span
  // below relies on that.
  if (message.parts.size() > kOnStack) onHeap.resize(message.parts.size());
  const std::span<std::string_view> parts = onHeap.empty()
                                                ? std::span<std::string_view>(onStack, message.parts.size())
                                                : std::span<std::string_view>(onHeap);
  std::vector<std::string> worded;
  for (size_t i = 0; i < message.parts.size(); ++i) {
    const MessagePart& part = message.parts[i];
    if (part.inner.empty()) {
      parts[i] = part.text;
      continue;
    }
    // Needed for correctness, not just speed: parts holds views of these strings, and a
    // reallocation would move short ones and leave the views dangling. One slot per part is
    // enough, as each part adds at most one string.
    if (worded.empty()) worded.reserve(message.parts.size());
    std::string text = part.text;
    // Inner messages follow the part's own text with no separator, worded in the same language.
    for (const Message& inner : part.inner) text += Worded(inner, language);
    parts[i] = worded.emplace_back(std::move(text));
  }
  std::optional<std::string_view> english;
  if (language == Language::English) english = EnglishText(message.id);
  // An id without an English text is shown as it stands, in Chinese. The English may order its
  // holes differently by using "{N}".
  return Fill(english ? *english : std::string_view(message.id), parts);
}

std::string Worded(const Message& message) { return Worded(message, CurrentLanguage()); }

std::ostream& operator<<(std::ostream& out, const Message& message) {
  // Fixed to Chinese, so streamed text does not depend on UseLanguage.
  return out << Worded(message, Language::Chinese);
}

bool HasEnglish(std::string_view id) { return EnglishText(id).has_value(); }

}  // namespace quarvel
