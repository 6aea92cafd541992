// MdlPoseBench.cpp: posing 1,000 skeletons of 50 nodes a frame, each blending two animations (weight 0.4)
// with an overlay on ten nodes, on the graphics core's world stack, beside a plain glm implementation of
// the same key search, blend and matrices.
#include "Bench/BenchRatio.h"
#include "Bench/MdlGlmPose.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>
#include <random>

namespace {

constexpr unsigned SKELETONS = 1000;
constexpr unsigned NODES = 50;
constexpr unsigned KEYS = 30;
constexpr unsigned OVERLAID = 40; // nodes from here on carry the overlay
constexpr float WEIGHT = 0.4f, OVERLAY_WEIGHT = 0.7f;

// One animation of the skeleton: a position and a rotation track on every node, a scale on every fifth.
struct Animation {
    MdlSkeleton skeleton;
    std::vector<MdlNodeTracks> tracks;
    explicit Animation(unsigned seed) {
        std::mt19937 random(seed);
        MdlPackDesc desc;
        desc.tracks.resize(NODES);
        unsigned depth = 0;
        for (unsigned n = 0; n < NODES; ++n) {
            MdlPackTrack& t = desc.tracks[n];
            t.pivot[0] = (float)(random() % 20);
            t.pivot[2] = (float)n;
            // Limbs of seven nodes each, hanging from the root.
            t.flags = n % 7 == 0 && n ? depth - 1 : 0;
            depth = depth - (t.flags & MDL_NODE_POP_MASK) + 1;
            for (unsigned k = 0; k < KEYS; ++k) {
                const uint32_t time = k * 3333;
                t.positions.push_back({time, {(float)(random() % 9), 0, (float)(random() % 5)}});
                t.rotations.push_back({time, {(uint16_t)random(), (uint16_t)random(), (uint16_t)random()}});
                if (n % 5 == 0) t.scales.push_back({time, {1 + k * 0.01f, 1, 1}});
            }
        }
        const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
        std::vector<uint8_t> chunk, cylinders;
        uint32_t flags, count;
        unsigned files;
        std::vector<std::u16string> names;
        if (!MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"bench", &flags, &count,
                               nullptr, &cylinders, &files, &names) ||
            MdlParseSkeleton(&skeleton, chunk.data(), (unsigned)chunk.size()))
            abort();
        for (const MdlTrack& track : skeleton.m_tracks) tracks.push_back(MdlNodeTracksOf(track));
    }
};

struct Fixture {
    Animation a{1}, b{2}, overlay{3};
    std::vector<int32_t> times; // each skeleton's time this frame
    Fixture() {
        for (unsigned s = 0; s < SKELETONS; ++s) times.push_back((int32_t)(s * 97 % (KEYS * 3333)));
    }
};

const Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

const float s_bases[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

void BM_MdlPoseNodes(benchmark::State& state) {
    const Fixture& f = Shared();
    std::vector<GrMatrix> out(NODES);
    for (auto _ : state) {
        for (unsigned s = 0; s < SKELETONS; ++s) {
            const int32_t tA = f.times[s], tB = tA / 2;
            GrTransformSetIdentity(GR_TRANSFORM_WORLD);
            unsigned depth = 0;
            for (unsigned n = 0; n < NODES; ++n) {
                const MdlTrack& node = f.a.skeleton.m_tracks[n];
                MathVec3 pivot;
                memcpy(&pivot, node.words, sizeof pivot);
                const MdlPoseOverlay overlay = {{&f.overlay.tracks[n], tB}, OVERLAY_WEIGHT};
                const MdlPoseNodeArgs args = {
                    pivot,   node.words[3], {&f.a.tracks[n], tA},    {&f.b.tracks[n], tB},
                    WEIGHT,  &overlay,      n >= OVERLAID ? 1u : 0u, s_bases,
                    nullptr, nullptr};
                MdlPoseNode(args);
                out[n] = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
                depth = depth - (node.words[3] & MDL_NODE_POP_MASK) + 1;
            }
            GrTransformPop(GR_TRANSFORM_WORLD, depth);
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["nodes"] = SKELETONS * NODES;
}

// ---- The glm peer -----------------------------------------------------------------------------------

using MdlGlm::Mix;

void BM_GlmPoseNodes(benchmark::State& state) {
    const Fixture& f = Shared();
    std::vector<glm::mat4> out(NODES), saved(NODES + 1);
    for (auto _ : state) {
        for (unsigned s = 0; s < SKELETONS; ++s) {
            const int32_t tA = f.times[s], tB = tA / 2;
            unsigned depth = 0;
            glm::mat4 current(1);
            for (unsigned n = 0; n < NODES; ++n) {
                const MdlTrack& node = f.a.skeleton.m_tracks[n];
                const unsigned back = node.words[3] & MDL_NODE_POP_MASK;
                glm::mat4 parent = back ? saved[depth - back] : current;
                depth = depth - back;
                saved[depth++] = parent;
                glm::vec3 pivot;
                memcpy(&pivot, node.words, sizeof pivot);
                glm::mat4 m =
                    n >= OVERLAID
                        ? Mix(parent, pivot, f.a.tracks[n], tA, f.overlay.tracks[n], tB, OVERLAY_WEIGHT)
                        : Mix(parent, pivot, f.a.tracks[n], tA, f.b.tracks[n], tB, WEIGHT);
                current = out[n] = glm::translate(m, -pivot);
            }
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["nodes"] = SKELETONS * NODES;
}

BENCHMARK(BM_MdlPoseNodes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GlmPoseNodes)->Unit(benchmark::kMillisecond);

const BenchPair s_pairs[] = {{"BM_MdlPoseNodes", "BM_GlmPoseNodes"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
