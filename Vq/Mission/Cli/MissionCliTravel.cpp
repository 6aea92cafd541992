// MissionCliTravel.cpp: map travel and the game-server connection: the travel requests, the connect, the
// redirects, the ready message, the login client's records 29-31, the reconnect record and the reset of the
// game modules on leaving a game server.
#include "Vq/Mission/Cli/MissionCliTravel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Crc.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Product.h"
#include "Base/Rtl/Time.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Download/Download.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Lang/Lang.h"
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliManifest.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/Pref/Pref.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

namespace {

// The login client's records on event 36, and its operation codes.
enum : uint32_t {
    TRAVEL_REC_PLAY = 29,
    TRAVEL_REC_CONNECT = 30,
    TRAVEL_REC_CLOSED = 31,
};
// Operation codes handed to gcCancel: 15 cancels a travel request still waiting for record 29, 16
// a connect waiting for record 30.
constexpr uint32_t TRAVEL_OP_PLAY = 15;
constexpr uint32_t TRAVEL_OP_CONNECT = 16;
// The player's own cancel. TravelOnPlay ends the request on it without telling the windows.
constexpr uint32_t TRAVEL_RESULT_CANCELLED = 1;
constexpr uint32_t TRAVEL_RESULT_RETRY = 20;
// The one close reason that keeps a reconnect record; TravelOnClosed deletes the record on any
// other.
constexpr uint32_t TRAVEL_CLOSE_LOST = 7;
constexpr uint32_t TRAVEL_GAME_TYPE_RETRY = 1;
constexpr float TRAVEL_RECONNECT_SAVE_SECONDS = 60.0f;
constexpr uint32_t TRAVEL_LANGUAGE_MAX = 10;

// Record 29 as the login client posts it (84 bytes).
struct TravelPlayRecord {
    uint32_t result;
    uint32_t value;
    uint32_t mission;
    uint32_t value2;
    uint32_t territory;
    uint32_t language;
    uint8_t characterId[16];
    uint8_t id[16];
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    uint32_t connectValue;
};
// Six words, two ids of 16 bytes, the 24-byte address and a word: 24 + 32 + 24 + 4 = 84. The
// event's bytes are copied straight into the struct, so a change of its size would shift the
// fields.
static_assert(sizeof(TravelPlayRecord) == 84, "record 29 is 84 bytes");

// Record 30 (48 bytes).
struct TravelConnectRecord {
    uint32_t result;
    uint32_t value;
    uint32_t mission;
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    uint32_t connectValue;
    uint32_t guildValue;
    uint32_t extraValue;
};
// Three words, the 24-byte address and three words: 12 + 24 + 12 = 48.
static_assert(sizeof(TravelConnectRecord) == 48, "record 30 is 48 bytes");

// Message 421's decoded record: the id, the address in place, every integer as a word.
struct TravelMsgRedirect {
    uint32_t id;
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    uint32_t value;
    uint32_t territory;
    uint32_t mission;
    uint32_t mapFlag;
    uint32_t connectValue;
};
// The handler casts the decoded message to this struct, so its layout must match the decoder's
// output: 4 + 24 + 20 = 48.
static_assert(sizeof(TravelMsgRedirect) == 48, "the decoded 421 is 48 bytes");

// Use 0 asks for the interface language, any other value for the audio language.
uint32_t TravelPrefLanguage(uint32_t use) {
    return PrGetValue(use ? PREF_VALUE_LANGUAGE_AUDIO : PREF_VALUE_LANGUAGE);
}

// Field offsets of the packed record.
constexpr unsigned RECONNECT_OFS_BUILD = 1;
// Each offset is the one before plus that field's size. The version byte at 0 puts the words at
// odd offsets, which is why they are written byte by byte.
constexpr unsigned RECONNECT_OFS_VALUE = 5;
constexpr unsigned RECONNECT_OFS_MISSION = 9;
constexpr unsigned RECONNECT_OFS_MAP_FLAG = 13;
constexpr unsigned RECONNECT_OFS_ADDRESS = 17;
constexpr unsigned RECONNECT_OFS_CONNECT = 41;
constexpr unsigned RECONNECT_OFS_EXTRA = 45;
constexpr unsigned RECONNECT_OFS_CHARACTER = 49;
constexpr unsigned RECONNECT_OFS_MINUTES = 65;
// The checksum stands last, so it can cover everything before it, bytes 0 to 68.
constexpr unsigned RECONNECT_OFS_CRC = 69;
static_assert(RECONNECT_OFS_CRC + 4 == MISSION_RECONNECT_BYTES, "the reconnect record is 73 bytes");

// Lowest byte first, whatever the machine's own order: 0x01020304 is stored as 04 03 02 01.
void TravelPut32(uint8_t* at, uint32_t value) {
    for (unsigned i = 0; i < 4; ++i) at[i] = uint8_t(value >> (8 * i));
}
uint32_t TravelGet32(const uint8_t* at) {
    // The bytes are widened before the shift; as a plain int, a top byte of 0x80 or more would be
    // shifted into the sign bit.
    return uint32_t(at[0]) | uint32_t(at[1]) << 8 | uint32_t(at[2]) << 16 | uint32_t(at[3]) << 24;
}

} // namespace

