// MapEnvCloudsBench.cpp: the cloud layers' terrain cut-outs of five heights over a 256 x 256-cell terrain
// (128 x 128 texels each, every mip level, DXT5), beside stb_dxt doing the same work: the same texels from
// the same heights, box-filtered mips, each 4 x 4 block encoded with its alpha.
#include "Bench/BenchRatio.h"
#include "Engine/Map/MapEnvClouds.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

namespace {

// Times two ways of turning one terrain into alpha textures, one image for each cloud height. Both
// sides sample the shared terrain through AltitudeAt, and one benchmark iteration covers all five
// heights, so the reported time is for five images. PeerImage works level by level: it fills the
// largest level, encodes it, halves it and repeats down to a single texel.
constexpr unsigned CELLS = 256, SIDE = CELLS / 2, HEIGHTS = 5;
const float s_cloudHeights[HEIGHTS] = {800, 1200, 1600, 2000, 2400};
constexpr float FADE_BAND = 0.25f;

// Rolling hills from altitude 0 to 3,000, one height per terrain vertex.
struct Terrain {
    // One more vertex than cells on each side, so rows are 257 entries long. Altitudes lie between
    // 50 and 2950, a span that holds all five cloud heights.
    std::vector<float> altitude = std::vector<float>((CELLS + 1) * (CELLS + 1));
    Terrain() {
        std::mt19937 random(59);
        std::uniform_real_distribution<float> jitter(-50, 50);
        for (unsigned y = 0; y <= CELLS; ++y)
            for (unsigned x = 0; x <= CELLS; ++x)
                altitude[y * (CELLS + 1) + x] =
                    1500 + 1400 * sinf(x * 0.05f) * cosf(y * 0.04f) + jitter(random);
    }
};
const Terrain& TheTerrain() {
    static const Terrain s_terrain;
    return s_terrain;
}

// Each texel reads every second vertex in both directions: texel (3, 2) is vertex (6, 4), entry 4
// * 257 + 6 = 1034. Both i and j must stay below SIDE.
float AltitudeAt(unsigned i, unsigned j, void* user) {
    return ((const Terrain*)user)->altitude[2 * j * (CELLS + 1) + 2 * i];
}

void BM_EnvCloudsAlphaImages(benchmark::State& state) {
    TArray<uint8_t> image;
    for (auto _ : state)
        for (float h : s_cloudHeights) {
            EnvCloudsBuildAlphaImage(SIDE, SIDE, AltitudeAt, (void*)&TheTerrain(), h, FADE_BAND, &image);
            benchmark::DoNotOptimize(image.Ptr());
        }
}

// The peer: texels, 2 x 2 box mips, stb_dxt's DXT5 blocks (levels under 4 x 4 padded by repeating texels).
void PeerImage(float cloudHeight, std::vector<uint8_t>* out) {
    out->clear();
    std::vector<uint32_t> level(SIDE * SIDE), next;
    const Terrain& terrain = TheTerrain();
    for (unsigned j = 0; j < SIDE; ++j)
        for (unsigned i = 0; i < SIDE; ++i) {
            const float alpha = EnvCloudAlpha(AltitudeAt(i, j, (void*)&terrain), cloudHeight, FADE_BAND);
            // White with the alpha in the top byte; an alpha of 0.5 becomes 127, giving
            // 0x7FFFFFFF.
            level[j * SIDE + i] = (uint32_t)floorf(255 * alpha) << 24 | 0x00FFFFFFu;
        }
    // Eight levels, from 128 down to 1, make 1,367 blocks of 16 bytes, 21,872 bytes in all. The
    // block counts are held at 1 or more because side / 4 is 0 for the last two levels.
    for (unsigned side = SIDE;; side /= 2) {
        for (unsigned by = 0; by < std::max(side / 4, 1u); ++by)
            for (unsigned bx = 0; bx < std::max(side / 4, 1u); ++bx) {
                unsigned char rgba[64], block[16];
                for (unsigned y = 0; y < 4; ++y)
                    for (unsigned x = 0; x < 4; ++x) {
                        // The clamp repeats the last row and column: at side 2 the four positions
                        // read texels 0, 1, 1, 1.
                        const uint32_t t =
                            level[std::min(4 * by + y, side - 1) * side + std::min(4 * bx + x, side - 1)];
                        unsigned char* p = rgba + 4 * (4 * y + x);
                        p[0] = t >> 16 & 0xFF, p[1] = t >> 8 & 0xFF, p[2] = t & 0xFF, p[3] = t >> 24;
                    }
                stb_compress_dxt_block(block, rgba, 1, STB_DXT_NORMAL);
                out->insert(out->end(), block, block + 16);
            }
        // Leaves before side could be halved to 0, where side - 1 would wrap around.
        if (side == 1) break;
        const unsigned half = side / 2;
        next.assign(half * half, 0);
        for (unsigned y = 0; y < half; ++y)
            for (unsigned x = 0; x < half; ++x) {
                uint32_t sum[4] = {};
                for (unsigned k = 0; k < 4; ++k) {
                    const uint32_t t = level[(2 * y + k / 2) * side + 2 * x + k % 2];
                    for (unsigned c = 0; c < 4; ++c) sum[c] += t >> (8 * c) & 0xFF;
                }
                uint32_t v = 0;
                // Adding 2 rounds to nearest: alphas 0, 0, 255, 255 sum to 510 and give 128. The
                // result never exceeds 255, so no channel spills into the next, and white stays
                // white.
                for (unsigned c = 0; c < 4; ++c) v |= (sum[c] + 2) / 4 << (8 * c);
                next[y * half + x] = v;
            }
        level.swap(next);
    }
}

void BM_PeerAlphaImages(benchmark::State& state) {
    std::vector<uint8_t> image;
    for (auto _ : state)
        for (float h : s_cloudHeights) {
            PeerImage(h, &image);
            benchmark::DoNotOptimize(image.data());
        }
}

} // namespace

BENCHMARK(BM_EnvCloudsAlphaImages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PeerAlphaImages)->Unit(benchmark::kMillisecond);

static const BenchPair s_pairs[] = {{"BM_EnvCloudsAlphaImages", "BM_PeerAlphaImages"}};
BENCH_MAIN_WITH_RATIOS(s_pairs);
