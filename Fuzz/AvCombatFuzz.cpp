// AvCombatFuzz.cpp: what a fight shows on character views, in the input's order: damage, stat changes,
// status bits (death and resurrection among them), knock-downs and energy with server-fed agent ids, kinds,
// flags and floats (NaN, infinite and huge ones among them), the same effects queued by hand with any words,
// item drops registered on characters, frames, flushes, and the removal and re-creation of views; items on
// the ground made, dropped, revealed, reserved, picked up and removed, and gadgets opened, closed, launched,
// tinted and marked with projectiles (any target and flight time) and callback points queued on them. After
// every operation the shown dead flag follows the shown status and the shown health is a number, a hidden item
// shows nothing of its appearance and a gadget's actions each wait on a trigger; leaving the map frees every
// record, drop pair and handle the agent view made (and LSan finds nothing).
//
// Input: operations of a byte each, with their arguments in the bytes after it.
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Tests/AgTestAgent.h"
#include "Engine/Agent/Tests/AgTestLoad.h"
#include "Engine/Model/Model.h"
#include "Fuzz/FuzzInput.h"
#include "Fuzz/FuzzRecordWorld.h"
#include "Tools/Pack/PackCharacter.h"
#include "Tools/Pack/PackItemArt.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/Tests/AvTestModules.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>

