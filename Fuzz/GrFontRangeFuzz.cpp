// GrFontRangeFuzz.cpp: any bytes as a glyph range file (after two bytes choosing the range's first character
// and its size), loaded through a font's file calls: a lookup of every character of the range, measuring,
// drawing each glyph into a bounded band and the coverage histogram. A refused range ends in state 1.
#include "Engine/Gr/GrFontLocal.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include "Base/Rtl/Assert.h"

#include <cstdint>

int GrFontRangeFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 2) return 0;
    const wchar first = (wchar)(33 + data[0] % 64);
    const wchar term = (wchar)(first + 1 + data[1]);
    CGrTestFiles files;
    files.Put(u"range.fnt", TexBytes(data + 2, data + size));
    CIGrFont font(0, {18, 21});
    font.AddRange(first, term, u"range.fnt");
    wchar text[257];
    unsigned length = 0;
    uint8_t band[64 * 64] = {};
    for (wchar ch = first; ch < term; ++ch) {
        text[length++] = ch;
        const uint8_t* block = nullptr;
        const FntGlyph* glyph = font.Lookup(ch, &block);
        if (!glyph) continue;
        FntGlyphDraw(*glyph, band, block, 64, {0, 0, 64, 64});
        FntGlyphDraw(*glyph, band, block, 64, {1, 3, 5, 9});
    }
    unsigned chars;
    float width;
    font.Measure(text, length, 300, 21, GR_FONT_FLAG_MARKERS, &chars, &width);
    const GrFontRange& range = font.Range(0);
    ASSERT(range.state == GR_FONT_RANGE_LOADED || range.state == GR_FONT_RANGE_FAILED);
    if (range.state == GR_FONT_RANGE_LOADED) {
        uint32_t hist[256];
        const bool whole = FntHistBuild(hist, range.data.Ptr(), range.data.Ptr() + range.data.Count());
        ASSERT(whole);
        FntHistFindPercentile(hist, 0, 255, 50);
        FntHistFindPeak(hist, 1, 254);
    }
    return 0;
}
