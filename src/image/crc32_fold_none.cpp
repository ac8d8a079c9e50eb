// SPDX-License-Identifier: GPL-3.0-or-later
#include "image/crc32_fold.h"

namespace quarvel {

size_t FoldCrc32(uint32_t&, const uint8_t*, size_t) { return 0; }

}  // namespace quarvel