// ---- The reconnect record

void MissionCliReconnectPack(const MissionReconnectRecord& rec, uint8_t out[MISSION_RECONNECT_BYTES]) {
    out[0] = MISSION_RECONNECT_VERSION;
    TravelPut32(out + RECONNECT_OFS_BUILD, rec.build);
    TravelPut32(out + RECONNECT_OFS_VALUE, rec.value);
    TravelPut32(out + RECONNECT_OFS_MISSION, rec.mission);
    TravelPut32(out + RECONNECT_OFS_MAP_FLAG, rec.mapFlag);
    memcpy(out + RECONNECT_OFS_ADDRESS, rec.address, MISSION_SERVER_ADDRESS_BYTES);
    TravelPut32(out + RECONNECT_OFS_CONNECT, rec.connectValue);
    TravelPut32(out + RECONNECT_OFS_EXTRA, rec.extraValue);
    memcpy(out + RECONNECT_OFS_CHARACTER, rec.characterId, MISSION_CHARACTER_ID_BYTES);
    TravelPut32(out + RECONNECT_OFS_MINUTES, rec.minutes);
    // Computed over the bytes already written to out, so it must stay the last step. A field added
    // after it would not be covered.
    TravelPut32(out + RECONNECT_OFS_CRC, CrcCompute(0, out, RECONNECT_OFS_CRC));
}

bool MissionCliReconnectParse(const void* data, unsigned bytes, uint32_t build, uint32_t nowMinutes,
                              MissionReconnectRecord* rec) {
    // Cleared first and filled only after the last test, so a refused record reads as all zero.
    // MissionCliGetReconnectAddress relies on that.
    memset(rec, 0, sizeof(*rec));
    // The length must match exactly, and this test comes first because the reads below go up to
    // the last byte.
    if (!data || bytes != MISSION_RECONNECT_BYTES) return false;
    const uint8_t* in = static_cast<const uint8_t*>(data);
    if (in[0] != MISSION_RECONNECT_VERSION) return false;
    // A record written by another build is refused, so a change of build drops a saved connection.
    if (TravelGet32(in + RECONNECT_OFS_BUILD) != build) return false;
    if (TravelGet32(in + RECONNECT_OFS_CRC) != CrcCompute(0, in, RECONNECT_OFS_CRC)) return false;
    // Accepted from the stored minute up to and including MISSION_RECONNECT_MINUTES later. With
    // 1000 stored, a clock at 999 is refused, and so is one at 1001 + MISSION_RECONNECT_MINUTES.
    const uint32_t minutes = TravelGet32(in + RECONNECT_OFS_MINUTES);
    // Why: compared by difference from the stored time, so a record "from the future" is refused too.
    if (nowMinutes < minutes || nowMinutes - minutes > MISSION_RECONNECT_MINUTES) return false;
    rec->build = build;
    rec->value = TravelGet32(in + RECONNECT_OFS_VALUE);
    rec->mission = TravelGet32(in + RECONNECT_OFS_MISSION);
    rec->mapFlag = TravelGet32(in + RECONNECT_OFS_MAP_FLAG);
    memcpy(rec->address, in + RECONNECT_OFS_ADDRESS, MISSION_SERVER_ADDRESS_BYTES);
    rec->connectValue = TravelGet32(in + RECONNECT_OFS_CONNECT);
    rec->extraValue = TravelGet32(in + RECONNECT_OFS_EXTRA);
    memcpy(rec->characterId, in + RECONNECT_OFS_CHARACTER, MISSION_CHARACTER_ID_BYTES);
    rec->minutes = minutes;
    return true;
}

bool MissionCliReconnectLoad(MissionReconnectRecord* rec) {
    // Clears the record for the case where the file does not open and the parser, which clears it
    // too, is not reached.
    memset(rec, 0, sizeof(*rec));
    HFile file = FileOpenId(nullptr, MISSION_RECONNECT_FILE, 0, FILE_OPEN_READ, nullptr);
    if (!file) return false;
    unsigned bytes = 0;
    const void* data = FileLock(file, &bytes);
    // The parser copies what it needs into rec, so nothing points into the locked data when it is
    // released below.
    const bool ok = MissionCliReconnectParse(data, bytes, ExeGetBuildNumber(), TimeGetMinutes(), rec);
    FileUnlock(file, data);
    HandleClose(file);
    return ok;
}

