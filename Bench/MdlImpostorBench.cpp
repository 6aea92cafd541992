// MdlImpostorBench.cpp: a frame of 2,000 far model instances drawn by their impostors (the decision, the
// fade, the quad's placement facing the view and the opacity split), beside a plain glm implementation of
// the same distance, octant, fade and quad matrix for 2,000 positions.
#include "Base/Rtl/Exe/File.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlImpostor.h"
#include "Engine/Model/MdlInstance.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlWriter.h"

#include <benchmark/benchmark.h>
#include <glm/glm.hpp>
#include <glm/gtc/quaternion.hpp>

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

constexpr unsigned COUNT = 2000;
constexpr uint32_t MODEL_ID = 3000;
constexpr float SPACING = 40, VIEW_DISTANCE = 20000;
constexpr int32_t FRAME_TICKS = 1666;

// A grid of 50 columns by 40 rows: instance 123 stands at x = 23 * 40 = 920, y = 2 * 40 = 80.
MathVec3 PositionOf(unsigned i) {
    return {(float)(i % 50) * SPACING, (float)(i / 50) * SPACING, 0};
}

// The world is declared before the models, so it exists before the constructor's body runs and is
// destroyed only after the destructor has closed the models.
struct Fixture {
    MdlBenchWorld world{"MdlImpostorBench"};
    std::vector<HModel> models;

    Fixture() {
        GrDeviceSetMode(world.device, GR_MODE_FULLSCREEN);
        GrDeviceSetMetric(world.device, GR_MODE_FULLSCREEN, 19, MDL_IMPOSTOR_CAPABILITY);
        ModelImpostorsStart();
        MdlDesc desc = MdlFixtureModel();
        desc.sectionFlags = 0x2; // impostors allowed
        wchar path[FILE_ID_PATH_CHARS];
        MdlBenchWorld::StoreModel(MODEL_ID, MdlWriteFile(desc), path);
        // The view is placed before the first ModelAnimate: the nearest instance is then 20,000
        // units away, so the warm-up already sees all of them as far.
        ModelSetView(-VIEW_DISTANCE, 0, 0, 1, 0, 0);
        TArray<HGrModel> list;
        for (unsigned i = 0; i < COUNT; ++i) {
            const MathVec3 position = PositionOf(i);
            models.push_back(ModelCreateSimple(path, &position));
            ModelAnimate(models.back(), 0, &list, 0); // textures ready, pictures rendered
        }
    }
    ~Fixture() {
        for (HModel model : models) HandleClose(model);
        ModelImpostorsStop();
    }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_ImpostorFrame(benchmark::State& state) {
    Fixture& f = Shared();
    TArray<HGrModel> list;
    for (auto _ : state) {
        // Cleared each frame, so the count tested after the loop is that of the last frame alone:
        // one entry an instance.
        list.Clear();
        MdlSetClock(MdlClock() + FRAME_TICKS);
        for (HModel model : f.models) ModelAnimate(model, 0, &list, 0);
        benchmark::DoNotOptimize(list.Count());
    }
    if (list.Count() != COUNT) state.SkipWithError("the impostors did not take over the drawing");
}
BENCHMARK(BM_ImpostorFrame)->Unit(benchmark::kMicrosecond);

// Numbers the 45-degree sectors clockwise, from 0 just above the negative x axis to 7 just below
// it. Ties matter: y = 0 falls in the lower half, so (1, 0) gives 4, while a slightly positive y
// gives 3.
unsigned Octant(float x, float y) {
    const bool steep = std::fabs(x) <= std::fabs(y);
    if (y > 0) return x >= 0 ? (steep ? 2 : 3) : (steep ? 1 : 0);
    return x >= 0 ? (steep ? 5 : 4) : (steep ? 6 : 7);
}

// The same work in glm: the distance and octant from the viewer, the fade, the quad's matrix (the facing
// basis at the position times the tilt blended by the view's height) and the opacity split.
void BM_GlmImpostorFrame(benchmark::State& state) {
    struct Record {
        glm::vec3 position;
        int32_t fade;
        glm::quat q1, q2;
    };
    std::vector<Record> records(COUNT);
    for (unsigned i = 0; i < COUNT; ++i) {
        const MathVec3 p = PositionOf(i);
        // glm takes w first, so both quaternions are turns about the y axis.
        records[i] = {{p.x, p.y, p.z},
                      0,
                      glm::normalize(glm::quat(0.5f, 0, -1, 0)),
                      glm::normalize(glm::quat(-1, 0, 0.5f, 0))};
    }
    const glm::vec3 view(-VIEW_DISTANCE, 0, 0);
    const glm::mat3 facing(1.0f);
    // Compared with the squared distance, which saves a square root; the nearest position has
    // 400,000,000 against 9,000,000, so every record takes the far branch.
    const float distanceSq = 3000.0f * 3000.0f;
    std::vector<glm::mat4> quads(COUNT);
    std::vector<unsigned> octants(COUNT), alphas(COUNT);
    for (auto _ : state) {
        for (unsigned i = 0; i < COUNT; ++i) {
            Record& r = records[i];
            const glm::vec3 d = r.position - view;
            const float d2 = glm::dot(d, d);
            // The x difference is at least 20,000, so the vector is never zero and can be
            // normalised.
            const glm::vec2 flat = glm::normalize(glm::vec2(d.x, d.y));
            octants[i] = Octant(flat.x, flat.y);
            const bool far = d2 >= distanceSq;
            // The fade carries over between frames: 90 frames of 1,666 ticks reach 149,940, and
            // the 91st is clamped to 150,000.
            r.fade = std::clamp(r.fade + (far ? FRAME_TICKS : -FRAME_TICKS), 0, 150000);
            const float c = glm::normalize(d).y;
            // A copy, because flipping the sign in the record itself would undo the flip on every
            // second frame.
            glm::quat q1 = r.q1;
            if (c > 0) q1.y = -q1.y;
            // A level view (c = 0) gives q2 exactly. In the last row c is at most about 0.078, so
            // q1 weighs about 0.006 there.
            const glm::quat q = glm::normalize(glm::mix(r.q2, q1, c * c));
            glm::mat4 m(facing * glm::mat3_cast(q));
            m[3] = glm::vec4(r.position, 1);
            quads[i] = m;
            // Truncated to 0 to 255: the first frame's fade of 1,666 gives 2.83, stored as 2.
            alphas[i] = (unsigned)(255.0f * (float)r.fade / 150000);
        }
        benchmark::DoNotOptimize(quads.data());
        benchmark::DoNotOptimize(octants.data());
        benchmark::DoNotOptimize(alphas.data());
    }
}
BENCHMARK(BM_GlmImpostorFrame)->Unit(benchmark::kMicrosecond);

const BenchPair s_pairs[] = {{"BM_ImpostorFrame", "BM_GlmImpostorFrame"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
