// MdlPoseBench.cpp: posing 1,000 skeletons of 50 nodes a frame, each blending two animations (weight 0.4)
// with an overlay on ten nodes, on the graphics core's world stack, beside a plain glm implementation of
// the same key search, blend and matrices.
#include "Bench/BenchRatio.h"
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
        if (!MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"bench", &flags, &count, nullptr,
                               &cylinders, &files, &names) ||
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

const float s_bases[2][3][4] = {{{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}, {{1, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}}};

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
                const MdlPoseNodeArgs args = {pivot,          node.words[3], {&f.a.tracks[n], tA}, {&f.b.tracks[n], tB},
                                              WEIGHT,         &overlay,      n >= OVERLAID ? 1u : 0u,
                                              s_bases,        nullptr,       nullptr};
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

int32_t Time(const MdlKeys& keys, unsigned i) {
    return (int32_t)MdlU32(keys.times + 4 * i);
}

// The same key search: first and last key held, binary search between.
void Find(const MdlKeys& keys, int32_t t, unsigned* lo, float* f) {
    const unsigned n = keys.count;
    if (t <= Time(keys, 0)) {
        *lo = 0;
        *f = 0;
        return;
    }
    if (t >= Time(keys, n - 1)) {
        *lo = n - 2;
        *f = 1;
        return;
    }
    unsigned l = 0, h = n - 1;
    while (h - l >= 2) {
        const unsigned m = l + (h - l) / 2;
        if (Time(keys, m) > t)
            h = m;
        else
            l = m;
    }
    *lo = l;
    *f = (float)(t - Time(keys, l)) / (float)(Time(keys, l + 1) - Time(keys, l));
}

glm::vec3 Vector(const MdlKeys& keys, int32_t t) {
    unsigned lo;
    float f;
    Find(keys, t, &lo, &f);
    glm::vec3 v[2];
    memcpy(v, keys.values + 12 * lo, sizeof v);
    return glm::mix(v[0], v[1], f);
}

glm::quat Blend(const glm::quat& a, glm::quat b, float f) {
    if (glm::dot(a, b) < 0) b = -b;
    return glm::normalize(a * (1 - f) + b * f);
}

glm::quat Rotation(const MdlKeys& keys, int32_t t) {
    unsigned lo;
    float f;
    Find(keys, t, &lo, &f);
    float q[8];
    memcpy(q, keys.values + 16 * lo, sizeof q);
    return Blend(glm::quat(q[3], q[0], q[1], q[2]), glm::quat(q[7], q[4], q[5], q[6]), f);
}

glm::mat4 Mix(const glm::mat4& parent, const glm::vec3& pivot, const MdlNodeTracks& ta, int32_t tA,
              const MdlNodeTracks& tb, int32_t tB, float w) {
    const glm::vec3 p = pivot + (1 - w) * Vector(ta.position, tA) + w * Vector(tb.position, tB);
    const glm::quat q = Blend(Rotation(ta.rotation, tA), Rotation(tb.rotation, tB), w);
    glm::mat4 m = glm::translate(parent, p) * glm::mat4(glm::transpose(glm::mat3_cast(q)));
    if (ta.scale.count || tb.scale.count) {
        const glm::vec3 sa = ta.scale.count ? Vector(ta.scale, tA) : glm::vec3(1);
        const glm::vec3 sb = tb.scale.count ? Vector(tb.scale, tB) : glm::vec3(1);
        m = glm::scale(m, (1 - w) * sa + w * sb);
    }
    return m;
}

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
                glm::mat4 m = n >= OVERLAID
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
