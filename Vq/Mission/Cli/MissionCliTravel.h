// MissionCliTravel.h: map travel and the game-server connection: the three travel requests to the account
// server, the connect to the game server it names, redirects (401, 421), the ready message (137/145), the
// results of the login client's records 29-31, the reconnect record (archive file 11), and the reset of the
// game modules when the connection ends. The game thread.
#pragma once

#include "Engine/Event/Event.h"
#include "Vq/Mission/Cli/MissionCli.h"

#include <cstdint>

// ---- Travel requests (called by the interface state machine)

// Kinds of the travel kind record.
enum : uint32_t {
    MISSION_TRAVEL_KIND_NONE = 0,
    MISSION_TRAVEL_KIND_CHAR_CREATE = 1, // MissionCliTravelResume
    MISSION_TRAVEL_KIND_GAME_TYPE = 2,   // MissionCliTravelTo
    MISSION_TRAVEL_KIND_MISSION = 3,     // RedirectMission
};
constexpr int32_t MISSION_TERRITORY_CURRENT = -3;

// The travel to the character-creation map (game type 11); option non-null sets the option flag, which the
// connect passes on as its extra value.
void MissionCliTravelResume(const void* option);
// A travel to a game type with the interface's 16-byte record (null: zeros).
void MissionCliTravelTo(uint32_t gameType, const uint8_t record16[16]);
// A travel to a mission's district. A game type whose low five bits exceed 16 is fatal; a mission of
// MISSIONS or more is logged and starts nothing.
void RedirectMission(uint32_t gameType, uint32_t mission, int32_t territory, uint32_t districtNumber,
                     uint32_t language);
void MissionCliRetryTravel();  // repeats the last request; nothing before one
void MissionCliCancelTravel(); // cancels a pending travel and connect, each once
void MissionCliDisconnect();   // cancels a pending connect and closes the game connection in order
// Connects again from a valid reconnect record: 1 when a connect was started, else 0.
uint32_t MissionCliReconnect();
// 1 when a valid reconnect record exists for that character.
uint32_t MissionCliHasReconnectRecord(const uint8_t characterId[MISSION_CHARACTER_ID_BYTES]);
void MissionCliDeleteReconnectRecord();
// The game part of the interface starts (handler of the login client's records on the client context) and
// ends (handler gone, the modules reset when connected, the reconnect record deleted).
void MissionCliAttach();
void MissionCliDetach();
// Connects to the game server of a travel answer, a redirect or the reconnect record; announce goes to the
// interface with UI_MSG_MAP_CONNECTING.
void MissionCliConnect(uint32_t value, uint32_t mission, uint32_t mapFlag,
                       const uint8_t address[MISSION_SERVER_ADDRESS_BYTES], uint32_t connectValue,
                       uint32_t extraValue, uint32_t announce);
// Sends the ready message (137 on a PvP map, else 145 with the interface's languages) once the connection
// is up and the map information came; again at every later call.
void MissionCliSendReady();
// Message 398's half: saving the reconnect record now and every 60 s until the connection closes.
void MissionCliReconnectSaveStart();
// The login client's records on the client context (event 36): 29 travel answered, 30 connection opened,
// 31 connection closed. Others are ignored.
void MissionCliOnGameEvent(const EventHdr* hdr, const void* data);

// ---- Links to the modules above the mission module, and to the layers tests replace

// Every entry may be null: a reset does nothing, a query answers as the comment says. The mission module's
// table file fills the game modules' entries at the client start; tests swap the whole table.
struct MissionCliTravelLinks {
    // The reset on leaving a game server, in this order after the mission state's.
    void (*accountReset)();
    void (*cinematicReset)();
    void (*commReset)();
    void (*partyReset)();
    void (*charReset)(); // CharCliReset unless swapped
    void (*itemReset)(); // ItemCliReset unless swapped
    void (*guildResetForMap)();
    void (*tradeReset)();
    // The guild client: the value the connect carries (null: 0), the own guild cleared when a connection
    // opens, the reset before a reconnect.
    uint32_t (*guildGetConnectValue)();
    void (*guildClearOwnGuild)();
    void (*guildReset)();
    // The chat log: whether a language may be a chat language (null: every language but 7).
    uint32_t (*chatLanguageIsAvailable)(uint32_t language);
    // The interface's language of use 0 or 1 (value preferences 10 and 11 unless swapped).
    uint32_t (*interfaceLanguage)(uint32_t use);
    // The login client's travel and connect transactions (its own calls unless swapped).
    void (*gcRequestGameServer)(uint32_t gameType, uint32_t mission, uint32_t district, uint32_t territory,
                                const wchar* characterName, const uint8_t characterId[16],
                                const uint8_t record16[16], uint32_t language);
    void (*gcRequestCharCreateServer)();
    void (*gcConnectGameServer)(uint32_t value, uint32_t mission, const uint8_t address[24],
                                uint32_t connectValue, uint32_t guildValue, uint32_t extraValue);
    void (*gcCancel)(uint32_t operation);
    void (*gcCloseGameConn)(uint32_t reason);
    void (*gcSetCurrentTerritory)(uint32_t territory);
    // The downloader (its own calls unless swapped).
    void (*downloadQueueFiles)(uint32_t count, const uint32_t* ids, uint32_t flags);
    void (*downloadWhenIdle)(void (*proc)(), uint32_t list);
    void (*downloadRemoveCallback)(void (*proc)());
    void (*downloadCancelTracked)();
    uint32_t (*downloadIsLoadingScreenActive)();
};
extern MissionCliTravelLinks g_missionCliTravelLinks;
// The table with only the entries the mission module fills itself (the character, item, preference,
// login-client and downloader calls): what a test starts from.
MissionCliTravelLinks MissionCliTravelDefaultLinks();

// ---- The reconnect record (archive file 11)

constexpr uint32_t MISSION_RECONNECT_FILE = 11;
constexpr unsigned MISSION_RECONNECT_BYTES = 73;
constexpr uint8_t MISSION_RECONNECT_VERSION = 1;
constexpr uint32_t MISSION_RECONNECT_MINUTES = 10; // honoured this long after it was written

// The record's fields (packed little-endian on disk: version 1 byte, then the words and blocks in order,
// the CRC-32 of bytes 0..68 last).
struct MissionReconnectRecord {
    uint32_t build;
    uint32_t value;
    uint32_t mission;
    uint32_t mapFlag;
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    uint32_t connectValue;
    uint32_t extraValue;
    uint8_t characterId[MISSION_CHARACTER_ID_BYTES];
    uint32_t minutes; // since 2001-01-01 UTC
};

// Packs rec with version 1 and its CRC into out.
void MissionCliReconnectPack(const MissionReconnectRecord& rec, uint8_t out[MISSION_RECONNECT_BYTES]);
// Unpacks bytes of data into *rec: true when it is exactly 73 bytes of version 1, of build build, with a
// matching CRC, and written at most 10 minutes before nowMinutes (not after it); else false with *rec zeroed.
// Pure; any thread.
bool MissionCliReconnectParse(const void* data, unsigned bytes, uint32_t build, uint32_t nowMinutes,
                              MissionReconnectRecord* rec);
// Reads archive file 11 under the rules above (this executable's build, the context's clock).
bool MissionCliReconnectLoad(MissionReconnectRecord* rec);
