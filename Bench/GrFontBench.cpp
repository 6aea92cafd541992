// GrFontBench.cpp: the pre-rendered glyphs. Decoding the 94 built-in glyph bitmaps (in MB/s of coded data)
// alone beside its target of 100 MB/s: no standard component reads this glyph coding. The coverage of a
// 40-character line (lookup, placement, drawing into a band: what a text model build renders) beside
// FreeType drawing the same line from the same pre-rendered glyphs, handed to it as an 8-bit bitmap font
// (BDF) made from the built-in set with the same advances: the two bands must be equal. The whole text model
// of that line (bands converted to ARGB 4444, page regions, geosets, materials, the model, on the recording
// back end) alone beside its target: at most the time FreeType takes to rasterise the same line from DejaVu
// Sans outlines at the same pixel size, which is printed as the target's reference (other work, not a peer).
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrFontLocal.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

const char16_t LINE[] = u"The quick brown fox jumps over 13 lazy dogs";
constexpr unsigned LINE_CHARS = 40;
constexpr unsigned BAND_WIDTH = 512, BAND_HEIGHT = 32;

struct FreeType {
    FreeType() {
        FT_Init_FreeType(&library);
        FT_New_Face(library, "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf", 0, &face);
        FT_Set_Pixel_Sizes(face, 0, 18);
    }
    FT_Library library = nullptr;
    FT_Face face = nullptr;
};

FreeType& Face() {
    static FreeType s_face;
    return s_face;
}

struct Builtin {
    Builtin() {
        FntGetBuiltinGlyphs(&first, &block, &bytes, &metrics);
        font = new CIGrFont(0, metrics);
        font->AddMemoryRange((wchar)first, block, bytes);
    }
    unsigned first, bytes;
    const uint8_t* block;
    FntDims metrics;
    CIGrFont* font;
};

Builtin& Glyphs() {
    static Builtin s_builtin;
    return s_builtin;
}

// The built-in glyphs as an 8-bit BDF font: the cell's height above the baseline, each glyph's rows where
// the built-in set puts them (its top row `top` rows below the cell's top), its advance its width plus the
// font's extra spacing, and the blank its default advance.
std::string GrFontBenchBdf(Builtin& b) {
    const uint32_t spacing = b.font->ExtraSpacing(), blank = b.font->DefaultAdvance();
    const unsigned cell = b.metrics.y;
    std::string glyphs;
    unsigned count = 1;
    char line[256];
    snprintf(line, sizeof line,
             "STARTCHAR space\nENCODING 32\nSWIDTH 0 0\nDWIDTH %u 0\nBBX 0 0 0 0\nBITMAP\nENDCHAR\n", blank);
    glyphs += line;
    const uint8_t* at = b.block;
    for (unsigned ch = b.first; at < b.block + b.bytes; ++ch, ++count) {
        CFntRle rle;
        rle.Init(at, b.block + b.bytes);
        const unsigned top = rle.Top(), width = rle.Width(), height = rle.Height();
        std::vector<uint8_t> pixels(width * height);
        uint8_t* out = pixels.data();
        uint8_t value;
        unsigned run;
        while (rle.ReadSpan(&value, &run)) out = (uint8_t*)memset(out, value, run) + run;
        at = rle.GetEnd();
        snprintf(line, sizeof line,
                 "STARTCHAR c%u\nENCODING %u\nSWIDTH 0 0\nDWIDTH %u 0\nBBX %u %u 0 %d\nBITMAP\n", ch, ch,
                 width + spacing, width, height, (int)cell - (int)(top + height));
        glyphs += line;
        for (unsigned y = 0; y < height; ++y) {
            for (unsigned x = 0; x < width; ++x) {
                snprintf(line, sizeof line, "%02X", pixels[y * width + x]);
                glyphs += line;
            }
            glyphs += "\n";
        }
        glyphs += "ENDCHAR\n";
    }
    snprintf(line, sizeof line,
             "STARTFONT 2.1\nFONT builtin\nSIZE %u 72 72 8\nFONTBOUNDINGBOX %u %u 0 0\nSTARTPROPERTIES 2\n"
             "FONT_ASCENT %u\nFONT_DESCENT 0\nENDPROPERTIES\nCHARS %u\n",
             cell, b.metrics.x, cell, cell, count);
    return line + glyphs + "ENDFONT\n";
}

