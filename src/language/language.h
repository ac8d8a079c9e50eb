#pragma once
// The language texts are shown in: Simplified Chinese, the program's own, or
// English from the catalogue built into the program (po/en.po). Only what a
// person reads passes through here; files other programs read (the report,
// the .Cfg, JSON) stay as they are in every language.

#include <string>
#include <string_view>

namespace quarvel {

enum class Language { Chinese, English };

// QUARVEL_LANG "en" or "zh" decides; otherwise the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty: English when it names an
// English locale (en, en_GB.UTF-8...), Chinese for anything else, and when
// none is set.
Language LanguageFromEnvironment();

// The language of Translated(); Chinese until set.
void UseLanguage(Language language);
Language CurrentLanguage();

// `message` as the user reads it. In Chinese, itself. In English, the
// catalogue's text for it: found whole, or as one of the catalogue's
// patterns, where "{}" stands for a part the program inserts (a name, a
// number, a reason), which is carried over and translated in turn when the
// catalogue knows it. A message the catalogue lacks stays as it is.
std::string Translated(std::string_view message);

}  // namespace quarvel
