// AvCharEventFuzz.cpp: character actions and effects chosen by the input, with their payloads (any words,
// NaN, infinite and huge floats as bits, unknown items and classes, agents with and without views), queued
// on character views of the fixture model and on the world character, between frames, triggers of any code
// and delay, follow-up marks, deferred callbacks, callback-point completions, flushes, transformations and
// the removal and re-creation of views, and the agent-view API's character event family and record changes.
// After every flush the view's action, sideline, trigger and effect lists are empty; leaving the map frees
// every action and effect record and every handle the agent view made (and LSan finds nothing).
//
// Input: operations of a byte each, with their arguments in the bytes after it.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input opens its scene anew
// (the map's world, the agent view's start-up and the characters' models), since the checks at its end count
// the records and handles the agent view made and freed for that input alone.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Tools/Pack/PackCharacter.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr uint32_t AV_EVENT_FUZZ_MODEL_FILE = 700001;
constexpr uint32_t AV_EVENT_FUZZ_CLASS = CHAR_CLASS_MONSTER_BASE + 1;
constexpr uint32_t AV_EVENT_FUZZ_OTHER_CLASS = CHAR_CLASS_MONSTER_BASE + 2; // without a model
constexpr uint32_t AV_EVENT_FUZZ_AGENTS = 4; // live in the engine; 1 to 3 get views
constexpr unsigned AV_EVENT_FUZZ_MAX_OPS = 400;
constexpr unsigned AV_EVENT_FUZZ_EFFECT_CODES = 24; // 20 to 23 are unknown

// Agents the payloads and the choice of view name: live ones, id 0, ids no agent has.
const uint32_t AV_EVENT_FUZZ_IDS[] = {1, 2, 3, 4, 0, 9, 0x1FFF, 0xFFFFFFFF};

const float AV_EVENT_FUZZ_FLOATS[] = {0.0f,
                                      -0.0f,
                                      1.0f,
                                      -1.0f,
                                      0.05f,
                                      2.5f,
                                      100.0f,
                                      1e30f,
                                      -1e30f,
                                      1e-40f,
                                      std::numeric_limits<float>::infinity(),
                                      -std::numeric_limits<float>::infinity(),
                                      std::numeric_limits<float>::quiet_NaN()};
const float AV_EVENT_FUZZ_ELAPSED[] = {0.0f, 0.016f, 0.05f, 0.5f, 2.1f, 6.5f};

struct AvEventFuzzInput : FuzzReader {
    float Float() { return AV_EVENT_FUZZ_FLOATS[Byte() % std::size(AV_EVENT_FUZZ_FLOATS)]; }
    // A payload word: small numbers, agents, float bits or any word.
    uint32_t Payload() {
        const uint8_t pick = Byte();
        switch (pick % 4) {
        case 0: return pick / 4;
        case 1: return AV_EVENT_FUZZ_IDS[(pick / 4) % std::size(AV_EVENT_FUZZ_IDS)];
        case 2: return AvFloatBits(Float());
        default: return Word();
        }
    }
    uint32_t Agent() { return AV_EVENT_FUZZ_IDS[Byte() % std::size(AV_EVENT_FUZZ_IDS)]; }
    // A character view (the world character for 0), or null for an agent without one.
    IAgentView::CChar* View() {
        const uint32_t agent = Agent();
        return agent ? AvManagerFindChar(agent) : AvCharGetWorld();
    }
};

unsigned s_deferredRuns;
void AvEventFuzzDeferred() {
    ++s_deferredRuns;
}

void AvEventFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

bool AvEventFuzzOpenProcess() {
    FuzzRecordWorldOpen("AvCharEventFuzz");
    TimeSetRealTime(0x01D9000000000000ull, 0x1000);
    ModelSetKeepUnusedFiles(0);
    std::string error;
    if (!PackCharacter(AV_EVENT_FUZZ_MODEL_FILE, &error)) abort();
    return true;
}

