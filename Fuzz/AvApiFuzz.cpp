// AvApiFuzz.cpp: sequences of the agent-view API's calls chosen by the input, on a running agent view over
// the agent engine (the map fake) and the recording back end: character, item and gadget views of live
// agents, live agents without a view, ids no agent has and id 0, extreme values and NaN and infinite
// floats, agents walking and turning, and frames (the update, then the render preparation whose handles are
// closed). After every call the registry holds each view at its agent id, the enumeration and a region query
// over the whole map answer exactly the registered views, the presentation flags follow the selection switch
// and the name-tag masks, every stat reads as the interface may show it, and the targets picked, cycled,
// chosen or named by the server are views (none while selection is disabled). Leaving the map frees
// everything the agent view made.
//
// Calls the interface makes only for agents it has checked (the position, height, facing, velocity, combo
// state and team colour queries, the target opacity) are made only after AvValidate, as the interface does;
// the calls whose misuse the agent view asserts (a gadget created over a view, a gadget removed that is not
// there) keep those contracts. Everything fed by server messages is called with anything.
//
// Input: byte 0: bits 0-1 the map kind, bit 2 the own player's id (0 or 1), bit 3 observer mode; then
// operations of a byte each, with their arguments in the bytes after it.
//
// Why fewer than a thousand inputs in 20 s on one core (with ASan and UBSan): each input opens its scene anew
// (the map's world, the agent view's start-up, which loads the footprint texture, and the characters'
// models), since the checks at its end count what the agent view made and freed for that input alone.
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
#include "Vq/AgentView/Tests/AvTestModules.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

