#include "language/language.h"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cstdint>
#include <cstring>
#include <optional>
#include <unordered_map>
#include <vector>

#include "language/english_catalogue.h"
#include "platform/environment.h"

namespace quarvel {

namespace {

std::atomic<Language> gLanguage{Language::Chinese};

struct Entry {
  std::string_view source;
  std::string_view english;
  std::vector<std::string_view> parts;  // of `source`, between the "{}"
};

// The catalogue as msgfmt compiled it (a GNU .mo file, little-endian): a
// header, then the lengths and offsets of the source texts and of their
// English.
std::vector<Entry> ReadCatalogue() {
  std::vector<Entry> entries;
  const unsigned char* mo = kEnglishCatalogue;
  const size_t size = kEnglishCatalogueSize;
  const auto word = [&](size_t at) -> uint32_t {
    if (at + 4 > size) return 0;
    return uint32_t{mo[at]} | uint32_t{mo[at + 1]} << 8 | uint32_t{mo[at + 2]} << 16 |
           uint32_t{mo[at + 3]} << 24;
  };
  if (word(0) != 0x950412DEu) return entries;
  const uint32_t count = word(8), sources = word(12), englishes = word(16);
  const auto text = [&](uint32_t table, uint32_t i) -> std::string_view {
    const uint32_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
    if (uint64_t{offset} + length > size) return {};
    return {reinterpret_cast<const char*>(mo) + offset, length};
  };
  for (uint32_t i = 0; i < count; ++i) {
    Entry entry{text(sources, i), text(englishes, i), {}};
    if (entry.source.empty() || entry.english.empty()) continue;  // the header
    for (size_t from = 0;;) {
      const size_t hole = entry.source.find("{}", from);
      entry.parts.push_back(entry.source.substr(from, hole == std::string_view::npos ? hole : hole - from));
      if (hole == std::string_view::npos) break;
      from = hole + 2;
    }
    entries.push_back(entry);
  }
  // Patterns with more fixed text are more particular: tried first.
  std::stable_sort(entries.begin(), entries.end(), [](const Entry& a, const Entry& b) {
    return a.source.size() - 2 * (a.parts.size() - 1) > b.source.size() - 2 * (b.parts.size() - 1);
  });
  return entries;
}

const std::vector<Entry>& Catalogue() {
  static const std::vector<Entry> entries = ReadCatalogue();
  return entries;
}

// Fills `holes` with what stands for each "{}" of `parts` in `message`
// (at least one byte each).
bool Match(std::string_view message, const std::vector<std::string_view>& parts, size_t part,
           std::vector<std::string_view>& holes) {
  if (part == 0) {
    if (message.substr(0, parts[0].size()) != parts[0]) return false;
    if (parts.size() == 1) return message.size() == parts[0].size();
    return Match(message.substr(parts[0].size()), parts, 1, holes);
  }
  const std::string_view next = parts[part];
  if (part + 1 == parts.size()) {
    if (message.size() <= next.size() || message.substr(message.size() - next.size()) != next) return false;
    holes.push_back(message.substr(0, message.size() - next.size()));
    return true;
  }
  if (next.empty()) return false;
  for (size_t at = message.find(next, 1); at != std::string_view::npos; at = message.find(next, at + 1)) {
    holes.push_back(message.substr(0, at));
    if (Match(message.substr(at + next.size()), parts, part + 1, holes)) return true;
    holes.pop_back();
  }
  return false;
}

// The English text with the holes put in: "{}" in order, or "{N}" for the
// N-th (from 1) where English orders them differently.
std::string Fill(std::string_view english, const std::vector<std::string>& holes) {
  std::string out;
  size_t next = 0;
  for (size_t i = 0; i < english.size(); ++i) {
    if (english[i] == '{') {
      const size_t close = english.find('}', i);
      if (close != std::string_view::npos) {
        const std::string_view inside = english.substr(i + 1, close - i - 1);
        size_t which = next++;
        if (!inside.empty() && inside.size() < 3 &&
            std::all_of(inside.begin(), inside.end(), [](char c) { return c >= '0' && c <= '9'; })) {
          which = static_cast<size_t>(std::stoul(std::string(inside))) - 1;
        }
        if (which < holes.size()) {
          out += holes[which];
          i = close;
          continue;
        }
      }
    }
    out += english[i];
  }
  return out;
}

std::string MatchedIn(std::string_view message, int depth) {
  for (const Entry& entry : Catalogue()) {
    std::vector<std::string_view> holes;
    if (!Match(message, entry.parts, 0, holes)) continue;
    std::vector<std::string> filled;
    for (std::string_view hole : holes) {
      // A quoted part is a name, never a text of the program's.
      const bool name = hole.substr(0, 1) == "\"" || hole.substr(0, 3) == "“";
      filled.push_back(depth < 4 && !name ? MatchedIn(hole, depth + 1) : std::string(hole));
    }
    return Fill(entry.english, filled);
  }
  return std::string(message);
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

std::optional<std::string_view> EnglishText(std::string_view id) {
  static const std::unordered_map<std::string_view, std::string_view> byId = [] {
    std::unordered_map<std::string_view, std::string_view> map;
    for (const Entry& entry : Catalogue()) map.emplace(entry.source, entry.english);
    return map;
  }();
  if (const auto found = byId.find(id); found != byId.end()) return found->second;
  return std::nullopt;
}

Language LanguageFromEnvironment() {
  if (const std::optional<std::string> chosen = EnvironmentValue("QUARVEL_LANG")) {
    if (StartsWith(*chosen, "en")) return Language::English;
    if (StartsWith(*chosen, "zh")) return Language::Chinese;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = EnvironmentValue(name);
    if (!value || value->empty()) continue;
    const bool english =
        StartsWith(*value, "en") && (value->size() == 2 || !std::isalpha(static_cast<unsigned char>((*value)[2])));
    return english ? Language::English : Language::Chinese;
  }
  return Language::Chinese;
}

void UseLanguage(Language language) { gLanguage = language; }

Language CurrentLanguage() { return gLanguage; }

std::string TranslatedIn(std::string_view message, Language language) {
  if (language == Language::Chinese || message.empty()) return std::string(message);
  return MatchedIn(message, 0);
}

std::string Translated(std::string_view message) { return TranslatedIn(message, gLanguage); }

}  // namespace quarvel
