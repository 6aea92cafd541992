// MissionCliContext.cpp: the mission state's life in property-context slot 17 (registered at start-up), its
// entries in the hook tables of the agent view and the character module, the lookup every operation starts
// from, and the reset when the game connection closes.
#include "Vq/Mission/Cli/MissionCliLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"
#include "Vq/Mission/Cli/MissionCliMatch.h"
#include "Vq/Mission/Cli/MissionCliTourn.h"

#include <new>

namespace {

void* MissionCliContextCreateSlot() {
    return MissionCliCreate();
}
void MissionCliContextDestroySlot(void* object) {
    MissionCliDestroy(static_cast<MissionContext*>(object));
}

// Why: the agent view asks for the mission's data on a character's first frame, which can come before a
// mission is current (a record stream that starts with characters); the mission's own calls assert then.
uint32_t MissionCliHookFlags() {
    return MissionCliGetMission() < MISSIONS ? MissionCliGetMissionFlags() : 0;
}
uint32_t MissionCliHookType() {
    return MissionCliGetMission() < MISSIONS ? MissionCliGetMissionType() : 0;
}

// The entries this module answers in the tables of the modules below it.
void MissionCliHooksFill() {
    g_avModuleHooks.missionGetMap = MissionCliGetMap;
    g_avModuleHooks.missionGetPlayerId = MissionCliGetPlayerId;
    g_avModuleHooks.missionIsObserver = MissionCliIsObserver;
    g_avModuleHooks.missionGetFlags = MissionCliHookFlags;
    g_avModuleHooks.missionGetId = MissionCliGetMission;
    g_avModuleHooks.missionGetType = MissionCliHookType;
    g_avModuleHooks.missionGetGameMapValue = MissionCliGetGameMapValue;
    g_avModuleHooks.missionFindTeam = MissionCliFindTeam;
    g_avModuleHooks.missionGetTeamValue = MissionCliGetTeamValue;
    g_avModuleHooks.missionGetTeamCape = MissionCliGetTeamPartyCape;
    g_avModuleHooks.clientFeatureIsEnabled = ClientFeatureIsEnabled;
    CharCliModuleHooks& h = g_charCliModuleHooks;
    h.missionGetMap = MissionCliGetMap;
    h.missionGetPlayerId = MissionCliGetPlayerId;
    h.missionFindTeam = MissionCliFindTeam;
    h.missionGetMission = MissionCliGetMission;
    h.missionGetChapterMaskPvm = MissionCliGetChapterMaskPvm;
    h.missionGetChapterMaskPvp = MissionCliGetChapterMaskPvp;
}

// Why: only the entries that are still this module's go; a test's scripted module installed after the state
// was created keeps its own.
template <typename F> void MissionCliHookEmpty(F*& entry, F* own) {
    if (entry == own) entry = nullptr;
}
void MissionCliHooksEmpty() {
    MissionCliHookEmpty(g_avModuleHooks.missionGetMap, MissionCliGetMap);
    MissionCliHookEmpty(g_avModuleHooks.missionGetPlayerId, MissionCliGetPlayerId);
    MissionCliHookEmpty(g_avModuleHooks.missionIsObserver, MissionCliIsObserver);
    MissionCliHookEmpty(g_avModuleHooks.missionGetFlags, MissionCliHookFlags);
    MissionCliHookEmpty(g_avModuleHooks.missionGetId, MissionCliGetMission);
    MissionCliHookEmpty(g_avModuleHooks.missionGetType, MissionCliHookType);
    MissionCliHookEmpty(g_avModuleHooks.missionGetGameMapValue, MissionCliGetGameMapValue);
    MissionCliHookEmpty(g_avModuleHooks.missionFindTeam, MissionCliFindTeam);
    MissionCliHookEmpty(g_avModuleHooks.missionGetTeamValue, MissionCliGetTeamValue);
    MissionCliHookEmpty(g_avModuleHooks.missionGetTeamCape, MissionCliGetTeamPartyCape);
    MissionCliHookEmpty(g_avModuleHooks.clientFeatureIsEnabled, ClientFeatureIsEnabled);
    CharCliModuleHooks& h = g_charCliModuleHooks;
    MissionCliHookEmpty(h.missionGetMap, MissionCliGetMap);
    MissionCliHookEmpty(h.missionGetPlayerId, MissionCliGetPlayerId);
    MissionCliHookEmpty(h.missionFindTeam, MissionCliFindTeam);
    MissionCliHookEmpty(h.missionGetMission, MissionCliGetMission);
    MissionCliHookEmpty(h.missionGetChapterMaskPvm, MissionCliGetChapterMaskPvm);
    MissionCliHookEmpty(h.missionGetChapterMaskPvp, MissionCliGetChapterMaskPvp);
}

// The values the reset gives back: "no map".
void MissionCliContextClearMap(MissionContext* context) {
    context->playerName[0] = 0;
    context->stateFlags = 0;
    context->districtInstance = -1;
    context->districtLanguage = LANGUAGES;
    context->mission = MISSIONS;
    context->map = MISSION_MAP_NONE;
    context->playerFlags = 0;
    context->serverTimeOffset = 0;
    context->matchSetting = 0;
    context->matchValue = 0;
}

} // namespace

// Why: nothing else in a program names this file when it uses only other parts of the module; the library's
// link options name this symbol, so the linker keeps the registration in every program that links it.
extern "C" const bool MissionCliContextRegistered;
const bool MissionCliContextRegistered =
    (PropRegisterCreate(PROP_SLOT_MISSION, MissionCliContextCreateSlot),
     PropRegisterDestroy(PROP_SLOT_MISSION, MissionCliContextDestroySlot), true);

// ---- Life

MissionContext* MissionCliCreate() {
    MissionContext* context = new (MEM_ALLOC_ZERO(sizeof(MissionContext))) MissionContext();
    for (int32_t& mask : context->chapterMasks) mask = MISSION_CHAPTER_MASK_UNKNOWN;
    context->config = MissionCliConfigCreate();
    context->match = MissionCliMatchCreate();
    context->tourn = MissionCliTournCreate();
    context->manifest = MissionCliManifestCreate();
    context->travel.mission = MISSIONS;
    context->ownMission = MISSIONS;
    context->ownMap = MISSION_MAP_NONE;
    MissionCliContextClearMap(context);
    MissionCliHooksFill();
    return context;
}

void MissionCliDestroy(MissionContext* context) {
    if (!context) return;
    MissionCliHooksEmpty();
    MissionCliClockReset(context);
    MissionCliManifestDestroy(context->manifest);
    MissionCliTournDestroy(context->tourn);
    MissionCliMatchDestroy(context->match);
    MissionCliConfigDestroy(context->config);
    if (PropGetSlot(PROP_SLOT_MISSION) == context) PropSetSlot(PROP_SLOT_MISSION, nullptr);
    context->~MissionContext();
    MemFree(context);
}

void MissionCliResetState() {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    MissionCliContextClearMap(context);
    MissionCliClockReset(context);
    MissionCliTournReset(context->tourn);
    MissionCliMatchReset(context->match);
}

// ---- Lookup

MissionContext* MissionCliGetContext() {
    return static_cast<MissionContext*>(PropGetSlot(PROP_SLOT_MISSION));
}