// FreeType over that bitmap font, opened once from memory.
struct BitmapFace {
    BitmapFace() {
        bdf = GrFontBenchBdf(Glyphs());
        if (!FT_New_Memory_Face(Face().library, (const FT_Byte*)bdf.data(), (FT_Long)bdf.size(), 0, &face) &&
            face->num_fixed_sizes > 0)
            FT_Select_Size(face, 0);
    }
    std::string bdf;
    FT_Face face = nullptr;
};

BitmapFace& Bitmaps() {
    static BitmapFace s_face;
    return s_face;
}

// Every built-in glyph's bitmap decoded into one buffer.
void BM_GlyphDecodeBuiltin(benchmark::State& state) {
    const Builtin& b = Glyphs();
    std::vector<uint8_t> pixels(64 * 64);
    for (auto _ : state) {
        const uint8_t* at = b.block;
        const uint8_t* end = b.block + b.bytes;
        while (at < end) {
            CFntRle rle;
            rle.Init(at, end);
            uint8_t* out = pixels.data();
            uint8_t value;
            unsigned count;
            while (rle.ReadSpan(&value, &count)) {
                memset(out, value, count);
                out += count;
            }
            at = rle.GetEnd();
        }
        benchmark::DoNotOptimize(pixels.data());
    }
    state.SetLabel("no peer");
    state.counters["target_MBps"] = 100;
    state.SetBytesProcessed((int64_t)state.iterations() * b.bytes);
}
BENCHMARK(BM_GlyphDecodeBuiltin);

// A 40-character line into a coverage band with the built-in font.
void GrFontBenchOursLine(Builtin& b, std::vector<uint8_t>* band) {
    const uint32_t spacing = b.font->ExtraSpacing(), advance = b.font->DefaultAdvance();
    memset(band->data(), 0, band->size());
    CFntSpacing cursor;
    for (unsigned i = 0; i < LINE_CHARS; ++i) {
        const uint8_t* block;
        const FntGlyph* glyph = b.font->Lookup(LINE[i], &block);
        if (!glyph) {
            cursor.AdvanceBlank(advance);
            continue;
        }
        const uint32_t x = cursor.PlaceGlyph(glyph->profile, 0, 0);
        if (x + b.metrics.x < BAND_WIDTH)
            FntGlyphDraw(*glyph, band->data() + x, block, BAND_WIDTH, {0, 0, b.metrics.x, b.metrics.y});
        cursor.AdvanceGlyph(glyph->profile, spacing);
    }
}

// The same line from the bitmap font: each glyph loaded by character, placed at the pen, drawn by maximum
// into the same cell (its columns and rows clipped to the cell as ours are), the pen moved by its advance.
void GrFontBenchBitmapLine(FT_Face face, const FntDims& cell, std::vector<uint8_t>* band) {
    memset(band->data(), 0, band->size());
    int pen = 0;
    for (unsigned i = 0; i < LINE_CHARS; ++i) {
        if (FT_Load_Char(face, LINE[i], FT_LOAD_DEFAULT)) continue;
        const FT_GlyphSlot slot = face->glyph;
        const FT_Bitmap& bitmap = slot->bitmap;
        if (pen + (int)cell.x < (int)BAND_WIDTH) {
            const int top = (int)cell.y - slot->bitmap_top;
            const unsigned columns = std::min(bitmap.width, cell.x);
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int y = top + (int)row;
                if (y < 0 || y >= (int)cell.y) continue;
                uint8_t* out = band->data() + (size_t)y * BAND_WIDTH + pen;
                const uint8_t* in = bitmap.buffer + row * (unsigned)bitmap.pitch;
                for (unsigned x = 0; x < columns; ++x) out[x] = std::max(out[x], in[x]);
            }
        }
        pen += (int)(slot->advance.x >> 6);
    }
}

