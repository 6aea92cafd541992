// ProfileLocal.h: the profile's text parser over a text in memory, the step that parsing a loaded file runs.
#pragma once

#include "Base/Services/Profile.h"

// Parses chars units of UTF-16 text (stopping early at a NUL) into the profile, merging with what it holds.
// A text that does not start with U+FEFF is logged at Error ("Profile: Invalid unicode file") and adds
// nothing. Every other text parses.
void ProfileParseText(HProfile profile, const wchar* text, unsigned chars);
