// MdlAnimateBench.cpp: ModelAnimate a frame of 1,000 instances of a model of 50 nodes, each blending two
// sequences (weight 0.4) with an overlay of a third on ten nodes, beside a plain glm implementation of the
// same work: each instance's three slot times advanced and looped in their own sequences, the keys of each
// sequence searched at its own time, blended, and every node's matrix made from the instance's placement
// (the matrices checked against the ones ours stores, over one frame from the same times). The three
// sequences lie one after another on the skeleton's tracks, so each side reads three sets of keys. And
// ModelAnimate of an idle instance (it only hands its graphics model to the draw list) beside a hash-map
// lookup of the same handle and an append to a vector.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchSkeleton.h"
#include "Bench/MdlBenchWorld.h"
#include "Bench/MdlGlmPose.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>
#include <unordered_map>

namespace {

constexpr unsigned INSTANCES = 1000, NODES = 50, KEYS = 30, OVERLAID = 40, SEQUENCES = 3;
constexpr int32_t KEY_STEP = 3333, LENGTH = KEYS * KEY_STEP; // each sequence's keys and length
constexpr float WEIGHT = 0.4f, OVERLAY_WEIGHT = 0.7f, FRAME = 1.0f / 60;
constexpr uint32_t ANIMATED_ID = 2000, IDLE_ID = 2001;

// Fifty nodes in limbs of seven hanging from the root, a position and a rotation track on every node and a
// scale on every fifth; three looping sequences one after another on the tracks, each LENGTH ticks long.
std::vector<uint8_t> Skeleton() {
    MdlPackDesc desc;
    desc.tracks = MdlBenchSkeletonTracks(1, NODES, SEQUENCES * KEYS, KEY_STEP);
    desc.sequences.clear();
    for (uint32_t id = 1; id <= SEQUENCES; ++id) {
        MdlPackSequence sequence;
        sequence.id = id;
        sequence.words[0] = (id - 1) * LENGTH;
        sequence.words[1] = id * LENGTH;
        desc.sequences.push_back(sequence);
    }
    return MdlBenchSkeletonChunk(desc);
}

std::u16string Write(uint32_t fileId, const MdlDesc& desc) {
    const std::vector<uint8_t> file = MdlWriteFile(desc);
    HFile out = FileOpenId(nullptr, fileId, MDL_STREAM_EXPANDED, FILE_OPEN_WRITE, nullptr);
    FileWrite(out, file.data(), (unsigned)file.size());
    HandleClose(out);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(fileId, path);
    return path;
}

struct Fixture {
    MdlBenchWorld world{"MdlAnimateBench"};
    std::vector<HModel> models;
    HModel idle = nullptr;
    std::vector<MdlNodeTracks> tracks;
    const MdlSkeleton* skeleton = nullptr;

