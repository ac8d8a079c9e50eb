// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Cell text colours, kept in the encoding the configuration files use:
// plain colours are 0x00BBGGRR, 0xFF0000nn is system colour nn.

#include <cstdint>

namespace quarvel {

using CellColor = uint32_t;

inline constexpr CellColor clBlack = 0x00000000;
inline constexpr CellColor clWindowText = 0xFF000008;
inline constexpr CellColor clGrayText = 0xFF000011;
inline constexpr CellColor clWindow = 0xFF000005;
inline constexpr CellColor clNone = 0x1FFFFFFF;

}  // namespace quarvel
