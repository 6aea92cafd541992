// GrTextureBench.cpp: the textures' frame upkeep with 200 archive textures pending (polling while their
// files are not resident, beside a std::deque doing the same polls; decoding once they are, beside decoding
// the same files straight), and texture sheets allocating and freeing glyph-sized regions beside
// stb_rect_pack placing the same sizes (time, and the share of the sheet filled).
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Tests/GrTextureTestFiles.h"

#include <benchmark/benchmark.h>

#define STB_RECT_PACK_IMPLEMENTATION
#include <stb_rect_pack.h>

#include <deque>
#include <random>

namespace {

constexpr unsigned TEXTURES = 200;

std::u16string Name(unsigned i) {
    return CGrTestFiles::IdPath(0x1000 + i);
}

// 200 files of 64 x 64 ARGB (16 KiB each), in the state given.
void PutFiles(CGrTestFiles* files, CGrTestFiles::State state) {
    static const TexBytes image = CGrTestFiles::Image(64, 64, 0xFF336699);
    for (unsigned i = 0; i < TEXTURES; ++i) files->Put(Name(i), image, state);
}

void BM_GrTextureFrameUpdateWaiting(benchmark::State& state) {
    CGrTestFiles files;
    PutFiles(&files, CGrTestFiles::WAITING);
    std::vector<HGrTexture> textures;
    for (unsigned i = 0; i < TEXTURES; ++i) textures.push_back(GrTextureCreateFromFile(Name(i).c_str(), 0));
    for (auto _ : state) {
        GrTextureResetModifyCount();
        GrTextureFrameUpdate();
    }
    for (HGrTexture texture : textures) HandleClose(texture);
}
BENCHMARK(BM_GrTextureFrameUpdateWaiting);

// The same polls: a queue of records each asked at most every 10 frames whether its file is resident.
void BM_DequePollWaiting(benchmark::State& state) {
    CGrTestFiles files;
    PutFiles(&files, CGrTestFiles::WAITING);
    struct Record {
        void* file;
        uint32_t stamp;
    };
    std::deque<Record> pending;
    for (unsigned i = 0; i < TEXTURES; ++i) pending.push_back({GrTextureFiles().open(Name(i).c_str()), 0});
    uint32_t frame = 0;
    for (auto _ : state) {
        ++frame;
        while (!pending.empty() && frame - pending.front().stamp >= 10) {
            Record record = pending.front();
            pending.pop_front();
            record.stamp = frame;
            benchmark::DoNotOptimize(GrTextureFiles().isReady(record.file));
            pending.push_back(record);
        }
    }
    for (const Record& record : pending) GrTextureFiles().close(record.file);
}
BENCHMARK(BM_DequePollWaiting);

// All 200 become resident: frames until every texture is loaded; the bytes decoded per frame are counted.
void BM_GrTextureFrameUpdateLoading(benchmark::State& state) {
    CGrTestFiles files;
    PutFiles(&files, CGrTestFiles::WAITING);
    double frames = 0, maxBytes = 0;
    for (auto _ : state) {
        std::vector<HGrTexture> textures;
        for (unsigned i = 0; i < TEXTURES; ++i)
            textures.push_back(GrTextureCreateFromFile(Name(i).c_str(), 0));
        for (unsigned i = 0; i < TEXTURES; ++i) files.SetState(Name(i), CGrTestFiles::RESIDENT);
        unsigned loaded = 0;
        while (loaded < TEXTURES) {
            const unsigned locksBefore = files.locks;
            GrTextureResetModifyCount();
            GrTextureFrameUpdate();
            ++frames;
            const double bytes = (files.locks - locksBefore) * 16512.0;
            if (bytes > maxBytes) maxBytes = bytes;
            loaded += files.locks - locksBefore;
        }
        state.PauseTiming();
        for (HGrTexture texture : textures) HandleClose(texture);
        for (unsigned i = 0; i < TEXTURES; ++i) files.SetState(Name(i), CGrTestFiles::WAITING);
        state.ResumeTiming();
    }
    state.counters["frames"] = benchmark::Counter(frames / (double)state.iterations());
    state.counters["max_bytes_per_frame"] = maxBytes;
}
BENCHMARK(BM_GrTextureFrameUpdateLoading)->Unit(benchmark::kMillisecond);

// The same 200 files decoded straight into chains that stay (as the textures keep theirs), with nothing
// around them.
void BM_DecodeStraight(benchmark::State& state) {
    const TexBytes image = CGrTestFiles::Image(64, 64, 0xFF336699);
    std::vector<void**> chains;
    for (auto _ : state) {
        for (unsigned i = 0; i < TEXTURES; ++i) {
            void** bits = nullptr;
            unsigned format, levels;
            Coord2u dims;
            GrImageLoadFromMemory((uint32_t)image.size(), image.data(), &bits, nullptr, &format, &dims,
                                  &levels);
            void** chain = ImgMemAlloc(format, dims, 0, nullptr);
            ImgBltConvert(chain, nullptr, format, nullptr, bits, nullptr, format, nullptr, dims, 1, 0,
                          nullptr);
            ImgMipBuild(chain, format, dims, nullptr, 1, ImgCalcLevelCount(dims));
            GrImageFree(bits);
            chains.push_back(chain);
        }
        state.PauseTiming();
        for (void** chain : chains) GrImageFree(chain);
        chains.clear();
        state.ResumeTiming();
    }
}
BENCHMARK(BM_DecodeStraight)->Unit(benchmark::kMillisecond);

// ---- Sheets ----

constexpr uint32_t SHEET_SIDE = 512;

// Glyph sizes: 4 to 20 texels wide, 8 to 24 high, as a font's glyphs at a few heights.
std::vector<GrImageDims> GlyphSizes() {
    std::mt19937 random(11);
    std::vector<GrImageDims> sizes;
    for (unsigned i = 0; i < 4000; ++i)
        sizes.push_back({4 + (uint32_t)(random() % 17), 8 + (uint32_t)(random() % 17)});
    return sizes;
}

// Allocates until a glyph no longer fits, frees every other one, allocates again, then frees all.
void BM_GrTextureSheetGlyphs(benchmark::State& state) {
    const std::vector<GrImageDims> sizes = GlyphSizes();
    const GrImageDims dims = {SHEET_SIDE, SHEET_SIDE};
    double density = 0;
    for (auto _ : state) {
        HGrTextureSheet sheet = GrTextureSheetCreate(&dims);
        std::vector<HGrTexture> regions;
        uint64_t area = 0;
        GrPixelRect rect;
        for (const GrImageDims& size : sizes) {
            HGrTexture region = GrTextureSheetAlloc(sheet, &size, &rect);
            if (!region) break;
            area += size.width * size.height;
            regions.push_back(region);
        }
        density = (double)area / (SHEET_SIDE * SHEET_SIDE);
        for (size_t i = 0; i < regions.size(); i += 2) HandleClose(regions[i]);
        for (size_t i = 0; i < regions.size(); i += 2)
            regions[i] = GrTextureSheetAlloc(sheet, &sizes[i], &rect);
        for (HGrTexture region : regions)
            if (region) HandleClose(region);
        HandleClose(sheet);
    }
    state.counters["density"] = density;
}
BENCHMARK(BM_GrTextureSheetGlyphs)->Unit(benchmark::kMicrosecond);

// stb_rect_pack has no frees: it places the same sizes one at a time until one no longer fits, then places
// the freed half again in a fresh context (the closest it comes to reuse).
void BM_StbRectPackGlyphs(benchmark::State& state) {
    const std::vector<GrImageDims> sizes = GlyphSizes();
    std::vector<stbrp_node> nodes(SHEET_SIDE);
    double density = 0;
    for (auto _ : state) {
        stbrp_context context;
        stbrp_init_target(&context, SHEET_SIDE, SHEET_SIDE, nodes.data(), (int)nodes.size());
        uint64_t area = 0;
        size_t placed = 0;
        for (const GrImageDims& size : sizes) {
            stbrp_rect rect = {0, (stbrp_coord)size.width, (stbrp_coord)size.height, 0, 0, 0};
            stbrp_pack_rects(&context, &rect, 1);
            if (!rect.was_packed) break;
            area += size.width * size.height;
            ++placed;
        }
        density = (double)area / (SHEET_SIDE * SHEET_SIDE);
        stbrp_init_target(&context, SHEET_SIDE, SHEET_SIDE, nodes.data(), (int)nodes.size());
        for (size_t i = 0; i < placed; i += 2) {
            stbrp_rect rect = {0, (stbrp_coord)sizes[i].width, (stbrp_coord)sizes[i].height, 0, 0, 0};
            stbrp_pack_rects(&context, &rect, 1);
            benchmark::DoNotOptimize(rect.x);
        }
    }
    state.counters["density"] = density;
}
BENCHMARK(BM_StbRectPackGlyphs)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {
    {"BM_GrTextureFrameUpdateWaiting", "BM_DequePollWaiting"},
    {"BM_GrTextureFrameUpdateLoading", "BM_DecodeStraight"},
    {"BM_GrTextureSheetGlyphs", "BM_StbRectPackGlyphs"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
