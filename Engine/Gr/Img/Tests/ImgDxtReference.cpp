// ImgDxtReference.cpp: the tests' own DXT block decoder, one step at a time in plain arithmetic.
#include "Engine/Gr/Img/Tests/ImgDxtReference.h"

namespace {

// Decodes one DXT block into 16 ARGB words using integer arithmetic and no stored state. The
// colour table is built once per block; then each pixel picks its entry, gets its alpha from the
// source its format uses, and goes through a last colour step that depends on the format. Alpha
// has to be known before that step, which may divide by it, scale by it or move it into red.
struct Rgb {
    unsigned r, g, b;
};

// Repeats the top bits in the low ones so that full scale stays full: 31 gives 248 + 7 = 255, and
// 16 gives 128 + 4 = 132.
Rgb Expand(unsigned c) {
    const unsigned r5 = c >> 11, g6 = (c >> 5) & 63, b5 = c & 31;
    return {r5 * 8 + r5 / 4, g6 * 4 + g6 / 16, b5 * 8 + b5 / 4};
}

// Four colours and whether the fourth is the transparent one (three-colour mode).
void ColorTable(const uint8_t* half, Rgb* colour, bool* threeColour) {
    const unsigned c0 = half[0] | half[1] << 8, c1 = half[2] | half[3] << 8;
    const Rgb e0 = Expand(c0), e1 = Expand(c1);
    colour[0] = e0;
    colour[1] = e1;
    *threeColour = c0 <= c1;
    if (*threeColour) {
        colour[2] = {(e0.r + e1.r + 1) / 2, (e0.g + e1.g + 1) / 2, (e0.b + e1.b + 1) / 2};
        colour[3] = colour[2];
    } else {
        colour[2] = {(2 * e0.r + e1.r + 1) / 3, (2 * e0.g + e1.g + 1) / 3, (2 * e0.b + e1.b + 1) / 3};
        colour[3] = {(e0.r + 2 * e1.r + 1) / 3, (e0.g + 2 * e1.g + 1) / 3, (e0.b + 2 * e1.b + 1) / 3};
    }
}

unsigned ColorIndex(const uint8_t* half, unsigned i) {
    return (half[4 + i / 4] >> (2 * (i % 4))) & 3;
}

unsigned InterpAlpha(const uint8_t* half, unsigned i) {
    const unsigned a0 = half[0], a1 = half[1];
    const unsigned bit = 16 + 3 * i;
    unsigned index = 0;
    // Gathers the index bit by bit because it can straddle two bytes: pixel 2 uses bits 22 to 24,
    // in bytes 2 and 3.
    for (unsigned k = 0; k < 3; ++k) index |= ((half[(bit + k) / 8] >> ((bit + k) % 8)) & 1) << k;
    if (index == 0) return a0;
    if (index == 1) return a1;
    if (a0 > a1) return ((8 - index) * a0 + (index - 1) * a1 + 3) / 7;
    if (index == 6) return 0;
    if (index == 7) return 255;
    return ((6 - index) * a0 + (index - 1) * a1 + 2) / 5;
}

unsigned ExplicitAlpha(const uint8_t* half, unsigned i) {
    return ((half[i / 2] >> (4 * (i % 2))) & 15) * 17;
}

unsigned Unpremultiply(unsigned c, unsigned a) {
    // Needs a non-zero alpha. A colour above its alpha overshoots, so 200 at alpha 100 gives 510
    // and is clamped to 255.
    const unsigned v = (c * 255 + a / 2) / a;
    return v > 255 ? 255 : v;
}

uint32_t Argb(unsigned a, unsigned r, unsigned g, unsigned b) {
    return a << 24 | r << 16 | g << 8 | b;
}

} // namespace

void RefDxtDecode(unsigned format, const uint8_t* block, uint32_t* pixels) {
    const bool alphaFirst = format != 15 && format != 20;
    const uint8_t* colourHalf = format == 15 ? block : block + 8;
    Rgb colour[4] = {};
    bool three = false;
    // Format 20 takes nothing from a colour half, so only its first eight bytes are read.
    if (format != 20) ColorTable(colourHalf, colour, &three);
    for (unsigned i = 0; i < 16; ++i) {
        const unsigned index = format == 20 ? 0 : ColorIndex(colourHalf, i);
        Rgb c = colour[index];
        unsigned a = 255;
        if (format == 15)
            a = (three && index == 3) ? 0 : 255;
        else if (format == 16 || format == 17)
            a = ExplicitAlpha(block, i);
        else if (alphaFirst || format == 20)
            a = InterpAlpha(block, i);
        switch (format) {
        case 16:
        case 18:
            if (a) c = {Unpremultiply(c.r, a), Unpremultiply(c.g, a), Unpremultiply(c.b, a)};
            break;
        case 20:
            c = {255, 255, 255};
            break;
        case 21:
            c = {(c.r * a + 128) / 255, (c.g * a + 128) / 255, (c.b * a + 128) / 255};
            a = 255;
            break;
        case 22:
            c.r = a;
            a = 255;
            break;
        default:
            break;
        }
        pixels[i] = Argb(a, c.r, c.g, c.b);
    }
}
