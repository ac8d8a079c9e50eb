// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The rebuild behind RebuildAddresses, with the way it reorders the table
// open to choice so tests can drive both ways.

#include <cstddef>

#include "alloc/address_assignment.h"

namespace quarvel {

// While the rebuild needs no more row moves than this divided by the row
// count, it moves rows, which a view follows row by row; beyond that it puts
// the rows in place with one sort, after which a view's current row keeps
// its number.
inline constexpr size_t kRebuildMoveBudget = size_t{1} << 20;

bool RebuildAddressesWithMoveBudget(FileTable& table, bool insertMode, const OverlapWarning& warn,
                                    size_t moveBudget, const SizeLookup& sizeOf = {});

}  // namespace quarvel