void MissionCliGetReconnectAddress(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]) {
    MissionReconnectRecord rec;
    // The result is not needed: without a valid record rec is all zero, and so is the address
    // handed out.
    MissionCliReconnectLoad(&rec);
    memcpy(address, rec.address, MISSION_SERVER_ADDRESS_BYTES);
}

void MissionCliGetServerAddress(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]) {
    const MissionContext* context = MissionCliGetContext();
    if (context)
        memcpy(address, context->travel.address, MISSION_SERVER_ADDRESS_BYTES);
    else
        memset(address, 0, MISSION_SERVER_ADDRESS_BYTES);
}

// ---- Links

MissionCliTravelLinks MissionCliTravelDefaultLinks() {
    // Links not set here stay null, among them the party, guild and trade resets and the chat
    // language test. The code that uses a link tests it first, so a module can be absent.
    MissionCliTravelLinks links = {};
    links.charReset = CharCliReset;
    links.itemReset = ItemCliReset;
    links.interfaceLanguage = TravelPrefLanguage;
    links.gcRequestGameServer = GcRequestGameServer;
    links.gcRequestCharCreateServer = GcRequestGameServerDefault;
    links.gcConnectGameServer = GcConnectGameServer;
    links.gcCancel = GcCancel;
    links.gcCloseGameConn = GcCloseGameConn;
    links.gcSetCurrentTerritory = GcSetCurrentTerritory;
    links.downloadQueueFiles = DownloadQueueFiles;
    links.downloadWhenIdle = DownloadWhenIdle;
    links.downloadRemoveCallback = DownloadRemoveCallback;
    links.downloadCancelTracked = DownloadCancelTracked;
    links.downloadIsLoadingScreenActive = DownloadIsLoadingScreenActive;
    return links;
}

// A plain variable, so links can be set or replaced at run time. The travel code reads it at the
// moment of each call.
MissionCliTravelLinks g_missionCliTravelLinks = MissionCliTravelDefaultLinks();