namespace {

constexpr uint32_t AV_COMBAT_FUZZ_MODEL_FILE = 700001;
constexpr uint32_t AV_COMBAT_FUZZ_CLASS = CHAR_CLASS_MONSTER_BASE + 1;
constexpr uint32_t AV_COMBAT_FUZZ_DEAD_CLASS = CHAR_CLASS_MONSTER_BASE + 2; // selectable when dead
constexpr uint32_t AV_COMBAT_FUZZ_PLAYER = 3;
constexpr uint32_t AV_COMBAT_FUZZ_AGENTS = 5; // live in the engine; 1 to 4 get views
constexpr unsigned AV_COMBAT_FUZZ_MAX_OPS = 400;

const uint32_t AV_COMBAT_FUZZ_IDS[] = {1, 2, 3, 4, 5, 0, 9, 0x1FFF, 0xFFFFFFFF};
const float AV_COMBAT_FUZZ_FLOATS[] = {0.0f,   -0.0f, 0.1f,   -0.1f, 0.25f, -0.25f, -0.5f,
                                       -1.0f, 1.0f,  2.5f,   -1e30f, 1e30f, 1e-40f,
                                       std::numeric_limits<float>::infinity(),
                                       -std::numeric_limits<float>::infinity(),
                                       std::numeric_limits<float>::quiet_NaN()};
const float AV_COMBAT_FUZZ_ELAPSED[] = {0.0f, 0.016f, 0.1f, 0.5f, 2.1f, 6.5f};
// Status words: the dead bit and the bits each status row shows, alone and together.
const uint32_t AV_COMBAT_FUZZ_STATUS[] = {0,      0x10,   0x4,        0x14,       0x1000,     0x2000, 0x4000,
                                          0x8000, 0x200,  0x10000,    0x50000,    0x80000002, 0x7FFF0010,
                                          0x10 | 0x1000 | 0x2000 | 0x200 | 0x4};

struct AvCombatFuzzInput : FuzzReader {
    float Float() { return AV_COMBAT_FUZZ_FLOATS[Byte() % std::size(AV_COMBAT_FUZZ_FLOATS)]; }
    uint32_t Agent() { return AV_COMBAT_FUZZ_IDS[Byte() % std::size(AV_COMBAT_FUZZ_IDS)]; }
    uint32_t Status() {
        const uint8_t pick = Byte();
        return pick < 224 ? AV_COMBAT_FUZZ_STATUS[pick % std::size(AV_COMBAT_FUZZ_STATUS)] : Word();
    }
    // Flags of the damage and stat change: heal or keep bits, the hit marks, or any word.
    uint32_t Flags() {
        const uint8_t pick = Byte();
        switch (pick % 4) {
        case 0: return 0;
        case 1: return pick >> 2 & 3;
        case 2: return 0x20000u << (pick >> 2 & 1);
        default: return Word();
        }
    }
    uint32_t Payload() {
        const uint8_t pick = Byte();
        switch (pick % 4) {
        case 0: return pick / 4;
        case 1: return Agent();
        case 2: return AvFloatBits(Float());
        default: return Word();
        }
    }
};

const uint8_t* s_input;
size_t s_inputSize;
#define AV_COMBAT_CHECK(cond)                                                                                   \
    do {                                                                                                       \
        if (!(cond)) FuzzCheckFailed("AvCombatFuzz", #cond, __LINE__, s_input, s_inputSize);                   \
    } while (0)

void AvCombatFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

bool AvCombatFuzzOpenProcess() {
    FuzzRecordWorldOpen("AvCombatFuzz");
    TimeSetRealTime(0x01D9000000000000ull, 0x1000);
    ModelSetKeepUnusedFiles(0);
    std::string error;
    if (!PackCharacter(AV_COMBAT_FUZZ_MODEL_FILE, &error)) abort();
    return true;
}

void AvCombatFuzzCreate(uint32_t agent, uint8_t pick) {
    switch (pick % 3) {
    case 0: AvCharCreate(agent, AV_COMBAT_FUZZ_CLASS); break;
    case 1: AvCharCreate(agent, AV_COMBAT_FUZZ_DEAD_CLASS); break;
    default: AvCharCreateEx(agent, CHAR_CLASS_PLAYER_BASE + AV_COMBAT_FUZZ_PLAYER, AV_COMBAT_FUZZ_PLAYER); break;
    }
}

unsigned AvCombatFuzzOpenScene() {
    AvTestModulesInstall();
    AvTestModuleState& m = g_avTestModules;
    m.classData[AV_COMBAT_FUZZ_CLASS] = {AV_COMBAT_FUZZ_MODEL_FILE, 0, 0, 0, 0, 0, 0, 5};
    m.classData[AV_COMBAT_FUZZ_DEAD_CLASS] = {AV_COMBAT_FUZZ_MODEL_FILE, 0, 0, 0, 0x8, 0, 0, 3};
    m.classData[CHAR_CLASS_PLAYER_BASE + AV_COMBAT_FUZZ_PLAYER] = {AV_COMBAT_FUZZ_MODEL_FILE, 0, 0, 0, 0, 1, 2, 9};
    m.playerId = AV_COMBAT_FUZZ_PLAYER;
    m.playerAgents[AV_COMBAT_FUZZ_PLAYER] = 4;
    m.allegiance = {{1, 1}, {2, 3}, {3, 6}, {4, 1}, {5, 2}};
    m.itemTypes = {{101, 36}, {102, 24}};
    m.equipment = {{{1, 0}, 101}, {{1, 1}, 102}, {{2, 0}, 103}, {{2, 1}, 101}};
    m.composites = true;
    m.missionType = 3;
    // Items: plain, composite, and reserved without a glow (a cut-scene type); 999 the item module lacks.
    m.items = {{300, {AV_COMBAT_FUZZ_MODEL_FILE, 0, 0, 0, 0, 0}},
               {301, {0, 2, 0, 0, 0, AV_ITEM_DATA_COMPOSITE}},
               {302, {AV_COMBAT_FUZZ_MODEL_FILE, 6, 1, 3, 0, AV_ITEM_DATA_RESERVED | AV_ITEM_DATA_NO_GLOW}}};
    m.itemModelFiles = {{301, AV_COMBAT_FUZZ_MODEL_FILE}};
    m.charNames = {{2, u"\x0108"}, {3, u"\x0109"}};
    // Gadgets: the content pack's, a scaled one and one without a model; kind 99 the gadget module lacks.
    m.gadgetKinds = {{1, {PACK_GADGET_MODEL_ID, 0x2, 100}}, {2, {AV_COMBAT_FUZZ_MODEL_FILE, 0x4, 50}},
                     {3, {0, 0x1, 100}}};
    m.gadgetNames = {{5, u"Lever"}};
    m.teamParties = {{0x77, 4}};
    m.teamValues = {{4, 2}};
    AgTestLoadWorld(AvCombatFuzzFactory);
    MapVisSetAllVisible();
    for (uint32_t agent = 1; agent <= AV_COMBAT_FUZZ_AGENTS; ++agent)
        AgTestAgentCreate(AgTestAgentInit(agent, 100.0f * (float)agent, 50.0f));
    const unsigned handles = HandleGetLiveCount();
    AvStartup();
    AvSetCamera({0, 0, -500}, {0, 100, 0});
    for (uint32_t agent = 1; agent <= 4; ++agent) AvCombatFuzzCreate(agent, (uint8_t)agent);
    return handles;
}

// The shown status is dead exactly while the view lies dead or its death waits for the next frame; the shown
// health is a number.
void AvCombatFuzzCheckViews() {
    AvManagerForEach([](IAgentView::CAgent* agent) {
        if (agent->m_type != AV_VIEW_CHAR) return;
        const IAgentView::CChar* view = static_cast<IAgentView::CChar*>(agent);
        const bool dead = (view->m_dataVisible.status & CHAR_STATUS_DEAD) != 0;
        const uint32_t shown = view->m_viewFlags & (AV_CHAR_DEAD | AV_CHAR_DEATH_PENDING);
        AV_COMBAT_CHECK(dead == (shown != 0));
        AV_COMBAT_CHECK(shown != (AV_CHAR_DEAD | AV_CHAR_DEATH_PENDING));
        AV_COMBAT_CHECK(!std::isnan(view->m_dataVisible.stats[AV_CHAR_STAT_HEALTH].value));
    });
}

// ---- The operations -----------------------------------------------------------------------------------

// The server's record changes the views show through their effect queues.
void AvCombatFuzzApi(AvCombatFuzzInput& in) {
    const uint8_t pick = in.Byte();
    const uint32_t agent = in.Agent();
    switch (pick % 8) {
    case 0: {
        const uint32_t source = in.Agent();
        const float amount = in.Float();
        const uint32_t kind = in.Byte() % 3;
        AvCharDamage(agent, source, amount, kind, in.Flags());
        break;
    }
    case 1: {
        const uint32_t source = in.Agent(), stat = in.Byte() % 3;
        const float delta = in.Float();
        const uint32_t kind = in.Byte() % 3;
        AvCharChangeStat(agent, source, stat, delta, kind, in.Flags());
        break;
    }
    case 2: AvCharSetStatus(agent, in.Status(), pick & 8); break;
    case 3: AvCharChangeStatus(agent, in.Status(), pick & 8); break;
    case 4: AvCharQueueKnockDown(agent, in.Float()); break;
    case 5: {
        const unsigned stat = in.Byte() % 3;
        AvCharSetStatValue(agent, stat, in.Float());
        break;
    }
    case 6: AvCharSetStatMax(agent, in.Byte() % 3, in.Byte() % 2 ? 480 : in.Word()); break;
    default: AvCharAddEnergy(agent, in.Byte() % 2, in.Float()); break;
    }
}

// The same effects queued by hand on a view (the world character for agent 0) with any words, bound or not.
void AvCombatFuzzEffect(AvCombatFuzzInput& in) {
    static const uint32_t codes[] = {2, 11, 17, 18, 19};
    const uint32_t agent = in.Agent();
    IAgentView::CChar* view = agent ? AvManagerFindChar(agent) : AvCharGetWorld();
    const uint32_t code = codes[in.Byte() % std::size(codes)];
    uint32_t payload[6];
    for (uint32_t& word : payload) word = in.Payload();
    if (code == 17 || code == 18) payload[0] = in.Status();
    if (view) view->QueueEffectWith(code, payload, 6);
}

// An action the effects that follow bind to: an attack by one character on another, or a skill's release.
void AvCombatFuzzAction(AvCombatFuzzInput& in) {
    static const uint32_t codes[] = {3, 22, 12, 0, 2};
    const uint32_t agent = in.Agent(), code = codes[in.Byte() % std::size(codes)];
    const uint32_t target = in.Agent();
    AvCharQueueAction(agent, code, target, in.Payload());
}

void AvCombatFuzzDrop(AvCombatFuzzInput& in) {
    const uint32_t item = in.Agent();
    AvCharAddDrop(item, in.Agent());
}

void AvCombatFuzzFrame(AvCombatFuzzInput& in) {
    AgentUpdate(16);
    const float elapsed = AV_COMBAT_FUZZ_ELAPSED[in.Byte() % std::size(AV_COMBAT_FUZZ_ELAPSED)];
    AvUpdate(elapsed);
    TArray<HGrModel> models;
    unsigned before = 0, added = 0;
    AvPrepareRender(elapsed, &models, &before, &added);
    for (unsigned i = 0; i < models.Count(); ++i) HandleCloseIfValid(models[i]);
    AvCombatFuzzCheckViews();
}

void AvCombatFuzzFlush(AvCombatFuzzInput& in) {
    const uint32_t agent = in.Agent();
    IAgentView::CChar* view = agent ? AvManagerFindChar(agent) : AvCharGetWorld();
    if (!view) return;
    view->Flush();
    AV_COMBAT_CHECK(!view->m_actionQueue.Head() && !view->m_triggerList.Head() && view->m_effectQueue.Empty());
}

void AvCombatFuzzRemoveOrCreate(AvCombatFuzzInput& in) {
    const uint32_t agent = 1 + in.Byte() % AV_COMBAT_FUZZ_AGENTS;
    const uint8_t pick = in.Byte();
    if (AvManagerFindChar(agent))
        AvCharRemove(agent);
    else
        AvCombatFuzzCreate(agent, pick);
}

void AvCombatFuzzFocus(AvCombatFuzzInput& in) {
    const uint8_t pick = in.Byte();
    const uint32_t agent = in.Agent();
    switch (pick % 4) {
    case 0:
        if (agent < AGENT_ID_LIMIT) AvSetFocusAgent(AvManagerFindChar(agent) ? agent : 0);
        break;
    case 1: g_avTestModules.observer = pick >> 2 & 1; break;
    case 2: pick & 4 ? AvSelectionDisable() : AvSelectionEnable(); break;
    default: g_avTestModules.mapKind = pick >> 2 & 1; break;
    }
}

// Items on the ground: made, dropped, revealed, reserved, picked up and removed in any order.
void AvCombatFuzzItem(AvCombatFuzzInput& in) {
    static const uint32_t items[] = {300, 301, 302, 999};
    const uint8_t pick = in.Byte();
    const uint32_t agent = in.Agent();
    switch (pick % 8) {
    case 0: AvItemCreate(agent, items[(pick >> 3) % std::size(items)]); break;
    case 1: AvItemRemove(agent); break;
    case 2: AvItemPickUp(agent, in.Agent()); break;
    case 3: AvItemDrop(agent, in.Agent()); break;
    case 4: AvItemReveal(agent); break;
    case 5: AvItemSetOwner(agent, in.Agent()); break;
    case 6: AvItemRebuild(agent); break;
    default: AvItemCompletePickUps(agent); break;
    }
}

// Gadgets: made and removed, opened, closed, launched, with projectiles (any target and flight time) and
// callback points queued on them, tinted, given teams and marked.
void AvCombatFuzzGadget(AvCombatFuzzInput& in) {
    static const uint32_t kinds[] = {1, 2, 3, 99};
    const uint8_t pick = in.Byte();
    const uint32_t agent = in.Agent();
    switch (pick % 10) {
    case 0: AvGadgetCreate(agent, kinds[(pick >> 4) % std::size(kinds)]); break;
    case 1:
        if (AvManagerFindGadget(agent)) AvGadgetRemove(agent);
        break;
    case 2: AvGadgetSetActive(agent, in.Byte()); break;
    case 3: AvGadgetSetIdle(agent, in.Byte()); break;
    case 4: AvGadgetLaunch(agent); break;
    case 5: {
        const MathVec3 target = {in.Float() * 400, in.Float() * 400, (float)(in.Byte() % 3)};
        const float seconds = in.Float();
        AvGadgetQueueProjectile(agent, target, seconds, in.Byte() % 2 ? 0 : in.Word(), in.Agent());
        break;
    }
    case 6: AvGadgetQueueCallbackPoint(agent, in.Byte() % 4, in.Word()); break;
    case 7: AvGadgetSetColor(agent, in.Byte() % 10); break;
    case 8: AvGadgetSetTeam(agent, in.Byte() % 2 ? 0x77 : in.Word()); break;
    default: AvGadgetSetMarked(agent, in.Byte() % 2); break;
    }
}

// An item shows nothing of its appearance before it is shown, and its reveal model only while shown; a
// gadget's queued actions each wait on one of its triggers.
void AvCombatFuzzCheckItemsAndGadgets() {
    AvManagerForEach([](IAgentView::CAgent* agent) {
        if (agent->m_type == AV_VIEW_ITEM) {
            const auto* item = static_cast<IAgentView::CItem*>(agent);
            if (!(item->m_flags & AV_ITEM_SHOWN)) AV_COMBAT_CHECK(!item->m_glowModel && !item->m_revealModel);
        } else if (agent->m_type == AV_VIEW_GADGET) {
            const auto* gadget = static_cast<IAgentView::CGadget*>(agent);
            for (const IAgentView::ActionChar* a = gadget->m_actionQueue.Head(); a; a = gadget->m_actionQueue.Next(a))
                AV_COMBAT_CHECK(a->m_triggerLink.IsLinked());
        }
    });
}

void (*const AV_COMBAT_FUZZ_OPS[])(AvCombatFuzzInput&) = {
    AvCombatFuzzApi,   AvCombatFuzzApi,   AvCombatFuzzApi,  AvCombatFuzzEffect,         AvCombatFuzzEffect,
    AvCombatFuzzAction, AvCombatFuzzDrop, AvCombatFuzzFrame, AvCombatFuzzFrame,          AvCombatFuzzFlush,
    AvCombatFuzzFocus, AvCombatFuzzRemoveOrCreate, AvCombatFuzzItem, AvCombatFuzzGadget, AvCombatFuzzGadget,
};

// Leaving the map: every record, drop pair and handle the agent view made is gone.
void AvCombatFuzzClose(unsigned handlesBefore) {
    // The gadgets first: their flush lands their callback points on the world character, flushed next.
    for (uint32_t agent = 1; agent <= AV_COMBAT_FUZZ_AGENTS; ++agent)
        if (AvManagerFindGadget(agent)) AvGadgetRemove(agent);
    AvCharFlushWorld();
    for (uint32_t agent = 1; agent <= AV_COMBAT_FUZZ_AGENTS; ++agent)
        if (AvManagerFindChar(agent)) AvCharRemove(agent);
    AV_COMBAT_CHECK(AvCharRecordLiveCount() == 0);
    AvShutdown();
    AV_COMBAT_CHECK(AvCharDropCount() == 0);
    AV_COMBAT_CHECK(HandleGetLiveCount() == handlesBefore);
    MapUnload();
    ModelShutdown();
    AvTestModulesRemove();
    DdiRecordClearCalls();
}

} // namespace

int AvCombatFuzzOneInput(const uint8_t* data, size_t size) {
    static const bool s_ready = AvCombatFuzzOpenProcess();
    (void)s_ready;
    s_input = data;
    s_inputSize = size;
    AvCombatFuzzInput in{{data, size, 0}};
    const unsigned handlesBefore = AvCombatFuzzOpenScene();
    for (unsigned op = 0; in.More() && op < AV_COMBAT_FUZZ_MAX_OPS; ++op) {
        AV_COMBAT_FUZZ_OPS[in.Byte() % std::size(AV_COMBAT_FUZZ_OPS)](in);
        AvCombatFuzzCheckViews();
        AvCombatFuzzCheckItemsAndGadgets();
    }
    AvCombatFuzzClose(handlesBefore);
    return 0;
}
