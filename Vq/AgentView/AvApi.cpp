// AvApi.cpp: the agent view's life (entering and leaving a map, the frame, cut-scenes, the music state),
// making and removing views, the queries of the interface and the focus, camera and name-tag wrappers.
#include "Vq/AgentView/AgentView.h"

#include "Base/Rtl/Log.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Sound/Snd.h"
#include "Vq/AgentView/AvChar.h"
#include "Vq/AgentView/AvCharAnim.h"
#include "Vq/AgentView/AvDecal.h"
#include "Vq/AgentView/AvFlag.h"
#include "Vq/AgentView/AvFootprint.h"
#include "Vq/AgentView/AvGhost.h"
#include "Vq/AgentView/AvItem.h"
#include "Vq/AgentView/AvManager.h"
#include "Vq/AgentView/AvMap.h"
#include "Vq/AgentView/AvMannequin.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/AgentView/AvMusic.h"
#include "Vq/AgentView/AvProj.h"
#include "Vq/AgentView/AvSelect.h"
#include "Vq/AgentView/AvShadow.h"
#include "Vq/AgentView/AvStreak.h"
#include "Vq/AgentView/AvSound.h"
#include "Vq/AgentView/AvTrigger.h"
#include "Vq/AgentView/AvUtil.h"
#include "Vq/Const/ConstAvContent.h"
#include "Vq/Const/ConstText.h"

using IAgentView::CAgent;
using IAgentView::CChar;
using IAgentView::CCharData;

namespace {

bool s_avStarted;
uint32_t s_cutsceneShadowQuality; // the quality a cut-scene lowered

void AvApiBroadcastAgent(unsigned msgId, uint32_t agent) {
    AvMsgAgent msg = {agent};
    FrameBroadcastMsg(msgId, (uintptr_t)&msg, nullptr);
}

// Why: views are made on the game modules' word, which follows the server's; a view needs the agent it
// shows (its place and facing), and agent 0 is the world character's.
bool AvApiAgentHeld(const char* operation, uint32_t agent) {
    if (agent < AGENT_ID_LIMIT && AgentExists(agent)) return true;
    LogMsg(LOG_ERROR, "%s: agent %u does not exist; no view made", operation, agent);
    return false;
}

// A view the agent already has goes first, so that no view is left behind in the lists unregistered.
void AvApiReplaceView(uint32_t agent, const char* what) {
    if (CAgent* old = ManagerFindAgent(agent)) {
        LogMsg(LOG_ERROR, "Agentview type %d replaced by %s", (int)old->m_type, what);
        AvManagerRemove(old);
    }
}

void AvApiCreateChar(uint32_t agent, uint32_t classId, uint32_t playerId) {
    if (!AvApiAgentHeld("AvCharCreate", agent)) return;
    AvApiReplaceView(agent, "character");
    AvManagerAdd(new CChar(agent, classId, AvModCharAgentGetAllegiance(agent), playerId));
    AvSelectOnViewCreated(agent);
    AvApiBroadcastAgent(AV_MSG_CHAR_CREATED, agent);
}

// The view that a query of the interface names: a missing one is the caller's mistake.
CAgent* AvApiView(uint32_t agent) {
    CAgent* view = ManagerFindAgent(agent);
    if (!view) ASSERT_TEXT("ptr");
    return view;
}

void AvApiGetStat(uint32_t agent, unsigned stat, AvStatRecord* record) {
    if (!record) ASSERT_TEXT("stat");
    if (const CChar* view = AvManagerFindChar(agent)) {
        view->GetStat(stat, record);
    } else if (const CCharData* data = AvCharFindData(agent)) {
        AvCharDataReadStat(*data, stat, record);
    } else {
        *record = {};
        record->fraction = 1;
    }
}

} // namespace

// ---- Life

void AvStartup() {
    ASSERT(!s_avStarted);
    AvManagerStartup();
    AvMapStart();
    AvDecalLoadTextures();
    AvFootprintStart();
    AvShadowStart();
    AvCharStartup();
    AvSelectInit();
    AvSoundSetFootstepEvents(ConstAvGetFootstepEvents());
    AvSoundStartup();
    AvMusicStartup();
    AvTriggerResetClock();
    s_avStarted = true;
}