    Fixture() {

        // One transform per node, so that every pose is stored: geosets of four transforms each (the most a
        // blend group takes).
        MdlDesc animated;
        animated.layered = {{0, 0, 0, {{}}}};
        animated.geosets.clear();
        for (uint32_t first = 0; first < NODES; first += 4) {
            MdlDescGeoset geoset;
            geoset.transformIds.clear();
            for (uint32_t id = first; id < first + 4 && id < NODES; ++id) geoset.transformIds.push_back(id);
            animated.geosets.push_back(geoset);
        }
        animated.skeletonChunk = Skeleton();
        const std::u16string name = Write(ANIMATED_ID, animated);
        for (unsigned i = 0; i < INSTANCES; ++i) {
            const MathVec3 at = {(float)(i % 40) * 100, (float)(i / 40) * 100, 0};
            HModel model =
                ModelCreate(name.c_str(), &at, MODEL_CREATE_NO_SOUNDS | MODEL_CREATE_NO_IMPOSTOR, nullptr);
            if (!ModelIsLoaded(model)) abort();
            ModelBlendSequence(model, 1, (float)(i % 97) * 0.01f, 20000, 0, 0, WEIGHT);
            MdlInstance* instance = MdlInstanceFromHandle(model, "bench");
            instance->m_seqSlot.time = (int32_t)(i * 97 % LENGTH);
            const uint8_t* overlay = instance->m_skel->m_skeleton.m_sequences.data + 2 * 23;
            for (uint32_t n = OVERLAID; n < NODES; ++n)
                instance->m_overlays.push_back(
                    {{0, 2 * LENGTH + instance->m_seqSlot.time / 2, overlay}, n, OVERLAY_WEIGHT});
            models.push_back(model);
        }
        skeleton = &MdlInstanceFromHandle(models[0], "bench")->m_skel->m_skeleton;
        for (const MdlTrack& track : skeleton->m_tracks) tracks.push_back(MdlNodeTracksOf(track));

        MdlDesc still;
        still.layered = {{0, 0, 0, {{}}}};
        const MathVec3 origin = {0, 0, 0};
        idle = ModelCreate(Write(IDLE_ID, still).c_str(), &origin, MODEL_CREATE_NO_SOUNDS, nullptr);
        TArray<HGrModel> list;
        ModelAnimate(idle, FRAME, &list, 0); // posed once; from now on it only draws
    }
    ~Fixture() {
        for (HModel model : models) HandleClose(model);
        HandleClose(idle);
    }
};

Fixture& Shared() {
    static Fixture s_fixture;
    return s_fixture;
}

void BM_ModelAnimate(benchmark::State& state) {
    Fixture& f = Shared();
    TArray<HGrModel> list;
    for (auto _ : state) {
        for (HModel model : f.models) ModelAnimate(model, FRAME, &list, MODEL_UPDATE_NO_LOD);
        benchmark::DoNotOptimize(list.Ptr());
        list.Clear();
    }
    state.counters["nodes"] = INSTANCES * NODES;
}
BENCHMARK(BM_ModelAnimate)->Unit(benchmark::kMillisecond);

// ---- The glm peer ---------------------------------------------------------------------------------------

// One instance's slots as the peer keeps them: the times of the main sequence (A), the blended one (B) and
// the overlay's (O), and the tracks each reads (here all three are the skeleton's own, as ours finds them).
struct GlmInstance {
    int32_t tA, tB, tO;
    glm::vec3 position;
};
struct GlmTracks {
    const MdlNodeTracks* a;
    const MdlNodeTracks* b;
    const MdlNodeTracks* overlay;
};

// A looping slot's step in the sequence [start, end): past the end it wraps to the start, a time left
// exactly at the end stays there (as the model engine keeps it until the next step wraps it).
int32_t GlmSlotStep(int32_t t, int32_t step, int32_t start, int32_t end) {
    const int32_t next = t + step;
    if (next > end) return start + (next - start) % (end - start);
    if (next < start) return end - (end - next) % (end - start);
    return next;
}

// One frame of one instance: its times advanced, then every node posed from its parent (the placement for
// the root) and stored.
void GlmAnimateInstance(GlmInstance& g, const GlmTracks& tracks, const MdlSkeleton& skeleton, int32_t step,
                        glm::mat4* out, glm::mat4* saved) {
    g.tA = GlmSlotStep(g.tA, step, 0, LENGTH);
    g.tB = GlmSlotStep(g.tB, step, LENGTH, 2 * LENGTH);
    g.tO = GlmSlotStep(g.tO, step, 2 * LENGTH, 3 * LENGTH);
    const MdlGlm::Frame frame = {{tracks.a, g.tA}, {tracks.b, g.tB}, {tracks.overlay, g.tO},
                                 WEIGHT,           OVERLAY_WEIGHT,   OVERLAID};
    MdlGlm::Walk(skeleton, glm::translate(glm::mat4(1), g.position), frame, out, saved);
}

// The peer's instances at ours' present times.
std::vector<GlmInstance> GlmInstancesOf(const Fixture& f) {
    std::vector<GlmInstance> instances;
    for (unsigned i = 0; i < INSTANCES; ++i) {
        const MdlInstance* instance = MdlInstanceFromHandle(f.models[i], "bench");
        instances.push_back({instance->m_seqSlot.time, instance->m_blendSlot.time,
                             instance->m_overlays[0].slot.time,
                             glm::vec3((float)(i % 40) * 100, (float)(i / 40) * 100, 0)});
    }
    return instances;
}

// One frame of both sides from the same times: every node matrix ours stores equals the peer's.
bool GlmAgrees(Fixture& f, const GlmTracks& tracks, int32_t step) {
    std::vector<GlmInstance> instances = GlmInstancesOf(f);
    TArray<HGrModel> list;
    std::vector<glm::mat4> out(NODES), saved(NODES + 1);
    bool same = true;
    for (unsigned i = 0; i < INSTANCES; ++i) {
        ModelAnimate(f.models[i], FRAME, &list, MODEL_UPDATE_NO_LOD);
        GlmAnimateInstance(instances[i], tracks, *f.skeleton, step, out.data(), saved.data());
        HGrModel model = MdlInstanceFromHandle(f.models[i], "bench")->m_grModel;
        for (unsigned n = 0; n < NODES && same; ++n) {
            GrModelLoadTransform(model, n);
            same = MdlGlm::Same(*GrTransformGetMatrix(GR_TRANSFORM_WORLD), out[n]);
        }
    }
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    return same;
}

void BM_GlmAnimate(benchmark::State& state) {
    Fixture& f = Shared();
    const int32_t step = MdlSecondsToTicks(FRAME);
    const GlmTracks tracks = {f.tracks.data(), f.tracks.data(), f.tracks.data()};
    if (!GlmAgrees(f, tracks, step)) return state.SkipWithError("the glm poses differ from the stored ones");
    std::vector<GlmInstance> instances = GlmInstancesOf(f);
    std::vector<glm::mat4> out(INSTANCES * NODES), saved(NODES + 1);
    for (auto _ : state) {
        for (unsigned i = 0; i < INSTANCES; ++i)
            GlmAnimateInstance(instances[i], tracks, *f.skeleton, step, &out[i * NODES], saved.data());
        benchmark::DoNotOptimize(out.data());
    }
    state.counters["nodes"] = INSTANCES * NODES;
}
BENCHMARK(BM_GlmAnimate)->Unit(benchmark::kMillisecond);

void BM_ModelAnimateIdle(benchmark::State& state) {
    Fixture& f = Shared();
    TArray<HGrModel> list;
    for (auto _ : state) {
        ModelAnimate(f.idle, FRAME, &list, 0);
        benchmark::DoNotOptimize(list.Ptr());
        list.Clear();
    }
}
BENCHMARK(BM_ModelAnimateIdle)->Unit(benchmark::kNanosecond);

// What an idle instance does with a plain table in place of the handle: find the object, append its model.
void BM_MapAppend(benchmark::State& state) {
    Fixture& f = Shared();
    std::unordered_map<const void*, const MdlInstance*> table;
    for (HModel model : f.models) table[model] = MdlInstanceFromHandle(model, "bench");
    table[f.idle] = MdlInstanceFromHandle(f.idle, "bench");
    std::vector<HGrModel> list;
    for (auto _ : state) {
        list.push_back(table.find(f.idle)->second->m_grModel);
        benchmark::DoNotOptimize(list.data());
        list.clear();
    }
}
BENCHMARK(BM_MapAppend)->Unit(benchmark::kNanosecond);

const BenchPair s_pairs[] = {{"BM_ModelAnimate", "BM_GlmAnimate"}, {"BM_ModelAnimateIdle", "BM_MapAppend"}};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
