// FontGlyphCode.h: coding of 8-bit coverage bitmaps as glyph streams (graded or two-level run lengths in
// nibbles), for the tool that makes the built-in glyph set and for tests that need coded glyphs.
#pragma once

#include <cstdint>
#include <vector>

// A coverage bitmap placed in its character cell: rows from the top, width bytes each.
struct FontGlyphBitmap {
    unsigned top = 0, width = 1, height = 1;
    std::vector<uint8_t> pixels;
};

// Nibbles into bytes, low nibble first.
class CFontNibbleWriter {
public:
    void Nibble(unsigned value);
    void Number(unsigned value); // 0..2047
    void Run(unsigned length);   // >= 1
    unsigned Nibbles() const { return m_nibbles; }
    const std::vector<uint8_t>& Bytes() const { return m_bytes; }

private:
    std::vector<uint8_t> m_bytes;
    unsigned m_nibbles = 0;
};

// Graded coding: each pixel takes the nearest of the 16 levels. splits pads the stream by one byte each:
// that many runs are coded as two runs of the same level (what a reader decodes stays the same).
std::vector<uint8_t> FontGlyphCodeGraded(const FontGlyphBitmap& glyph, unsigned splits = 0);
// The runs a graded coding can split for exactly one byte each.
unsigned FontGlyphSplittable(const FontGlyphBitmap& glyph);
// Two-level coding: pixels at or above threshold are full ink, the rest empty; type 15 when the first
// pixel is ink, else type 0.
std::vector<uint8_t> FontGlyphCodeTwoLevel(const FontGlyphBitmap& glyph, uint8_t threshold = 128);
// Pixels whose nearest level is neither empty nor full.
unsigned FontGlyphGradedPixels(const FontGlyphBitmap& glyph);
