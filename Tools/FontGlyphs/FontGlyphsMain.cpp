// FontGlyphsMain.cpp: ThFontGlyphs renders the printable ASCII characters of the user-interface face and
// writes them as the built-in glyph block (a C++ source), each glyph graded or two-level so that the block
// has exactly the size the font code expects.
//   ThFontGlyphs <output.cpp>
#include "Tools/FontGlyphs/FontGlyphCode.h"

#include "Platform/Font/PlatFont.h"

#include <algorithm>
#include <cstdio>
#include <numeric>

namespace {

const unsigned FIRST = 33, COUNT = 94;
const unsigned CELL_WIDTH = 18, CELL_HEIGHT = 21, MAX_HEIGHT = 20;
const unsigned BLOCK_BYTES = 4293;
const int PIXEL_HEIGHT = -18; // em height
const int BASELINE = 16;      // cell rows above the baseline

// The glyph cut to the cell: at most CELL_WIDTH wide, MAX_HEIGHT high and within CELL_HEIGHT rows.
bool Render(HPlatFont font, unsigned code, FontGlyphBitmap* out) {
    PlatGlyph glyph;
    std::vector<uint8_t> coverage(64 * 64);
    if (!PlatFontRenderGlyph(font, code, &glyph, coverage.data(), (unsigned)coverage.size())) return false;
    int top = BASELINE - glyph.top;
    unsigned skipRows = top < 0 ? (unsigned)-top : 0;
    top = std::max(top, 0);
    unsigned height = glyph.height > skipRows ? glyph.height - skipRows : 0;
    height = std::min({height, MAX_HEIGHT, CELL_HEIGHT - (unsigned)top});
    const unsigned width = std::min(glyph.width, CELL_WIDTH);
    if (!width || !height) return false;
    if (skipRows || height < glyph.height - skipRows || width < glyph.width)
        fprintf(stderr, "ThFontGlyphs: character %u cut to the cell (%u x %u of %u x %u)\n", code, width,
                height, glyph.width, glyph.height);
    out->top = (unsigned)top;
    out->width = width;
    out->height = height;
    out->pixels.resize((size_t)width * height);
    for (unsigned y = 0; y < height; ++y)
        for (unsigned x = 0; x < width; ++x)
            out->pixels[y * width + x] = coverage[(y + skipRows) * glyph.width + x];
    return true;
}

} // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        fprintf(stderr, "usage: ThFontGlyphs <output.cpp>\n");
        return 2;
    }
    HPlatFont font = PlatFontCreate(PIXEL_HEIGHT, false, false);
    if (!font) return 1;
    std::vector<FontGlyphBitmap> glyphs(COUNT);
    for (unsigned i = 0; i < COUNT; ++i)
        if (!Render(font, FIRST + i, &glyphs[i])) {
            fprintf(stderr, "ThFontGlyphs: character %u has no glyph\n", FIRST + i);
            return 1;
        }
    PlatFontDestroy(font);

    // Start graded; turn the glyphs with the fewest graded pixels (straight strokes lose least) two-level
    // until the block fits, then pad graded glyphs a byte at a time up to the size.
    std::vector<bool> twoLevel(COUNT, false);
    std::vector<unsigned> order(COUNT);
    std::iota(order.begin(), order.end(), 0u);
    std::stable_sort(order.begin(), order.end(), [&](unsigned a, unsigned b) {
        return FontGlyphGradedPixels(glyphs[a]) < FontGlyphGradedPixels(glyphs[b]);
    });
    auto total = [&]() {
        size_t bytes = 0;
        for (unsigned i = 0; i < COUNT; ++i)
            bytes += (twoLevel[i] ? FontGlyphCodeTwoLevel(glyphs[i]) : FontGlyphCodeGraded(glyphs[i])).size();
        return bytes;
    };
    fprintf(stderr, "ThFontGlyphs: %zu bytes all graded\n", total());
    for (unsigned k = 0; k < COUNT && total() > BLOCK_BYTES; ++k) twoLevel[order[k]] = true;
    size_t missing = BLOCK_BYTES - std::min<size_t>(BLOCK_BYTES, total());
    if (total() > BLOCK_BYTES) {
        fprintf(stderr, "ThFontGlyphs: the glyphs need %zu bytes, more than %u\n", total(), BLOCK_BYTES);
        return 1;
    }
    std::vector<uint8_t> block;
    unsigned graded = 0, zero = 0, full = 0, cellWidth = 0;
    for (unsigned i = 0; i < COUNT; ++i) {
        std::vector<uint8_t> coded;
        if (twoLevel[i]) {
            coded = FontGlyphCodeTwoLevel(glyphs[i]);
            ++(glyphs[i].pixels[0] >= 128 ? full : zero);
        } else {
            const unsigned splits = (unsigned)std::min<size_t>(missing, FontGlyphSplittable(glyphs[i]));
            missing -= splits;
            coded = FontGlyphCodeGraded(glyphs[i], splits);
            ++graded;
        }
        cellWidth = std::max(cellWidth, glyphs[i].width);
        block.insert(block.end(), coded.begin(), coded.end());
    }
    if (block.size() != BLOCK_BYTES) {
        fprintf(stderr, "ThFontGlyphs: %zu bytes, not %u (too few runs to pad)\n", block.size(), BLOCK_BYTES);
        return 1;
    }
    FILE* out = fopen(argv[1], "w");
    if (!out) {
        perror(argv[1]);
        return 1;
    }
    fprintf(
        out,
        "// GrFontBuiltin.cpp: the built-in glyph block, codes %u to %u (%u graded, %u two-level starting\n"
        "// empty, %u starting full; widest %u). Written by Tools/FontGlyphs (ThFontGlyphs); do not edit.\n"
        "#include \"Engine/Gr/GrFontGlyph.h\"\n\n"
        "extern const uint8_t FONT_BUILTIN_GLYPHS[%u] = {",
        FIRST, FIRST + COUNT - 1, graded, zero, full, cellWidth, BLOCK_BYTES);
    for (size_t i = 0; i < block.size(); ++i) fprintf(out, "%s0x%02x,", i % 16 ? " " : "\n    ", block[i]);
    fprintf(out, "\n};\n");
    fclose(out);
    return 0;
}
