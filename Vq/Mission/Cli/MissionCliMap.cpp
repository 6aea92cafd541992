// MissionCliMap.cpp: the server messages that set the map state (privileges, chapter masks, the player's name
// and map, the map load, the match setting, the district instance), the loading of a map file with its
// answer to the server, the module's senders, and the map group's receive rows.
#include "Vq/Mission/Cli/MissionCliLocal.h"
#include "Vq/Mission/Cli/MissionCliTravel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Exe/FileIdCheck.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Base/Rtl/Time.h"
#include "Engine/Agent/Agent.h"
#include "Engine/Frame/Frame.h"
#include "Engine/Map/Map.h"
#include "Engine/Map/MapQuery.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Item/Cli/ItCliFiles.h"
#include "Vq/Item/Cli/ItemCli.h"
#include "Vq/Net/Cli/Gc.h"
#include "Vq/UiMsg/UiMsg.h"

#include <cstring>

GcMsgSink g_missionCliMsgSink;

void MissionCliMsgTestSetConn(MsgConn* conn) {
    g_missionCliMsgSink.testConn = conn;
}

namespace {

constexpr float MISSION_PI = 3.1415927f;

// The send records of the messages with a fixed block, which the field builder does not fill: the layer's
// record form (the id, the name's block, the block in place, each integer as a word).
struct MissionMsgCharacterCreate { // 139
    uint32_t id;
    wchar name[MISSION_NAME_CHARS];
    uint8_t value[8];
    uint32_t flags;
};
struct MissionMsgMapLoaded { // 144
    uint32_t id;
    uint8_t installId[MISSION_ID_BYTES];
};

// Sends a filled record on the sink's connection as CMissionMsgRecord::Send does: false, nothing sent, when
// there is no game connection (logged once until one is there).
bool MissionCliSendRecord(const char* sender, unsigned bytes, const void* record) {
    MsgConn* conn = g_missionCliMsgSink.testConn ? g_missionCliMsgSink.testConn : GcGetGameConn();
    if (!conn) {
        if (!g_missionCliMsgSink.noConnLogged)
            LogMsg(LOG_ERROR, "%s: no game connection; nothing sent (logged once until one is there)",
                   sender);
        g_missionCliMsgSink.noConnLogged = true;
        return false;
    }
    g_missionCliMsgSink.noConnLogged = false;
    MsgConnSendStruct(conn, bytes, record);
    return true;
}

// The server time offset: the server's 64-bit time (low dword first) minus the local file time now.
void MissionCliSetServerTime(MissionContext* context, const uint8_t serverTime[MISSION_TIME_BYTES]) {
    uint64_t time;
    memcpy(&time, serverTime, sizeof(time));
    context->serverTimeOffset = (int64_t)(time - TimeGetFileTime());
}

// Why: the map state is read by every window and indexes the constant tables; the server's values are checked
// before any of them is stored, and a message with one out of range changes nothing.
bool MissionCliMapInfoValid(const char* handler, uint32_t mission, uint32_t map, uint32_t language) {
    if (mission >= MISSIONS || map >= MISSION_MAP_NONE || language >= LANGUAGES) {
        LogMsg(LOG_ERROR, "%s: mission %u, map kind %u, district language %u out of range; message dropped",
               handler, mission, map, language);
        return false;
    }
    return true;
}

// The map fields 409 and 420 share.
void MissionCliMapInfoApply(MissionContext* context, uint32_t playerId, uint32_t mission, uint32_t map,
                            uint32_t districtInstance, uint32_t districtLanguage, uint32_t observer) {
    context->playerId = playerId;
    context->mission = mission;
    context->map = map;
    context->districtInstance = (int32_t)districtInstance;
    context->districtLanguage = districtLanguage;
    if (observer) {
        context->playerFlags |= PLAYER_FLAG_OBSERVER;
    } else {
        context->ownMission = mission;
        context->ownMap = map;
    }
}

// ---- Handlers

int MissionCliRecvPrivileges(const void* msg, void*) {
    MissionContext* context = MissionCliGetContext();
    const uint32_t privileges = CMissionMsgFields(msg, MISSION_SRV_PRIVILEGES_CMDS).Word();
    context->playerFlags &= ~(PLAYER_FLAG_PRIVILEGE0 | PLAYER_FLAG_DEVELOPER | PLAYER_FLAG_GAME_MASTER);
    if (privileges & 0x1) context->playerFlags |= PLAYER_FLAG_PRIVILEGE0;
    if (privileges & 0x2) context->playerFlags |= PLAYER_FLAG_DEVELOPER;
    if (privileges & 0x4) context->playerFlags |= PLAYER_FLAG_GAME_MASTER;
    if (!MissionCliPathDataInSync()) {
        LogMsg(LOG_ERROR, "Client pathing data out of sync with server.  You may observe your character "
                          "'warping' during movement.");
        AgentSetPathOutOfSync();
    }
    FrameBroadcastMsg(UI_MSG_MISSION_08C, 0, nullptr);
    return 1;
}

int MissionCliRecvChapterMasks(const void* msg, void*) {
    MissionContext* context = MissionCliGetContext();
    CMissionMsgFields fields(msg, MISSION_SRV_CHAPTER_MASKS_CMDS);
    for (int32_t& mask : context->chapterMasks) mask = (int32_t)fields.Word();
    FrameBroadcastMsg(UI_MSG_CHAPTER_MASKS, 0, nullptr);
    return 1;
}

int MissionCliRecvPlayerName(const void* msg, void*) {
    MissionContext* context = MissionCliGetContext();
    StrCopy(context->playerName, CMissionMsgFields(msg, MISSION_SRV_PLAYER_NAME_CMDS).Text(),
            MISSION_PLAYER_NAME_CHARS);
    return 1;
}

// The ready message goes out once the connection is up too (MissionCliTravel.cpp).
int MissionCliRecvMapInfoPvp(const void*, void*) {
    MissionCliGetContext()->stateFlags |= MISSION_STATE_PVP | MISSION_STATE_MAP_INFO;
    MissionCliSendReady();
    return 1;
}

int MissionCliRecvMapLoad(const void* msg, void*) {
    const auto* record = (const MissionMsgMapLoad*)msg;
    if (!FileIdCheck(__func__, record->mapFileId)) return 1;
    MissionCliSetServerTime(MissionCliGetContext(), record->serverTime);
    MissionCliLoadMap(record->mapFileId, record->position, record->facing, record->mapValue, true);
    return 1;
}

int MissionCliRecvMapInfo(const void* msg, void*) {
    CMissionMsgFields fields(msg, MISSION_SRV_MAP_INFO_CMDS);
    const uint32_t playerId = fields.Word();
    const uint32_t mission = fields.Word();
    const uint32_t map = fields.Word();
    const uint32_t instance = fields.Word();
    const uint32_t language = fields.Word();
    const uint32_t observer = fields.Word();
    if (!MissionCliMapInfoValid(__func__, mission, map, language)) return 1;
    MissionContext* context = MissionCliGetContext();
    MissionCliMapInfoApply(context, playerId, mission, map, instance, language, observer);
    context->stateFlags |= MISSION_STATE_MAP_INFO;
    MissionCliSendReady();
    return 1;
}

int MissionCliRecvMapEnter(const void* msg, void*) {
    const auto* r = (const MissionMsgMapEnter*)msg;
    if (!MissionCliMapInfoValid(__func__, r->mission, r->map, r->districtLanguage) ||
        !FileIdCheck(__func__, r->mapFileId))
        return 1;
    MissionContext* context = MissionCliGetContext();
    MissionCliMapInfoApply(context, r->playerId, r->mission, r->map, r->districtInstance, r->districtLanguage,
                           r->observer);
    MissionCliSetServerTime(context, r->serverTime);
    StrCopy(context->playerName, r->playerName, MISSION_PLAYER_NAME_CHARS);
    MissionCliLoadMap(r->mapFileId, r->position, r->facing, r->mapValue, false);
    return 1;
}

int MissionCliRecvMatchSetting(const void* msg, void*) {
    const uint32_t value = CMissionMsgFields(msg, MISSION_SRV_MATCH_SETTING_CMDS).Word();
    ItemCliSetMatchFlag();
    // From here until the module reset, items whose files were asked for hear when the downloader has them.
    ItemCliEnableFileNotify();
    MissionCliGetContext()->matchSetting = value;
    return 1;
}

int MissionCliRecvDistrictInstance(const void* msg, void*) {
    const uint32_t instance = CMissionMsgFields(msg, MISSION_SRV_DISTRICT_INSTANCE_CMDS).Word();
    MissionCliGetContext()->districtInstance = (int32_t)instance;
    FrameBroadcastMsg(UI_MSG_DISTRICT_INSTANCE, instance, nullptr);
    return 1;
}

} // namespace

