// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// What the core tells a person, as data: which message, and its parts. The
// core returns a Message, never a finished sentence; each front end words
// it once, in the user's language, with Worded().
//
// A message's id is its Chinese text exactly as the program shows it, with
// "{}" for each part put in: "无法创建目标文件{}：{}。". The same text is the
// msgid of its English in po/en.po, so an id is a string literal in the code
// and an entry in the catalogue, never built from pieces. A part is either
// text shown as it is (a file name, a row or line number, an ELF field name:
// never translated, whatever words it holds) or a message of its own (a
// reason, a kind of file), worded in turn in the same language:
//
//   Message("无法创建目标文件{}：{}。", QuotedPath(path), FileErrorMessage(errno))
//   Message("第 {} 行的源文件{}不存在或无法读取。", row, QuotedPath(path))
//
// Numbers are put in as decimal text; format anything else (hexadecimal,
// sizes) into a text part yourself.

#include <concepts>
#include <iosfwd>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "language/language.h"

namespace quarvel {

struct MessagePart;

struct Message {
  std::string id;  // empty: nothing to say
  std::vector<MessagePart> parts;

  Message() = default;
  template <typename... Parts>
  explicit Message(std::string_view messageId, Parts&&... messageParts);

  bool empty() const { return id.empty(); }
  explicit operator bool() const { return !id.empty(); }
  bool operator==(const Message&) const;
};

struct MessagePart {
  std::string text;            // shown as it is
  std::vector<Message> inner;  // when it holds one: that message, worded in turn

  MessagePart(std::string shown) : text(std::move(shown)) {}
  MessagePart(const char* shown) : text(shown) {}
  MessagePart(std::string_view shown) : text(shown) {}
  MessagePart(Message message) : inner{std::move(message)} {}
  template <std::integral Number>
    requires(!std::same_as<Number, char> && !std::same_as<Number, bool>)
  MessagePart(Number number) : text(std::to_string(number)) {}

  bool operator==(const MessagePart&) const = default;
};

template <typename... Parts>
Message::Message(std::string_view messageId, Parts&&... messageParts) : id(messageId) {
  parts.reserve(sizeof...(Parts));
  (parts.emplace_back(std::forward<Parts>(messageParts)), ...);
}

inline bool Message::operator==(const Message& other) const = default;

// A text shown as it is in every language: the system's or a library's own
// words (an exception's what()), a name with the addresses it takes.
inline constexpr const char* kMsgAsItIs = "{}";

// `message` as a person reads it in `language`: in Chinese its id, in
// English the catalogue's text for it (the Chinese id where the catalogue
// lacks it), with each "{}" replaced by the next part, or "{N}" by the N-th
// (from 1) where English orders the parts differently. An empty message
// gives an empty text.
std::string Worded(const Message& message, Language language);

// In the language chosen with UseLanguage().
std::string Worded(const Message& message);

// The message in Chinese, as logs and test failures show it.
std::ostream& operator<<(std::ostream& out, const Message& message);

// Whether the built-in catalogue has an English text for `id`.
bool HasEnglish(std::string_view id);

}  // namespace quarvel