unsigned AvEventFuzzOpenScene() {
    AvTestModulesInstall();
    g_avTestModules.classData[AV_EVENT_FUZZ_CLASS] = {AV_EVENT_FUZZ_MODEL_FILE, 0, 0, 0, 0, 0, 0, 5};
    g_avTestModules.classData[AV_EVENT_FUZZ_OTHER_CLASS] = {0, 0, 0, 0, 0, 0, 0, 3};
    AgTestLoadWorld(AvEventFuzzFactory);
    MapVisSetAllVisible();
    for (uint32_t agent = 1; agent <= AV_EVENT_FUZZ_AGENTS; ++agent)
        AgTestAgentCreate(AgTestAgentInit(agent, 100.0f * (float)agent, 50.0f));
    const unsigned handles = HandleGetLiveCount();
    AvStartup();
    AvSetCamera({0, 0, -500}, {0, 100, 0});
    for (uint32_t agent = 1; agent <= 3; ++agent) AvCharCreate(agent, AV_EVENT_FUZZ_CLASS);
    return handles;
}

// ---- The operations -----------------------------------------------------------------------------------

void AvEventFuzzQueueAction(AvEventFuzzInput& in) {
    IAgentView::CChar* view = in.View();
    const int32_t code = (int32_t)(in.Byte() % 32);
    uint32_t payload[AV_ACTION_PAYLOAD];
    for (uint32_t& word : payload) word = in.Payload();
    if (view) view->QueueActionWith(code, payload, AV_ACTION_PAYLOAD);
}

void AvEventFuzzQueueEffect(AvEventFuzzInput& in) {
    IAgentView::CChar* view = in.View();
    const uint32_t code = in.Byte() % AV_EVENT_FUZZ_EFFECT_CODES;
    uint32_t payload[8];
    for (uint32_t& word : payload) word = in.Payload();
    if (!view) return;
    AvEffectHead* head = AvEffectGetHead(view->QueueEffect(code));
    memcpy(head->payload, payload, sizeof payload);
}

void AvEventFuzzFrame(AvEventFuzzInput& in) {
    AgentUpdate(16);
    const float elapsed = AV_EVENT_FUZZ_ELAPSED[in.Byte() % std::size(AV_EVENT_FUZZ_ELAPSED)];
    AvUpdate(elapsed);
    TArray<HGrModel> models;
    unsigned before = 0, added = 0;
    AvPrepareRender(elapsed, &models, &before, &added);
    for (unsigned i = 0; i < models.Count(); ++i) HandleCloseIfValid(models[i]);
}

void AvEventFuzzTrigger(AvEventFuzzInput& in) {
    IAgentView::CChar* view = in.View();
    const int32_t code = (int32_t)(in.Byte() % (AV_TRIGGER_CODES + 2));
    const float delay = in.Float();
    const uint32_t value = in.Payload(), value2 = in.Payload();
    if (view) view->AddTrigger(delay, code, value, value2);
}

void AvEventFuzzFlush(AvEventFuzzInput& in) {
    IAgentView::CChar* view = in.View();
    if (!view) return;
    view->Flush();
    if (view->m_actionQueue.Head() || view->m_actionSidelineQueue.Head() || view->m_triggerList.Head() ||
        view->m_effectQueue.Head())
        abort();
}

void AvEventFuzzTransform(AvEventFuzzInput& in) {
    IAgentView::CChar* view = in.View();
    const uint8_t pick = in.Byte();
    if (!view || !view->m_agentId) return;
    if (pick & 1)
        view->EndTransform();
    else
        view->Transform(pick & 2 ? AV_EVENT_FUZZ_OTHER_CLASS : (pick & 4 ? AV_EVENT_FUZZ_CLASS : in.Word()));
}

void AvEventFuzzRemoveOrCreate(AvEventFuzzInput& in) {
    const uint32_t agent = 1 + in.Byte() % AV_EVENT_FUZZ_AGENTS;
    if (AvManagerFindChar(agent))
        AvCharRemove(agent);
    else
        AvCharCreate(agent, AV_EVENT_FUZZ_CLASS);
}

