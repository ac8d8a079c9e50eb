// SPDX-License-Identifier: GPL-3.0-or-later
#include "language/language.h"

#include <atomic>
#include <cctype>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "language/english_catalogue.h"
#include "platform/environment.h"

namespace quarvel {

namespace {

// Holds the display language and finds English texts in the built-in catalogue. ReadCatalogue
// turns the catalogue's bytes into pairs, and EnglishText indexes them on its first call and
// answers later calls from that map. LanguageFromEnvironment only returns a choice; it takes
// effect once passed to UseLanguage. The language is atomic, so one thread may set it while others
// read it.
std::atomic<Language> gLanguage{Language::Chinese};

// Both views point into the catalogue array, which lives as long as the program, so nothing is
// copied.
struct Entry {
  std::string_view source;
  std::string_view english;
};

// The catalogue as msgfmt compiled it (a GNU .mo file, little-endian): a
// header, then the lengths and offsets of the source texts and of their
// English.
std::vector<Entry> ReadCatalogue() {
  std::vector<Entry> entries;
  const unsigned char* mo = kEnglishCatalogue;
  const size_t size = kEnglishCatalogueSize;
  const auto word = [&](size_t at) -> uint32_t {
    // A word beyond the end reads as 0, so a header cut off before its count gives no entries.
    if (at + 4 > size) return 0;
    return uint32_t{mo[at]} | uint32_t{mo[at + 1]} << 8 | uint32_t{mo[at + 2]} << 16 |
           uint32_t{mo[at + 3]} << 24;
  };
  if (word(0) != 0x950412DEu) return entries;
  const uint32_t count = word(8), sources = word(12), englishes = word(16);
  const auto text = [&](uint32_t table, uint32_t i) -> std::string_view {
    // A table row takes 8 bytes, length then offset: row 2 has its length at table + 16 and its
    // offset at table + 20.
    const uint32_t length = word(table + 8 * i), offset = word(table + 8 * i + 4);
    // Added in 64 bits because a 32-bit sum could wrap: 0xFFFFFFF0 + 0x20 would become 0x10 and
    // pass.
    if (uint64_t{offset} + length > size) return {};
    return {reinterpret_cast<const char*>(mo) + offset, length};
  };
  for (uint32_t i = 0; i < count; ++i) {
    const Entry entry{text(sources, i), text(englishes, i)};
    if (entry.source.empty() || entry.english.empty()) continue;  // the header
    entries.push_back(entry);
  }
  return entries;
}

bool StartsWith(std::string_view text, std::string_view start) { return text.substr(0, start.size()) == start; }

}  // namespace

std::optional<std::string_view> EnglishText(std::string_view id) {
  // Built once, even when several threads make the first call together. If a source text occurs
  // twice, emplace keeps the first.
  static const std::unordered_map<std::string_view, std::string_view> byId = [] {
    std::unordered_map<std::string_view, std::string_view> map;
    for (const Entry& entry : ReadCatalogue()) map.emplace(entry.source, entry.english);
    return map;
  }();
  if (const auto found = byId.find(id); found != byId.end()) return found->second;
  return std::nullopt;
}

Language LanguageFromEnvironment() {
  if (const std::optional<std::string> chosen = EnvironmentValue("QUARVEL_LANG")) {
    if (StartsWith(*chosen, "en")) return Language::English;
    // Any other value, an empty one included, falls through to the locale variables.
    if (StartsWith(*chosen, "zh")) return Language::Chinese;
  }
  for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
    const std::optional<std::string> value = EnvironmentValue(name);
    if (!value || value->empty()) continue;
    // The third character must not be a letter, so "en_GB" counts as English and "enx" does not.
    // The cast matters because isalpha is undefined for negative char values.
    const bool english =
        StartsWith(*value, "en") && (value->size() == 2 || !std::isalpha(static_cast<unsigned char>((*value)[2])));
    return english ? Language::English : Language::Chinese;
  }
  return Language::Chinese;
}

void UseLanguage(Language language) { gLanguage = language; }

Language CurrentLanguage() { return gLanguage; }


}  // namespace quarvel
