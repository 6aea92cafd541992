// MdlAnimateBench.cpp: ModelAnimate a frame of 1,000 instances of a model of 50 nodes, each blending two
// sequences (weight 0.4) with an overlay on ten nodes, beside a plain glm implementation of the same key
// search, blend and matrices; and ModelAnimate of an idle instance (it only hands its graphics model to the
// draw list) beside a hash-map lookup of the same handle and an append to a vector.
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Prop.h"
#include "Bench/BenchRatio.h"
#include "Bench/MdlBenchWorld.h"
#include "Bench/MdlGlmPose.h"
#include "Engine/Gr/DdiRecord.h"
#include "Engine/Gr/GrDevice.h"
#include "Engine/Model/MdlAnimate.h"
#include "Engine/Model/MdlCache.h"
#include "Engine/Model/MdlSkeletonExpand.h"
#include "Engine/Model/Model.h"
#include "Engine/Model/Tests/MdlPackWriter.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <random>
#include <string>
#include <unordered_map>

namespace {

constexpr unsigned INSTANCES = 1000, NODES = 50, KEYS = 30, OVERLAID = 40;
constexpr int32_t KEY_STEP = 3333, LENGTH = KEYS * KEY_STEP;
constexpr float WEIGHT = 0.4f, OVERLAY_WEIGHT = 0.7f, FRAME = 1.0f / 60;
constexpr uint32_t ANIMATED_ID = 2000, IDLE_ID = 2001;

// Fifty nodes in limbs of seven hanging from the root, a position and a rotation track on every node and a
// scale on every fifth; three looping sequences over the same tracks.
std::vector<uint8_t> Skeleton() {
    std::mt19937 random(1);
    MdlPackDesc desc;
    desc.tracks.resize(NODES);
    unsigned depth = 0;
    for (unsigned n = 0; n < NODES; ++n) {
        MdlPackTrack& t = desc.tracks[n];
        t.pivot[0] = (float)(random() % 20);
        t.pivot[2] = (float)n;
        t.flags = n % 7 == 0 && n ? depth - 1 : 0;
        depth = depth - (t.flags & MDL_NODE_POP_MASK) + 1;
        for (unsigned k = 0; k < KEYS; ++k) {
            const uint32_t time = k * KEY_STEP;
            t.positions.push_back({time, {(float)(random() % 9), 0, (float)(random() % 5)}});
            t.rotations.push_back({time, {(uint16_t)random(), (uint16_t)random(), (uint16_t)random()}});
            if (n % 5 == 0) t.scales.push_back({time, {1 + k * 0.01f, 1, 1}});
        }
    }
    desc.sequences.clear();
    for (uint32_t id = 1; id <= 3; ++id) {
        MdlPackSequence sequence;
        sequence.id = id;
        sequence.words[1] = LENGTH;
        desc.sequences.push_back(sequence);
    }
    const std::vector<uint8_t> packed = MdlWritePackedSkeleton(desc);
    std::vector<uint8_t> chunk, cylinders;
    uint32_t flags, count;
    unsigned files;
    std::vector<std::u16string> names;
    if (!MdlDecompSkeleton(packed.data(), packed.data() + packed.size(), &chunk, u"bench", &flags, &count,
                           nullptr, &cylinders, &files, &names))
        abort();
    return chunk;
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
    std::vector<const MdlNodeTracks*> peerTracks[3]; // the animations the glm peer reads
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
                    {{0, instance->m_seqSlot.time / 2, overlay}, n, OVERLAY_WEIGHT});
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

// The same frame in glm: each instance's times advance and wrap, its placement and then every node's blend
// of the two sequences (or the overlay) are multiplied in, and its matrices stored.
void BM_GlmAnimate(benchmark::State& state) {
    Fixture& f = Shared();
    const int32_t step = MdlSecondsToTicks(FRAME);
    std::vector<int32_t> times(INSTANCES);
    for (unsigned i = 0; i < INSTANCES; ++i) times[i] = (int32_t)(i * 97 % LENGTH);
    std::vector<glm::mat4> out(INSTANCES * NODES), saved(NODES + 1);
    for (auto _ : state) {
        for (unsigned i = 0; i < INSTANCES; ++i) {
            const int32_t tA = times[i] = (times[i] + step) % LENGTH, tB = tA / 2;
            glm::mat4 current =
                glm::translate(glm::mat4(1), glm::vec3((float)(i % 40) * 100, (float)(i / 40) * 100, 0));
            unsigned depth = 0;
            for (unsigned n = 0; n < NODES; ++n) {
                const MdlTrack& node = f.skeleton->m_tracks[n];
                const unsigned back = node.words[3] & MDL_NODE_POP_MASK;
                glm::mat4 parent = back ? saved[depth - back] : current;
                depth = depth - back;
                saved[depth++] = parent;
                glm::vec3 pivot;
                memcpy(&pivot, node.words, sizeof pivot);
                const glm::mat4 m =
                    n >= OVERLAID
                        ? MdlGlm::Mix(parent, pivot, f.tracks[n], tA, f.tracks[n], tB, OVERLAY_WEIGHT)
                        : MdlGlm::Mix(parent, pivot, f.tracks[n], tA, f.tracks[n], tB, WEIGHT);
                current = out[i * NODES + n] = glm::translate(m, -pivot);
            }
        }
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