void AvShutdown() {
    if (!s_avStarted) return;
    s_avStarted = false;
    AgentClearAll(1); // the client world, with or without a map: every agent and its notifications
    // The views still held go last, with the manager; the records and animation sets go before them (a
    // view finds its record through the table when it goes).
    AvUtilShutdown();
    AvCharDancerShutdown();
    AvGhostShutdown();
    AvStreakShutdown();
    AvProjShutdown();
    AvMusicShutdown();
    AvSoundShutdown();
    AvTriggerShutdown();
    AvSelectShutdown();
    AvFlagShutdown();
    AvItemListsShutdown();
    AvCharShutdown();
    AvMannequinShutdown();
    // Why before the manager: the views it still holds keep their shadows as blobs without a picture.
    AvShadowShutdown();
    AvFootprintShutdown();
    AvDecalShutdown();
    AvMapShutdown();
    AvManagerShutdown();
    // Why after the manager: the views it still held release their animation sets as they go.
    AvCharAnimCacheShutdown();
    // Why after the manager: the views it still holds return their queued actions to these pools.
    AvCharRecordPoolsClear();
}

void AvResetViews() {
    AvShutdown();
    AvStartup();
}

void AvUpdate(float elapsed) {
    if (elapsed == 0) return;
    AvCharLoadPendingGhosts();
    AvDecalUpdate(elapsed);
    AvMusicUpdate(elapsed);
    AvTriggerAdvance(elapsed);
    AvManagerUpdate(elapsed);
    AvSelectUpdate(elapsed);
    AvShadowStepTransitions();
}

void AvPrepareRender(float elapsed, TArray<HGrModel>* models, unsigned* before, unsigned* added) {
    AvModCpsUpdatePending();
    AvShadowAssignNearest(AvManagerGetFocusAgent());
    // Footprints, ghosts, projectiles and streaks append their models without references, as the model
    // engine does; the caller closes what it receives.
    TArray<HGrModel> drawn;
    AvFootprintDraw(&drawn);
    AvGhostUpdateAll(elapsed, &drawn);
    for (unsigned i = 0; i < drawn.Count(); ++i) models->Add(HandleCast<HGrModel>(HandleDuplicate(drawn[i])));
    *before = models->Count();
    AvManagerCollectModels(elapsed, models);
    drawn.Trim(0);
    AvMannequinCollectModels(AvManagerGetCameraEye(), &drawn);
    for (unsigned i = 0; i < drawn.Count(); ++i) models->Add(HandleCast<HGrModel>(HandleDuplicate(drawn[i])));
    *added = models->Count() - *before;
    drawn.Trim(0);
    AvProjUpdateAll(elapsed, &drawn);
    AvStreakUpdateAll(elapsed, &drawn);
    for (unsigned i = 0; i < drawn.Count(); ++i) models->Add(HandleCast<HGrModel>(HandleDuplicate(drawn[i])));
}

void AvSaveLog() {
    LogMsg(LOG_ERROR, "AgentView log saved to disk");
}

void AvCutsceneBegin() {
    // Why the test: a second begin must not save the lowered quality over the player's.
    const bool active = AvManagerTestState(AV_STATE_CUTSCENE) != 0;
    AvManagerSetState(AV_STATE_CUTSCENE);
    AvManagerDisableSelection();
    if (active) return;
    s_cutsceneShadowQuality = AvShadowGetQuality();
    AvShadowSetQuality(1);
}

void AvCutsceneEnd() {
    const bool active = AvManagerTestState(AV_STATE_CUTSCENE) != 0;
    AvManagerClearState(AV_STATE_CUTSCENE);
    AvManagerEnableSelection();
    if (active) AvShadowSetQuality(s_cutsceneShadowQuality);
}

bool AvIsCutsceneActive() {
    return AvManagerTestState(AV_STATE_CUTSCENE) != 0;
}

