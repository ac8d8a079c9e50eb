// SPDX-License-Identifier: GPL-3.0-or-later
// Compiled against one core library with QUARVEL_WRONG_WAY naming a header of
// a library it does not link: the compiler must not find it.
#include QUARVEL_WRONG_WAY