bool MissionCliPathDataInSync() {
    // Why the check: the privileges may come before the first map; the map's query logs a call without one.
    return !MapIsCreated() || MapIsPathDataValid() != 0;
}

const MissionRecvRow MISSION_RECV_MAP[] = {
    {MISSION_SRV_PRIVILEGES, MissionCliRecvPrivileges},
    {MISSION_SRV_CHAPTER_MASKS, MissionCliRecvChapterMasks},
    {MISSION_SRV_PLAYER_NAME, MissionCliRecvPlayerName},
    {MISSION_SRV_CONFIG_INT, MissionCliRecvConfigInt},
    {MISSION_SRV_CONFIG_TEXT, MissionCliRecvConfigText},
    {MISSION_SRV_CONFIG_VALUE, MissionCliRecvConfigValue},
    {MISSION_SRV_MAP_INFO_PVP, MissionCliRecvMapInfoPvp},
    {MISSION_SRV_MAP_LOAD, MissionCliRecvMapLoad},
    {MISSION_SRV_MAP_INFO, MissionCliRecvMapInfo},
    {MISSION_SRV_MAP_ENTER, MissionCliRecvMapEnter},
    {MISSION_SRV_MATCH_SETTING, MissionCliRecvMatchSetting},
    {MISSION_SRV_DISTRICT_INSTANCE, MissionCliRecvDistrictInstance},
};
const unsigned MISSION_RECV_MAP_COUNT = sizeof(MISSION_RECV_MAP) / sizeof(*MISSION_RECV_MAP);

