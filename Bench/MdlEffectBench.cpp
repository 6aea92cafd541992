// MdlEffectBench.cpp: one frame of the per-frame effects of 1,000 model instances with four particle
// emitters each (material, visibility and colour tracks, four clouds stepped with their live particles,
// lightnings, light animation), beside a plain loop moving copies of the same particles with the same
// integration and making the same per-cloud bounds (checked against the clouds over one frame first).
#include "Base/Rtl/Exe/File.h"
#include "Bench/BenchParticle.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Gr/GrEffectLocal.h"
#include "Engine/Model/MdlEffectFrame.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr unsigned COUNT = 1000, EMITTERS = 4, PARTICLES = 10; // live particles per emitter
constexpr uint32_t MODEL_ID = 3100;
constexpr int32_t FRAME_TICKS = 1666; // a 60 Hz frame of the model clock
constexpr float FRAME_SECONDS = FRAME_TICKS / 100000.0f, LIFETIME = 600, BIRTH_PERIOD = 0.01f;

struct Fixture {
    MdlBenchWorld world{"MdlEffectBench"};
    std::vector<HModel> models;

    Fixture() {
        MdlDesc desc = MdlFixtureModel();
        MdlDescCloud cloud;
        cloud.lifetime[0] = cloud.lifetime[1] = LIFETIME; // the particles outlive the run
        desc.clouds.assign(EMITTERS, cloud);
        const std::vector<uint8_t> file = MdlWriteFile(desc);
        HFile out = FileOpenId(nullptr, MODEL_ID, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
        FileWrite(out, file.data(), (unsigned)file.size());
        HandleClose(out);
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(MODEL_ID, path);
        const GrMinMax size = {1, 1}, none = {0, 0}, mass = {1, 1};
        const MathVec3 velocity = {0, 0, -10};
        const uint32_t enabled = 1;
        for (unsigned i = 0; i < COUNT; ++i) {
            const MathVec3 position = {(float)(i % 40) * 50, (float)(i / 40) * 50, 0};
            HModel model = ModelCreateSimple(path, &position);
            models.push_back(model);
            // The model files give no emitter positions: each cloud gets one emitter here, which fills it
            // with its particles, one birth a period.
            for (const MdlCloudState& state : MdlInstanceFromHandle(model, "model")->m_iClouds) {
                GrCloudAddEmitter(state.cloud, GR_CLOUD_SHAPE_SPHERE, BIRTH_PERIOD, &size, &velocity, &none,
                                  &none, &mass, &mass);
                for (unsigned p = 0; p < PARTICLES; ++p)
                    GrCloudUpdate(state.cloud, BIRTH_PERIOD, nullptr, 1, &enabled);
            }
        }
    }
    ~Fixture() {
        for (HModel model : models) HandleClose(model);
    }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_ModelEffects(benchmark::State& state) {
    Fixture& f = Shared();
    if (f.models.size() != COUNT ||
        MdlInstanceFromHandle(f.models[0], "model")->m_iClouds.size() != EMITTERS) {
        state.SkipWithError("the instances did not get their clouds");
        return;
    }
    for (auto _ : state) {
        for (HModel model : f.models) {
            MdlInstance* instance = MdlInstanceFromHandle(model, "model");
            MdlFrameMaterialTracks(instance);
            MdlFrameVisibility(instance);
            benchmark::DoNotOptimize(MdlFrameClouds(instance, FRAME_TICKS));
            MdlFrameLightnings(instance, FRAME_TICKS);
            MdlFrameLightAnimation(instance);
            MdlFrameColor(instance);
        }
    }
    for (HModel model : f.models)
        for (const MdlCloudState& cloud : MdlInstanceFromHandle(model, "model")->m_iClouds)
            if (!(GrCloudGetParticleTime(cloud.cloud) > 0)) state.SkipWithError("a cloud lost its particles");
}
BENCHMARK(BM_ModelEffects)->Unit(benchmark::kMicrosecond);

// The peer: the same particles in plain arrays, copied from the instances' clouds, moved with the same
// integration (drag, fixed acceleration, half-step position), the dead ones dropped, and each cloud's bound
// made the same way (the box of its particles widened by 1.5 particle scales: centre, half sizes and the
// radius of the sphere around the box). For the fixture's model the other effect steps of ours find no
// tracks, lightnings or light animations, so the particles and bounds are all the work both sides do.
struct PlainCloud {
    std::vector<CloudParticle> particles;
    float drag, widen;
    GrBound bound;
};

std::vector<PlainCloud> PlainCloudsOf(const Fixture& f) {
    std::vector<PlainCloud> clouds;
    for (HModel model : f.models)
        for (const MdlCloudState& state : MdlInstanceFromHandle(model, "model")->m_iClouds) {
            const CGrCloud* cloud = IGrCloudFromHandle(state.cloud);
            clouds.push_back({cloud->m_particleArray, cloud->m_drag, 1.5f * cloud->m_particleScale, {}});
        }
    return clouds;
}

// A box corner the bound may take: within a million units of the origin on every axis.
bool PlainCloudWithin(const MathVec3& v) {
    return std::fabs(v.x) < 1e6f && std::fabs(v.y) < 1e6f && std::fabs(v.z) < 1e6f;
}

void PlainCloudStep(PlainCloud& cloud, float t) {
    std::vector<CloudParticle>& particles = cloud.particles;
    if (particles.empty()) return;
    const float k = cloud.drag;
    MathVec3 lo = particles[0].position, hi = lo;
    for (size_t i = particles.size(); i-- > 0;) {
        CloudParticle& p = particles[i];
        if (!BenchParticleStep(p, t, k)) {
            p = particles.back();
            particles.pop_back();
            continue;
        }
        lo = {std::min(lo.x, p.position.x), std::min(lo.y, p.position.y), std::min(lo.z, p.position.z)};
        hi = {std::max(hi.x, p.position.x), std::max(hi.y, p.position.y), std::max(hi.z, p.position.z)};
    }
    const float w = cloud.widen;
    const MathVec3 boxMin = {lo.x - w, lo.y - w, lo.z - w}, boxMax = {hi.x + w, hi.y + w, hi.z + w};
    GrBound& b = cloud.bound;
    if (!(PlainCloudWithin(boxMin) && PlainCloudWithin(boxMax))) {
        b = {};
        return;
    }
    b.m_center = {(boxMin.x + boxMax.x) * 0.5f, (boxMin.y + boxMax.y) * 0.5f, (boxMin.z + boxMax.z) * 0.5f};
    b.m_boxExtent = {(boxMax.x - boxMin.x) * 0.5f, (boxMax.y - boxMin.y) * 0.5f,
                     (boxMax.z - boxMin.z) * 0.5f};
    b.m_sphereRadius = std::sqrt(b.m_boxExtent.x * b.m_boxExtent.x + b.m_boxExtent.y * b.m_boxExtent.y +
                                 b.m_boxExtent.z * b.m_boxExtent.z);
}

bool PlainCloudNear(float a, float b) {
    return std::fabs(a - b) <= 1e-3f * std::max(1.0f, std::fabs(a));
}

bool PlainCloudNear(const MathVec3& a, const MathVec3& b) {
    return PlainCloudNear(a.x, b.x) && PlainCloudNear(a.y, b.y) && PlainCloudNear(a.z, b.z);
}

// One frame of both sides from the same particles: every particle and every bound must agree (the radius
// within 1 %: ours takes a fast square-root approximation).
bool PlainCloudsAgree(Fixture& f) {
    std::vector<PlainCloud> clouds = PlainCloudsOf(f);
    for (PlainCloud& cloud : clouds) PlainCloudStep(cloud, FRAME_SECONDS);
    size_t c = 0;
    for (HModel model : f.models) {
        MdlInstance* instance = MdlInstanceFromHandle(model, "model");
        MdlFrameClouds(instance, FRAME_TICKS);
        for (const MdlCloudState& state : instance->m_iClouds) {
            const CGrCloud* ours = IGrCloudFromHandle(state.cloud);
            const PlainCloud& peer = clouds[c++];
            if (ours->m_particleArray.size() != peer.particles.size()) return false;
            for (size_t i = 0; i < peer.particles.size(); ++i)
                if (!PlainCloudNear(ours->m_particleArray[i].position, peer.particles[i].position) ||
                    !PlainCloudNear(ours->m_particleArray[i].velocity, peer.particles[i].velocity))
                    return false;
            const GrBound &a = ours->m_bound, &b = peer.bound;
            if (!PlainCloudNear(a.m_center, b.m_center) || !PlainCloudNear(a.m_boxExtent, b.m_boxExtent) ||
                std::fabs(a.m_sphereRadius - b.m_sphereRadius) > 0.01f * b.m_sphereRadius)
                return false;
        }
    }
    return true;
}

void BM_PlainParticleLoop(benchmark::State& state) {
    Fixture& f = Shared();
    if (!PlainCloudsAgree(f)) {
        state.SkipWithError("the plain loop and the clouds disagree");
        return;
    }
    std::vector<PlainCloud> clouds = PlainCloudsOf(f);
    for (auto _ : state) {
        for (PlainCloud& cloud : clouds) PlainCloudStep(cloud, FRAME_SECONDS);
        benchmark::DoNotOptimize(clouds.data());
    }
}
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {{"BM_ModelEffects", "BM_PlainParticleLoop"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
