// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The named colours of configuration files. A colour with a name is stored
// as that name; any other value as a plain integer.

#include <optional>
#include <string_view>

#include "table/cell_color.h"

namespace quarvel {

inline constexpr int kNamedColorCount = 52;

// The name of a colour value, or nullopt when the value has none.
std::optional<std::string_view> ColorName(CellColor color);

// The value of a colour name; letter case does not matter.
std::optional<CellColor> ColorFromName(std::string_view name);

}  // namespace quarvel
