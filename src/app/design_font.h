// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// Fonts of the window. The design fonts (Tahoma, Arial) are asked for first,
// then faces with their advance widths where they are missing, then
// Simplified Chinese faces: outside a Chinese locale the font system picks
// the CJK face by the user's language and draws Chinese text with Japanese
// glyph forms.

#include <QFont>
#include <QString>

namespace quarvel {

// The font's own family, then what the system draws for it, then Simplified
// Chinese faces for the characters those lack.
QFont WithSimplifiedChineseFallback(QFont font);

// A design font (Tahoma, Arial) at its design pixel size.
QFont DesignFont(const QString& family, int pixelSize, bool bold = false);

}  // namespace quarvel
