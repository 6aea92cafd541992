// TrnQueryBench.cpp: the terrain's ray crossing and altitude queries beside Embree's single-ray traversal of
// a BVH over the same triangles (every cell cut from its top-right to its bottom-left corner). Rays up to one
// chunk long and rays of 40,000 units; altitude of radius 1 beside a vertical ray. The BVH build is timed on
// its own. Counter "agree": the share of rays where both find the same crossing (within 1 unit) or both
// find none.
#include "Bench/BenchRatio.h"
#include "Engine/Map/Terrain/TrnData.h"

#include <benchmark/benchmark.h>
#include <embree3/rtcore.h>

#include <cmath>
#include <random>
#include <vector>

namespace {

// Casts the same rays through the terrain's own queries and through an Embree scene made from the
// same stored heights. Terrain, Peer, Rays and Points each build their data on first use and keep
// it for the process, so all benchmarks share one ground. TrnCast and EmbreeCast reduce both
// interfaces to one convention, a distance or -1 for no crossing, which Agreement relies on to
// compare them. Heights grow downwards: a smaller z is higher, and a ray with positive z goes
// down.
constexpr unsigned CHUNKS = 16; // 512 x 512 cells, 49,152 units a side
constexpr float CELL = 96.0f;
constexpr float SIDE = CELL * 32 * CHUNKS;
constexpr unsigned RAYS = 4096;

// Rolling ground with some noise, -600 to +100.
float Height(unsigned x, unsigned y) {
    // The generator lives on between calls, so a height depends on how many calls came before, and
    // asking twice for one point gives two answers. Terrain calls this once per vertex; other code
    // has to read the stored heights.
    static std::mt19937 random(5);
    std::uniform_real_distribution<float> noise(-20.0f, 20.0f);
    return -250 + 200 * std::sin((float)x * 0.05f) * std::cos((float)y * 0.043f) +
           120 * std::sin((float)(x + 2 * y) * 0.011f) + noise(random);
}

TrnTerrain* Terrain() {
    static TrnTerrain* s_terrain = [] {
        TrnTerrain* t = TrnCreate({0, -SIDE, SIDE, 0}, 0);
        // The bounds are inclusive because a row of cells has one more vertex than cells. The
        // height ranges are calculated only after the last height is written.
        for (unsigned y = 0; y <= t->dims.y; ++y)
            for (unsigned x = 0; x <= t->dims.x; ++x) t->mapMgr.heights.At(x, y) = Height(x, y);
        TrnMapCalcHeightRanges(t);
        return t;
    }();
    return s_terrain;
}

struct Embree {
    RTCDevice device = nullptr;
    RTCScene scene = nullptr;
};

// Copies the terrain's heights into a new Embree scene and builds its BVH. The caller owns the
// returned scene: Peer keeps its own, and the build benchmark releases one in each iteration.
RTCScene BuildScene(RTCDevice device) {
    const TrnTerrain* t = Terrain();
    const unsigned w = t->dims.x + 1, h = t->dims.y + 1;
    RTCGeometry geometry = rtcNewGeometry(device, RTC_GEOMETRY_TYPE_TRIANGLE);
    float* v = (float*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_VERTEX, 0, RTC_FORMAT_FLOAT3,
                                               3 * sizeof(float), (size_t)w * h);
    for (unsigned y = 0; y < h; ++y)
        for (unsigned x = 0; x < w; ++x) {
            float* p = v + 3 * ((size_t)y * w + x);
            // Rows run towards negative y, as in the terrain's own area from -SIDE to 0.
            p[0] = CELL * (float)x, p[1] = -CELL * (float)y, p[2] = t->mapMgr.heights.At(x, y);
        }
    unsigned* index =
        (unsigned*)rtcSetNewGeometryBuffer(geometry, RTC_BUFFER_TYPE_INDEX, 0, RTC_FORMAT_UINT3,
                                           3 * sizeof(unsigned), (size_t)t->dims.x * t->dims.y * 2);
    for (unsigned y = 0; y < t->dims.y; ++y)
        for (unsigned x = 0; x < t->dims.x; ++x) {
            const unsigned tl = y * w + x, tr = tl + 1, bl = tl + w, br = bl + 1;
            unsigned* i = index + 6 * ((size_t)y * t->dims.x + x);
            // Both triangles share the edge from tr to bl, the terrain's own cut. With the other
            // diagonal the two surfaces would differ inside each cell and the crossings would no
            // longer match.
            i[0] = tl, i[1] = tr, i[2] = bl, i[3] = tr, i[4] = br, i[5] = bl;
        }
    // The geometry must be committed before the scene that holds it. The attached scene keeps its
    // own reference, so the local one can be released at once; committing the scene builds the
    // BVH.
    rtcCommitGeometry(geometry);
    RTCScene scene = rtcNewScene(device);
    rtcAttachGeometry(scene, geometry);
    rtcReleaseGeometry(geometry);
    rtcCommitScene(scene);
    return scene;
}

Embree& Peer() {
    static Embree s_embree = [] {
        Embree e;
        // One thread keeps the build time a single-threaded figure.
        e.device = rtcNewDevice("threads=1");
        e.scene = BuildScene(e.device);
        return e;
    }();
    return s_embree;
}

struct Ray {
    MathVec3 origin, direction;
    float length;
};

// Rays from above the ground, mostly downwards, of the given length (at most that when maxLength).
const std::vector<Ray>& Rays(float length) {
    static std::vector<Ray> s_short, s_long;
    // Only the class of length picks the list, and the first call fills it, so each class must be
    // used with one length: 3,072 for short rays and 40,000 for long ones.
    std::vector<Ray>& rays = length > 10000 ? s_long : s_short;
    if (!rays.empty()) return rays;
    std::mt19937 random(length > 10000 ? 9 : 8);
    std::uniform_real_distribution<float> xy(100.0f, SIDE - 100), unit(-1.0f, 1.0f), fraction(0.1f, 1.0f);
    for (unsigned i = 0; i < RAYS; ++i) {
        Ray r;
        const float x = xy(random), y = -xy(random);
        // Origins lie between -680 and -950, and the ground rises no higher than -590, so every
        // ray starts at least 90 units above it.
        r.origin = {x, y, -650.0f - 300 * fraction(random)};
        // Long rays are nearly flat so that they cross many cells: a direction of (0.6, 0.8, 0.03)
        // descends about 1,200 units over 40,000.
        MathVec3 d = {unit(random), unit(random),
                      length > 10000 ? 0.03f * fraction(random) : fraction(random)};
        const float len = std::sqrt(d.x * d.x + d.y * d.y + d.z * d.z);
        // Unit length makes the distance along the ray equal to world units, which both the length
        // limit and the 1-unit agreement test depend on.
        r.direction = {d.x / len, d.y / len, d.z / len};
        r.length = length > 10000 ? length : length * fraction(random);
        rays.push_back(r);
    }
    return rays;
}

float EmbreeCast(RTCScene scene, const MathVec3& o, const MathVec3& d, float length) {
    RTCRayHit rh = {};
    rh.ray.org_x = o.x, rh.ray.org_y = o.y, rh.ray.org_z = o.z;
    rh.ray.dir_x = d.x, rh.ray.dir_y = d.y, rh.ray.dir_z = d.z;
    // tfar is the limit going in and the hit distance coming out. The mask has all bits set
    // because a zero mask would reject every geometry where Embree is built with ray masks.
    rh.ray.tnear = 0, rh.ray.tfar = length, rh.ray.mask = 0xFFFFFFFF;
    // Embree writes the hit only when there is one, so the invalid id must be set beforehand to
    // recognise a miss.
    rh.hit.geomID = RTC_INVALID_GEOMETRY_ID;
    RTCIntersectContext context;
    rtcInitIntersectContext(&context);
    rtcIntersect1(scene, &context, &rh);
    return rh.hit.geomID == RTC_INVALID_GEOMETRY_ID ? -1.0f : rh.ray.tfar;
}

float TrnCast(const TrnTerrain* t, const MathVec3& o, const MathVec3& d, float length) {
    // The query takes the longest allowed distance in this variable and leaves the crossing's
    // distance in it.
    float distance = length;
    return TrnQueryIntersect(t, o, d, &distance) ? distance : -1.0f;
}

void Agreement(benchmark::State& state, float length) {
    unsigned agree = 0;
    for (const Ray& r : Rays(length)) {
        const float a = TrnCast(Terrain(), r.origin, r.direction, r.length);
        const float b = EmbreeCast(Peer().scene, r.origin, r.direction, r.length);
        // A ray found by only one side counts as disagreement, as do two crossings 1 unit or more
        // apart.
        agree += (a < 0 && b < 0) || (a >= 0 && b >= 0 && std::fabs(a - b) < 1.0f);
    }
    state.counters["agree"] = (double)agree / RAYS;
}

void BM_TrnQueryIntersect(benchmark::State& state) {
    const float length = (float)state.range(0);
    const std::vector<Ray>& rays = Rays(length);
    const TrnTerrain* t = Terrain();
    for (auto _ : state)
        for (const Ray& r : rays) benchmark::DoNotOptimize(TrnCast(t, r.origin, r.direction, r.length));
    state.SetItemsProcessed(state.iterations() * RAYS);
    Agreement(state, length);
}

void BM_EmbreeIntersect(benchmark::State& state) {
    const float length = (float)state.range(0);
    const std::vector<Ray>& rays = Rays(length);
    RTCScene scene = Peer().scene;
    for (auto _ : state)
        for (const Ray& r : rays)
            benchmark::DoNotOptimize(EmbreeCast(scene, r.origin, r.direction, r.length));
    state.SetItemsProcessed(state.iterations() * RAYS);
}

const std::vector<MathVec2>& Points() {
    static std::vector<MathVec2> s_points = [] {
        std::mt19937 random(3);
        // Staying 1 unit inside the map keeps the whole circle of radius 1 used by the altitude
        // query on the ground.
        std::uniform_real_distribution<float> xy(1.0f, SIDE - 1);
        std::vector<MathVec2> points;
        for (unsigned i = 0; i < RAYS; ++i) points.push_back({xy(random), -xy(random)});
        return points;
    }();
    return s_points;
}

void BM_TrnQueryAltitude(benchmark::State& state) {
    TrnTerrain* t = Terrain();
    for (auto _ : state)
        for (const MathVec2& p : Points()) {
            float altitude;
            benchmark::DoNotOptimize(TrnQueryAltitude(t, {p.x, p.y, 1}, &altitude, nullptr));
            benchmark::DoNotOptimize(altitude);
        }
    state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_EmbreeVerticalRay(benchmark::State& state) {
    RTCScene scene = Peer().scene;
    for (auto _ : state)
        for (const MathVec2& p : Points())
            benchmark::DoNotOptimize(EmbreeCast(scene, {p.x, p.y, -5000}, {0, 0, 1}, 10000));
    state.SetItemsProcessed(state.iterations() * RAYS);
}

void BM_EmbreeBuild(benchmark::State& state) {
    // Peer also builds its own scene on first use, which happens here before timing starts.
    // Filling the vertex and index buffers is part of each timed build, as is the release.
    RTCDevice device = Peer().device;
    for (auto _ : state) {
        RTCScene scene = BuildScene(device);
        rtcReleaseScene(scene);
    }
    state.SetItemsProcessed(state.iterations() * Terrain()->dims.x * Terrain()->dims.y * 2);
}

BENCHMARK(BM_TrnQueryIntersect)->Arg(3072)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbreeIntersect)->Arg(3072)->Arg(40000)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TrnQueryAltitude)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbreeVerticalRay)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_EmbreeBuild)->Unit(benchmark::kMillisecond);

// The benchmark library appends the argument to a registered name, so the pairs with an Arg need
// the suffix "/3072" or "/40000".
const BenchPair PAIRS[] = {
    {"BM_TrnQueryIntersect/3072", "BM_EmbreeIntersect/3072"},
    {"BM_TrnQueryIntersect/40000", "BM_EmbreeIntersect/40000"},
    {"BM_TrnQueryAltitude", "BM_EmbreeVerticalRay"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
