// AvActionBench.cpp: the character views' action and effect processing with 500 characters holding 20 queued
// actions each, against its target of 1 ms a frame ("no peer": no standard component keeps such a queue). A
// round queues, per character, 18 cast-time actions, an attack begin that waits for its impact, and an effect
// bound to it; the two measured frames then work off the queue (the attack begin takes a new impact trigger),
// fire the trigger, release the action and apply its effect: the trigger clock and every view's service of
// its queue, the share of the agent view's frame that belongs to actions. The figure is the time of one
// frame, the round's two over two; every queue is checked empty and every effect applied after it.
#include "Bench/BenchRatio.h"
#include "Bench/BenchScale.h"
#include "Bench/MdlBenchWorld.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include "Base/Rtl/Time.h"

#include <benchmark/benchmark.h>

#include <cstdlib>
#include <string>

namespace {

constexpr uint32_t AV_ACTION_BENCH_MODEL_FILE = 700001;
constexpr uint32_t AV_ACTION_BENCH_CLASS = CHAR_CLASS_MONSTER_BASE + 1;
constexpr unsigned AV_ACTION_BENCH_VIEWS = 500;
constexpr unsigned AV_ACTION_BENCH_ACTIONS = 20;
constexpr float AV_ACTION_BENCH_ELAPSED = 0.016f;
constexpr double AV_ACTION_BENCH_TARGET_MS = 1;

void AvActionBenchFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

struct AvActionBenchScene {
    MdlBenchWorld world{"AvActionBench"};

    AvActionBenchScene() {
        TimeSetRealTime(0x01D9000000000000ull, 0x1000);
        std::string error;
        if (!PackCharacter(AV_ACTION_BENCH_MODEL_FILE, &error)) abort();
        AvTestModulesInstall();
        g_avTestModules.classData[AV_ACTION_BENCH_CLASS] = {AV_ACTION_BENCH_MODEL_FILE, 0, 0, 0, 0, 0, 0, 5};
        AgTestLoadWorld(AvActionBenchFactory);
        // A grid 60 units apart: no two agents touch.
        for (uint32_t i = 0; i < AV_ACTION_BENCH_VIEWS; ++i)
            AgTestAgentCreate(AgTestAgentInit(i + 1, (float)(i % 25) * 60, (float)(i / 25) * 60), false);
        AgNotifyDeliver(AgContextGet());
        AvStartup();
        for (uint32_t i = 0; i < AV_ACTION_BENCH_VIEWS; ++i) AvCharCreate(i + 1, AV_ACTION_BENCH_CLASS);
    }
    ~AvActionBenchScene() {
        AvShutdown();
        MapUnload();
        AvTestModulesRemove();
    }
    AvActionBenchScene(const AvActionBenchScene&) = delete;
    AvActionBenchScene& operator=(const AvActionBenchScene&) = delete;

    static void Queue() {
        for (uint32_t agent = 1; agent <= AV_ACTION_BENCH_VIEWS; ++agent) {
            IAgentView::CChar* view = AvManagerFindChar(agent);
            for (unsigned i = 0; i + 2 < AV_ACTION_BENCH_ACTIONS; ++i) {
                const uint32_t seconds = AvFloatBits(0.5f + (float)i);
                view->QueueActionWith(AV_ACTION_CAST_TIME, &seconds, 1);
            }
            view->QueueActionWith(AV_ACTION_ATTACK_BEGIN, nullptr, 0);
            AvEffectGetHead(view->QueueEffect(3))->payload[0] = agent & 0xFF; // combo state, bound
            view->QueueActionWith(AV_ACTION_CAST_TIME, nullptr, 0);
        }
    }
    // The action and effect share of the agent view's frame: the trigger clock, then every view's service of
    // its action queue.
    static void Frame() {
        AvTriggerAdvance(AV_ACTION_BENCH_ELAPSED);
        for (uint32_t agent = 1; agent <= AV_ACTION_BENCH_VIEWS; ++agent) AvManagerFindChar(agent)->ServiceActions();
    }
    // Null when every queue is empty and every effect applied.
    static const char* Fault() {
        for (uint32_t agent = 1; agent <= AV_ACTION_BENCH_VIEWS; ++agent) {
            const IAgentView::CChar* view = AvManagerFindChar(agent);
            if (view->m_actionQueue.Head() || view->m_actionSidelineQueue.Head()) return "an action remained";
            if (view->m_effectQueue.Head()) return "an effect remained";
            if (view->m_comboState != (agent & 0xFF)) return "an effect was not applied";
        }
        return nullptr;
    }
};

void BM_AvActions500x20(benchmark::State& state) {
    static AvActionBenchScene s_scene;
    double seconds = 0;
    for (auto _ : state) {
        state.PauseTiming();
        for (uint32_t agent = 1; agent <= AV_ACTION_BENCH_VIEWS; ++agent) AvManagerFindChar(agent)->m_comboState = 0;
        AvActionBenchScene::Queue();
        state.ResumeTiming();
        const CBenchCpuClock clock;
        AvActionBenchScene::Frame(); // works off the queues up to the attack begins
        AvActionBenchScene::Frame(); // fires the impacts and releases: the effects apply
        seconds += clock.Seconds();
        state.PauseTiming();
        AvActionBenchScene::Frame(); // the next frame's unbound remainder (not measured)
        for (uint32_t agent = 1; agent <= AV_ACTION_BENCH_VIEWS; ++agent)
            AvManagerFindChar(agent)->ApplyUnboundEffects();
        const char* fault = AvActionBenchScene::Fault();
        state.ResumeTiming();
        if (fault) return state.SkipWithError(fault);
    }
    BenchScaleCounters(state, "ms_per_frame", seconds * 1000 / 2 / (double)state.iterations(),
                       AV_ACTION_BENCH_TARGET_MS);
    state.SetLabel("no peer");
}
BENCHMARK(BM_AvActions500x20)->Unit(benchmark::kMillisecond);

} // namespace

BENCH_MAIN_WITHOUT_PEERS()
