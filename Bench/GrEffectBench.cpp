// GrEffectBench.cpp: the particle effects and grid culling. A cloud of 10,000 particles updated and drawn
// as quads beside a plain loop doing the same frame (deaths, births from the same random draws, motion, the
// bound, camera-facing quads), one frame of both checked to agree first; its back-to-front sort beside
// libstdc++ std::sort with the same keys; the output of 100 streak and lightning emitters alone beside its
// target (no peer; a copy of the same bytes is printed as a floor, not a peer); grid culling of one camera
// beside a plain clip of each row band against the footprint's hull, checked to give the same spans. Targets: 1 ms, 1.3x, 0.2 ms, 10 us.
#include "Base/Rtl/Random.h"
#include "Bench/BenchParticle.h"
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
// The cloud: particles of scale 1 and one colour living 1 s under a force of gravity with drag 0.1, from one
// sphere emitter at the origin that gives birth every 0.1 ms in a ball of radius 2, each moving up at 1 plus
// a random velocity in the unit ball.
constexpr float CLOUD_SCALE = 1, CLOUD_DRAG = 0.1f, CLOUD_LIFETIME = 1, CLOUD_BALL = 2, CLOUD_RANDOM = 1;
constexpr float CLOUD_PERIOD = 1.0f / PARTICLES;
constexpr uint32_t CLOUD_COLOR = 0xFFFFFFFF; // no colour ramp is set
const MathVec3 CLOUD_GRAVITY = {0, 0, -1}, CLOUD_VELOCITY = {0, 0, 1};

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
        const GrMinMax lifetime = {CLOUD_LIFETIME, CLOUD_LIFETIME}, size = {0, CLOUD_BALL},
                       random = {0, CLOUD_RANDOM}, mass = {1, 1}, none = {0, 0};
        handle = GrCloudCreate(0, CLOUD_SCALE, &CLOUD_GRAVITY, &ZERO, CLOUD_DRAG, &lifetime, 0, nullptr,
                               GR_CLOUD_QUAD_GEOMETRY);
        GrCloudAddEmitter(handle, GR_CLOUD_SHAPE_SPHERE, CLOUD_PERIOD, &size, &CLOUD_VELOCITY, &none, &none,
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

// The same frame written plainly for this cloud (its emitter rests at the origin, so every birth starts from
// there; one colour, one scale, no obstacles): age the particles, drop the dead ones (the last moved into the
// gap), integrate the living with drag and widen their box; give birth every period with the runtime
// generator's draws (a position in the ball, a velocity up plus one in the unit ball, a texture variant) and
// advance each newborn by the time left after its birth; make the bound around the box widened by 1.5
// scales (none when the box leaves a million units); then write a camera-facing quad and its six indices per
// particle through the model matrix.
struct PlainCloud {
    std::vector<CloudParticle> particles;
    float accumulator;
    uint32_t seed; // the runtime generator's state
    MathVec3 lo, hi;
    GrBound bound;
    std::vector<CloudVertex> vertices;
    std::vector<uint16_t> indices;

    unsigned Rand() {
        seed = seed * 214013u + 2531011u;
        return (seed >> 16) & 32767;
    }
    // A point in the ball of radius r, drawn in the cube around it until one falls inside.
    MathVec3 Ball(float r) {
        MathVec3 v;
        do {
            v.x = 2 * r * Rand() / 32767 - r;
            v.y = 2 * r * Rand() / 32767 - r;
            v.z = 2 * r * Rand() / 32767 - r;
        } while (v.x * v.x + v.y * v.y + v.z * v.z > r * r);
        return v;
    }
    void Widen(const MathVec3& v) {
        lo = {std::min(lo.x, v.x), std::min(lo.y, v.y), std::min(lo.z, v.z)};
        hi = {std::max(hi.x, v.x), std::max(hi.y, v.y), std::max(hi.z, v.z)};
    }
    void Update(float dt) {
        // The box starts at the first particle's place before the step, as the cloud's does.
        if (!particles.empty()) lo = hi = particles[0].position;
        for (size_t i = particles.size(); i-- > 0;) {
            if (!BenchParticleStep(particles[i], dt, CLOUD_DRAG)) {
                particles[i] = particles.back();
                particles.pop_back();
                continue;
            }
            Widen(particles[i].position);
        }
        for (accumulator += dt; accumulator >= CLOUD_PERIOD;) {
            accumulator -= CLOUD_PERIOD;
            CloudParticle p;
            p.position = Ball(CLOUD_BALL);
            const MathVec3 random = Ball(CLOUD_RANDOM);
            p.velocity = {CLOUD_VELOCITY.x + random.x, CLOUD_VELOCITY.y + random.y,
                          CLOUD_VELOCITY.z + random.z};
            p.acceleration = CLOUD_GRAVITY;
            p.invMass = 1;
            p.age = 0;
            p.lifetime = CLOUD_LIFETIME;
            p.variant = (int32_t)(Rand() & 15);
            if (!BenchParticleStep(p, accumulator, CLOUD_DRAG)) continue;
            particles.push_back(p);
            Widen(p.position);
        }
        const float w = 1.5f * CLOUD_SCALE;
        const MathVec3 boxMin = {lo.x - w, lo.y - w, lo.z - w}, boxMax = {hi.x + w, hi.y + w, hi.z + w};
        auto within = [](const MathVec3& v) {
            return std::fabs(v.x) < 1e6f && std::fabs(v.y) < 1e6f && std::fabs(v.z) < 1e6f;
        };
        if (!within(boxMin) || !within(boxMax)) {
            bound = {};
            return;
        }
        bound.m_center = {(boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f,
                          (boxMin.z + boxMax.z) * 0.5f};
        bound.m_boxExtent = {(boxMax.x - boxMin.x) * 0.5f, (boxMax.y - boxMin.y) * 0.5f,
                             (boxMax.z - boxMin.z) * 0.5f};
        const MathVec3& e = bound.m_boxExtent;
        bound.m_sphereRadius = std::sqrt(e.x * e.x + e.y * e.y + e.z * e.z);
    }
    // The view's first two rows are its right and up axes in world space.
    void Output(const GrMatrix& m, const GrMatrix& view) {
        const float s = std::sqrt(m.m[0][0] * m.m[0][0] + m.m[0][1] * m.m[0][1] + m.m[0][2] * m.m[0][2]);
        const float h = s / 2 * CLOUD_SCALE;
        static const float CORNERS[4][2] = {{-1, 1}, {1, 1}, {1, -1}, {-1, -1}};
        MathVec3 corner[4];
        for (unsigned k = 0; k < 4; ++k) {
            const float x = CORNERS[k][0] * h, y = CORNERS[k][1] * h;
            corner[k] = {view.m[0][0] * x + view.m[1][0] * y, view.m[0][1] * x + view.m[1][1] * y,
                         view.m[0][2] * x + view.m[1][2] * y};
        }
        static const float UV[4][2] = {{0, 0}, {1, 0}, {1, 1}, {0, 1}};
        vertices.resize(4 * particles.size());
        indices.resize(6 * particles.size());
        for (size_t i = 0; i < particles.size(); ++i) {
            const MathVec3& p = particles[i].position;
            const MathVec3 c = {m.m[0][0] * p.x + m.m[0][1] * p.y + m.m[0][2] * p.z + m.m[0][3],
                                m.m[1][0] * p.x + m.m[1][1] * p.y + m.m[1][2] * p.z + m.m[1][3],
                                m.m[2][0] * p.x + m.m[2][1] * p.y + m.m[2][2] * p.z + m.m[2][3]};
            for (unsigned k = 0; k < 4; ++k)
                vertices[4 * i + k] = {c.x + corner[k].x, c.y + corner[k].y, c.z + corner[k].z,
                                       CLOUD_COLOR,       UV[k][0],          UV[k][1]};
            const uint16_t b = (uint16_t)(4 * i);
            const uint16_t q[6] = {b,
                                   (uint16_t)(b + 1),
                                   (uint16_t)(b + 3),
                                   (uint16_t)(b + 3),
                                   (uint16_t)(b + 1),
                                   (uint16_t)(b + 2)};
            memcpy(&indices[6 * i], q, sizeof(q));
        }
    }
};

// The plain cloud from the cloud's particles and emitter, both generators seeded alike.
PlainCloud PlainCloudOf(const Cloud& c, uint32_t seed) {
    RandomRandSeed(seed);
    return {c.cloud->m_particleArray, c.cloud->m_emitters[0].accumulator, seed, {}, {}, {}, {}, {}};
}

// Within 1e-4 of a's size, and slack more.
bool EffectBenchNear(float a, float b, float slack) {
    return std::fabs(a - b) <= 1e-4f * std::max(1.0f, std::fabs(a)) + slack;
}

bool EffectBenchNear(const MathVec3& a, const MathVec3& b, float slack = 0) {
    return EffectBenchNear(a.x, b.x, slack) && EffectBenchNear(a.y, b.y, slack) &&
           EffectBenchNear(a.z, b.z, slack);
}

// One frame of both from the same particles and draws: the same quads, indices and bound. Ours takes a fast
// square root for the model matrix's scale and the bound's radius: the quads' corners may lie 1 % of a
// particle's size apart, the radii 1 % apart.
bool PlainCloudAgrees() {
    Cloud c;
    PlainCloud plain = PlainCloudOf(c, 77);
    const uint32_t enabled = 1;
    GrCloudUpdate(c.handle, FRAME, nullptr, 1, &enabled);
    std::vector<CloudVertex> vertices(c.cloud->GetVertexCount());
    std::vector<uint16_t> indices(c.cloud->GetIndexCount());
    uint32_t written;
    c.cloud->Output((unsigned)vertices.size(), vertices.data(), CloudVertex::Fvf, (unsigned)indices.size(),
                    indices.data(), &c.model, CameraObject(), &written, 0);
    plain.Update(FRAME);
    plain.Output(c.model, *GrTransformGetMatrix(GR_TRANSFORM_VIEW));
    if (vertices.size() != plain.vertices.size() || indices != plain.indices) return false;
    for (size_t i = 0; i < vertices.size(); ++i) {
        const CloudVertex &a = vertices[i], &b = plain.vertices[i];
        if (!EffectBenchNear({a.x, a.y, a.z}, {b.x, b.y, b.z}, 0.01f * CLOUD_SCALE) || a.color != b.color ||
            a.u != b.u || a.v != b.v)
            return false;
    }
    const GrBound &a = c.cloud->m_bound, &b = plain.bound;
    return EffectBenchNear(a.m_center, b.m_center) && EffectBenchNear(a.m_boxExtent, b.m_boxExtent) &&
           std::fabs(a.m_sphereRadius - b.m_sphereRadius) <= 0.01f * b.m_sphereRadius;
}

void BM_PlainParticleLoop10000(benchmark::State& state) {
    if (!PlainCloudAgrees()) return state.SkipWithError("the plain loop and the cloud disagree");
    Cloud c;
    PlainCloud plain = PlainCloudOf(c, 5);
    const GrMatrix& view = *GrTransformGetMatrix(GR_TRANSFORM_VIEW);
    for (auto _ : state) {
        plain.Update(FRAME);
        plain.Output(c.model, view);
        benchmark::DoNotOptimize(plain.vertices.data());
    }
    state.counters["particles"] = (double)plain.particles.size();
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

const MathVec2 CULL_STEP = {4, 4};

// The footprint's rows and their spans from GrCullGridRows under the current camera.
std::vector<GrCullSpan> CullRows(GrCullBounds* bounds) {
    GrCullGridRows(CULL_STEP, {0, 0}, nullptr, bounds);
    std::vector<GrCullSpan> spans(bounds->y1 - bounds->y0);
    GrCullGridRows(CULL_STEP, {bounds->y0, bounds->y1}, spans.data(), bounds);
    return spans;
}

// The footprint as a polygon: the convex hull of the five frustum points seen from above (monotone chain).
std::vector<MathVec2> FootprintHull() {
    const MathPlane* planes;
    const MathVec3* points;
    GrCameraGetFrustum(GrTransformGetCamera(), &planes, &points);
    std::vector<MathVec2> p;
    for (int i = 0; i < 5; ++i) p.push_back({points[i].x, points[i].y});
    std::sort(p.begin(), p.end(), [](const MathVec2& a, const MathVec2& b) {
        return a.x < b.x || (a.x == b.x && a.y < b.y);
    });
    const auto cross = [](const MathVec2& o, const MathVec2& a, const MathVec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<MathVec2> hull(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && cross(hull[k - 2], hull[k - 1], p[i]) <= 0) --k;
        hull[k++] = p[i];
    }
    hull.resize(k - 1);
    return hull;
}

// The plain way: each row band clipped against the hull polygon, its span the cells under the x extent of
// the hull's vertices inside the band and of its edges' crossings of the band's two sides.
void PlainRowSpans(const std::vector<MathVec2>& hull, const GrCullBounds& bounds, GrCullSpan* spans) {
    for (int r = bounds.y0; r < bounds.y1; ++r) {
        const float yLo = r * CULL_STEP.y, yHi = yLo + CULL_STEP.y;
        float xLo = INFINITY, xHi = -INFINITY;
        for (size_t i = 0; i < hull.size(); ++i) {
            const MathVec2 a = hull[i], b = hull[(i + 1) % hull.size()];
            if (a.y >= yLo && a.y <= yHi) {
                xLo = std::min(xLo, a.x);
                xHi = std::max(xHi, a.x);
            }
            for (const float y : {yLo, yHi}) {
                if ((a.y < y) == (b.y < y)) continue;
                const float x = a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
                xLo = std::min(xLo, x);
                xHi = std::max(xHi, x);
            }
        }
        spans[r - bounds.y0] = {(int)std::floor(xLo / CULL_STEP.x), (int)std::ceil(xHi / CULL_STEP.x)};
    }
}

void BM_GrCullGridRows(benchmark::State& state) {
    CullCamera camera;
    GrCullBounds bounds;
    std::vector<GrCullSpan> spans = CullRows(&bounds);
    for (auto _ : state) {
        GrCullGridRows(CULL_STEP, {bounds.y0, bounds.y1}, spans.data(), &bounds);
        benchmark::DoNotOptimize(spans.data());
    }
    state.counters["rows"] = (double)spans.size();
}
BENCHMARK(BM_GrCullGridRows)->Unit(benchmark::kMicrosecond);

void BM_PlainRowClip(benchmark::State& state) {
    CullCamera camera;
    GrCullBounds bounds;
    const std::vector<GrCullSpan> expected = CullRows(&bounds);
    const std::vector<MathVec2> hull = FootprintHull();
    std::vector<GrCullSpan> spans(expected.size());
    PlainRowSpans(hull, bounds, spans.data());
    for (size_t i = 0; i < spans.size(); ++i)
        if (spans[i].first != expected[i].first || spans[i].last != expected[i].last)
            return state.SkipWithError("the plain row clip and GrCullGridRows disagree");
    for (auto _ : state) {
        PlainRowSpans(hull, bounds, spans.data());
        benchmark::DoNotOptimize(spans.data());
    }
}
BENCHMARK(BM_PlainRowClip)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {
    {"BM_CloudUpdateOutput10000", "BM_PlainParticleLoop10000"},
    {"BM_CloudSort10000", "BM_StdSort10000"},
    {"BM_GrCullGridRows", "BM_PlainRowClip"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
