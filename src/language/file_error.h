// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// The words for why a file operation failed, from its errno value or one of
// platform/file_access.h's own: every layer that opens files names the
// reason the same way.

#include "language/message.h"

namespace quarvel {

// The reason of a failed file operation ("磁盘空间不足"...).
Message FileErrorMessage(int error);

}  // namespace quarvel
