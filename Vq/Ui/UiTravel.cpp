// UiTravel.cpp: the travel requests of the interface, the choice of where a character enters the world and
// the calls table that reaches the modules around them.
#include "Vq/Ui/UiTravel.h"
#include "Vq/Ui/UiTravelLocal.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Frame/Frame.h"
#include "Net/Msg/MsgRules.h"
#include "Vq/Char/Cli/ChCliMorale.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Friend/Friend.h"
#include "Vq/Guild/Cli/GuildCli.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"
#include "Vq/Param/Param.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Char/UiChSummary.h"
#include "Vq/Ui/Dialog/DlgNetCancel.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// The game frame's children this module touches.
constexpr uint32_t UI_TRAVEL_CHILD_CHAR_CREATE = 3;
constexpr uint32_t UI_TRAVEL_CHILD_PREGAME = 5;
constexpr uint32_t UI_TRAVEL_CHILD_GAME_VIEW = 6;
constexpr uint32_t UI_TRAVEL_CHILD_WAIT = 13;

// Mission types of the mission table that change a travel.
constexpr uint32_t UI_TRAVEL_TYPE_OUTPOST_A = 2;
constexpr uint32_t UI_TRAVEL_TYPE_OUTPOST_B = 14;
constexpr uint32_t UI_TRAVEL_TYPE_OUTPOST_C = 18;
constexpr uint32_t UI_TRAVEL_TYPE_NO_ENTRY = 21;

constexpr uint32_t UI_TRAVEL_GAME_TYPE_PLACE = 2;
constexpr uint32_t UI_TRAVEL_GAME_TYPE_DEFAULT = 1;
constexpr uint32_t UI_TRAVEL_PARAM_START_MISSION = 60;
constexpr uint32_t UI_TRAVEL_FRIEND_STATUS_ONLINE = 1;

uint32_t TravelOwnGuildStatus() {
    return GuildCliGetGuildStatus(0);
}
uint32_t TravelOwnGuildFlagged() {
    return GuildCliIsGuildFlagged(0) ? 1 : 0;
}

// Why: made on first use, so no other file's start-up code can find the table empty.
UiTravelCalls& TravelCalls() {
    static UiTravelCalls s_travelCalls = UiTravelDefaultCalls();
    return s_travelCalls;
}
// The empty destination, constant-initialised.
UiTravelDestination s_lastDestination = {{0},      UI_TRAVEL_DISTRICT_ANY,  UI_TRAVEL_LANGUAGE_ANY,
                                         MISSIONS, UI_TRAVEL_TERRITORY_ANY, UI_TRAVEL_TARGET_NONE};

bool TravelIsZeroPlace(const uint8_t* place) {
    if (!place) return true;
    for (unsigned i = 0; i < UI_TRAVEL_PLACE_BYTES; ++i)
        if (place[i]) return false;
    return true;
}

// The game type RedirectMission takes for mission, or GAME_TYPES when none fits.
uint32_t TravelGameTypeOf(uint32_t mission) {
    const uint32_t type = ConstMissionGetClientData(mission).type;
    const uint32_t outpost = type == UI_TRAVEL_TYPE_OUTPOST_A || type == UI_TRAVEL_TYPE_OUTPOST_B ||
                             type == UI_TRAVEL_TYPE_OUTPOST_C;
    return TravelCalls().getGameType(mission, outpost);
}

void TravelShowWait(uint32_t gameFrame) {
    // Why: a second travel while the first still waits keeps the one dialog the game frame will destroy.
    if (!FrameGetChild(gameFrame, UI_TRAVEL_CHILD_WAIT))
        FrameCreate(gameFrame, 0, UI_TRAVEL_CHILD_WAIT, DlgNetCancelProc, 0, nullptr);
    for (uint32_t child : {UI_TRAVEL_CHILD_CHAR_CREATE, UI_TRAVEL_CHILD_PREGAME, UI_TRAVEL_CHILD_GAME_VIEW})
        if (const uint32_t frame = FrameGetChild(gameFrame, child)) FrameEnable(frame, 0);
}

