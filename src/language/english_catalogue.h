#pragma once
// po/en.po as msgfmt compiled it, built into the program at build time so
// that a build tree, an unpacked folder and a single .exe all carry it.

#include <cstddef>

namespace quarvel {

extern const unsigned char kEnglishCatalogue[];
extern const size_t kEnglishCatalogueSize;

}  // namespace quarvel