// The agent-view API's queuing calls the server's messages make (any agent, with or without a view).
void AvEventFuzzApiQueue(AvEventFuzzInput& in) {
    const uint8_t pick = in.Byte();
    const uint32_t agent = in.Agent();
    switch (pick % 9) {
    case 0: {
        const uint32_t action = in.Payload();
        const uint32_t v0 = in.Payload(), v1 = in.Payload();
        AvCharQueueAttack(agent, action, v0, v1, in.Payload());
        break;
    }
    case 1: {
        MathVec3 target;
        target.x = in.Float();
        target.y = in.Float();
        target.z = in.Float();
        const float seconds = in.Float();
        const uint32_t effect = in.Payload();
        AvCharQueueProjectile(agent, target, seconds, effect, in.Payload());
        break;
    }
    case 2: {
        const uint32_t key = in.Payload();
        AvCharQueueCallbackPoint(agent, key, in.Payload());
        break;
    }
    // The character event family and the ground effect.
    case 3: {
        const uint32_t code = in.Byte() % 32;
        const uint32_t target = in.Agent();
        AvCharQueueAction(agent, code, target, in.Payload());
        break;
    }
    case 4: {
        const uint32_t code = in.Byte() % AV_EVENT_FUZZ_EFFECT_CODES;
        const uint32_t first = in.Payload();
        AvCharQueueEffect(agent, code, first, in.Payload());
        break;
    }
    case 5:
        if (in.Byte() & 1)
            AvCharQueueCastTime(agent, in.Float());
        else
            AvCharQueueKnockDown(agent, in.Float());
        break;
    case 6: {
        MathVec3 point;
        point.x = in.Float();
        point.y = in.Float();
        point.z = in.Float();
        const uint32_t value = in.Payload(), effect = in.Payload(), seconds = in.Payload();
        AvCharEffectAt(point, value, effect, seconds, in.Payload());
        break;
    }
    // What the view shows of the record's changes, through its effect queue.
    case 7: {
        const uint32_t source = in.Agent(), stat = in.Byte() % 3;
        const float amount = in.Float();
        const uint32_t kind = in.Payload(), flags = in.Payload();
        if (stat == 2)
            AvCharDamage(agent, source, amount, kind, flags);
        else
            AvCharChangeStat(agent, source, stat, amount, kind, flags);
        break;
    }
    default: {
        const uint8_t which = in.Byte();
        const uint32_t value = in.Payload();
        const unsigned stat = which >> 4 & 3;
        switch (which % 8) {
        case 0: AvCharSetStatus(agent, value, which & 8); break;
        case 1: AvCharChangeStatus(agent, value, which & 8); break;
        case 2: AvCharSetComboState(agent, value); break;
        case 3: AvCharLevelUp(agent, value); break;
        case 4: AvCharSetStatMax(agent, stat, value); break;
        case 5: AvCharSetStatRate(agent, stat, in.Float()); break;
        case 6: AvCharSetStatCap(agent, stat, in.Float(), in.Float()); break;
        default: AvCharAddEnergy(agent, stat, in.Float()); break;
        }
        break;
    }
    }
}

void AvEventFuzzGlobal(AvEventFuzzInput& in) {
    const uint8_t pick = in.Byte();
    switch (pick % 3) {
    case 0: AvCharMarkNextAction(in.Agent()); break;
    case 1: AvCharDefer(AvEventFuzzDeferred); break;
    default: AvCharCompleteCallbackPoint(in.Payload()); break;
    }
}

void (*const AV_EVENT_FUZZ_OPS[])(AvEventFuzzInput&) = {
    AvEventFuzzQueueAction, AvEventFuzzQueueAction, AvEventFuzzQueueEffect,    AvEventFuzzQueueEffect,
    AvEventFuzzFrame,       AvEventFuzzFrame,       AvEventFuzzTrigger,        AvEventFuzzFlush,
    AvEventFuzzTransform,   AvEventFuzzGlobal,      AvEventFuzzRemoveOrCreate, AvEventFuzzApiQueue,
};

// Leaving the map: every record and handle the agent view made is gone.
void AvEventFuzzClose(unsigned handlesBefore) {
    AvCharFlushWorld();
    for (uint32_t agent = 1; agent <= AV_EVENT_FUZZ_AGENTS; ++agent)
        if (AvManagerFindChar(agent)) AvCharRemove(agent);
    if (AvCharRecordLiveCount()) abort();
    AvShutdown();
    if (HandleGetLiveCount() != handlesBefore) abort();
    MapUnload();
    ModelShutdown();
    AvTestModulesRemove();
    DdiRecordClearCalls();
}

} // namespace

int AvCharEventFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = AvEventFuzzOpenProcess();
    (void)s_ready;
    AvEventFuzzInput in{{data, size, 0}};
    const unsigned handlesBefore = AvEventFuzzOpenScene();
    for (unsigned op = 0; in.More() && op < AV_EVENT_FUZZ_MAX_OPS; ++op)
        AV_EVENT_FUZZ_OPS[in.Byte() % std::size(AV_EVENT_FUZZ_OPS)](in);
    AvEventFuzzClose(handlesBefore);
    return 0;
}
