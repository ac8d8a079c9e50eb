// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once
// How wide a text comes out, estimated from its characters alone without a
// font, and the text shortened in its middle to fit a width: for drawings
// whose viewer picks the face.

#include <string>
#include <string_view>

namespace quarvel {

// A generous estimate of a character's advance in ems, so a text measured
// by it fits whichever of the usual Chinese and Latin faces draws it.
double Ems(char32_t c);

// The estimated width of UTF-8 text at `fontSize`; bytes that are not UTF-8
// count as U+FFFD each.
double TextWidth(std::string_view text, double fontSize);

// Whether the text fits `maxWidth` as it stands, as Elided() decides it.
bool Fits(std::string_view text, double fontSize, double maxWidth);

// The text as it fits `maxWidth`: the middle gives way to "…", so the start
// of a name and its extension both stay. Text that fits is returned as it
// stands; a shortened one has U+FFFD for bytes that are not UTF-8.
std::string Elided(std::string_view text, double fontSize, double maxWidth);

}  // namespace quarvel
