// MdlPoseBench.cpp: posing 1,000 skeletons of 50 nodes a frame, each blending two animations (weight 0.4)
// with an overlay on ten nodes, on the graphics core's world stack, beside a plain glm implementation of
// the same key search, blend and matrices (every node matrix of one frame checked equal before the run).
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchSkeleton.h"
#include "Bench/MdlGlmPose.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Model/MdlCursor.h"
#include "Engine/Model/MdlTrack.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <benchmark/benchmark.h>

#include <glm/glm.hpp>
#include <glm/gtc/matrix_transform.hpp>
#include <glm/gtc/quaternion.hpp>

#include <cstdlib>

namespace {

constexpr unsigned SKELETONS = 1000;
constexpr unsigned NODES = 50;
constexpr unsigned KEYS = 30, KEY_STEP = 3333;
constexpr unsigned OVERLAID = 40; // nodes from here on carry the overlay
constexpr float WEIGHT = 0.4f, OVERLAY_WEIGHT = 0.7f;

// One animation of the skeleton: a position and a rotation track on every node, a scale on every fifth.
struct Animation {
    MdlSkeleton skeleton;
    std::vector<MdlNodeTracks> tracks;
    explicit Animation(unsigned seed) {
        MdlPackDesc desc;
        desc.tracks = MdlBenchSkeletonTracks(seed, NODES, KEYS, KEY_STEP);
        const std::vector<uint8_t> chunk = MdlBenchSkeletonChunk(desc);
        if (MdlParseSkeleton(&skeleton, chunk.data(), (unsigned)chunk.size())) abort();
        for (const MdlTrack& track : skeleton.m_tracks) tracks.push_back(MdlNodeTracksOf(track));
    }
};

struct Fixture {
    Animation a{1}, b{2}, overlay{3};
    std::vector<int32_t> times; // each skeleton's time this frame
    Fixture() {
        for (unsigned s = 0; s < SKELETONS; ++s) times.push_back((int32_t)(s * 97 % (KEYS * KEY_STEP)));
    }
};

const Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

const float s_bases[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}},
                                {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

// One skeleton posed by ours at time tA (B and the overlay at half of it) on the world stack, each node's
// matrix copied into out[node]; the stack is left as it was found.
void MdlPoseSkeleton(const Fixture& f, int32_t tA, GrMatrix* out) {
    const int32_t tB = tA / 2;
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    unsigned depth = 0;
    for (unsigned n = 0; n < NODES; ++n) {
        const MdlTrack& node = f.a.skeleton.m_tracks[n];
        MathVec3 pivot;
        memcpy(&pivot, node.words, sizeof pivot);
        const MdlPoseOverlay overlay = {{&f.overlay.tracks[n], tB}, OVERLAY_WEIGHT};
        const MdlPoseNodeArgs args = {pivot,   node.words[3], {&f.a.tracks[n], tA},    {&f.b.tracks[n], tB},
                                      WEIGHT,  &overlay,      n >= OVERLAID ? 1u : 0u, s_bases,
                                      nullptr, nullptr};
        MdlPoseNode(args);
        out[n] = *GrTransformGetMatrix(GR_TRANSFORM_WORLD);
        depth = depth - (node.words[3] & MDL_NODE_POP_MASK) + 1;
    }
    GrTransformPop(GR_TRANSFORM_WORLD, depth);
}

void BM_MdlPoseNodes(benchmark::State& state) {
    const Fixture& f = Shared();
    std::vector<GrMatrix> out(NODES);
    for (auto _ : state) {
        for (unsigned s = 0; s < SKELETONS; ++s) {
            MdlPoseSkeleton(f, f.times[s], out.data());
            benchmark::DoNotOptimize(out.data());
        }
    }
    state.counters["nodes"] = SKELETONS * NODES;
}

// ---- The glm peer -----------------------------------------------------------------------------------

// The same skeleton posed by the peer at the same times into out[node], with `saved` its parent stack.
void GlmPoseSkeleton(const Fixture& f, int32_t tA, glm::mat4* out, glm::mat4* saved) {
    const int32_t tB = tA / 2;
    const MdlGlm::Frame frame = {{f.a.tracks.data(), tA},
                                 {f.b.tracks.data(), tB},
                                 {f.overlay.tracks.data(), tB},
                                 WEIGHT,
                                 OVERLAY_WEIGHT,
                                 OVERLAID};
    MdlGlm::Walk(f.a.skeleton, glm::mat4(1), frame, out, saved);
}

// Every skeleton posed once by both sides: each node matrix of ours equals the peer's.
bool GlmPoseAgrees(const Fixture& f) {
    std::vector<GrMatrix> ours(NODES);
    std::vector<glm::mat4> peer(NODES), saved(NODES + 1);
    for (const int32_t tA : f.times) {
        MdlPoseSkeleton(f, tA, ours.data());
        GlmPoseSkeleton(f, tA, peer.data(), saved.data());
        for (unsigned n = 0; n < NODES; ++n)
            if (!MdlGlm::Same(ours[n], peer[n])) return false;
    }
    return true;
}

void BM_GlmPoseNodes(benchmark::State& state) {
    const Fixture& f = Shared();
    if (!GlmPoseAgrees(f)) return state.SkipWithError("the glm poses differ from ours");
    std::vector<glm::mat4> out(NODES), saved(NODES + 1);
    for (auto _ : state) {
        for (unsigned s = 0; s < SKELETONS; ++s) {
            GlmPoseSkeleton(f, f.times[s], out.data(), saved.data());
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
