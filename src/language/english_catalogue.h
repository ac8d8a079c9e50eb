// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// po/en.po as msgfmt compiled it, built into the program at build time so
// that a build tree, an unpacked folder and a single .exe all carry it.

#include <cstddef>
#include <optional>
#include <string_view>

namespace quarvel {

extern const unsigned char kEnglishCatalogue[];
extern const size_t kEnglishCatalogueSize;

// The English text the catalogue gives `id`, if it has one.
std::optional<std::string_view> EnglishText(std::string_view id);

}  // namespace quarvel
