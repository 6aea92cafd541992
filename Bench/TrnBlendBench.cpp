// TrnBlendBench.cpp: a near chunk's low-resolution terrain texture (32 x 32 tiles of 8 x 8 DXT1 blocks, a
// half-transparent overlay on every tile, then the mip levels down to 1 x 1) beside stb_dxt doing the same
// work: the same layers, already decoded, composited per texel and every block and mip encoded with
// stb_compress_dxt_block. Counter: the mean absolute error per channel (0..255) of each decoded level 0
// against the exact composite.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Map/Terrain/TrnBlend.h"
#include "Engine/Map/Terrain/TrnTile.h"

#include <benchmark/benchmark.h>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include <cstdlib>
#include <cstring>
#include <vector>

namespace {

// Blends a 1,024 x 1,024 texture from two tile layers in two ways and scores both against one
// reference. TheTiles makes the source textures, and Exact decodes them once into a reference
// composite and into the separate layers that the stb path starts from. Layers is the one place
// that says what lies on a tile, so the terrain path and the reference cannot drift apart. Both
// benchmarks write level 0 first in a buffer of ChainBytes bytes, and Error reads only that level
// once timing is over.
constexpr unsigned SIDE = 1024, BLOCKS = (SIDE / 4) * (SIDE / 4);
constexpr uint8_t OVERLAY_MASK = 6;

// Two tile textures made from patterns: an opaque base and an overlay of alpha 0x88.
struct Tiles {
    // set keeps pointers to the elements of textures, so a Tiles object must stay where it was
    // constructed; TheTiles builds it in place as a static.
    TrnTileTexture textures[2];
    TrnTileSet set;
    Tiles() {
        for (unsigned t = 0; t < 2; ++t) {
            const Coord2u dims = {256, 256};
            void** argb = ImgMemAlloc(GR_FORMAT_ARGB_8888, dims, 1, nullptr);
            // The shifts bind tighter than the ORs. Overlay texel x = 10, y = 3 gets red 73, green
            // 3 and blue 40, which is 0x88490328. DXT3 stores alpha in 4 bits, and 0x88 is 8 x 17,
            // so this alpha survives the conversion exactly.
            for (unsigned y = 0; y < 256; ++y)
                for (unsigned x = 0; x < 256; ++x)
                    ((uint32_t*)argb[0])[y * 256 + x] =
                        t ? 0x88000000u | ((x * 7 + y) & 255) << 16 | (y & 255) << 8 | 40
                          : 0xFF000000u | (x & 255) << 8 | ((x ^ y) & 255);
            void** dxt = ImgMemAlloc(GR_FORMAT_DXT3, dims, 1, nullptr);
            ImgBltConvert(dxt, nullptr, GR_FORMAT_DXT3, nullptr, argb, nullptr, GR_FORMAT_ARGB_8888, nullptr,
                          dims, 1, 0, nullptr);
            ImgFileData image;
            GrImageEncode(&image, u"dds", dxt, nullptr, GR_FORMAT_DXT3, dims, 1);
            // Every later result depends on these textures, so a failed load ends the process.
            if (!TrnTileTextureLoadBytes(&textures[t], image.Count(), image.Ptr(), nullptr)) abort();
            MemFree(dxt);
            MemFree(argb);
            set.textures.Add(&textures[t]);
        }
    }
};

const Tiles& TheTiles() {
    static const Tiles s_tiles;
    return s_tiles;
}

// The base variant cycles through 0 to 3 with the tile number, while the overlay has the same mask
// on every tile.
TrnTileLayers Layers(unsigned tile) {
    return {2, {0, 1, 0}, {tile % 4, OVERLAY_MASK, 0}};
}

// The exact composite of the two layers at level 0, RGB per texel, and each layer decoded (the peer's
// input).
struct Exact {
    std::vector<uint8_t> rgb;
    std::vector<uint32_t> base, over;
    Exact() : rgb(SIDE * SIDE * 3), base(SIDE * SIDE), over(SIDE * SIDE) {
        const Tiles& tiles = TheTiles();
        for (unsigned t = 0; t < 1024; ++t) {
            const TrnTileLayers l = Layers(t);
            // The base layer's mask is an index into TILE_BASE_VARIANTS; the overlay's mask is
            // passed on as it is.
            const uint8_t* b = TrnTileLoResSubImage(&tiles.textures[0], 0, TILE_BASE_VARIANTS[l.mask[0]]);
            const uint8_t* o = TrnTileLoResSubImage(&tiles.textures[1], 0, OVERLAY_MASK);
            for (unsigned k = 0; k < 64; ++k) {
                uint32_t pb[16], po[16];
                ImgDxtDecodeBlock(pb, b + k * 16, 2, DXT_COLOR_STRAIGHT);
                ImgDxtDecodeBlock(po, o + k * 16, 2, DXT_COLOR_STRAIGHT);
                for (unsigned p = 0; p < 16; ++p) {
                    // Tile, block and texel offsets add up to a position in the whole image: t =
                    // 33, k = 9, p = 6 gives x = 32 + 4 + 2 = 38 and y = 32 + 4 + 1 = 37.
                    const unsigned x = (t % 32) * 32 + (k % 8) * 4 + p % 4,
                                   y = (t / 32) * 32 + (k / 8) * 4 + p / 4;
                    base[y * SIDE + x] = pb[p];
                    over[y * SIDE + x] = po[p];
                    const unsigned a = po[p] >> 24;
                    for (unsigned c = 0; c < 3; ++c) {
                        const unsigned top = (po[p] >> (16 - 8 * c)) & 255,
                                       under = (pb[p] >> (16 - 8 * c)) & 255;
                        // Adding 127 rounds to the nearest value: alpha 136, top 201 and under 50
                        // give 33,286 / 255 = 130.5, stored as 131 where plain division would give
                        // 130.
                        rgb[(y * SIDE + x) * 3 + c] = (uint8_t)((a * top + (255 - a) * under + 127) / 255);
                    }
                }
            }
        }
    }
};

const Exact& TheExact() {
    static const Exact s_exact;
    return s_exact;
}

// Takes DXT1 blocks of 8 bytes in row order, 256 to a row, and compares them with Exact texel by
// texel. Each block adds 16 texels of 3 channels, hence the divisor of 48 per block.
void Error(benchmark::State& state, const uint8_t* blocks) {
    const Exact& exact = TheExact();
    double sum = 0;
    for (unsigned b = 0; b < BLOCKS; ++b) {
        uint32_t px[16];
        ImgDxtDecodeBlock(px, blocks + b * 8, 1, DXT_COLOR_STRAIGHT);
        for (unsigned p = 0; p < 16; ++p) {
            const unsigned x = (b % (SIDE / 4)) * 4 + p % 4, y = (b / (SIDE / 4)) * 4 + p / 4;
            for (unsigned c = 0; c < 3; ++c)
                sum +=
                    std::abs((int)((px[p] >> (16 - 8 * c)) & 255) - (int)exact.rgb[(y * SIDE + x) * 3 + c]);
        }
    }
    state.counters["meanError"] = sum / (BLOCKS * 48.0);
}

unsigned ChainBytes() {
    unsigned bytes = 0;
    // Sides 2 and 1 still take one whole block each, so s / 4 is raised from 0 to 1. The sum runs
    // from 524,288 bytes for side 1,024 down to 8 bytes for side 1, 699,064 in all.
    for (unsigned s = SIDE; s; s /= 2) bytes += (s / 4 ? s / 4 : 1) * (s / 4 ? s / 4 : 1) * 8;
    return bytes;
}

void BM_TrnBlendLoAndMips(benchmark::State& state) {
    const Tiles& tiles = TheTiles();
    std::vector<uint8_t> bits(ChainBytes());
    for (auto _ : state) {
        // A tile covers 8 x 8 blocks in rows of 256 blocks: tile 33 starts at block 8 x 256 + 8 =
        // 2,056, byte 16,448. All tiles must be in place before the mips are built from level 0.
        for (unsigned t = 0; t < 1024; ++t)
            TrnTexBlendTileLo(&tiles.set, 0, Layers(t), &bits[((t / 32) * 8 * 256 + (t % 32) * 8) * 8], 256);
        TrnDxt1BuildMips(bits.data(), SIDE, 0);
        benchmark::DoNotOptimize(bits.data());
    }
    // Only level 0 blocks count as items, here and in the stb benchmark, though both also time the
    // mips.
    state.SetItemsProcessed(state.iterations() * BLOCKS);
    Error(state, bits.data());
}

void BM_StbBlendAndMips(benchmark::State& state) {
    const Exact& exact = TheExact();
    std::vector<uint8_t> bits(ChainBytes());
    std::vector<uint8_t> rgba(SIDE * SIDE * 4);
    for (auto _ : state) {
        // The composite is made again in each iteration because the mip steps below overwrite
        // rgba. The shifts turn ARGB words into the R, G, B, A byte order that stb_dxt reads.
        for (unsigned i = 0; i < SIDE * SIDE; ++i) {
            const uint32_t b = exact.base[i], o = exact.over[i];
            const unsigned a = o >> 24;
            for (unsigned c = 0; c < 3; ++c) {
                const unsigned top = (o >> (16 - 8 * c)) & 255, under = (b >> (16 - 8 * c)) & 255;
                rgba[i * 4 + c] = (uint8_t)((a * top + (255 - a) * under) / 255);
            }
            rgba[i * 4 + 3] = 255;
        }
        uint8_t* out = bits.data();
        // There is no loop condition because side 1 must still be encoded; the break after the
        // encoding ends the chain.
        for (unsigned s = SIDE;; s /= 2) {
            const unsigned n = s / 4 ? s / 4 : 1;
            for (unsigned by = 0; by < n; ++by) {
                for (unsigned bx = 0; bx < n; ++bx, out += 8) {
                    uint8_t block[64];
                    for (unsigned p = 0; p < 16; ++p) {
                        // The remainder repeats texels when a level is smaller than a block: at s
                        // = 2 columns 0 to 3 read 0, 1, 0, 1, and at s = 1 all 16 read the single
                        // texel.
                        const unsigned x = (bx * 4 + p % 4) % s, y = (by * 4 + p / 4) % s;
                        memcpy(block + p * 4, &rgba[(y * s + x) * 4], 4);
                    }
                    // A zero alpha argument selects the 8-byte DXT1 form, which is why out moves
                    // on by 8.
                    stb_compress_dxt_block(out, block, 0, STB_DXT_NORMAL);
                }
            }
            if (s == 1) break;
            // The next level: 2 x 2 averages, packed at the start of the buffer.
            const unsigned h = s / 2;
            // Averaging in place works in this order because a target never lies beyond its
            // sources: with s = 1,024, texel (0, 1) of the next level goes to index 512 and is
            // read from index 2,048 on.
            for (unsigned y = 0; y < h; ++y)
                for (unsigned x = 0; x < h; ++x)
                    for (unsigned c = 0; c < 4; ++c) {
                        const uint8_t* p = &rgba[((2 * y) * s + 2 * x) * 4 + c];
                        rgba[(y * h + x) * 4 + c] =
                            (uint8_t)((p[0] + p[4] + p[s * 4] + p[s * 4 + 4] + 2) / 4);
                    }
        }
        benchmark::DoNotOptimize(bits.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
    // Level 0 was encoded from the composite before the mips overwrote it.
    Error(state, bits.data());
}

BENCHMARK(BM_TrnBlendLoAndMips)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_StbBlendAndMips)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {
    {"BM_TrnBlendLoAndMips", "BM_StbBlendAndMips"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
