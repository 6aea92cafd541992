// MapVisBench.cpp: the camera's visibility window over a rough 40 x 40 chunk terrain: a recast of every
// horizon ray with the pyramid, the pyramid alone, and a chunk step of the camera, beside a brute-force
// reference that follows a sight line from the eye to every cell of the same 400 x 400 height ranges.
#include "Bench/BenchRatio.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapLocal.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Base/Rtl/Prop.h"

#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

namespace {

constexpr unsigned CHUNKS = 40;
constexpr float HALF = CHUNKS * 3072 / 2;

// Rolling hills up to 900 units high with ridges across them.
float Rough(unsigned x, unsigned y) {
    const float h = 450 + 300 * sinf((float)x * 0.021f) * cosf((float)y * 0.017f) +
                    150 * sinf((float)(x + 2 * y) * 0.09f);
    return -h;
}

void WholeWindow(const MathVec2&, const GrCullRange& rows, GrCullSpan* spans, GrCullBounds*) {
    for (int r = rows.min; r < rows.max; ++r) spans[r - rows.min] = {-1000000, 1000000};
}

struct Fixture {
    PropContext* context;
    Fixture() {
        context = PropContextCreate(PROP_FLAG_INTERACTIVE);
        PropContextSet(context);
        g_mapVisFrustum = WholeWindow;
        MapFakeSetHeights(CHUNKS * 32 + 1, CHUNKS * 32 + 1, Rough);
        MsProgress progress;
        PropSetSlot(PROP_SLOT_MAP,
                    MapDataCreate(MAP_TYPE_CLIENT, {CHUNKS * 3072.0f, CHUNKS * 3072.0f}, &progress));
        MapVisReset();
    }
    // Why: the I/O layer's exit procedure asserts that no idle procedure is left, and the context's event
    // slot holds one; that procedure was registered while the context was created, so it runs after this.
    ~Fixture() {
        PropContextSet(nullptr);
        PropContextDestroy(context); // the map goes with it
    }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

constexpr float CAMERA_X = 1000, CAMERA_Y = 1000, CAMERA_Z = -1200;

void BM_MapVisRecast(benchmark::State& state) {
    Shared();
    int changed = 0, below = 0;
    MapVisUpdate(CAMERA_X, CAMERA_Y, CAMERA_Z, -500, &changed, &below);
    float threshold = -500;
    for (auto _ : state) {
        threshold = threshold == -500 ? -501 : -500; // another threshold: every ray again, no grid rebuild
        MapVisUpdate(CAMERA_X, CAMERA_Y, CAMERA_Z, threshold, &changed, &below);
    }
    benchmark::DoNotOptimize(below);
}
BENCHMARK(BM_MapVisRecast)->Unit(benchmark::kMillisecond);

void BM_MapVisPyramid(benchmark::State& state) {
    Shared();
    int changed = 0, below = 0;
    MapVisUpdate(CAMERA_X, CAMERA_Y, CAMERA_Z, -500, &changed, &below);
    for (auto _ : state) MapVisUpdate(CAMERA_X, CAMERA_Y, CAMERA_Z, -500, &changed, &below); // nothing moved
    benchmark::DoNotOptimize(below);
}
BENCHMARK(BM_MapVisPyramid)->Unit(benchmark::kMicrosecond);

void BM_MapVisChunkStep(benchmark::State& state) {
    Shared();
    int changed = 0, below = 0;
    bool across = false;
    for (auto _ : state) {
        across = !across;
        // Back and forth over a chunk edge: the grid moves a chunk, one new column is read, every ray again.
        MapVisUpdate(across ? CAMERA_X + 3072 : CAMERA_X, CAMERA_Y, CAMERA_Z, -500, &changed, &below);
    }
    benchmark::DoNotOptimize(below);
}
BENCHMARK(BM_MapVisChunkStep)->Unit(benchmark::kMillisecond);

// The reference: the same window's cell ranges, and for each cell a straight sight line from the eye to its
// top, stepped a cell at a time; the cell is visible when the line passes above every cell's top on the way.
void BM_SightLineReference(benchmark::State& state) {
    Shared();
    const float windowX = floorf((CAMERA_X + HALF) / 3072) * 16 - 192,
                windowY = floorf((HALF - CAMERA_Y) / 3072) * 16 - 192;
    std::vector<float> tops(MAP_CX * MAP_CY);
    for (unsigned y = 0; y < MAP_CY; ++y)
        for (unsigned x = 0; x < MAP_CX; ++x) {
            float top = INFINITY;
            for (unsigned vy = 0; vy < 3; ++vy)
                for (unsigned vx = 0; vx < 3; ++vx) {
                    const int gx = (int)(windowX + x) * 2 + (int)vx, gy = (int)(windowY + y) * 2 + (int)vy;
                    const bool inside =
                        gx >= 0 && gy >= 0 && gx <= (int)CHUNKS * 32 && gy <= (int)CHUNKS * 32;
                    top = fminf(top, inside ? Rough((unsigned)gx, (unsigned)gy) : 0.0f);
                }
            tops[y * MAP_CX + x] = top - 240;
        }
    const float ex = (CAMERA_X + HALF) / 192 - windowX, ey = (HALF - CAMERA_Y) / 192 - windowY;
    const float eyeZ = CAMERA_Z - 50;
    std::vector<uint8_t> visible(MAP_CX * MAP_CY);
    for (auto _ : state) {
        for (unsigned y = 0; y < MAP_CY; ++y)
            for (unsigned x = 0; x < MAP_CX; ++x) {
                const float tx = (float)x + 0.5f, ty = (float)y + 0.5f, tz = tops[y * MAP_CX + x];
                const float length = hypotf(tx - ex, ty - ey);
                const unsigned steps = (unsigned)length;
                bool seen = true;
                for (unsigned i = 1; i < steps && seen; ++i) {
                    const float f = (float)i / length;
                    const unsigned cx = (unsigned)(ex + (tx - ex) * f), cy = (unsigned)(ey + (ty - ey) * f);
                    seen = eyeZ + (tz - eyeZ) * f < tops[cy * MAP_CX + cx];
                }
                visible[y * MAP_CX + x] = seen;
            }
        benchmark::DoNotOptimize(visible.data());
    }
}
BENCHMARK(BM_SightLineReference)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_MapVisRecast", "BM_SightLineReference"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
