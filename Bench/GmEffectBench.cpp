// GmEffectBench.cpp: the effects strip with 40 skill icons: a buff added to and removed from an icon, a new
// icon added and removed, the layout of the 40 (targets 20 us per add and 50 us per layout; no peer does a
// frame's work); a time step of 40 timed icons counted through the replaceable heap (target: no allocation);
// and a skill icon's instance list built by the keyed insert beside std::multiset on the same keys (target
// <= 1.0x up to 64 instances).
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Base/Rtl/MemLocal.h"
#include "Engine/Frame/FrameLocal.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Game/GmEffect.h"
#include "Vq/Ui/Game/GmEffectLocal.h"

#include <benchmark/benchmark.h>

#include <malloc.h>

#include <cstdlib>
#include <set>
#include <vector>

namespace {

constexpr uint32_t FX_BENCH_AGENT = 5;
constexpr unsigned FX_BENCH_ICONS = 40;
constexpr uint32_t FX_BENCH_FIRST_SKILL = 100;

unsigned long s_fxAllocs = 0;
void* FxBenchAlloc(size_t bytes) {
    ++s_fxAllocs;
    return malloc(bytes);
}
void* FxBenchRealloc(void* block, size_t bytes) {
    ++s_fxAllocs;
    return realloc(block, bytes);
}
size_t FxBenchUsable(void* block) {
    return malloc_usable_size(block);
}
const MemHeap FX_COUNTING_HEAP = {FxBenchAlloc, FxBenchRealloc, free, FxBenchUsable};

GmEffectCalls FxBenchCalls() {
    GmEffectCalls calls = GmEffectDefaultCalls();
    calls.buffSourceNext = [](uint32_t, unsigned*) -> const CharBuffSource* { return nullptr; };
    calls.buffTargetNext = [](uint32_t, unsigned*) -> const CharBuffTarget* { return nullptr; };
    calls.agentCount = [](uint32_t) { return 0u; };
    calls.agentMorale = [](uint32_t) { return 100u; };
    calls.skillType = [](uint32_t skill) { return 1 + skill % 29; };
    calls.prefFlag = [](uint32_t) { return 0u; };
    calls.nowMs = [] { return 1000u; };
    calls.helpGuideNoteSkill = [](uint32_t) {};
    calls.setSkillTooltip = [](uint32_t, uint32_t, int32_t) {};
    return calls;
}

void FxBenchAdd(uint32_t skill, uint32_t buffId, float duration) {
    const CharBuffTarget entry = {skill, 0, buffId, duration > 0 ? 0u : 7u, duration, duration > 0 ? 1000u : 0u};
    const CharUiBuffTarget msg = {FX_BENCH_AGENT, &entry};
    FrameBroadcastMsg(CHAR_UI_BUFF_TARGET_ADD, (uintptr_t)&msg, nullptr);
}
void FxBenchRemove(uint32_t buffId) {
    FrameBroadcastMsg(CHAR_UI_BUFF_TARGET_REMOVE, (uintptr_t)&buffId, nullptr);
}

// The strip of 40 icons, each with one buff (timed ones when asked), and the system under it.
struct FxBenchStrip {
    explicit FxBenchStrip(float duration) : art("GmEffectBench") {
        GmEffectSetCallsForTest(&calls);
        strip = FrameCreate(0, 0, 77, GmEffectProc, 0, nullptr);
        FrameSetRect(strip, {700, 10}, {520, 104});
        const uint32_t agent = FX_BENCH_AGENT;
        FrameSendMsg(strip, GM_EFFECT_MSG_SET_AGENT, (uintptr_t)&agent, nullptr);
        for (unsigned i = 0; i < FX_BENCH_ICONS; ++i) FxBenchAdd(FX_BENCH_FIRST_SKILL + i, 1 + i, duration);
    }
    ~FxBenchStrip() {
        FrameDestroy(strip);
        TextReleaseBuffers();
        GmEffectSetCallsForTest(nullptr);
    }
    unsigned Icons() const {
        unsigned n = 0;
        for (uint32_t c = FrameGetRelated(strip, FRAME_REL_CHILD_FIRST, 0); c; c = FrameGetRelated(strip, FRAME_REL_CHILD_NEXT, c))
            ++n;
        return n;
    }
    CBenchFrameSystem system;
    CBenchArtArchive art;
    GmEffectCalls calls = FxBenchCalls();
    uint32_t strip = 0;
};

// A second caster's buff on an icon, then its removal: one activation and one sort each way.
void BM_GmEffectBuffAddRemove(benchmark::State& state) {
    FxBenchStrip s(0);
    for (auto _ : state) {
        FxBenchAdd(FX_BENCH_FIRST_SKILL + 17, 1000, 0);
        FxBenchRemove(1000);
    }
    if (s.Icons() != FX_BENCH_ICONS) state.SkipWithError("the strip does not hold its 40 icons");
    state.counters["target_us"] = 40; // two operations of 20 us
}
BENCHMARK(BM_GmEffectBuffAddRemove)->Unit(benchmark::kMicrosecond);

// A buff of a new skill: a 41st icon made, sorted and popped, then removed with its buff.
void BM_GmEffectIconAddRemove(benchmark::State& state) {
    FxBenchStrip s(0);
    for (auto _ : state) {
        FxBenchAdd(FX_BENCH_FIRST_SKILL + FX_BENCH_ICONS, 2000, 0);
        FxBenchRemove(2000);
    }
    if (s.Icons() != FX_BENCH_ICONS) state.SkipWithError("the strip does not hold its 40 icons");
    state.counters["target_us"] = 40;
}
BENCHMARK(BM_GmEffectIconAddRemove)->Unit(benchmark::kMicrosecond);

// The strip's layout of its 40 icons, as the toolkit's layout pass sends it.
void BM_GmEffectLayout(benchmark::State& state) {
    FxBenchStrip s(0);
    const FrameMsgLayout layout = {520, 104, {0, 0, 520, 104}};
    CFrame* frame = FrameFromId(s.strip);
    for (auto _ : state) FrameMsgSend(frame, FRAME_MSG_LAYOUT, (uintptr_t)&layout, nullptr);
    state.counters["target_us"] = 50;
}
BENCHMARK(BM_GmEffectLayout)->Unit(benchmark::kMicrosecond);

// One time step of 40 timed icons counting down, counted through the replaceable heap.
void BM_GmEffectTimeStep(benchmark::State& state) {
    FxBenchStrip s(1e9f);
    const FrameMsgTimeStep step = {0.0001f, 0.0001f};
    FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    MemSetHeap(&FX_COUNTING_HEAP);
    s_fxAllocs = 0;
    for (auto _ : state) FrameMsgBroadcast(FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    MemSetHeap(nullptr);
    state.counters["allocs_per_iter"] = (double)s_fxAllocs / (double)state.iterations();
    state.counters["target_allocs"] = 0;
}
BENCHMARK(BM_GmEffectTimeStep)->Unit(benchmark::kMicrosecond);

// The keys of an instance list: level words as casters bring them (levels 0 to 20, some 100 + level).
std::vector<int32_t> FxBenchKeys(unsigned n) {
    std::vector<int32_t> keys;
    uint32_t seed = 2166136261u;
    for (unsigned i = 0; i < n; ++i) {
        seed = seed * 16777619u ^ i;
        const int32_t level = (int32_t)(seed % 21);
        keys.push_back(seed & 0x100 ? 100 + level : level);
    }
    return keys;
}

void BM_GmEffectKeyedInsert(benchmark::State& state) {
    const std::vector<int32_t> keys = FxBenchKeys((unsigned)state.range(0));
    TArray<GmEffectInstance> list;
    list.SetChunk(21);
    int64_t check = 0;
    for (auto _ : state) {
        list.Trim(0);
        for (const int32_t key : keys) {
            GmEffectInstance* made = GmEffectInsertKeyed(&list, key, GmEffectLowerBound(list, key));
            made->buffId = 1;
        }
        check += list[0].level + list[list.Count() - 1].level;
        benchmark::DoNotOptimize(list.Ptr());
    }
    std::multiset<int32_t> reference(keys.begin(), keys.end());
    if (list[0].level != *reference.begin() || list[list.Count() - 1].level != *reference.rbegin())
        state.SkipWithError("the list and the multiset disagree");
    benchmark::DoNotOptimize(check);
}
BENCHMARK(BM_GmEffectKeyedInsert)->Arg(4)->Arg(16)->Arg(64);

// The peer: the same keys into a std::multiset (upper-bound insert, then cleared, as the list is).
void BM_StdMultisetInsert(benchmark::State& state) {
    const std::vector<int32_t> keys = FxBenchKeys((unsigned)state.range(0));
    std::multiset<int32_t> set;
    int64_t check = 0;
    for (auto _ : state) {
        set.clear();
        for (const int32_t key : keys) set.insert(key);
        check += *set.begin() + *set.rbegin();
        benchmark::DoNotOptimize(&set);
    }
    benchmark::DoNotOptimize(check);
}
BENCHMARK(BM_StdMultisetInsert)->Arg(4)->Arg(16)->Arg(64);

const BenchPair s_pairs[] = {
    {"BM_GmEffectKeyedInsert/4", "BM_StdMultisetInsert/4"},
    {"BM_GmEffectKeyedInsert/16", "BM_StdMultisetInsert/16"},
    {"BM_GmEffectKeyedInsert/64", "BM_StdMultisetInsert/64"},
};

} // namespace

BENCH_MAIN_WITH_RATIOS(s_pairs)