// ---- Map loading

void MissionCliLoadMap(uint32_t mapFileId, const uint32_t position[2], uint32_t facing, uint32_t mapValue,
                       bool confirm) {
    MissionCliGetContext()->mapValue = mapValue;
    const MissionContext* context = MissionCliGetContext();
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(mapFileId, path);
    uint32_t taken = 0;
    UiMsgMapLoad load = {path,         context->mission,
                         context->map, position[0],
                         position[1],  (float)facing * 2 * MISSION_PI / 255,
                         mapValue,     &taken};
    FrameBroadcastMsg(UI_MSG_MAP_LOAD, (uintptr_t)&load, nullptr);
    if (!taken) {
        // Why: a map the interface could not take is fetched again: its archive entries go.
        uint32_t lowest = 0, highest = 0;
        if (ArchiveGetIdRange(nullptr, mapFileId, &lowest, &highest)) {
            if (lowest) FileDelete(nullptr, lowest);
            if (highest) FileDelete(nullptr, highest);
        }
        CMissionMsgRecord(MISSION_CLI_MAP_REFUSED_CMDS).Send(__func__);
    } else if (confirm) {
        MissionMsgMapLoaded record = {MISSION_CLI_MAP_LOADED, {}};
        GcGetClientGuid(record.installId);
        MissionCliSendRecord(__func__, sizeof(record), &record);
    }
}

// ---- Requests

bool MissionCliSendCharacterCreate(const wchar* name, const uint8_t value[8], uint32_t flags) {
    ASSERT(name && value);
    const unsigned chars = StrLen(name);
    // Why: a longer name is refused whole rather than cut, so no name the player typed goes out changed.
    if (chars >= MISSION_NAME_CHARS) {
        LogMsg(LOG_ERROR, "%s: a name of %u characters where at most %u fit; nothing sent", __func__, chars,
               MISSION_NAME_CHARS - 1);
        return false;
    }
    MissionMsgCharacterCreate record = {MISSION_CLI_CHARACTER_CREATE, {}, {}, flags};
    memcpy(record.name, name, 2 * chars);
    memcpy(record.value, value, sizeof(record.value));
    return MissionCliSendRecord(__func__, sizeof(record), &record);
}
