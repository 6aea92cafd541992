// GmCalls.cpp: the game view's table of outside calls, bound to the real modules.
#include "Vq/Ui/Game/GmLocal.h"

#include "Engine/Agent/Agent.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Item/Cli/ItemCliInv.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Game/GmWalk.h"
#include "Vq/Ui/Game/SkillListContext.h"
#include "Base/Rtl/Prop.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"
#include "Engine/Map/Map.h"
#include "Engine/Model/ModelApi.h"
#include "Engine/Services/PostProc/PostProc.h"
#include "Vq/Char/Cli/ChCliEntry.h"
#include "Vq/Char/Cli/ChCliSkill.h"
#include "Vq/Comm/CommCli.h"
#include "Vq/Const/ConstKey.h"
#include "Vq/Download/Download.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Game/GmCam.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/UiArt.h"
#include "Vq/Ui/UiServices.h"

namespace {

uint32_t GmCallEquippedItem(uint32_t slot) {
    // Why the check: the player's inventory exists only once the server made it; asking before asserts.
    if (!ItemCliHasInventory()) return 0;
    const uint32_t inventory = ItemCliGetInventoryId();
    return inventory ? ItemCliGetEquipped(inventory, slot, nullptr) : 0;
}

uint32_t GmCallItemFlags(uint32_t item) {
    // Why: an id another module handed over may have gone from the item table since.
    return ItemCliValidate(item) ? ItemCliGetData(item)->flags : 0;
}

bool GmCallOwnPartyHasPlayer(uint32_t playerId) {
    const uint32_t party = PartyCliGetOwnPartyId();
    return party && PartyCliFindPlayer(party, playerId, nullptr);
}

bool GmCallOwnPartyHasAgent(uint32_t agent) {
    const uint32_t party = PartyCliGetOwnPartyId();
    return party && (PartyCliFindNpcMember(party, agent, nullptr) || PartyCliFindOwnedMember(party, agent, nullptr));
}

constexpr MathVec3 GM_VIEW_UP = {0, 0, -1};
constexpr unsigned GM_VIEW_HERO_SKILLS = 8;
// Why a content file: the interface's sounds come with the start-up update like its art; a loose file
// beside the program is one no update delivers.
constexpr uint32_t GM_VIEW_LEAVE_SOUND = 175329;

// The world's models of this frame, collected at the prepare (outside the drawing, where the map may make its
// models and run its reflection pass) and drawn at the render: the map's (the map keeps them) and the agents'
// duplicates, which the view closes.
struct GmWorldModels {
    TArray<HGrModel> agents, models, extra;
    unsigned clear = 0;
    uint32_t clearColor = 0;

    void Release() {
        for (unsigned i = 0; i < agents.Count(); ++i) HandleClose(agents[i]);
        agents.Trim(0);
        models.Trim(0);
        extra.Trim(0);
        clear = 0;
    }
};

GmWorldModels& GmWorld() {
    static GmWorldModels world;
    return world;
}

void GmCallPrepareWorld(float seconds, const MathVec3& eye, const MathVec3& target) {
    GmWorldModels& world = GmWorld();
    world.Release(); // a frame whose render did not come
    // Why the check: the model engine's upkeep asks the current device, which a view without one (a test of
    // the game frame) lacks.
    if (!GrDeviceIsCreated()) return;
    ModelAdvanceTime(seconds);
    if (!MapIsCreated()) return;
    MathVec3 direction;
    MapUpdate(seconds, eye, target, GM_VIEW_UP, &direction);
    ModelSetView(eye.x, eye.y, eye.z, direction.x, direction.y, direction.z);
    unsigned before = 0, added = 0;
    AvPrepareRender(seconds, &world.agents, &before, &added);
    MapRenderReflection(seconds, world.agents.Count(), world.agents.Ptr());
    MapRender(seconds, &world.models, &world.extra, &world.clear, &world.clearColor);
    if (world.agents.Count()) {
        GrModelsSetCamera(world.agents.Count(), world.agents.Ptr());
        world.models.Add(world.agents.Ptr(), world.agents.Count());
    }
}

void GmCallDrawWorld(float seconds, bool postProcess) {
    GmWorldModels& world = GmWorld();
    if (GrDeviceIsCreated() && MapIsCreated()) {
        if (postProcess) {
            PostProcUpdate(seconds);
            PostProcRender(nullptr, &world.models, &world.extra, world.clear, &world.clearColor);
        } else if (world.models.Count()) {
            GrDeviceDrawModels(nullptr, world.models.Count(), world.models.Ptr(), 0);
        }
    }
    world.Release();
}

void GmCallReleaseWorld() {
    GmWorld().Release();
}

void GmCallPlayLeaveSound() {
    UiPlaySound(UiArtPath(GM_VIEW_LEAVE_SOUND).text, 0x41);
}

void GmCallSkillListSync() {
    // Why the check: a view made without the character module's state has no character or heroes to read.
    if (PropGetSlot(PROP_SLOT_CHAR)) SkillListContextSyncAll();
}

bool GmCallHeroNext(unsigned* iterator, GmViewHero* hero) {
    // Why the check: a view made without the character module's state (a test of the game frame) has no heroes.
    if (!PropGetSlot(PROP_SLOT_CHAR)) return false;
    const CharCliHeroActive* active = CharCliHeroEnumActivated(iterator);
    if (!active) return false;
    hero->agent = active->agent;
    hero->hero = active->hero;
    hero->unspentPoints = CharCliAttribGetPoints(active->agent);
    hero->attributeTotal = CharCliAttribGetTotal(active->agent);
    const CharCliHeroRecord* record = CharCliHeroGetById(active->hero);
    hero->customName = record && record->name[0] ? record->name : nullptr;
    hero->codedName = CharCliAgentGetName(active->agent);
    hero->skillsEmpty = true;
    for (unsigned slot = 0; slot < GM_VIEW_HERO_SKILLS; ++slot) {
        uint32_t skill = 0, copy = 0;
        CharCliSkillBarGetSkill(active->agent, slot, &skill, &copy);
        if (skill) hero->skillsEmpty = false;
    }
    hero->weaponEmpty = !active->inventoryId || !ItemCliGetEquipped(active->inventoryId, 0, nullptr);
    return true;
}

const wchar* GmCallKeyName(uint32_t action) {
    const uint32_t* keys = PrGetKeys();
    for (unsigned key = 0; keys && key < PREF_KEYS; ++key)
        if (keys[key] == action) return ConstKeyGetName(key);
    return ConstKeyGetName(action); // unbound: the action's own key
}

uint32_t GmCallMissionFlags() {
    // Why the check: the mission's constant data exists only while a map is set.
    return MissionCliGetMap() == 2 ? 0 : MissionCliGetMissionFlags();
}

// Why function-local: the table is built on first use, never in the order of static initialisation.
GmCalls& GmCallsStore() {
    static GmCalls calls = GmDefaultCalls();
    return calls;
}

} // namespace

