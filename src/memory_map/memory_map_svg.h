#pragma once
// The memory map drawn as an SVG document: an address ruler, one labelled
// block per file, fill, cut tails and overwritten bytes, overlaps named in
// words. The same document serves the terminal's map file and the window.

#include <string>

#include "memory_map/memory_map.h"

namespace quarvel {

struct MemoryMapSvgOptions {
  // The file whose MapFile::sourceRow this is stands out; 0 for none.
  int highlightRow = 0;
};

// UTF-8 SVG text. The same map and options always give the same bytes.
std::string MemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options = {});

}  // namespace quarvel
