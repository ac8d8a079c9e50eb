// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The memory map drawn as an SVG document: the laid-out map of
// memory_map_scene.h written as text, for the terminal's map file.

#include <functional>
#include <string>
#include <string_view>

#include "memory_map/memory_map.h"
#include "memory_map/memory_map_scene.h"

namespace quarvel {

// One item as SVG text (an item that opens or closes a group: its tag
// alone): items with the same text look the same.
std::string SceneItemSvg(const SceneItem& item);

// UTF-8 SVG text. The same scene always gives the same bytes.
std::string SceneSvg(const MemoryMapScene& scene);

// UTF-8 SVG text. The same map and options always give the same bytes.
std::string MemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options = {});

// The same text handed to `write` in order, in blocks of a few hundred KiB,
// as the map is laid out: a long map is never held whole, neither as items
// nor as text. Stops at the first block `write` refuses and returns false.
bool WriteMemoryMapSvg(const MemoryMap& map, const MemoryMapSvgOptions& options,
                       const std::function<bool(std::string_view)>& write);

}  // namespace quarvel