namespace {

void TravelCall(void (*link)()) {
    if (link) link();
}

// Without the guild link the connect carries 0.
uint32_t TravelGuildConnectValue() {
    return g_missionCliTravelLinks.guildGetConnectValue ? g_missionCliTravelLinks.guildGetConnectValue() : 0;
}

// 1 when the mission's type code makes its map a game map to travel to (2, 14 or 18).
uint32_t TravelMapFlag(uint32_t mission) {
    // The mission indexes the constant data, so the caller must have checked it against MISSIONS,
    // as TravelOnPlay and MissionCliRecvErrorRedirect do.
    const uint32_t type = ConstMissionGetClientData(mission).type;
    return type == 2 || type == 14 || type == 18 ? 1 : 0;
}

void TravelSendUiResult(uint32_t result, const uint8_t address[MISSION_SERVER_ADDRESS_BYTES],
                        uint32_t extra) {
    UiMsgMapConnectResult msg = {result, {}, extra};
    memcpy(msg.address, address, sizeof(msg.address));
    FrameBroadcastMsg(UI_MSG_MAP_CONNECT_RESULT, (uintptr_t)&msg, nullptr);
}

// A new travel request of kind: the pending flag set, the kind record zeroed and its kind stored.
MissionTravelKind* TravelBegin(MissionContext* context, uint32_t kind) {
    // The flag stays until record 29 answers the request; MissionCliCancelTravel acts only while
    // it is set.
    context->stateFlags |= MISSION_STATE_TRAVEL_PENDING;
    // Wipes the previous request, so fields that the new kind does not set read as 0. A caller
    // that repeats the last request must copy it out first.
    memset(&context->travelKind, 0, sizeof(context->travelKind));
    context->travelKind.kind = kind;
    return &context->travelKind;
}

void TravelReconnectWrite(const MissionContext* context) {
    // Why: only a game map of an ordinary character can be rejoined; otherwise an older record stays.
    if (!context->travel.mapFlag || (context->stateFlags & MISSION_STATE_PVP)) return;
    MissionReconnectRecord rec = {};
    rec.build = ExeGetBuildNumber();
    rec.value = context->travel.value;
    rec.mission = context->travel.mission;
    rec.mapFlag = context->travel.mapFlag;
    memcpy(rec.address, context->travel.address, MISSION_SERVER_ADDRESS_BYTES);
    rec.connectValue = context->travel.connectValue;
    rec.extraValue = context->travel.extraValue;
    memcpy(rec.characterId, context->characterId, MISSION_CHARACTER_ID_BYTES);
    // Stamped at each write, so the repeated saves keep moving the limit that
    // MissionCliReconnectParse checks.
    rec.minutes = TimeGetMinutes();
    uint8_t bytes[MISSION_RECONNECT_BYTES];
    MissionCliReconnectPack(rec, bytes);
    HFile file = FileOpenId(nullptr, MISSION_RECONNECT_FILE, 0, FILE_OPEN_WRITE, nullptr);
    if (!file) {
        LogMsg(LOG_ERROR, "TravelReconnectWrite: archive file %u cannot be written; no reconnect record",
               MISSION_RECONNECT_FILE);
        return;
    }
    FileWrite(file, bytes, sizeof(bytes));
    HandleClose(file);
}

void TravelReconnectTimer(const EventHdr*, const void*) {
    MissionContext* context = MissionCliGetContext();
    // A firing that comes after the stop finds the flag cleared, writes nothing and does not set
    // the timer again.
    if (!context || !context->reconnectTimerArmed) return;
    TravelReconnectWrite(context);
    // The timer is set again after each write, so the record is renewed about every 60 seconds
    // while saving lasts.
    EventSetTimer(TRAVEL_RECONNECT_SAVE_SECONDS, TravelReconnectTimer, 0);
}

void TravelReconnectTimerStop(MissionContext* context) {
    if (!context->reconnectTimerArmed) return;
    // Cleared even without an event context, where there is no timer to kill.
    context->reconnectTimerArmed = 0;
    if (EventContextGetActive()) EventKillTimer(TravelReconnectTimer, 0);
}

// Leaving a game server: every game module forgets the server's state, in this order.
void TravelResetModules() {
    // The manifest work stops before the mission state is reset, and the linked modules follow.
    // The callers clear the connected flag afterwards.
    MissionManifestStop();
    MissionCliResetState();
    const MissionCliTravelLinks& links = g_missionCliTravelLinks;
    TravelCall(links.accountReset);
    TravelCall(links.cinematicReset);
    TravelCall(links.commReset);
    TravelCall(links.partyReset);
    TravelCall(links.charReset);
    TravelCall(links.itemReset);
    TravelCall(links.guildResetForMap);
    TravelCall(links.tradeReset);
}

void TravelOnPlay(MissionContext* context, const TravelPlayRecord& rec) {
    // Tested before the pending flag is cleared. A failed result is let through, since its mission
    // is not used.
    if (!rec.result && rec.mission >= MISSIONS) {
        // Why: the mission indexes the constant tables; the travel stays pending, so it can be cancelled.
        LogMsg(LOG_ERROR, "MissionCliOnGameEvent: record 29 names mission %u; dropped", rec.mission);
        return;
    }
    // The request is answered, so a cancel that was under way ends here too, whatever the result.
    context->stateFlags &= ~(MISSION_STATE_TRAVEL_PENDING | MISSION_STATE_CANCELLING);
    if (!rec.result) {
        MissionCliConnect(rec.value, rec.mission, TravelMapFlag(rec.mission), rec.address, rec.connectValue,
                          context->travelKind.optionFlag, 1);
        return;
    }
    // A retry asks for game type 1 with mission 0. That stores kind MISSION with mission 0, so a
    // second result 20 fails this test and goes to the windows instead of repeating without end.
    if (rec.result == TRAVEL_RESULT_RETRY &&
        (context->travelKind.kind == MISSION_TRAVEL_KIND_GAME_TYPE || context->travelKind.mission)) {
        RedirectMission(TRAVEL_GAME_TYPE_RETRY, 0, MISSION_TERRITORY_CURRENT, 0, (uint32_t)-1);
        return;
    }
    if (rec.result == TRAVEL_RESULT_CANCELLED) return;
    TravelSendUiResult(rec.result, rec.address, rec.connectValue);
}

void TravelOnConnect(MissionContext* context, const TravelConnectRecord& rec) {
    // Both flags go before anything else, because the parked redirect below starts a new connect
    // that sets CONNECTING again.
    context->stateFlags &= ~(MISSION_STATE_CONNECTING | MISSION_STATE_DISCONNECTING);
    if (!rec.result) {
        ASSERT(!(context->playerFlags & PLAYER_FLAG_CONNECTED));
        // Remembers that there is server state to forget: TravelOnClosed and MissionCliDetach
        // reset the modules only when this flag is set.
        context->playerFlags |= PLAYER_FLAG_CONNECTED;
        TravelCall(g_missionCliTravelLinks.guildClearOwnGuild);
        MissionCliBuildSkillIconSet();
    }
    TravelSendUiResult(rec.result, rec.address, 0);
    // A redirect that came while this connect was under way is followed now, whether the connect
    // succeeded or failed. No ready message is sent for the server being left.
    if (context->stateFlags & MISSION_STATE_REDIRECT_PENDING) {
        context->stateFlags &= ~MISSION_STATE_REDIRECT_PENDING;
        // Copied by value, so the address passed on does not point into the context while
        // MissionCliConnect broadcasts and changes it. The guild value is not passed, since the
        // connect asks for it afresh.
        const MissionTravelRequest r = context->redirect;
        MissionCliConnect(r.value, r.mission, r.mapFlag, r.address, r.connectValue, r.extraValue, 1);
        return;
    }
    context->stateFlags |= MISSION_STATE_CONNECT_DONE;
    // Sends nothing until the map information has arrived too.
    MissionCliSendReady();
}

void TravelOnClosed(MissionContext* context, uint32_t reason) {
    context->stateFlags |= MISSION_STATE_CONNECT_DONE;
    // Kept in a local because the flag is needed for two decisions and is cleared by the second.
    const bool saving = (context->stateFlags & MISSION_STATE_RECONNECT_SAVE) != 0;
    // A lost connection writes a fresh record, so the time allowed for rejoining counts from the
    // loss. Any other ending deletes the record, even when no saving was under way.
    if (reason == TRAVEL_CLOSE_LOST && saving)
        TravelReconnectWrite(context);
    else
        MissionCliDeleteReconnectRecord();
    if (saving) {
        context->stateFlags &= ~MISSION_STATE_RECONNECT_SAVE;
        TravelReconnectTimerStop(context);
    }
    // The windows are told before the modules are reset, so the server's state is still there when
    // the message goes out.
    const uint32_t record[1] = {reason};
    FrameBroadcastMsg(UI_MSG_GAME_DISCONNECTED, (uintptr_t)record, nullptr);
    // A connect that never completed left no server state. Clearing the flag afterwards keeps a
    // later detach from resetting a second time.
    if (context->playerFlags & PLAYER_FLAG_CONNECTED) {
        TravelResetModules();
        context->playerFlags &= ~PLAYER_FLAG_CONNECTED;
    }
}

// ---- Handlers

int MissionCliRecvErrorRedirect(const void* msg, void*) {
    const uint32_t mission = CMissionMsgFields(msg, MISSION_SRV_ERROR_REDIRECT_CMDS).Word();
    // Must precede TravelMapFlag, which looks the mission up in the constant data.
    if (mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "OnErrorRedirect: mission %u out of range; dropped", mission);
        return 1;
    }
    const uint32_t mapFlag = TravelMapFlag(mission);
    const uint32_t gameType = MissionCliGetGameType(mission, mapFlag);
    // GAME_TYPES, one past the last game type, is the answer for a mission and map flag that have
    // none; it cannot be travelled to.
    if (gameType == GAME_TYPES) {
        LogMsg(LOG_ERROR, "OnErrorRedirect: ms%d mp%d", (int)mission, (int)mapFlag);
        return 1;
    }
    RedirectMission(gameType, mission, MISSION_TERRITORY_CURRENT, 0, (uint32_t)-1);
    return 1;
}