GmCalls GmDefaultCalls() {
    GmCalls calls = {};
    calls.avValidate = AvValidate;
    calls.avGetType = AvGetType;
    calls.avGetAllegiance = AvGetAllegiance;
    calls.avGetCharFlags = AvGetCharFlags;
    calls.avTestCharClassFlag = AvTestCharClassFlag;
    calls.avGetPlayerId = AvGetPlayerId;
    calls.avSelectGetAuto = AvSelectGetAuto;
    calls.avSelectSetManual = AvSelectSetManual;
    calls.agentGetPosition = AgentGetPosition;
    calls.mapKind = MissionCliGetMap;
    calls.isObserver = MissionCliIsObserver;
    calls.playerId = MissionCliGetPlayerId;
    calls.clientFeature = ClientFeatureIsEnabled;
    calls.controlledAgent = CharCliAgentGetControlled;
    calls.agentBundle = CharCliAgentGetBundle;
    calls.sendMsg35 = CharCliSendMsg35;
    calls.sendMsg38 = CharCliTargetAction0;
    calls.sendMsg51 = CharCliTargetInteract;
    calls.sendMsg57 = CharCliTargetAction2;
    calls.sendMsg63 = CharCliTargetAction3;
    calls.sendMsg81 = CharCliTargetAction5;
    calls.sendMsg66 = CharCliAgentClick;
    calls.sendMsg68 = CharCliAgentClickView;
    calls.equippedItem = GmCallEquippedItem;
    calls.itemFlags = GmCallItemFlags;
    calls.ownPartyHasPlayer = GmCallOwnPartyHasPlayer;
    calls.ownPartyHasAgent = GmCallOwnPartyHasAgent;
    calls.walkToPosition = GmWalkYieldAndMoveTo;
    calls.keyAction148Held = GmIsKeyAction148Held;
    calls.camUpdate = GmCamUpdate;
    calls.camZoom = GmCamZoomInput;
    calls.camLook = GmCamLookInput;
    calls.camSetMode = GmCamSetMode;
    calls.camReset = GmCamReset;
    calls.camSetAgent = GmCamSetAgent;
    calls.camSetInvertLook = GmCamSetInvertLook;
    calls.camSetRotateRate = GmCamSetRotateRate;
    calls.avFocusAgent = AvGetFocusAgent;
    calls.avSetCamera = AvSetCamera;
    calls.avUpdate = AvUpdate;
    calls.avPick = AvPickAgent;
    calls.avClearHover = AvClearHover;
    calls.mapIsCreated = MapIsCreated;
    calls.prepareWorld = GmCallPrepareWorld;
    calls.drawWorld = GmCallDrawWorld;
    calls.releaseWorld = GmCallReleaseWorld;
    calls.downloadPoll = DownloadPoll;
    calls.flush = GcSetFlushInterval;
    calls.playLeaveSound = GmCallPlayLeaveSound;
    calls.prefFlag = PrGetFlag;
    calls.heroNext = GmCallHeroNext;
    calls.skillListSync = GmCallSkillListSync;
    calls.chatLine = CommCliDisplayCodedText;
    calls.keyName = GmCallKeyName;
    calls.missionFlags = GmCallMissionFlags;
    calls.cutscene = AvIsCutsceneActive;
    calls.captureMouse = FrameCaptureMouse;
    return calls;
}

void GmSetCallsForTest(const GmCalls* calls) {
    GmCallsStore() = calls ? *calls : GmDefaultCalls();
}

const GmCalls& GmCallsGet() {
    return GmCallsStore();
}
