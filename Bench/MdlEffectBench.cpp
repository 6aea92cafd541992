// MdlEffectBench.cpp: one frame of the per-frame effects of 1,000 model instances with four particle
// emitters each (material, visibility and colour tracks, four clouds stepped with their live particles,
// lightnings, light animation), beside a plain loop moving the same number of particles with the same
// integration and bounds.
#include "Base/Rtl/Exe/File.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Gr/GrCloud.h"
#include "Engine/Model/MdlEffectFrame.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <benchmark/benchmark.h>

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

// The peer: the same particles in plain arrays, moved with the same integration (drag, fixed acceleration,
// half-step position) and bounded per cloud.
struct Particle {
    float position[3], velocity[3], acceleration[3];
    float invMass, age, lifetime;
    int32_t variant;
};

void BM_PlainParticleLoop(benchmark::State& state) {
    const unsigned perCloud = PARTICLES;
    std::vector<std::vector<Particle>> clouds(COUNT * EMITTERS);
    for (std::vector<Particle>& cloud : clouds)
        for (unsigned p = 0; p < perCloud; ++p)
            cloud.push_back({{0, 0, -0.1f * (float)p}, {0, 0, -10}, {0, 0, 0}, 1, 0, LIFETIME, 0});
    std::vector<float> bounds(clouds.size() * 6);
    const float drag = 0, t = FRAME_SECONDS;
    for (auto _ : state) {
        for (size_t c = 0; c < clouds.size(); ++c) {
            std::vector<Particle>& cloud = clouds[c];
            float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
            for (size_t i = cloud.size(); i-- > 0;) {
                Particle& p = cloud[i];
                p.age += t;
                if (p.age > p.lifetime) {
                    p = cloud.back();
                    cloud.pop_back();
                    continue;
                }
                for (unsigned k = 0; k < 3; ++k) {
                    const float dv = (p.acceleration[k] - p.velocity[k] * drag) * t;
                    p.position[k] += (p.velocity[k] + dv * 0.5f) * t;
                    p.velocity[k] += dv;
                    lo[k] = std::fmin(lo[k], p.position[k]);
                    hi[k] = std::fmax(hi[k], p.position[k]);
                }
            }
            for (unsigned k = 0; k < 3; ++k) {
                bounds[c * 6 + k] = lo[k];
                bounds[c * 6 + 3 + k] = hi[k];
            }
        }
        benchmark::DoNotOptimize(bounds.data());
    }
}
BENCHMARK(BM_PlainParticleLoop)->Unit(benchmark::kMicrosecond);

const BenchPair PAIRS[] = {{"BM_ModelEffects", "BM_PlainParticleLoop"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(PAIRS)