namespace {

// ---- The scene ----------------------------------------------------------------------------------------

constexpr uint32_t AV_API_FUZZ_MODEL_FILE = 700001;
constexpr uint32_t AV_API_FUZZ_LIVE_AGENTS = 8; // agents 1 to 8 live in the engine
constexpr unsigned AV_API_FUZZ_MAX_OPS = 512;

// The classes the character module knows: a creature with the fixture model, one without a model that is a
// party member, a hero whose class stands in for its profession, a player with the model, a creature whose
// model file is not in the archive; and a class it does not know.
const uint32_t AV_API_FUZZ_CLASSES[] = {CHAR_CLASS_MONSTER_BASE + 1, CHAR_CLASS_MONSTER_BASE + 2,
                                        CHAR_CLASS_MONSTER_BASE + 3, CHAR_CLASS_PLAYER_BASE + 1,
                                        CHAR_CLASS_MONSTER_BASE + 4, CHAR_CLASS_MONSTER_BASE + 77};
constexpr uint32_t AV_API_FUZZ_MISSING_FILE = 700002;

// Live agents with and without views, id 0, and ids no agent has (within and beyond the engine's bound).
const uint32_t AV_API_FUZZ_IDS[] = {
    1, 2, 3, 4, 5, 6, 7, 8, 0, 9, 63, AGENT_ID_LIMIT - 1, AGENT_ID_LIMIT, 0x10000, 0xFFFFFFFF};

const float AV_API_FUZZ_FLOATS[] = {0.0f,
                                    -0.0f,
                                    1.0f,
                                    -1.0f,
                                    0.5f,
                                    -0.25f,
                                    2.0f,
                                    0.004f,
                                    100.0f,
                                    -1e30f,
                                    1e30f,
                                    1e-40f,
                                    std::numeric_limits<float>::infinity(),
                                    -std::numeric_limits<float>::infinity(),
                                    std::numeric_limits<float>::quiet_NaN(),
                                    4875.0f};

const float AV_API_FUZZ_ELAPSED[] = {0.0f, 0.001f, 0.016f, 0.033f, 0.1f, 0.25f, 1.0f, 5.0f};

struct AvApiFuzzInput : FuzzReader {
    // Mostly a value of the table; byte 255 takes the next four bytes as they are.
    float Float() {
        const uint8_t pick = Byte();
        if (pick == 255) {
            const uint32_t bits = Word();
            float value;
            memcpy(&value, &bits, sizeof value);
            return value;
        }
        return AV_API_FUZZ_FLOATS[pick % std::size(AV_API_FUZZ_FLOATS)];
    }
    MathVec3 Vec3() { return {Float(), Float(), Float()}; }
    uint32_t Agent() { return AV_API_FUZZ_IDS[Byte() % std::size(AV_API_FUZZ_IDS)]; }
    uint32_t LiveAgent() { return 1 + Byte() % AV_API_FUZZ_LIVE_AGENTS; }
    uint32_t Class() {
        const uint8_t pick = Byte();
        return pick < 250 ? AV_API_FUZZ_CLASSES[pick % std::size(AV_API_FUZZ_CLASSES)] : Word();
    }
    // A small mask of view kinds most of the time, any word otherwise.
    uint32_t Mask() {
        const uint8_t pick = Byte();
        static const uint32_t s_masks[] = {0, AV_VIEW_CHAR, AV_VIEW_GADGET, AV_VIEW_ITEM, 0xFFFFFFFF,
                                           1, 0x600};
        return pick < 240 ? s_masks[pick % std::size(s_masks)] : Word();
    }
    float Elapsed() { return AV_API_FUZZ_ELAPSED[Byte() % std::size(AV_API_FUZZ_ELAPSED)]; }
};

// What the fuzzer set and the checks compare with.
struct AvApiFuzzState {
    MathRect world = {};
    uint32_t nameTagMask = 0, nearNameTagMask = 0;
};
AvApiFuzzState s_avApiFuzz;

void AvApiFuzzFactory(uint32_t, uint32_t, uint32_t, FAgentNotify* func, void** object, float*, uint32_t*) {
    *func = [](const AgentNotification*) {};
    *object = nullptr;
}

// An agent standing in both worlds, as the agent messages make one.
void AvApiFuzzCreateAgent(uint32_t agent, float x, float y) {
    AgTestAgentCreate(AgTestAgentInit(agent, x, y));
}

void AvApiFuzzSetClass(uint32_t classId, uint32_t modelFile, uint32_t flags, uint32_t primary,
                       uint32_t level) {
    g_avTestModules.classData[classId] = {modelFile, 0,       0, AvTestAppearance(6, classId & 1),
                                          flags,     primary, 0, level};
}

// The game modules as byte 0 sets them, the classes, and the party: agent 2 a non-player member, player 1's
// character agent 1.
void AvApiFuzzModules(uint8_t setup) {
    AvTestModulesInstall();
    g_avTestModules.mapKind = setup & 3;
    g_avTestModules.playerId = (setup >> 2) & 1;
    g_avTestModules.observer = (setup >> 3) & 1;
    g_avTestModules.playerAgents[1] = 1;
    g_avTestModules.partyNpcs.insert(2);
    g_avTestModules.allegiance[3] = 3;
    AvApiFuzzSetClass(AV_API_FUZZ_CLASSES[0], AV_API_FUZZ_MODEL_FILE, 0, 0, 5);
    AvApiFuzzSetClass(AV_API_FUZZ_CLASSES[1], 0, CHAR_CLASS_FLAG_NPC, 0, 0);
    AvApiFuzzSetClass(AV_API_FUZZ_CLASSES[2], AV_API_FUZZ_MODEL_FILE, CHAR_CLASS_FLAG_HERO | 0x2000, 4, 20);
    AvApiFuzzSetClass(AV_API_FUZZ_CLASSES[3], AV_API_FUZZ_MODEL_FILE, 0, 0, 1);
    AvApiFuzzSetClass(AV_API_FUZZ_CLASSES[4], AV_API_FUZZ_MISSING_FILE, 0, 0, 2);
}

// The process's recording world with the fixture character model and the health bar's textures stored.
bool AvApiFuzzOpenProcess() {
    FuzzRecordWorldOpen("AvApiFuzz");
    TimeSetRealTime(0x01D9000000000000ull, 0x1000);
    ModelSetKeepUnusedFiles(0);
    std::string error;
    if (!PackCharacter(AV_API_FUZZ_MODEL_FILE, &error)) abort();
    return true;
}

// The map and the engine's agents 1 to 8 spread over it; the agent view started with views of agents 1 to 5.
// Returns the live handles before the agent view started.
unsigned AvApiFuzzOpenScene() {
    AgTestLoadWorld(AvApiFuzzFactory);
    MapVisSetAllVisible();
    MapGetRect(&s_avApiFuzz.world);
    s_avApiFuzz.nameTagMask = s_avApiFuzz.nearNameTagMask = 0;
    for (uint32_t agent = 1; agent <= AV_API_FUZZ_LIVE_AGENTS; ++agent)
        AvApiFuzzCreateAgent(agent, 150.0f * (float)(agent % 4) - 200, 120.0f * (float)(agent / 4) - 100);
    const unsigned handles = HandleGetLiveCount();
    AvStartup();
    AvSetCamera({0, 0, -500}, {0, 100, 0});
    AvCharCreate(1, AV_API_FUZZ_CLASSES[0]);
    AvCharCreateEx(2, AV_API_FUZZ_CLASSES[3], 1);
    AvCharCreate(3, AV_API_FUZZ_CLASSES[1]);
    AvItemCreate(4, 6001);
    AvGadgetCreate(5, 17);
    return handles;
}

// ---- The checks ---------------------------------------------------------------------------------------

void AvApiFuzzCheckStat(uint32_t agent) {
    AvStatRecord health, energy;
    AvGetHealth(agent, &health);
    AvGetEnergy(agent, &energy);
    for (const AvStatRecord& stat : {health, energy}) {
        if (!(stat.fraction >= 0 && stat.fraction <= 1) || !(stat.cap >= 0)) abort();
        if ((stat.status & CHAR_STATUS_DEAD) && (stat.fraction != 0 || stat.rate != 0)) abort();
    }
}

void AvApiFuzzCheckChar(const IAgentView::CChar* view) {
    const bool dead = (view->m_dataVisible.status & CHAR_STATUS_DEAD) != 0;
    if (dead != ((view->m_viewFlags & AV_CHAR_DEAD) != 0)) abort();
    if (dead && !(view->m_flags & AV_FLAG_GROUND_ALIGNED)) abort();
    if (!(view->m_alpha >= 0 && view->m_alpha <= 1)) abort();
    if (!(view->m_healthBar.fill >= 0 && view->m_healthBar.fill <= 1)) abort();
    if ((view->m_viewFlags & AV_CHAR_FOCUS) && view->m_agentId != AvGetFocusAgent()) abort();
}

bool AvApiFuzzMaskFlag(IAgentView::CAgent* view, uint32_t mask) {
    unsigned priority;
    return mask && view->Filter(mask, &priority);
}

void AvApiFuzzCheckView(IAgentView::CAgent* view) {
    if (((view->m_flags & AV_FLAG_NO_SELECTION) != 0) == AvManagerSelectionIsEnabled()) abort();
    if (((view->m_flags & AV_FLAG_NAME_MASK_A) != 0) != AvApiFuzzMaskFlag(view, s_avApiFuzz.nameTagMask))
        abort();
    if (((view->m_flags & AV_FLAG_NAME_MASK_B) != 0) != AvApiFuzzMaskFlag(view, s_avApiFuzz.nearNameTagMask))
        abort();
    if (view->m_type == AV_VIEW_CHAR) AvApiFuzzCheckChar(static_cast<IAgentView::CChar*>(view));
}

std::vector<uint32_t> AvApiFuzzIds(const TArray<uint32_t>& agents) {
    return std::vector<uint32_t>(agents.Ptr(), agents.Ptr() + agents.Count());
}

void AvApiFuzzCheck() {
    const unsigned count = AvManagerRegistryCount();
    if (count && !ManagerFindAgent(count - 1)) abort(); // one past the highest view
    std::vector<uint32_t> registered;
    for (uint32_t id = 0; id < count; ++id) {
        IAgentView::CAgent* view = ManagerFindAgent(id);
        if (!view) continue;
        if (view->m_agentId != id) abort();
        // Why the filter: a view may refuse any mask (a hidden gadget, an item being picked up).
        if (AvApiFuzzMaskFlag(view, 0xFFFFFFFF)) registered.push_back(id);
        AvApiFuzzCheckView(view);
    }
    // Every registered view that passes its filter, and no other, in the registry's order and in the
    // partition.
    TArray<uint32_t> all, region;
    AvEnumAgents(0xFFFFFFFF, &all);
    if (AvApiFuzzIds(all) != registered) abort();
    AvEnumAgentsInRegion(s_avApiFuzz.world, 0xFFFFFFFF, &region);
    std::vector<uint32_t> found = AvApiFuzzIds(region);
    std::sort(found.begin(), found.end());
    if (found != registered) abort();
    for (uint32_t agent : AV_API_FUZZ_IDS) AvApiFuzzCheckStat(agent);
    const uint32_t focus = AvGetFocusAgent();
    if (focus && !ManagerFindAgent(focus)) abort();
    // The targets and the mark are views, however the server named them.
    for (uint32_t target : {AvSelectGetManual(), AvSelectGetAuto(), AvSelectGetMarked()})
        if (target && !ManagerFindAgent(target)) abort();
    if (!AvManagerSelectionIsEnabled() && (AvSelectGetTarget() || AvSelectGetMarked())) abort();
}

// ---- The operations -----------------------------------------------------------------------------------

// A frame of the game view: the engine's time step, the agent view's update, and its models, closed again.
void AvApiFuzzFrame(AvApiFuzzInput& in) {
    AgentUpdate(in.Byte() * 4u);
    const float elapsed = in.Elapsed();
    AvUpdate(elapsed);
    TArray<HGrModel> models;
    const unsigned held = in.Byte() % 3; // what the caller's array held before
    for (unsigned i = 0; i < held; ++i) models.Add(nullptr);
    unsigned before = 99, added = 99;
    AvPrepareRender(elapsed, &models, &before, &added);
    // Ghosts (a level up's, a hit spark's) come before the views' models, projectiles after them.
    if (before < held || added > models.Count() - before) abort();
    for (unsigned i = held; i < models.Count(); ++i) {
        if (!models[i]) abort();
        HandleClose(models[i]); // a closed or foreign handle asserts
    }
}

// A live agent walks toward a point of the map, or turns.
void AvApiFuzzMoveAgent(AvApiFuzzInput& in) {
    const uint32_t agent = in.LiveAgent();
    const MathRect& w = s_avApiFuzz.world;
    const float x = w.x0 + (w.x1 - w.x0) * (float)in.Byte() / 255.0f;
    const float y = w.y0 + (w.y1 - w.y0) * (float)in.Byte() / 255.0f;
    const uint8_t how = in.Byte();
    if (how & 0x80) {
        const float angle = (float)(how & 0x7F) * 0.05f;
        AgentSetFacing(agent, cosf(angle), sinf(angle), how & AGENT_FACING_MASK);
        return;
    }
    const float speed =
        AGENT_MIN_MOVE_SPEED + (AGENT_MAX_MOVE_SPEED - AGENT_MIN_MOVE_SPEED) * (float)(how & 0x7F) / 127;
    AgentMove(agent, {x, y, 0, 0}, speed, how & AGENT_FACING_MASK, 1);
}

// The game modules change their answers: the map kind, the party, the characters shown.
void AvApiFuzzChangeModules(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    const uint32_t agent = in.Agent();
    switch (what % 5) {
    case 0:
        g_avTestModules.mapKind = in.Byte() % 3;
        break;
    case 1:
        g_avTestModules.partyPlayers.insert(agent % 4);
        break;
    case 2:
        g_avTestModules.partyNpcs.erase(agent);
        break;
    case 3:
        g_avTestModules.displayed.insert(agent);
        break;
    default:
        g_avTestModules.observer = !g_avTestModules.observer;
        break;
    }
}

// Calls the interface makes only for an agent AvValidate accepts.
void AvApiFuzzValidated(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    const uint32_t agent = in.Agent();
    const uint8_t opacity = in.Byte();
    if (!AvValidate(agent)) return;
    const bool isChar = AvGetType(agent) == AV_VIEW_CHAR;
    switch (what % 7) {
    case 0:
        (void)AvGetPosition(agent);
        break;
    case 1:
        (void)AvGetHeight(agent);
        break;
    case 2:
        (void)AvGetFacing(agent);
        break;
    case 3:
        (void)AvGetVelocity(agent);
        break;
    case 4:
        if (isChar) (void)AvGetComboState(agent);
        break;
    case 5:
        if (isChar) (void)AvGetTeamColor(agent);
        break;
    default:
        AvSetTargetOpacity(agent, opacity);
        break;
    }
}

// The queries any caller may make with any id.
void AvApiFuzzQuery(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    const uint32_t agent = in.Agent();
    uint32_t primary, secondary;
    switch (what % 14) {
    case 0:
        (void)AvGetLevel(agent);
        break;
    case 1:
        (void)AvIsPlayer(agent);
        break;
    case 2:
        AvGetProfessions(agent, &primary, &secondary);
        break;
    case 3:
        (void)AvGetAllegiance(agent);
        break;
    case 4:
        (void)AvGetCharFlags(agent);
        break;
    case 5:
        (void)AvHasOverheadMarker(agent);
        break;
    case 6:
        (void)AvTestCharClassFlag(agent);
        break;
    case 7:
        (void)AvCharExists(agent);
        break;
    case 8:
        (void)AvAgentMatches(agent, in.Mask());
        break;
    case 9:
        (void)AvItemGetId(agent);
        break;
    case 10:
        (void)AvGetPlayerId(agent);
        break;
    case 11:
        (void)AvGetFocusPoint();
        (void)AvGetCameraEye();
        (void)AvGetCameraDirection2d();
        break;
    case 12:
        (void)AvGetCameraDistance(in.Vec3());
        break;
    default:
        (void)AvIsCutsceneActive();
        break;
    }
}

void AvApiFuzzRegion(AvApiFuzzInput& in) {
    const MathRect region = {in.Float() * 1000, in.Float() * 1000, in.Float() * 1000, in.Float() * 1000};
    TArray<uint32_t> agents;
    AvEnumAgentsInRegion(region, in.Mask(), &agents);
}

// Making and removing views.
void AvApiFuzzViews(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    const uint32_t agent = in.Agent();
    switch (what % 8) {
    case 0:
        AvCharCreate(agent, in.Class());
        break;
    case 1:
        AvCharCreateEx(agent, in.Class(), in.Byte() % 3);
        break;
    case 2:
        AvCharRemove(agent);
        break;
    case 3:
        AvItemCreate(agent, in.Word());
        break;
    case 4:
        AvItemRemove(agent);
        break;
    case 5:
        if (!ManagerFindAgent(agent)) AvGadgetCreate(agent, in.Word()); // a gadget over a view asserts
        break;
    case 6:
        if (AvGetType(agent) == AV_VIEW_GADGET) AvGadgetRemove(agent);
        break;
    default:
        AvCharResetData(agent);
        break;
    }
}

// The character module's record and presentation calls.
void AvApiFuzzCharRecord(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    const uint32_t agent = in.Agent();
    switch (what % 12) {
    case 0:
        AvCharSetLevel(agent, in.Word());
        break;
    case 1:
        AvCharLevelUp(agent, in.Byte());
        break;
    case 2:
        AvCharSetGuild(agent, in.Word());
        break;
    case 3:
        AvCharSetTeamColor(agent, in.Word());
        break;
    case 4:
        AvCharSetProfessions(agent, in.Word(), in.Byte());
        break;
    case 5:
        AvCharSetPose(agent, in.Byte());
        break;
    case 6:
        AvCharSetComboState(agent, in.Word());
        break;
    case 7:
        AvCharSetFade(agent, in.Float(), in.Byte() * 37u);
        break;
    case 8:
        AvCharRefreshParty(agent);
        break;
    case 9:
        AvCharRefreshPartyAll();
        break;
    case 10:
        AvCharRebuild(agent);
        break;
    default: {
        const uint32_t sequence = in.Word();
        const uint8_t how = in.Byte();
        if (how % 3 == 0) AvCharPlaySequence(agent, sequence, how & 8);
        if (how % 3 == 1) AvCharStopSequence(agent, sequence);
        if (how % 3 == 2) AvCharSetSequenceWeight(agent, sequence, in.Float());
        break;
    }
    }
}

// The stat and status calls, the stat index as the server sends it.
void AvApiFuzzCharStats(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    const uint32_t agent = in.Agent();
    const unsigned stat = in.Byte() % 4; // energy, health, and two that do not exist
    switch (what % 10) {
    case 0:
        AvCharSetStatValue(agent, stat, in.Float());
        break;
    case 1:
        AvCharSetStatRate(agent, stat, in.Float());
        break;
    case 2:
        // Why a number: a NaN cap reads as a NaN fraction and cap, which the setter does not refuse yet.
        AvCharSetStatCap(agent, stat, in.Float(), in.Float());
        break;
    case 3:
        AvCharSetStatMax(agent, stat, in.Byte() % 2 ? in.Word() : in.Byte() * 10u);
        break;
    case 4:
        AvCharAddEnergy(agent, in.Byte() % 3, in.Float());
        break;
    case 5:
        AvCharChangeStat(agent, in.Agent(), stat, in.Float(), in.Byte(), in.Byte());
        break;
    case 6:
        AvCharDamage(agent, in.Agent(), in.Float(), in.Byte(), in.Byte());
        break;
    case 7:
        AvCharSetStatus(agent, in.Byte() % 2 ? CHAR_STATUS_DEAD : in.Word(), in.Byte() & 1);
        break;
    case 8:
        AvCharChangeStatus(agent, in.Byte() % 2 ? CHAR_STATUS_DEAD | 0x4 : in.Word(), in.Byte() & 1);
        break;
    default:
        AvCharSetStatus(agent, 0, in.Byte() & 1);
        break;
    }
}

// Focus, camera, name tags, selection and cut-scenes.
void AvApiFuzzPresentation(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    switch (what % 10) {
    case 0:
        AvSetFocusAgent(in.Agent());
        break;
    case 1: {
        const MathVec3 eye = in.Vec3(), target = in.Vec3();
        AvSetCamera(eye, target);
        break;
    }
    case 2:
        s_avApiFuzz.nameTagMask = in.Mask();
        AvSetNameTagMask(s_avApiFuzz.nameTagMask);
        break;
    case 3:
        s_avApiFuzz.nearNameTagMask = in.Mask();
        AvSetNearNameTagMask(s_avApiFuzz.nearNameTagMask);
        break;
    case 4:
        AvSelectionDisable();
        break;
    case 5:
        AvSelectionEnable();
        break;
    case 6:
        AvCutsceneBegin();
        break;
    case 7:
        AvCutsceneEnd();
        break;
    case 8:
        AvSetFloatingTextStyle(in.Word());
        break;
    default:
        AvSaveLog();
        break;
    }
}

// Picking, the target cycle, the targets (a manual one named by the server with any id), the automatic
// choice's switches and steering, the marker focus and the ground target cursor.
void AvApiFuzzSelection(AvApiFuzzInput& in) {
    const uint8_t what = in.Byte();
    switch (what % 12) {
    case 0:
        AvSelectSetManual(in.Agent());
        break;
    case 1:
        AvPickAgent(in.Mask(), {in.Float(), in.Float()});
        break;
    case 2: {
        const uint32_t mask = in.Mask();
        const uint8_t key = in.Byte() % 5;
        uint32_t (*const keys[])(uint32_t) = {AvTargetNearest, AvTargetNext, AvTargetPrevious, AvTargetRight,
                                              AvTargetLeft};
        keys[key](mask);
        break;
    }
    case 3:
        AvTargetClear();
        break;
    case 4:
        AvSelectSetAutoOptionA(in.Byte() & 1);
        break;
    case 5:
        AvSelectSetAutoOptionB(in.Byte() & 1);
        break;
    case 6:
        AvSelectSetSteering(in.Float(), in.Float());
        break;
    case 7:
        AvSelectSetAutoTargetMode(in.Byte() & 1);
        AvSelectSetOption(in.Byte() & 1);
        AvSelectSetTargetFilter(in.Mask(), in.Mask());
        break;
    case 8: {
        const uint32_t marker = in.Byte() % 4;
        if (in.Byte() & 1) g_avTestModules.markers[marker] = {in.Float(), in.Float(), in.Byte() % 2u, 0};
        AvSetMarker(marker);
        break;
    }
    case 9:
        AvSelectShowTargetCursor({in.Float(), in.Float(), 0, 0});
        break;
    case 10: {
        const uint32_t agent = in.Agent();
        if (!agent || ManagerFindAgent(agent)) AvSelectSetTargetedMark(agent); // the interface checks first
        break;
    }
    default:
        AvClearHover();
        break;
    }
}

void (*const AV_API_FUZZ_OPS[])(AvApiFuzzInput&) = {
    AvApiFuzzFrame,     AvApiFuzzMoveAgent,    AvApiFuzzChangeModules, AvApiFuzzValidated,
    AvApiFuzzQuery,     AvApiFuzzRegion,       AvApiFuzzViews,         AvApiFuzzCharRecord,
    AvApiFuzzCharStats, AvApiFuzzPresentation, AvApiFuzzCharStats,     AvApiFuzzCharRecord,
    AvApiFuzzViews,     AvApiFuzzFrame,        AvApiFuzzSelection,
};

// Leaving the map: the agent view goes first, then the engine's agents, the map and the models; nothing the
// agent view made is left, and the engine holds no agent.
void AvApiFuzzClose(unsigned handlesBefore) {
    AvShutdown();
    AvShutdown(); // a second call does nothing
    if (HandleGetLiveCount() != handlesBefore || AvManagerRegistryCount()) abort();
    for (uint32_t agent : AV_API_FUZZ_IDS)
        if (AvCharFindData(agent)) abort();
    AgContext* context = AgContextGet();
    for (const AgWorld& world : context->world)
        for (unsigned id = 0; id < world.agentArray.Count(); ++id)
            if (world.agentArray[id]) abort();
    if (!AgCheckInvariants(context)) abort();
    MapUnload();
    ModelShutdown();
    AvTestModulesRemove();
    DdiRecordClearCalls();
}

} // namespace

int AvApiFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 1) return 0;
    static const bool s_ready = AvApiFuzzOpenProcess();
    (void)s_ready;
    AvApiFuzzInput in{{data, size, 0}};
    AvApiFuzzModules(in.Byte());
    const unsigned handlesBefore = AvApiFuzzOpenScene();
    AvApiFuzzCheck();
    for (unsigned op = 0; in.More() && op < AV_API_FUZZ_MAX_OPS; ++op) {
        AV_API_FUZZ_OPS[in.Byte() % std::size(AV_API_FUZZ_OPS)](in);
        AvApiFuzzCheck();
    }
    AvApiFuzzClose(handlesBefore);
    return 0;
}
