// WeaponSlotBench.cpp: one fade step of a weapon slot (the time step that moves the set's model towards full
// size and light, or back down), what every shown slot does on each frame of a switch. The step must allocate
// nothing: the allocations are counted through the replaceable heap (the figure to hold is 0). No standard
// component fades a weapon set, so the figures stand alone.
#include "Base/Rtl/MemLocal.h"
#include "Bench/BenchArtArchive.h"
#include "Bench/BenchFrame.h"
#include "Bench/BenchRatio.h"
#include "Engine/Frame/FrameLocal.h"
#include "Vq/Ui/Game/GmWeaponBar.h"
#include "Vq/Ui/Game/GmWeaponBarLocal.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <malloc.h>

namespace {

// Why per thread: the texture loader's worker allocates now and then while the step runs; only the step's own
// allocations count.
unsigned long s_allocs = 0;
thread_local bool s_counting = false;
void* CountAlloc(size_t bytes) {
    s_allocs += s_counting;
    return malloc(bytes);
}
void* CountRealloc(void* block, size_t bytes) {
    s_allocs += s_counting;
    return realloc(block, bytes);
}
size_t UsableSize(void* block) {
    return malloc_usable_size(block);
}
const MemHeap COUNTING_HEAP = {CountAlloc, CountRealloc, free, UsableSize};

uint32_t s_active = 0;

GmWeaponBarCalls WsBenchCalls() {
    GmWeaponBarCalls calls = {};
    calls.activeSet = [] { return s_active; };
    calls.weaponSet = [](uint32_t set, uint32_t pair[2]) {
        pair[0] = 10 + set;
        pair[1] = set % 2 ? 0 : 20 + set;
    };
    calls.itemEquippable = [](uint32_t) { return true; };
    calls.itemEquipMask = [](uint32_t) { return 1u; };
    calls.prefFlag = [](uint32_t) { return true; };
    calls.switchSet = [](uint32_t) {};
    calls.callSet = [](uint32_t, uint32_t, uint32_t) {};
    calls.controlledAgent = [] { return 1u; };
    calls.agentBundle = [](uint32_t) { return 0u; };
    calls.dropBundle = [] {};
    calls.keyAction148Held = [] { return false; };
    calls.gamepad = [] { return false; };
    calls.itemTexture = [](uint32_t) -> HGrTexture {
        const uint32_t white = 0xFFFFFFFF;
        return GrTextureCreateColor(&white);
    };
    return calls;
}

void BM_WeaponSlotFadeStep(benchmark::State& state) {
    CBenchArtArchive art("WeaponSlotBench"); // the art files absent, as before their download
    CBenchFrameSystem system;
    const GmWeaponBarCalls calls = WsBenchCalls();
    GmWeaponBarSetCallsForTest(&calls);
    const uint32_t bar = FrameCreate(0, 0, 126, GmWeaponBarProc, 0, nullptr);
    FrameSetRect(bar, {0, 0}, {400, 100});
    FrameRectLayoutPass();
    FrameContentUpdate(0.016f);
    const uint32_t slot = FrameGetChild(bar, GmWeaponBarSlotCode(1));
    // Steps of 1 ms: a fade takes 125 of them, then the set flips and fades the other way.
    const FrameMsgTimeStep step = {0.001f, 0.001f};
    uint32_t record[2] = {0, 1};
    unsigned steps = 0;
    const auto flip = [&] {
        if (++steps % 130) return;
        record[1] = record[1] == 1 ? 0 : 1;
        FrameSendMsg(slot, UI_MSG_WEAPON_SET_CHANGED, (uintptr_t)record, nullptr);
    };
    // Why a first round up and down: the model's and the toolkit's lists grow on their first use.
    for (unsigned i = 0; i < 300; ++i) {
        flip();
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
    }
    MemSetHeap(&COUNTING_HEAP);
    s_allocs = 0;
    for (auto _ : state) {
        flip(); // every 130th iteration, not counted
        s_counting = true;
        FrameMsgSend(FrameFromId(slot), FRAME_MSG_TIME_STEP, (uintptr_t)&step, nullptr);
        s_counting = false;
    }
    MemSetHeap(nullptr);
    state.counters["allocs_per_iter"] = (double)s_allocs / (double)state.iterations();
    FrameDestroy(bar);
    GmWeaponBarSetCallsForTest(nullptr);
}
BENCHMARK(BM_WeaponSlotFadeStep)->Unit(benchmark::kNanosecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