void AvSetMusicState(uint32_t state) {
    // Why: the state comes from the game server; the table has CONST_MUSIC_PARAMS pairs.
    if (state >= CONST_MUSIC_PARAMS) {
        LogMsg(LOG_ERROR, "AvSetMusicState: state %u is past the %u music states; ignored", state,
               CONST_MUSIC_PARAMS);
        return;
    }
    uint32_t key = 0, value = 0;
    ConstMusicGetParams(state, &key, &value);
    SndSetMusicParams((int32_t)key, (int32_t)value);
}

// ---- Creating and removing views

void AvCharCreate(uint32_t agent, uint32_t classId) {
    AvApiCreateChar(agent, classId, 0);
}

void AvCharCreateEx(uint32_t agent, uint32_t classId, uint32_t playerId) {
    AvApiCreateChar(agent, classId, playerId);
}

void AvCharRemove(uint32_t agent) {
    if (CChar* view = AvManagerFindChar(agent)) AvManagerRemove(view);
    AvApiBroadcastAgent(AV_MSG_CHAR_REMOVED, agent);
}

void AvCharResetData(uint32_t agent) {
    if (CCharData* data = AvCharFindData(agent)) AvCharDataReset(data);
}

void AvItemCreate(uint32_t agent, uint32_t itemId) {
    if (!AvApiAgentHeld(__func__, agent)) return;
    AvApiReplaceView(agent, "item");
    AvManagerAdd(new IAgentView::CItem(agent, itemId));
}

void AvItemRemove(uint32_t agent) {
    if (CAgent* view = AvManagerFindItem(agent)) static_cast<IAgentView::CItem*>(view)->RemoveUnlessPicking();
}

void AvGadgetCreate(uint32_t agent, uint32_t gadgetValue) {
    if (!AvApiAgentHeld(__func__, agent)) return;
    // Why not asserted: the gadget module makes views on the server's word; a second view replaces the first.
    AvApiReplaceView(agent, "gadget");
    AvManagerAdd(new IAgentView::CGadget(agent, gadgetValue));
}

void AvGadgetRemove(uint32_t agent) {
    CAgent* view = AvManagerFindGadget(agent);
    if (!view) ASSERT_TEXT("ptr");
    AvManagerRemove(view);
}

// ---- Queries

bool AvValidate(uint32_t agent) {
    return ManagerFindAgent(agent) && AgentExists(agent);
}

uint32_t AvGetType(uint32_t agent) {
    const CAgent* view = ManagerFindAgent(agent);
    return view ? view->m_type : 0;
}

MathVec3 AvGetPosition(uint32_t agent) {
    return AvApiView(agent)->m_position;
}

float AvGetHeight(uint32_t agent) {
    return AvApiView(agent)->Height();
}

MathVec2 AvGetFacing(uint32_t agent) {
    const CAgent* view = AvApiView(agent);
    return {view->m_facing[0], view->m_facing[1]};
}

MathVec3 AvGetVelocity(uint32_t agent) {
    return AvApiView(agent)->GetVelocity();
}

void AvGetHealth(uint32_t agent, AvStatRecord* stat) {
    AvApiGetStat(agent, AV_CHAR_STAT_HEALTH, stat);
}

void AvGetEnergy(uint32_t agent, AvStatRecord* stat) {
    AvApiGetStat(agent, AV_CHAR_STAT_ENERGY, stat);
}

uint32_t AvGetLevel(uint32_t agent) {
    if (const CChar* view = AvManagerFindChar(agent)) return view->m_dataVisible.level;
    const CCharData* data = AvCharFindData(agent);
    return data ? data->level : AV_LEVEL_UNKNOWN;
}

uint32_t AvGetPlayerId(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    return view ? view->m_playerId : 0;
}

bool AvIsPlayer(uint32_t agent) {
    return AvGetPlayerId(agent) != 0;
}

void AvGetProfessions(uint32_t agent, uint32_t* primary, uint32_t* secondary) {
    if (const CChar* view = AvManagerFindChar(agent)) {
        *primary = view->GetPrimaryProfession();
        *secondary = view->m_dataVisible.secondary;
    } else if (const CCharData* data = AvCharFindData(agent)) {
        *primary = data->primary;
        *secondary = data->secondary;
    } else {
        *primary = *secondary = 0;
    }
}

