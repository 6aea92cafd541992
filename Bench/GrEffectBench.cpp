// GrEffectBench.cpp: the particle effects and grid culling. A cloud of 10,000 particles updated and drawn
// as quads beside a plain loop that integrates and writes the same quads; its back-to-front sort beside
// libstdc++ std::sort with the same keys; the output of 100 streak and lightning emitters alone beside its
// target (no peer; a copy of the same bytes is printed as a floor, not a peer); grid culling of one camera
// beside a test of every cell centre against the footprint. Targets: 1 ms, 1.3x, 0.2 ms, 10 us.
#include "Base/Rtl/Random.h"
#include "Bench/BenchRatio.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrCull.h"
#include "Engine/Gr/GrDeviceLocal.h"
#include "Engine/Gr/GrEffectLocal.h"
#include "Engine/Gr/GrTransformLocal.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

namespace {

constexpr unsigned PARTICLES = 10000;
constexpr float FRAME = 1.0f / 60;
const MathVec3 ZERO = {0, 0, 0};

struct Device {
    Device() {
        DdiRecordInstall();
        device = GrDeviceCreate(GR_INTERFACE_RECORD, 0, nullptr);
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformSetIdentity(GR_TRANSFORM_PROJECTION);
        GrTransformPerspective(GR_TRANSFORM_PROJECTION, 1.0f, 1000, 1, GR_PERSPECTIVE_VERTICAL);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    }
    HGrDevice device;
};

Device& SharedDevice() {
    static Device s_device;
    return s_device;
}

// A cloud in its steady state: 10,000 particles alive (lifetime 1 s, a birth every 0.1 ms).
struct Cloud {
    Cloud() {
        SharedDevice();
        RandomRandSeed(5);
        const GrMinMax lifetime = {1, 1}, size = {0, 2}, random = {0, 1}, mass = {1, 1}, none = {0, 0};
        const MathVec3 gravity = {0, 0, -1}, velocity = {0, 0, 1};
        handle = GrCloudCreate(0, 1, &gravity, &ZERO, 0.1f, &lifetime, 0, nullptr, GR_CLOUD_QUAD_GEOMETRY);
        GrCloudAddEmitter(handle, GR_CLOUD_SHAPE_SPHERE, 1.0f / PARTICLES, &size, &velocity, &none, &none,
                          &random, &mass);
        cloud = IGrCloudFromHandle(handle);
        const uint32_t enabled = 1;
        for (int i = 0; i < 70; ++i) GrCloudUpdate(handle, FRAME, nullptr, 1, &enabled);
        GrMatrixIdentity(&model);
    }
    ~Cloud() { HandleClose(handle); }
    HGrCloud handle;
    CGrCloud* cloud;
    GrMatrix model;
};

const CDdiObject* CameraObject() {
    uint32_t id;
    const MathPlane* planes;
    const MathPlane* occluders;
    float span;
    unsigned count;
    GrCameraGetCullData(GrTransformGetCamera(), &id, &planes, &span, &count, &occluders);
    return DdiIdDeref(DDI_CAMERA, id);
}

void BM_CloudUpdateOutput10000(benchmark::State& state) {
    Cloud c;
    std::vector<CloudVertex> vertices;
    std::vector<uint16_t> indices;
    const uint32_t enabled = 1;
    const CDdiObject* camera = CameraObject();
    for (auto _ : state) {
        GrCloudUpdate(c.handle, FRAME, nullptr, 1, &enabled);
        vertices.resize(c.cloud->GetVertexCount());
        indices.resize(c.cloud->GetIndexCount());
        uint32_t written;
        c.cloud->Output((unsigned)vertices.size(), vertices.data(), CloudVertex::Fvf,
                        (unsigned)indices.size(), indices.data(), &c.model, camera, &written, 0);
        benchmark::DoNotOptimize(vertices.data());
    }
    state.counters["particles"] = (double)c.cloud->m_particleArray.size();
}
BENCHMARK(BM_CloudUpdateOutput10000)->Unit(benchmark::kMicrosecond);

// The same work written plainly: age, integrate with drag, and write a camera-facing quad per particle.
void BM_PlainParticleLoop10000(benchmark::State& state) {
    Cloud c;
    std::vector<CloudParticle> particles = c.cloud->m_particleArray;
    std::vector<CloudVertex> vertices(4 * particles.size());
    std::vector<uint16_t> indices(6 * particles.size());
    for (auto _ : state) {
        const float t = FRAME, k = 0.1f;
        for (size_t i = 0; i < particles.size(); ++i) {
            CloudParticle& p = particles[i];
            p.age += t;
            if (p.age > p.lifetime) p.age -= p.lifetime;
            const MathVec3 dv = {t * (p.acceleration.x - k * p.velocity.x),
                                 t * (p.acceleration.y - k * p.velocity.y),
                                 t * (p.acceleration.z - k * p.velocity.z)};
            p.position = {p.position.x + t * (p.velocity.x + dv.x / 2),
                          p.position.y + t * (p.velocity.y + dv.y / 2),
                          p.position.z + t * (p.velocity.z + dv.z / 2)};
            p.velocity = {p.velocity.x + dv.x, p.velocity.y + dv.y, p.velocity.z + dv.z};
            static const float CORNERS[4][4] = {
                {-0.5f, 0.5f, 0, 0}, {0.5f, 0.5f, 1, 0}, {0.5f, -0.5f, 1, 1}, {-0.5f, -0.5f, 0, 1}};
            for (unsigned q = 0; q < 4; ++q)
                vertices[4 * i + q] = {p.position.x + CORNERS[q][0],
                                       p.position.y + CORNERS[q][1],
                                       p.position.z,
                                       0xFFFFFFFF,
                                       CORNERS[q][2],
                                       CORNERS[q][3]};
            const uint16_t b = (uint16_t)(4 * i);
            const uint16_t q[6] = {b,
                                   (uint16_t)(b + 1),
                                   (uint16_t)(b + 3),
                                   (uint16_t)(b + 3),
                                   (uint16_t)(b + 1),
                                   (uint16_t)(b + 2)};
            memcpy(&indices[6 * i], q, sizeof(q));
        }
        benchmark::DoNotOptimize(vertices.data());
    }
}
BENCHMARK(BM_PlainParticleLoop10000)->Unit(benchmark::kMicrosecond);

// The translucent sort from a fresh shuffle each time (the shuffle is outside the timing).
void BM_CloudSort10000(benchmark::State& state) {
    Cloud c;
    const std::vector<CloudParticle> start = c.cloud->m_particleArray;
    const MathVec3 forward = {0.3f, 0.2f, 0.93f};
    for (auto _ : state) {
        state.PauseTiming();
        c.cloud->m_particleArray = start;
        state.ResumeTiming();
        c.cloud->SortBackToFront(c.model, forward);
        benchmark::DoNotOptimize(c.cloud->m_particleArray.data());
    }
}
BENCHMARK(BM_CloudSort10000)->Unit(benchmark::kMicrosecond);

void BM_StdSort10000(benchmark::State& state) {
    Cloud c;
    struct Keyed {
        float key;
        CloudParticle p;
    };
    const MathVec3 forward = {0.3f, 0.2f, 0.93f};
    std::vector<Keyed> start;
    for (const CloudParticle& p : c.cloud->m_particleArray)
        start.push_back({p.position.x * forward.x + p.position.y * forward.y + p.position.z * forward.z, p});
    std::vector<Keyed> items;
    for (auto _ : state) {
        state.PauseTiming();
        items = start;
        state.ResumeTiming();
        std::sort(items.begin(), items.end(), [](const Keyed& a, const Keyed& b) { return a.key > b.key; });
        benchmark::DoNotOptimize(items.data());
    }
}
BENCHMARK(BM_StdSort10000)->Unit(benchmark::kMicrosecond);

// 50 streak emitters of about 20 drops and 50 lightning sources with a bolt of 8 segments each.
struct Ribbons {
    Ribbons() {
        SharedDevice();
        RandomRandSeed(9);
        streakHandle = GrStreakCreate(0);
        for (unsigned e = 0; e < 50; ++e) {
            GrStreakAddEmitter(streakHandle, 1, 0.05f, 1, 0);
            for (unsigned f = 0; f < 30; ++f) {
                const MathVec3 a = {(float)e, (float)f, 0}, b = {(float)e, (float)f, 1};
                GrStreakUpdate(streakHandle, e, 1.0f / 30, &a, &ZERO, &b, &ZERO);
            }
        }
        const GrMinMax lifetime = {100, 100}, none = {0, 0};
        lightningHandle = GrLightningCreate(0, &lifetime, 10, 8, 1, 5, 0.3f, 0.1f, 0);
        for (unsigned s = 0; s < 50; ++s) {
            const MathVec3 from = {(float)s, 0, 0}, to = {(float)s, 20, 5};
            GrLightningAddSource(lightningHandle, GR_LIGHTNING_SPHERE, 1.5f, &none, &from, 1u << (s % 32));
            GrLightningAddTarget(lightningHandle, GR_LIGHTNING_SPHERE, &none, &to);
        }
        GrLightningUpdate(lightningHandle, 1, ~0u, ~0u);
        GrLightningUpdate(lightningHandle, 1, ~0u, ~0u);
        streak = IGrStreakFromHandle(streakHandle);
        lightning = IGrLightningFromHandle(lightningHandle);
        GrMatrixIdentity(&model);
        streakVertices.resize(streak->GetVertexCount());
        streakIndices.resize(streak->GetIndexCount());
        boltVertices.resize(lightning->GetVertexCount());
        boltIndices.resize(lightning->GetIndexCount());
    }
    ~Ribbons() {
        HandleClose(streakHandle);
        HandleClose(lightningHandle);
    }
    HGrStreak streakHandle;
    HGrLightning lightningHandle;
    CGrStreak* streak;
    CGrLightning* lightning;
    GrMatrix model;
    std::vector<CloudVertex> streakVertices, boltVertices;
    std::vector<uint16_t> streakIndices, boltIndices;
};

// No standard component writes these ribbons: the figure stands beside its target of 0.2 ms.
void BM_RibbonOutput100(benchmark::State& state) {
    Ribbons r;
    const CDdiObject* camera = CameraObject();
    for (auto _ : state) {
        uint32_t written;
        r.streak->Output((unsigned)r.streakVertices.size(), r.streakVertices.data(), CloudVertex::Fvf,
                         (unsigned)r.streakIndices.size(), r.streakIndices.data(), &r.model, camera, &written,
                         0);
        r.lightning->Output((unsigned)r.boltVertices.size(), r.boltVertices.data(), CloudVertex::Fvf,
                            (unsigned)r.boltIndices.size(), r.boltIndices.data(), &r.model, camera, &written,
                            0);
        benchmark::DoNotOptimize(r.boltVertices.data());
    }
    state.SetLabel("no peer");
    state.counters["target_us"] = 200;
    state.counters["vertices"] = (double)(r.streakVertices.size() + r.boltVertices.size());
}
BENCHMARK(BM_RibbonOutput100)->Unit(benchmark::kMicrosecond);

// The floor of writing that output at all: the same bytes, as the ribbons wrote them, copied. Not a peer.
void BM_RibbonCopyFloor100(benchmark::State& state) {
    Ribbons r;
    const CDdiObject* camera = CameraObject();
    uint32_t written;
    r.streak->Output((unsigned)r.streakVertices.size(), r.streakVertices.data(), CloudVertex::Fvf,
                     (unsigned)r.streakIndices.size(), r.streakIndices.data(), &r.model, camera, &written, 0);
    r.lightning->Output((unsigned)r.boltVertices.size(), r.boltVertices.data(), CloudVertex::Fvf,
                        (unsigned)r.boltIndices.size(), r.boltIndices.data(), &r.model, camera, &written, 0);
    std::vector<CloudVertex> vertices = r.streakVertices;
    vertices.insert(vertices.end(), r.boltVertices.begin(), r.boltVertices.end());
    std::vector<uint16_t> indices = r.streakIndices;
    indices.insert(indices.end(), r.boltIndices.begin(), r.boltIndices.end());
    std::vector<CloudVertex> outVertices(vertices.size());
    std::vector<uint16_t> outIndices(indices.size());
    for (auto _ : state) {
        memcpy(outVertices.data(), vertices.data(), vertices.size() * sizeof(CloudVertex));
        memcpy(outIndices.data(), indices.data(), indices.size() * sizeof(uint16_t));
        benchmark::DoNotOptimize(outVertices.data());
    }
    state.SetLabel("floor: a copy of the same output bytes");
}
BENCHMARK(BM_RibbonCopyFloor100)->Unit(benchmark::kMicrosecond);

// A camera 60 units up looking down at 45 degrees over a grid of 4 x 4 cells.
struct CullCamera {
    CullCamera() {
        SharedDevice();
        const MathVec3 eye = {0, 0, 60}, target = {1, 0.5f, 59}, up = {0, 0, 1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
        GrTransformGetCamera();
    }
    ~CullCamera() { GrTransformSetIdentity(GR_TRANSFORM_VIEW); }
};

void BM_GrCullGridRows(benchmark::State& state) {
    CullCamera camera;
    const MathVec2 step = {4, 4};
    GrCullBounds bounds;
    GrCullGridRows(step, {0, 0}, nullptr, &bounds);
    std::vector<GrCullSpan> spans(bounds.y1 - bounds.y0);
    for (auto _ : state) {
        GrCullGridRows(step, {bounds.y0, bounds.y1}, spans.data(), &bounds);
        benchmark::DoNotOptimize(spans.data());
    }
    state.counters["rows"] = (double)spans.size();
}
BENCHMARK(BM_GrCullGridRows)->Unit(benchmark::kMicrosecond);

// The plain way: each row's span from the cell centres inside the footprint's four far-side and eye planes.
void BM_PlainCellTest(benchmark::State& state) {
    CullCamera camera;
    const MathPlane* planes;
    const MathVec3* points;
    GrCameraGetFrustum(GrTransformGetCamera(), &planes, &points);
    const MathVec2 step = {4, 4};
    GrCullBounds bounds;
    GrCullGridRows(step, {0, 0}, nullptr, &bounds);
    std::vector<GrCullSpan> spans(bounds.y1 - bounds.y0);
    // The footprint as the projections of the five points: a cell centre is kept when it lies on the inner
    // side of every hull edge among the 20 point pairs that has all points on one side.
    std::vector<GrCullLine> hull;
    for (int i = 0; i < 5; ++i)
        for (int j = 0; j < 5; ++j) {
            if (i == j) continue;
            const float lx = points[i].y - points[j].y, ly = points[j].x - points[i].x;
            const float lw = -(lx * points[i].x + ly * points[i].y);
            bool outer = true;
            for (int k = 0; k < 5; ++k) outer &= lx * points[k].x + ly * points[k].y + lw <= 1e-3f;
            if (outer && (lx || ly)) hull.push_back({lx, ly, lw});
        }
    for (auto _ : state) {
        for (int r = bounds.y0; r < bounds.y1; ++r) {
            GrCullSpan s = {0, 0};
            bool any = false;
            const float y = (r + 0.5f) * step.y;
            for (int c = bounds.x0; c < bounds.x1; ++c) {
                const float x = (c + 0.5f) * step.x;
                bool inside = true;
                for (const GrCullLine& l : hull) inside &= l.lx * x + l.ly * y + l.lw <= 0;
                if (!inside) continue;
                if (!any) s.first = c;
                s.last = c + 1;
                any = true;
            }
            spans[r - bounds.y0] = s;
        }
        benchmark::DoNotOptimize(spans.data());
    }
}
BENCHMARK(BM_PlainCellTest)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {
    {"BM_CloudUpdateOutput10000", "BM_PlainParticleLoop10000"},
    {"BM_CloudSort10000", "BM_StdSort10000"},
    {"BM_GrCullGridRows", "BM_PlainCellTest"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