void TravelByMissionModule(uint32_t gameFrame, const UiTravelDestination& dest) {
    switch (dest.target) {
    case UI_TRAVEL_TARGET_MISSION: {
        // Why: the redirect asserts on a game type that does not exist; a mission without one is refused
        // here, before the wait dialog that no result would ever close.
        if (dest.mission >= MISSIONS) {
            LogMsg(LOG_ERROR, "UiGameTravel: mission %u does not exist; no travel", dest.mission);
            return;
        }
        const uint32_t gameType = TravelGameTypeOf(dest.mission);
        if (gameType >= GAME_TYPES) {
            LogMsg(LOG_ERROR, "UiGameTravel: mission %u has no game type to travel with; no travel",
                   dest.mission);
            return;
        }
        TravelShowWait(gameFrame);
        TravelCalls().redirectMission(gameType, dest.mission, dest.territory, dest.district,
                                      (uint32_t)dest.language);
        return;
    }
    case UI_TRAVEL_TARGET_PLACE:
        TravelShowWait(gameFrame);
        TravelCalls().travelTo(UI_TRAVEL_GAME_TYPE_PLACE, dest.place);
        return;
    case UI_TRAVEL_TARGET_DEFAULT:
        TravelShowWait(gameFrame);
        TravelCalls().redirectMission(UI_TRAVEL_GAME_TYPE_DEFAULT, 0, UI_TRAVEL_TERRITORY_ANY,
                                      UI_TRAVEL_DISTRICT_ANY, (uint32_t)UI_TRAVEL_LANGUAGE_ANY);
        return;
    default:
        TravelShowWait(gameFrame);
        return;
    }
}

void TravelByParty(const UiTravelDestination& dest, uint32_t flag) {
    switch (dest.target) {
    case UI_TRAVEL_TARGET_PLACE:
        TravelCalls().partyTravelGuildHall(dest.place, flag);
        return;
    case UI_TRAVEL_TARGET_MISSION:
        TravelCalls().partyTravel(dest.mission, (uint32_t)dest.territory, dest.district,
                                  (uint32_t)dest.language, flag);
        return;
    case UI_TRAVEL_TARGET_DEFAULT:
        TravelCalls().partyTravel178(flag);
        return;
    default:
        return;
    }
}

// The summary's mission with its preferred district, when the account may use that district's territory.
UiTravelDestination TravelToSummaryMission(uint32_t mission) {
    // Why: the mission comes from the account server's character list; one outside the table goes to
    // mission 0 (below) instead of reaching the table's assertion.
    if (mission >= MISSIONS) return UiTravelDestFromMission(mission);
    int32_t territory = 0;
    int32_t language = 0;
    UiGetPreferredDistrict(mission, &territory, &language);
    if (!GmTerritoryCompatible(TravelCalls().accountTerritory(), territory))
        return UiTravelDestFromMission(mission);
    return UiTravelDestFromDistrict(mission, UI_TRAVEL_DISTRICT_ANY, language, territory);
}

// The first rule that applies names where a character enters the world.
UiTravelDestination TravelChooseEntry(uint32_t mission, const uint8_t* place, bool summaryLoaded,
                                      const UiChSummary& summary) {
    if (mission != MISSIONS) return UiTravelDestFromMission(mission);
    if (!TravelIsZeroPlace(place)) return UiTravelDestFromPlace(place);
    if (TravelCalls().paramFlag(PARAM_RESETMAP)) return UiTravelDestFromMission(0);
    const uint32_t startMission = TravelCalls().paramValue(UI_TRAVEL_PARAM_START_MISSION);
    if (startMission && startMission != MISSIONS) return UiTravelDestFromMission(startMission);
    if (summaryLoaded) {
        uint8_t summaryPlace[UI_TRAVEL_PLACE_BYTES];
        memcpy(summaryPlace, summary.guildHall, sizeof(summaryPlace));
        if (TravelIsZeroPlace(summaryPlace)) return TravelToSummaryMission(summary.map);
        return UiTravelDestFromPlace(summaryPlace);
    }
    return UiTravelDestFromMission(0);
}

} // namespace

UiChSummary& UiTravelSummary() {
    // Why: one object for the process, made on first use so no start-up order can reach it unbuilt; each
    // entry into the game loads it again.
    static UiChSummary s_summary;
    return s_summary;
}

UiTravelCalls UiTravelDefaultCalls() {
    UiTravelCalls calls = {};
    calls.isConnected = MissionCliIsConnected;
    calls.isObserver = MissionCliIsObserver;
    calls.isPvpMode = MissionCliIsPvpMode;
    calls.getMission = MissionCliGetMission;
    calls.getMap = MissionCliGetMap;
    calls.getDistrictLanguage = MissionCliGetDistrictLanguage;
    calls.getDistrictInstance = MissionCliGetDistrictInstance;
    calls.getPlayerId = MissionCliGetPlayerId;
    calls.getPlayerName = MissionCliGetPlayerName;
    calls.getCharacterId = MissionCliGetCharacterId;
    calls.getGameType = MissionCliGetGameType;
    calls.travelTo = MissionCliTravelTo;
    calls.redirectMission = RedirectMission;
    calls.partyTravelGuildHall = PartyCliTravelGuildHall;
    calls.partyTravel = PartyCliTravel;
    calls.partyTravel178 = PartyCliTravel178;
    calls.friendSetStatus = FriendSetPlayerStatus;
    calls.accountTerritory = GcGetAccountTerritory;
    calls.currentTerritory = GcGetCurrentTerritory;
    calls.sendSummary = GcCharacterSetSummary;
    calls.paramFlag = ParamGetFlag;
    calls.paramValue = ParamGetValue;
    calls.prefValue = PrGetValue;
    calls.agentControlled = CharCliAgentGetControlled;
    calls.agentPrimary = CharCliProfessionGetPrimary;
    calls.agentSecondary = CharCliProfessionGetSecondary;
    calls.agentLevel = CharCliAgentGetLevel;
    calls.playerFlags = CharCliPlayerGetFlags;
    calls.appearanceSummary = [](CpsSummary* summary) { return CpsGetSummary(nullptr, summary); };
    calls.isItem = CpsIsItem;
    calls.ownGuildStatus = TravelOwnGuildStatus;
    calls.ownGuildFlagged = TravelOwnGuildFlagged;
    calls.ownGuildId = GuildCliGetOwnGuildGuid;
    calls.releaseFrameArt = FrameArtCacheFlush;
    return calls;
}

