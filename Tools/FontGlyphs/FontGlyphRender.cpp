// FontGlyphRender.cpp: rendering through Platform/Font into the cell, and glyph range files.
#include "Tools/FontGlyphs/FontGlyphRender.h"

#include <algorithm>
#include <cstdio>

namespace {

// Null selects the stderr message; otherwise FontGlyphRender increments through this pointer, so
// the counter must outlive every render made while it is set.
unsigned* s_fontGlyphCutCounter = nullptr;

} // namespace

void FontGlyphCountCuts(unsigned* counter) {
    s_fontGlyphCutCounter = counter;
}

// Writes to out only after the last check, so a false return leaves it as it was.
bool FontGlyphRender(HPlatFont font, unsigned code, const FontGlyphCell& cell, FontGlyphBitmap* out) {
    PlatGlyph glyph;
    std::vector<uint8_t> coverage(64 * 64);
    if (!PlatFontRenderGlyph(font, code, &glyph, coverage.data(), (unsigned)coverage.size())) return false;
    // Converts the glyph's height above the baseline into a cell row. With baseline 16 and
    // glyph.top 18 the result is -2: two rows are skipped and the glyph starts at row 0.
    int top = (int)cell.baseline - glyph.top;
    const unsigned skipRows = top < 0 ? (unsigned)-top : 0;
    top = std::max(top, 0);
    // Keeps the unsigned subtraction cell.height - top below from wrapping.
    if ((unsigned)top >= cell.height) return false;
    unsigned height = glyph.height > skipRows ? glyph.height - skipRows : 0;
    height = std::min({height, cell.maxHeight, cell.height - (unsigned)top});
    const unsigned width = std::min(glyph.width, cell.width);
    if (!width || !height) return false;
    // Testing skipRows first matters, as the subtraction after it is then reached only with
    // skipRows at 0.
    const bool cut = skipRows || height < glyph.height - skipRows || width < glyph.width;
    if (cut && s_fontGlyphCutCounter)
        ++*s_fontGlyphCutCounter;
    else if (cut)
        fprintf(stderr, "ThFontGlyphs: character %u cut to the cell (%u x %u of %u x %u)\n", code, width,
                height, glyph.width, glyph.height);
    out->top = (unsigned)top;
    out->width = width;
    out->height = height;
    out->pixels.resize((size_t)width * height);
    // Source rows are glyph.width apart but output rows only width apart, so a cut drops columns
    // on the right.
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            out->pixels[y * width + x] = coverage[(y + skipRows) * glyph.width + x];
    return true;
}

std::vector<uint8_t> FontGlyphRangeFile(HPlatFont font, unsigned first, unsigned term,
                                        const FontGlyphCell& cell) {
    std::vector<uint8_t> file;
    for (unsigned code = first; code < term; ++code) {
        FontGlyphBitmap glyph;
        if (!FontGlyphRender(font, code, cell, &glyph)) {
            glyph = FontGlyphBitmap();
            glyph.pixels.assign(1, 0);
        }
        // Each glyph has its own writer, so it starts on a byte boundary in the file.
        const std::vector<uint8_t> coded = FontGlyphCodeGraded(glyph);
        file.insert(file.end(), coded.begin(), coded.end());
    }
    return file;
}

bool FontGlyphContentRange(unsigned first, unsigned term, unsigned width, unsigned height,
                           std::vector<uint8_t>* out, std::string* error) {
    if (!first || first >= term || term > 0xFFFF || !width || width > 64 || height < 4 || height > 64) {
        *error = "a range needs 0 < FIRST < TERM <= 0xffff and a cell up to 64 x 64";
        return false;
    }
    // Adding 10 before dividing by 21 rounds to the nearest row: a 21-row cell gives 18 and a
    // 32-row cell 27. The cast comes before the minus so that the negation is done on a signed
    // number.
    HPlatFont font = PlatFontCreate(-(int)((height * 18 + 10) / 21), false, false);
    if (!font) {
        *error = "the user-interface face does not open";
        return false;
    }
    // The lowest row stays free of ink through maxHeight only for glyphs starting at row 0; the
    // baseline for 32 rows is 24.
    const FontGlyphCell cell = {width, height, height - 1, (height * 16 + 10) / 21};
    *out = FontGlyphRangeFile(font, first, term, cell);
    PlatFontDestroy(font);
    return true;
}