uint32_t AvGetAllegiance(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    return view ? view->m_allegiance : 7;
}

uint32_t AvGetCharFlags(uint32_t agent) {
    if (const CChar* view = AvManagerFindChar(agent)) return view->m_dataVisible.status;
    const CCharData* data = AvCharFindData(agent);
    return data ? data->status : 0;
}

uint32_t AvGetComboState(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    if (!view) ASSERT_TEXT("agent");
    return view->m_comboState;
}

uint32_t AvGetTeamColor(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    if (!view) ASSERT_TEXT("agent");
    return view->m_data->teamColor;
}

uint32_t AvHasOverheadMarker(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    return view && (view->m_viewFlags & AV_CHAR_MARKER) ? 1 : 0;
}

uint32_t AvTestCharClassFlag(uint32_t agent) {
    const CChar* view = AvManagerFindChar(agent);
    return view ? view->GetClassFlags() & CHAR_CLASS_FLAG_NPC : 0;
}

bool AvCharExists(uint32_t agent) {
    if (AvManagerFindChar(agent)) return true;
    const CCharData* data = AvCharFindData(agent);
    return data && data->level != AV_LEVEL_UNKNOWN;
}

bool AvAgentMatches(uint32_t agent, uint32_t mask) {
    CAgent* view = ManagerFindAgent(agent);
    unsigned priority = 0;
    return view && view->Filter(mask, &priority) != 0;
}

void AvEnumAgents(uint32_t mask, TArray<uint32_t>* agents) {
    AvManagerEnumAgents(mask, agents);
}

void AvEnumAgentsInRegion(const MathRect& region, uint32_t mask, TArray<uint32_t>* agents) {
    AvManagerQueryRegion(region, mask, agents);
}

uint32_t AvItemGetId(uint32_t agent) {
    const CAgent* view = AvManagerFindItem(agent);
    return view ? static_cast<const IAgentView::CItem*>(view)->m_itemId : 0;
}

// ---- Focus, camera, name tags, selection

uint32_t AvGetFocusAgent() {
    return AvManagerGetFocusAgent();
}

void AvSetFocusAgent(uint32_t agent) {
    AvManagerSetFocusAgent(agent);
    AvApiBroadcastAgent(AV_MSG_FOCUS_AGENT, agent);
}

uint32_t AvGetMarker() {
    return AvManagerGetMarker();
}

void AvSetMarker(uint32_t marker) {
    if (!AvManagerSetMarker(marker)) return;
    MapPoint point;
    AvModCharGetMarker(marker, &point);
    AvMsgMarker msg = {marker, point.x, point.y, point.plane, point.trapezoid};
    FrameBroadcastMsg(AV_MSG_MARKER, (uintptr_t)&msg, nullptr);
}

MathVec3 AvGetFocusPoint() {
    return AvManagerGetFocusPoint();
}

void AvSetCamera(const MathVec3& eye, const MathVec3& target) {
    AvManagerSetCamera(eye, target);
}

MathVec3 AvGetCameraEye() {
    return AvManagerGetCameraEye();
}

MathVec2 AvGetCameraDirection2d() {
    return AvManagerGetCameraDirection2d();
}

float AvGetCameraDistance(const MathVec3& point) {
    return AvManagerGetCameraDistance(point);
}

void AvSetTargetOpacity(uint32_t agent, uint8_t opacity) {
    AvApiView(agent)->SetTargetOpacity(opacity);
}

void AvSetFloatingTextStyle(uint32_t value) {
    AvManagerSetFloatingTextStyle(value);
}

void AvSetNameTagMask(uint32_t mask) {
    AvManagerSetNameTagMask(mask);
}

void AvSetNearNameTagMask(uint32_t mask) {
    AvManagerSetNearNameTagMask(mask);
}

void AvSelectionDisable() {
    AvManagerDisableSelection();
}

void AvSelectionEnable() {
    AvManagerEnableSelection();
}