void BM_FontLineCoverage(benchmark::State& state) {
    Builtin& b = Glyphs();
    std::vector<uint8_t> band(BAND_WIDTH * BAND_HEIGHT);
    for (auto _ : state) {
        GrFontBenchOursLine(b, &band);
        benchmark::DoNotOptimize(band.data());
    }
}
BENCHMARK(BM_FontLineCoverage);

void BM_FreeTypeBitmapLine(benchmark::State& state) {
    FT_Face face = Bitmaps().face;
    if (!face) return state.SkipWithError("FreeType did not open the bitmap font");
    std::vector<uint8_t> ours(BAND_WIDTH * BAND_HEIGHT), band(ours.size());
    GrFontBenchOursLine(Glyphs(), &ours);
    GrFontBenchBitmapLine(face, Glyphs().metrics, &band);
    if (band != ours) return state.SkipWithError("the two bands differ");
    for (auto _ : state) {
        GrFontBenchBitmapLine(face, Glyphs().metrics, &band);
        benchmark::DoNotOptimize(band.data());
    }
}
BENCHMARK(BM_FreeTypeBitmapLine);

// The reference of the text model's target: FreeType rasterising the same line from DejaVu Sans outlines
// into the same band, coverage combined by maximum. Other work than ours (outlines, not pre-rendered
// glyphs): not a peer.
void BM_FreeTypeOutlineLine(benchmark::State& state) {
    FT_Face face = Face().face;
    std::vector<uint8_t> band(BAND_WIDTH * BAND_HEIGHT);
    const int baseline = 16;
    for (auto _ : state) {
        memset(band.data(), 0, band.size());
        int pen = 0;
        for (unsigned i = 0; i < LINE_CHARS; ++i) {
            if (FT_Load_Char(face, LINE[i], FT_LOAD_RENDER)) continue;
            const FT_GlyphSlot slot = face->glyph;
            const FT_Bitmap& bitmap = slot->bitmap;
            for (unsigned row = 0; row < bitmap.rows; ++row) {
                const int y = baseline - slot->bitmap_top + (int)row;
                if (y < 0 || y >= (int)BAND_HEIGHT) continue;
                for (unsigned column = 0; column < bitmap.width; ++column) {
                    const int x = pen + slot->bitmap_left + (int)column;
                    if (x < 0 || x >= (int)BAND_WIDTH) continue;
                    uint8_t& out = band[(unsigned)y * BAND_WIDTH + (unsigned)x];
                    out = std::max(out, bitmap.buffer[row * (unsigned)bitmap.pitch + column]);
                }
            }
            pen += (int)((slot->advance.x + 32) >> 6);
        }
        benchmark::DoNotOptimize(band.data());
    }
    state.SetLabel("for scale, not a peer: FreeType rasterising the line");
}
BENCHMARK(BM_FreeTypeOutlineLine);

// GrFontBuildModel of the line in the built-in font, the model released each time (its region goes back to
// the page).
void BM_FontBuildModel(benchmark::State& state) {
    static HGrDevice s_device = [] {
        DdiRecordInstall();
        return GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
    }();
    benchmark::DoNotOptimize(s_device);
    HGrFont font = GrFontCreateDefault();
    const MathVec3 position = {0, 0, 0};
    const MathRect rect = {0, 0, 1000, 1000};
    const uint32_t colour = 0xFFFFFFFF;
    const FntDims cell = Glyphs().metrics;
    for (auto _ : state) {
        HGrModel model =
            GrFontBuildModel(font, LINE, LINE_CHARS, (float)cell.y, &position, &rect, &colour, 0);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
        DdiRecordClearCalls();
    }
    HandleClose(font);
    state.SetLabel("no peer; target: at most FreeType rasterising the line");
}
BENCHMARK(BM_FontBuildModel);

const BenchPair s_pairs[] = {
    {"BM_FontLineCoverage", "BM_FreeTypeBitmapLine"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
