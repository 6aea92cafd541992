// FontGlyphsMain.cpp: ThFontGlyphs renders the printable ASCII characters of the user-interface face and
// writes them as the built-in glyph block (a C++ source), each glyph graded or two-level so that the block
// has exactly the size the font code expects; or writes a glyph range file of the content for the
// characters first <= code < term in cells of the given size.
//   ThFontGlyphs <output.cpp>
//   ThFontGlyphs range FIRST TERM CELLWIDTH CELLHEIGHT <output>
#include "Tools/FontGlyphs/FontGlyphRender.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <numeric>

namespace {

const unsigned FIRST = 33, COUNT = 94;
const unsigned CELL_WIDTH = 18, CELL_HEIGHT = 21, MAX_HEIGHT = 20;
const unsigned BLOCK_BYTES = 4293;
const int PIXEL_HEIGHT = -18; // em height
const int BASELINE = 16;      // cell rows above the baseline
const FontGlyphCell BUILTIN_CELL = {CELL_WIDTH, CELL_HEIGHT, MAX_HEIGHT, BASELINE};

// The range file of argv: range FIRST TERM CELLWIDTH CELLHEIGHT OUTPUT (numbers decimal or 0x hex).
int WriteRange(char** argv) {
    unsigned long value[4];
    for (unsigned i = 0; i < 4; ++i) {
        char* end = nullptr;
        value[i] = strtoul(argv[2 + i], &end, 0);
        if (!*argv[2 + i] || *end) {
            fprintf(stderr, "ThFontGlyphs: %s is not a number\n", argv[2 + i]);
            return 2;
        }
    }
    std::vector<uint8_t> file;
    std::string error;
    if (!FontGlyphContentRange((unsigned)value[0], (unsigned)value[1], (unsigned)value[2], (unsigned)value[3],
                               &file, &error)) {
        fprintf(stderr, "ThFontGlyphs: %s\n", error.c_str());
        return 2;
    }
    FILE* out = fopen(argv[6], "wb");
    if (!out) {
        perror(argv[6]);
        return 1;
    }
    const bool written = fwrite(file.data(), 1, file.size(), out) == file.size();
    if (fclose(out) || !written) {
        perror(argv[6]);
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv) {
    if (argc == 7 && !strcmp(argv[1], "range")) return WriteRange(argv);
    if (argc != 2) {
        fprintf(stderr, "usage: ThFontGlyphs <output.cpp>\n"
                        "       ThFontGlyphs range FIRST TERM CELLWIDTH CELLHEIGHT <output>\n");
        return 2;
    }
    HPlatFont font = PlatFontCreate(PIXEL_HEIGHT, false, false);
    if (!font) return 1;
    std::vector<FontGlyphBitmap> glyphs(COUNT);
    for (unsigned i = 0; i < COUNT; ++i)
        if (!FontGlyphRender(font, FIRST + i, BUILTIN_CELL, &glyphs[i])) {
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