bool TravelTerritoryValid(int32_t territory) {
    // Accepts -3, -2 and 0 to 6; -1 is refused like any other number.
    return territory == -3 || territory == -2 || (territory >= 0 && territory <= 6);
}

int MissionCliRecvRedirect(const void* msg, void*) {
    const auto* r = (const TravelMsgRedirect*)msg;
    // The byte arrives widened to a word, so it is narrowed and read as signed: 0xfe becomes -2,
    // and 0xff becomes -1, which the test below refuses.
    const int32_t territory = (int8_t)(uint8_t)r->territory;
    // Why: the mission indexes the constant tables and the district chooser takes only these territories.
    if (r->mission >= MISSIONS || !TravelTerritoryValid(territory)) {
        LogMsg(LOG_ERROR, "MissionCliRecvRedirect: mission %u, territory %d out of range; dropped",
               r->mission, territory);
        return 1;
    }
    MissionContext* context = MissionCliGetContext();
    if (g_missionCliTravelLinks.gcSetCurrentTerritory)
        g_missionCliTravelLinks.gcSetCurrentTerritory((uint32_t)territory);
    // Reduced to 0 or 1, because MissionCliConnect compares the flag with 1.
    const uint32_t mapFlag = r->mapFlag ? 1 : 0;
    // With no connect under way the redirect is followed at once. Otherwise it is parked until
    // record 30 arrives, when TravelOnConnect picks it up.
    if (!(context->stateFlags & MISSION_STATE_CONNECTING)) {
        MissionCliConnect(r->value, r->mission, mapFlag, r->address, r->connectValue, 0, 1);
        return 1;
    }
    context->stateFlags |= MISSION_STATE_REDIRECT_PENDING;
    // There is one place to park, so a second redirect during the same connect replaces the first.
    MissionTravelRequest& parked = context->redirect;
    parked.value = r->value;
    parked.mission = r->mission;
    parked.mapFlag = mapFlag;
    memcpy(parked.address, r->address, MISSION_SERVER_ADDRESS_BYTES);
    parked.connectValue = r->connectValue;
    parked.guildValue = TravelGuildConnectValue();
    parked.extraValue = 0;
    return 1;
}

} // namespace