const UiTravelCalls& UiTravelGetCalls() {
    return TravelCalls();
}

void UiTravelSetCallsForTest(const UiTravelCalls* calls) {
    TravelCalls() = calls ? *calls : UiTravelDefaultCalls();
    s_lastDestination = UiTravelDestEmpty();
}

UiTravelDestination UiTravelDestFromPlace(const uint8_t place[UI_TRAVEL_PLACE_BYTES]) {
    UiTravelDestination dest = UiTravelDestEmpty();
    if (place) memcpy(dest.place, place, UI_TRAVEL_PLACE_BYTES);
    dest.target = UI_TRAVEL_TARGET_PLACE;
    return dest;
}

UiTravelDestination UiTravelDestFromMission(uint32_t mission) {
    UiTravelDestination dest = UiTravelDestEmpty();
    dest.mission = mission;
    dest.target = UI_TRAVEL_TARGET_MISSION;
    return dest;
}

UiTravelDestination UiTravelDestFromDistrict(uint32_t mission, uint32_t district, int32_t language,
                                             int32_t territory) {
    UiTravelDestination dest = UiTravelDestFromMission(mission);
    dest.district = district;
    dest.language = language;
    dest.territory = territory;
    return dest;
}

UiTravelDestination UiTravelDestEmpty() {
    UiTravelDestination dest;
    memset(dest.place, 0, sizeof(dest.place));
    dest.district = UI_TRAVEL_DISTRICT_ANY;
    dest.language = UI_TRAVEL_LANGUAGE_ANY;
    dest.mission = MISSIONS;
    dest.territory = UI_TRAVEL_TERRITORY_ANY;
    dest.target = UI_TRAVEL_TARGET_NONE;
    return dest;
}

void UiGameTravel(uint32_t gameFrame, const UiTravelDestination& dest, uint32_t flag) {
    if (FrameGetChild(gameFrame, UI_TRAVEL_CHILD_PREGAME)) TravelCalls().releaseFrameArt();
    // Why: the caller's record may be s_lastDestination itself (the travel again).
    const UiTravelDestination travel = dest;
    s_lastDestination = travel;
    if (!TravelCalls().isConnected() || TravelCalls().isObserver() || TravelCalls().isPvpMode())
        TravelByMissionModule(gameFrame, travel);
    else
        TravelByParty(travel, flag);
}

void UiGameTravelLast(uint32_t gameFrame) {
    UiGameTravel(gameFrame, s_lastDestination, 0);
}

const UiTravelDestination& UiTravelGetLastDestination() {
    return s_lastDestination;
}

void UiGameEnterGame(uint32_t gameFrame, uint32_t mission, const uint8_t place[UI_TRAVEL_PLACE_BYTES],
                     uint32_t friendStatus, const void* appearance, const GcCharacterEntry* character) {
    const UiMsgGamePresence presence = {1, 0};
    FrameBroadcastMsg(UI_MSG_GAME_PRESENCE, (uintptr_t)&presence, nullptr);
    // Why: the pregame may still hold the unknown status, which the friend list does not take; entering
    // the game means online.
    TravelCalls().friendSetStatus(friendStatus == FRIEND_STATUSES ? UI_TRAVEL_FRIEND_STATUS_ONLINE
                                                                  : friendStatus);
    (void)appearance;
    UiChSummary& summary = UiTravelSummary();
    summary.Init();
    uint32_t outdated = 0;
    const bool loaded = character && summary.ReadEntry(*character, &outdated);
    UiTravelDestination dest = TravelChooseEntry(mission, place, loaded, summary);
    if (dest.target == UI_TRAVEL_TARGET_MISSION &&
        (dest.mission >= MISSIONS || ConstMissionGetClientData(dest.mission).type == UI_TRAVEL_TYPE_NO_ENTRY))
        dest = UiTravelDestFromMission(0);
    UiGameTravel(gameFrame, dest, 0);
}
