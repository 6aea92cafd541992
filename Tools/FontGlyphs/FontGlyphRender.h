// FontGlyphRender.h: glyphs of the user-interface face rendered through Platform/Font and cut to a font's
// character cell, and glyph range files made of them (one graded glyph per character, back to back).
#pragma once

#include "Tools/FontGlyphs/FontGlyphCode.h"

#include "Platform/Font/PlatFont.h"

#include <string>

// A character cell: its size and the rows above the baseline; glyphs are cut to at most maxHeight rows.
struct FontGlyphCell {
    unsigned width, height, maxHeight, baseline;
};

// The glyph of code cut to cell; false when the face has no ink for it. Cuts are reported on stderr, or
// counted (FontGlyphCountCuts).
bool FontGlyphRender(HPlatFont font, unsigned code, const FontGlyphCell& cell, FontGlyphBitmap* out);
// Where FontGlyphRender reports cuts from now on: each adds 1 to *counter, or with null (the start) is
// printed on stderr. A writer of many files counts them so that its build output stays readable. One thread.
void FontGlyphCountCuts(unsigned* counter);
// A glyph range file of the characters first <= code < term, graded; a character the face does not draw
// (a space, a control code) takes an empty one-pixel glyph so that the file stays one glyph a character.
std::vector<uint8_t> FontGlyphRangeFile(HPlatFont font, unsigned first, unsigned term,
                                        const FontGlyphCell& cell);
// The range file of a content font: the characters first <= code < term in cells of width x height, from the
// user-interface face with its em and baseline at the built-in cell's shares (18 and 16 of 21 rows). False
// with the reason in error, out untouched, when 0 < first < term <= 0xffff or the cell (1-64 wide, 4-64 high)
// does not hold, or when the face does not open.
bool FontGlyphContentRange(unsigned first, unsigned term, unsigned width, unsigned height,
                           std::vector<uint8_t>* out, std::string* error);
