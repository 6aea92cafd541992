// GrFontBench.cpp: the pre-rendered glyphs beside FreeType doing the same work from DejaVu Sans at the same
// pixel size: decoding the 94 built-in glyph bitmaps (in MB/s of coded data) beside FreeType rendering the
// same characters, and the coverage of a 40-character line (lookup, placement, drawing into a band: what a
// text model build renders) beside FreeType rendering the line into the same band; the whole text model of
// that line (bands converted to ARGB 4444, page regions, geosets, materials, the model, on the recording
// back end) beside the same FreeType rendering.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrFontLocal.h"

#include <benchmark/benchmark.h>
#include <ft2build.h>
#include FT_FREETYPE_H

#include <cstring>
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
    state.SetBytesProcessed((int64_t)state.iterations() * b.bytes);
}
BENCHMARK(BM_GlyphDecodeBuiltin);

// The peer: FreeType rendering the same 94 characters' coverage bitmaps.
void BM_FreeTypeRenderGlyphs(benchmark::State& state) {
    FT_Face face = Face().face;
    for (auto _ : state) {
        for (unsigned ch = 33; ch < 127; ++ch) {
            FT_Load_Char(face, ch, FT_LOAD_RENDER);
            benchmark::DoNotOptimize(face->glyph->bitmap.buffer);
        }
    }
}
BENCHMARK(BM_FreeTypeRenderGlyphs);

// A 40-character line into a coverage band with the built-in font.
void BM_FontLineCoverage(benchmark::State& state) {
    Builtin& b = Glyphs();
    std::vector<uint8_t> band(BAND_WIDTH * BAND_HEIGHT);
    const uint32_t spacing = b.font->ExtraSpacing(), advance = b.font->DefaultAdvance();
    for (auto _ : state) {
        memset(band.data(), 0, band.size());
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
                FntGlyphDraw(*glyph, band.data() + x, block, BAND_WIDTH, {0, 0, b.metrics.x, b.metrics.y});
            cursor.AdvanceGlyph(glyph->profile, spacing);
        }
        benchmark::DoNotOptimize(band.data());
    }
}
BENCHMARK(BM_FontLineCoverage);

// The peer: FreeType rendering the same line into the same band, coverage combined by maximum.
void BM_FreeTypeLineCoverage(benchmark::State& state) {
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
}
BENCHMARK(BM_FreeTypeLineCoverage);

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
        HGrModel model = GrFontBuildModel(font, LINE, LINE_CHARS, (float)cell.y, &position, &rect, &colour, 0);
        benchmark::DoNotOptimize(model);
        HandleClose(model);
        DdiRecordClearCalls();
    }
    HandleClose(font);
}
BENCHMARK(BM_FontBuildModel);

const BenchPair s_pairs[] = {
    {"BM_GlyphDecodeBuiltin", "BM_FreeTypeRenderGlyphs"},
    {"BM_FontLineCoverage", "BM_FreeTypeLineCoverage"},
    {"BM_FontBuildModel", "BM_FreeTypeLineCoverage"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
