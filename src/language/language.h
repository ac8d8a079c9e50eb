// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The language texts are shown in: Simplified Chinese, the program's own, or
// English from the catalogue built into the program (po/en.po); messages
// are worded in it with Worded() (language/message.h). Only what a person
// reads is worded; files other programs read (the report, the .Cfg, JSON)
// stay as they are in every language.

namespace quarvel {

enum class Language { Chinese, English };

// QUARVEL_LANG "en" or "zh" decides; otherwise the first of LC_ALL,
// LC_MESSAGES and LANG that is set and not empty: English when it names an
// English locale (en, en_GB.UTF-8...), Chinese for anything else, and when
// none is set.
Language LanguageFromEnvironment();

// The language of Worded(message); Chinese until set.
void UseLanguage(Language language);
Language CurrentLanguage();

}  // namespace quarvel
