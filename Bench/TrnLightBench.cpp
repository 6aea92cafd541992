// TrnLightBench.cpp: the terrain's light-map blocks (DXT5 whose alpha is the darkness of each texel) beside
// stb_dxt's single-channel block encoder on the same 4 x 4 blocks, each followed by the same constant colour
// half. Counters: the mean and largest absolute error of the decoded darkness.
#include "Bench/BenchRatio.h"
#include "Engine/Gr/Img/Img.h"
#include "Engine/Map/Terrain/TrnLight.h"

#include <benchmark/benchmark.h>

#define STB_DXT_IMPLEMENTATION
#include <stb_dxt.h>

#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

namespace {

// Encodes one 256 x 256 light map with both encoders and compares speed and loss. LightMap builds
// the map once from a fixed seed, and both benchmarks write 16-byte blocks in the same row order,
// so Errors can decode either result in the same way. Errors runs after the timed loop and
// therefore costs no measured time.
constexpr unsigned SIDE = 256;
constexpr unsigned BLOCKS = (SIDE / 4) * (SIDE / 4);
constexpr uint32_t SHADOW = 0x20E420E4;

// A level-0 light map: every 8 x 8 tile shaded from random corner intensities under a random shadow mask.
const std::vector<uint8_t>& LightMap() {
    static const std::vector<uint8_t> s_map = [] {
        std::mt19937 random(17);
        static uint8_t mask[272 * 34];
        // About one mask byte in four gets random bits and the rest stay 0. The second draw
        // happens only for those bytes, so changing this line also changes the corners drawn
        // later.
        for (uint8_t& b : mask) b = random() % 4 ? 0 : (uint8_t)random();
        std::vector<uint8_t> map(SIDE * SIDE);
        // 32 tiles in a row have 33 corners; neighbouring tiles share theirs, so the shading meets
        // at tile edges. Values run from 120 to 255.
        std::vector<uint8_t> corners(33 * 33);
        for (uint8_t& c : corners) c = (uint8_t)(120 + random() % 136);
        // Tile positions in the mask start 8 in from its edge: u = 31 begins at 256 and ends at
        // 264, inside the mask's 272. In the map, t = 1 and u = 2 start at byte 2,048 + 16 =
        // 2,064.
        for (unsigned t = 0; t < 32; ++t)
            for (unsigned u = 0; u < 32; ++u)
                TrnTileShade(0, corners[t * 33 + u], corners[t * 33 + u + 1], corners[(t + 1) * 33 + u],
                             corners[(t + 1) * 33 + u + 1], mask, 8 + 8 * u, 8 + 8 * t,
                             &map[t * 8 * SIDE + u * 8], SIDE);
        return map;
    }();
    return s_map;
}

void Errors(benchmark::State& state, const std::vector<uint8_t>& blocks) {
    const std::vector<uint8_t>& map = LightMap();
    double sum = 0;
    int worst = 0;
    for (unsigned b = 0; b < BLOCKS; ++b) {
        uint32_t pixels[16] = {};
        ImgDxtDecodeInterpAlpha(pixels, &blocks[b * 16]);
        const unsigned bx = b % (SIDE / 4) * 4, by = b / (SIDE / 4) * 4;
        for (unsigned i = 0; i < 16; ++i) {
            // The map stores brightness and the block stores darkness, so a map value of 200
            // should decode to an alpha of 55.
            const int want = 255 - map[(by + i / 4) * SIDE + bx + i % 4];
            const int error = std::abs(want - (int)(pixels[i] >> 24));
            sum += error;
            worst = error > worst ? error : worst;
        }
    }
    state.counters["meanError"] = sum / (BLOCKS * 16.0);
    state.counters["maxError"] = worst;
}

void BM_TrnLightMapEncode(benchmark::State& state) {
    const std::vector<uint8_t>& map = LightMap();
    std::vector<uint8_t> blocks(BLOCKS * 16);
    for (auto _ : state) {
        uint8_t* out = blocks.data();
        for (unsigned by = 0; by < SIDE; by += 4)
            for (unsigned bx = 0; bx < SIDE; bx += 4, out += 16)
                TrnLightMapEncodeBlock(&map[by * SIDE + bx], SIDE, SHADOW, out);
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
    Errors(state, blocks);
}

void BM_StbBc4Encode(benchmark::State& state) {
    const std::vector<uint8_t>& map = LightMap();
    std::vector<uint8_t> blocks(BLOCKS * 16);
    for (auto _ : state) {
        uint8_t* out = blocks.data();
        for (unsigned by = 0; by < SIDE; by += 4) {
            for (unsigned bx = 0; bx < SIDE; bx += 4, out += 16) {
                uint8_t dark[16];
                for (unsigned i = 0; i < 16; ++i)
                    dark[i] = (uint8_t)(255 - map[(by + i / 4) * SIDE + bx + i % 4]);
                // A BC4 block has the same 8-byte layout as the alpha half of DXT5, so the
                // terrain's alpha decoder can read it.
                stb_compress_bc4_block(out, dark);
                // The colour half is two equal 16-bit end colours followed by 32 index bits, all
                // 0, so every texel takes the first colour.
                memcpy(out + 8, &SHADOW, 4);
                memset(out + 12, 0, 4);
            }
        }
        benchmark::DoNotOptimize(blocks.data());
    }
    state.SetItemsProcessed(state.iterations() * BLOCKS);
    Errors(state, blocks);
}

BENCHMARK(BM_TrnLightMapEncode);
BENCHMARK(BM_StbBc4Encode);

const BenchPair s_pairs[] = {
    {"BM_TrnLightMapEncode", "BM_StbBc4Encode"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