const MissionRecvRow MISSION_RECV_TRAVEL[] = {
    {MISSION_SRV_ERROR_REDIRECT, MissionCliRecvErrorRedirect},
    {MISSION_SRV_REDIRECT, MissionCliRecvRedirect},
};
const unsigned MISSION_RECV_TRAVEL_COUNT = sizeof(MISSION_RECV_TRAVEL) / sizeof(*MISSION_RECV_TRAVEL);

// ---- Travel requests

void MissionCliTravelResume(const void* option) {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    // Only whether option is null matters; what it points to is not read. MissionCliRetryTravel
    // uses that to pass the remembered flag back.
    TravelBegin(context, MISSION_TRAVEL_KIND_CHAR_CREATE)->optionFlag = option ? 1 : 0;
    TravelCall(g_missionCliTravelLinks.gcRequestCharCreateServer);
}

void MissionCliTravelTo(uint32_t gameType, const uint8_t record16[16]) {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    MissionTravelKind* kind = TravelBegin(context, MISSION_TRAVEL_KIND_GAME_TYPE);
    kind->gameType = gameType;
    // Without a record the 16 bytes stay zero from TravelBegin. The request below passes this copy
    // rather than the argument, so the link does not receive null.
    if (record16) memcpy(kind->record, record16, sizeof(kind->record));
    if (g_missionCliTravelLinks.gcRequestGameServer)
        g_missionCliTravelLinks.gcRequestGameServer(gameType, 0, 0, (uint32_t)MISSION_TERRITORY_CURRENT,
                                                    context->playerName, context->characterId, kind->record,
                                                    (uint32_t)-1);
}

void RedirectMission(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t districtNumber,
                     uint32_t language) {
    // Looks at the low five bits alone: 0x21 gives 1 and passes, while 17 is logged before the
    // assertion.
    if ((gameType & 0x1F) > 16) {
        LogMsg(LOG_ERROR, "RedirectMission: %d %08x", (int)mission, gameType);
        ASSERT(gameType < GAME_TYPES);
    }
    // Tested before TravelBegin, so a refused mission neither sets the pending flag nor wipes the
    // last request.
    if (mission >= MISSIONS) {
        LogMsg(LOG_ERROR, "RedirectMission: mission %u out of range; no travel", mission);
        return;
    }
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    MissionTravelKind* kind = TravelBegin(context, MISSION_TRAVEL_KIND_MISSION);
    // The arguments are kept so that MissionCliRetryTravel can ask again and TravelOnPlay can tell
    // which kind of request failed.
    kind->gameType = gameType;
    kind->mission = mission;
    kind->territory = territory;
    kind->district = districtNumber;
    kind->language = language;
    static const uint8_t s_zero[16] = {};
    if (g_missionCliTravelLinks.gcRequestGameServer)
        g_missionCliTravelLinks.gcRequestGameServer(gameType, mission, districtNumber, (uint32_t)territory,
                                                    context->playerName, context->characterId, s_zero,
                                                    language);
}

void MissionCliRetryTravel() {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    // A copy, because the functions below call TravelBegin, which zeroes the context's record
    // before the arguments are stored. A pointer to the original would pass on zeros.
    const MissionTravelKind last = context->travelKind;
    switch (last.kind) {
    case MISSION_TRAVEL_KIND_CHAR_CREATE:
        MissionCliTravelResume(last.optionFlag ? &last : nullptr);
        break;
    case MISSION_TRAVEL_KIND_GAME_TYPE:
        MissionCliTravelTo(last.gameType, last.record);
        break;
    case MISSION_TRAVEL_KIND_MISSION:
        RedirectMission(last.gameType, last.mission, last.territory, last.district, last.language);
        break;
    // Any other kind has no request to repeat.
    default:
        break;
    }
}

namespace {

void TravelCancelConnect(MissionContext* context) {
    // Cancels a connect once: DISCONNECTING stays set until record 30 arrives, so further calls do
    // nothing meanwhile.
    if ((context->stateFlags & MISSION_STATE_CONNECTING) &&
        !(context->stateFlags & MISSION_STATE_DISCONNECTING)) {
        context->stateFlags |= MISSION_STATE_DISCONNECTING;
        if (g_missionCliTravelLinks.gcCancel) g_missionCliTravelLinks.gcCancel(TRAVEL_OP_CONNECT);
    }
}

} // namespace

