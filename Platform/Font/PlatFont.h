// PlatFont.h: proportional text for the native windows: fonts by pixel height, measuring, and drawing into
// a 24-bit image. Text is 8-bit: UTF-8, where a byte that starts no valid sequence stands for itself.
#pragma once

#include <cstdint>

struct PlatFont;
typedef PlatFont* HPlatFont;

// A font of the user-interface face. height > 0: the cell height (ascent + descent) in pixels; < 0: the
// character (em) height. Null and logged when the face cannot be loaded or height is 0. Any one thread.
HPlatFont PlatFontCreate(int height, bool bold, bool underline);
void PlatFontDestroy(HPlatFont font); // null is ignored
// Cell height and ascent in pixels.
unsigned PlatFontGetHeight(HPlatFont font);
unsigned PlatFontGetAscent(HPlatFont font);
// Width in pixels of bytes bytes of text; *fitBytes (when not null) gets the bytes of the leading whole
// characters whose width stays within maxWidth.
int PlatFontMeasure(HPlatFont font, const char* text, unsigned bytes, int maxWidth, unsigned* fitBytes);
// Bytes of the character that starts at text (1..4, 1 for an invalid byte); 0 at the terminator.
unsigned PlatFontCharBytes(const char* text);

// Destination image: top-down rows of stride bytes, 3 bytes per pixel {blue, green, red}.
struct PlatImage {
    uint8_t* pixels;
    unsigned stride;
    unsigned width, height;
};
// Clip rectangle in pixels, right and bottom exclusive.
struct PlatClip {
    int left, top, right, bottom;
};
// Draws bytes bytes of text with its cell's top-left corner at (x, top) in colour {blue, green, red},
// blended by coverage, inside clip and the image.
void PlatFontDraw(HPlatFont font, const PlatImage& image, const PlatClip& clip, int x, int top,
                  const char* text, unsigned bytes, const uint8_t colour[3]);

// One character's coverage bitmap (rows from the top, width bytes each; 0 empty, 255 full ink) with its
// placement: left columns from the pen, top rows above the baseline. Coverage belongs to the caller.
struct PlatGlyph {
    unsigned width, height;
    int left, top;
    int advance; // pixels
};
// Renders code into coverage (at most coverageBytes bytes); false and logged when the face has no such
// character or the bitmap does not fit. Any one thread.
bool PlatFontRenderGlyph(HPlatFont font, uint32_t code, PlatGlyph* glyph, uint8_t* coverage,
                         unsigned coverageBytes);