void MissionCliCancelTravel() {
    MissionContext* context = MissionCliGetContext();
    if (!context) return;
    // CANCELLING does for the travel request what DISCONNECTING does for the connect: one cancel
    // is sent, and record 29 clears the flag.
    if ((context->stateFlags & MISSION_STATE_TRAVEL_PENDING) &&
        !(context->stateFlags & MISSION_STATE_CANCELLING)) {
        context->stateFlags |= MISSION_STATE_CANCELLING;
        if (g_missionCliTravelLinks.gcCancel) g_missionCliTravelLinks.gcCancel(TRAVEL_OP_PLAY);
    }
    // The request and a connect are tracked by separate flags and may both be under way, so both
    // are tried.
    TravelCancelConnect(context);
}

void MissionCliDisconnect() {
    MissionContext* context = MissionCliGetContext();
    if (context) TravelCancelConnect(context);
    // Also called without a context, and after the cancel, so an open game connection is closed in
    // either case.
    if (g_missionCliTravelLinks.gcCloseGameConn) g_missionCliTravelLinks.gcCloseGameConn(0);
}

uint32_t MissionCliReconnect() {
    MissionReconnectRecord rec;
    if (!MissionCliReconnectLoad(&rec)) return 0;
    // Must come before the connect, which asks the guild link for the value it sends.
    TravelCall(g_missionCliTravelLinks.guildReset);
    MissionCliConnect(rec.value, rec.mission, rec.mapFlag, rec.address, rec.connectValue, rec.extraValue, 0);
    return 1;
}

uint32_t MissionCliHasReconnectRecord(const uint8_t characterId[MISSION_CHARACTER_ID_BYTES]) {
    MissionReconnectRecord rec;
    // A record that has expired or belongs to another build fails to load and counts as none; one
    // saved for another character does too.
    return MissionCliReconnectLoad(&rec) && !memcmp(rec.characterId, characterId, MISSION_CHARACTER_ID_BYTES)
               ? 1
               : 0;
}

void MissionCliDeleteReconnectRecord() {
    FileDelete(nullptr, MISSION_RECONNECT_FILE);
}

void MissionCliAttach() {
    EventRegisterHandler(EVENT_POSTED, MissionCliOnGameEvent, 0);
}

void MissionCliDetach() {
    // Done first, so no record reaches the handler while the state below is taken down.
    EventUnregisterHandler(EVENT_POSTED, MissionCliOnGameEvent);
    if (MissionContext* context = MissionCliGetContext()) {
        TravelReconnectTimerStop(context);
        context->stateFlags &= ~MISSION_STATE_RECONNECT_SAVE;
        // A connection still open at this point will have its closing record unheard, so the
        // modules are reset here as TravelOnClosed would do.
        if (context->playerFlags & PLAYER_FLAG_CONNECTED) {
            TravelResetModules();
            context->playerFlags &= ~PLAYER_FLAG_CONNECTED;
        }
    }
    // An orderly end leaves nothing to rejoin. It comes after the timer has stopped, which could
    // otherwise write the record again.
    MissionCliDeleteReconnectRecord();
}

// ---- Connecting

void MissionCliConnect(uint32_t value, uint32_t mission, uint32_t mapFlag,
                       const uint8_t address[MISSION_SERVER_ADDRESS_BYTES], uint32_t connectValue,
                       uint32_t extraValue, uint32_t announce) {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    // Worked out before the broadcast, which carries it. It is 1 only if a map exists, the mission
    // stays the same, the present map is an outpost and the target is a game map.
    const uint32_t sameMap =
        MapIsCreated() && mission == context->mission && context->map == MISSION_MAP_OUTPOST && mapFlag == 1;
    UiMsgMapConnecting connecting = {mission, sameMap, announce};
    FrameBroadcastMsg(UI_MSG_MAP_CONNECTING, (uintptr_t)&connecting, nullptr);
    // From here until record 30 arrives a redirect is parked instead of followed.
    context->stateFlags |= MISSION_STATE_CONNECTING;
    // The target is kept because TravelReconnectWrite builds the reconnect record from it, long
    // after the arguments are gone.
    MissionTravelRequest& t = context->travel;
    t.value = value;
    t.mission = mission;
    t.mapFlag = mapFlag;
    memcpy(t.address, address, MISSION_SERVER_ADDRESS_BYTES);
    t.connectValue = connectValue;
    t.guildValue = TravelGuildConnectValue();
    t.extraValue = extraValue;
    // Why: the map id only labels crash reports; a pass without an event context (a fuzzer's) has none.
    if (EventContextGetActive()) EventSetMapId(mission);
    if (g_missionCliTravelLinks.gcConnectGameServer)
        g_missionCliTravelLinks.gcConnectGameServer(value, mission, t.address, connectValue, t.guildValue,
                                                    extraValue);
}

void MissionCliSendReady() {
    MissionContext* context = MissionCliGetContext();
    if (!context) return;
    const uint32_t both = MISSION_STATE_CONNECT_DONE | MISSION_STATE_MAP_INFO;
    // Both the connect and the map information are needed, and they may come in either order; a
    // call made too early returns without sending.
    if ((context->stateFlags & both) != both) return;
    // This form of the message carries no languages, so the choice below is skipped.
    if (context->stateFlags & MISSION_STATE_PVP) {
        CMissionMsgRecord(MISSION_CLI_READY_PVP_CMDS).Send(__func__);
        return;
    }
    const MissionCliTravelLinks& links = g_missionCliTravelLinks;
    uint32_t use0 = links.interfaceLanguage ? links.interfaceLanguage(0) : 0;
    uint32_t use1 = links.interfaceLanguage ? links.interfaceLanguage(1) : 0;
    // A language past 10 is refused before the link is asked. Without the link only 7 is refused:
    // 7 and 11 both become 0, while 3 is kept.
    const uint32_t chatOk = use0 <= TRAVEL_LANGUAGE_MAX &&
                            (links.chatLanguageIsAvailable ? links.chatLanguageIsAvailable(use0) : use0 != 7);
    if (!chatOk) use0 = 0;
    if (use1 > TRAVEL_LANGUAGE_MAX || !LangIsTextLanguage(use1)) use1 = 0;
    CMissionMsgRecord(MISSION_CLI_READY_CMDS).Word(use0).Word(use1).Send(__func__);
}

void MissionCliReconnectSaveStart() {
    MissionContext* context = MissionCliGetContext();
    ASSERT(context);
    context->stateFlags |= MISSION_STATE_RECONNECT_SAVE;
    // Written at once, so a connection lost before the first timer firing can be rejoined too.
    TravelReconnectWrite(context);
    // Why: a second 398 replaces the timer rather than adding another.
    TravelReconnectTimerStop(context);
    if (!EventContextGetActive()) return; // no clock to save by (a fuzzer's pass)
    // Set together with the timer; TravelReconnectTimer works only while it is set.
    context->reconnectTimerArmed = 1;
    EventSetTimer(TRAVEL_RECONNECT_SAVE_SECONDS, TravelReconnectTimer, 0);
}

void MissionCliOnGameEvent(const EventHdr* hdr, const void* data) {
    EventPostHead head;
    // Ensures that the head can be read and that the subtraction below does not go under zero.
    if (!data || hdr->bytes < sizeof(head)) return;
    memcpy(&head, data, sizeof(head));
    // Other posters share this event, so foreign types leave quietly here and do not reach the
    // error line at the end.
    if (head.type != TRAVEL_REC_PLAY && head.type != TRAVEL_REC_CONNECT && head.type != TRAVEL_REC_CLOSED)
        return;
    MissionContext* context = MissionCliGetContext();
    if (!context) return;
    const uint8_t* body = (const uint8_t*)data + sizeof(head);
    // The smaller of what the event really holds after the head and what the head claims: with 40
    // bytes there and 84 claimed, it is 40, and record 29 is dropped as short.
    const unsigned bytes =
        hdr->bytes - (unsigned)sizeof(head) < head.bytes ? hdr->bytes - (unsigned)sizeof(head) : head.bytes;
    switch (head.type) {
    case TRAVEL_REC_PLAY: {
        TravelPlayRecord rec;
        // A short record leaves the switch for the error line; a longer one is accepted and its
        // extra bytes are ignored.
        if (bytes < sizeof(rec)) break;
        memcpy(&rec, body, sizeof(rec));
        TravelOnPlay(context, rec);
        return;
    }
    case TRAVEL_REC_CONNECT: {
        TravelConnectRecord rec;
        if (bytes < sizeof(rec)) break;
        memcpy(&rec, body, sizeof(rec));
        TravelOnConnect(context, rec);
        return;
    }
    // The filter above leaves only the closing record for this branch.
    default: {
        uint32_t reason;
        if (bytes < sizeof(reason)) break;
        memcpy(&reason, body, sizeof(reason));
        TravelOnClosed(context, reason);
        return;
    }
    }
    LogMsg(LOG_ERROR, "MissionCliOnGameEvent: record %u of %u bytes is short; dropped", head.type, bytes);
}
