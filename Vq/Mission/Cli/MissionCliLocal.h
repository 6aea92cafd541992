// MissionCliLocal.h: the mission module's state, MissionContext, held in property-context slot 17
// (PROP_SLOT_MISSION): the map state (map kind, current and own mission, district, player id, player and
// mission-state flags, character id and names, server time offset, chapter masks), the server's settings,
// and the match's state (teams and scores, observable matches, feat lists, progress bars). Every operation of
// the module reaches it through MissionCliGetContext; nothing in the module is global. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Types.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliMsg.h"
#include "Vq/Net/Cli/GcMsgRecord.h"

#include <cstdint>

struct MissionCliConfig;     // MissionCliConfig.cpp: the three setting tables
struct MissionCliMatchState; // MissionCliMatch.h: teams and scores, observing, feats, progress bars
struct MissionCliTournState; // MissionCliTourn.h: the tournament schedule

// The player flags (playerFlags).
constexpr uint32_t PLAYER_FLAG_PRIVILEGE0 = 0x1; // privilege bit 0 of message 366; nothing reads it
constexpr uint32_t PLAYER_FLAG_CONNECTED = 0x2;
constexpr uint32_t PLAYER_FLAG_DEVELOPER = 0x4;
constexpr uint32_t PLAYER_FLAG_GAME_MASTER = 0x8;
constexpr uint32_t PLAYER_FLAG_OBSERVER = 0x10;

// The mission-state flags (stateFlags); the travel and connection sequence sets and clears most of them.
constexpr uint32_t MISSION_STATE_PVP = 0x1;
constexpr uint32_t MISSION_STATE_DISCONNECTING = 0x2;
constexpr uint32_t MISSION_STATE_CANCELLING = 0x4;
constexpr uint32_t MISSION_STATE_RECONNECT_SAVE = 0x8;
constexpr uint32_t MISSION_STATE_REDIRECT_PENDING = 0x10;
constexpr uint32_t MISSION_STATE_CONNECTING = 0x20;
constexpr uint32_t MISSION_STATE_CONNECT_DONE = 0x40;
constexpr uint32_t MISSION_STATE_MAP_INFO = 0x80;
constexpr uint32_t MISSION_STATE_TRAVEL_PENDING = 0x200;

// The four chapter masks, in the order message 380 carries them.
enum : unsigned {
    MISSION_CHAPTER_MASK_BASE = 0,
    MISSION_CHAPTER_MASK_PVP = 1,
    MISSION_CHAPTER_MASK_ADDED = 2,
    MISSION_CHAPTER_MASK_FOURTH = 3, // no reader
    MISSION_CHAPTER_MASKS = 4,
};
constexpr int32_t MISSION_CHAPTER_MASK_UNKNOWN = -1; // computed from the account rights on the next read

// The mission clock (MissionCliClock.h): at most one, from message 384 to 382, the next 384 or the reset.
struct MissionClock {
    uint32_t limit; // ms; 0: counts up
    uint32_t time;  // the start tick while running, the elapsed milliseconds while stopped
    uint32_t flags; // MISSION_CLOCK_FLAG_*
    wchar* text;    // owned
};

// A travel request as the connect transaction takes it: what record 29 (or a redirect, or the reconnect
// record) named, kept for the reconnect record and the loading screen.
struct MissionTravelRequest {
    uint32_t value;
    uint32_t mission;
    uint32_t mapFlag; // 1: the mission's type code is 2, 14 or 18
    uint8_t address[MISSION_SERVER_ADDRESS_BYTES];
    uint32_t connectValue;
    uint32_t guildValue;
    uint32_t extraValue;
};

// The last travel request made, zeroed at each new one, for MissionCliRetryTravel (44 bytes).
struct MissionTravelKind {
    uint32_t kind; // MISSION_TRAVEL_KIND_*
    uint32_t gameType;
    uint32_t mission;    // kind 3
    uint8_t record[16];  // kind 2
    int32_t territory;   // kind 3; -3: the current one
    uint32_t district;   // kind 3
    uint32_t language;   // kind 3
    uint32_t optionFlag; // kind 1
};
static_assert(sizeof(MissionTravelKind) == 44, "the travel kind record is 44 bytes");

struct MissionManifestState; // MissionCliManifest.cpp: the content downloads and the mission-mask cache

// The module's state in slot 17.
struct MissionContext {
    MissionCliTournState* tourn;                     // owned (MissionCliTournCreate)
    int32_t chapterMasks[MISSION_CHAPTER_MASKS];     // MISSION_CHAPTER_MASK_UNKNOWN until known
    uint8_t characterId[MISSION_CHARACTER_ID_BYTES]; // the character in play
    wchar playerName[MISSION_PLAYER_NAME_CHARS];     // terminated
    MissionCliConfig* config;                        // owned
    uint32_t stateFlags;                             // MISSION_STATE_*
    int32_t districtInstance;                        // -1: none
    uint32_t districtLanguage;                       // LANGUAGES (Vq/Const): none
    uint32_t mission;                                // MISSIONS (Vq/Const): none
    uint32_t ownMission;                             // entered as a player, not as an observer
    uint32_t map;                                    // MISSION_MAP_* (Vq/AgentView/AvModules.h)
    uint32_t ownMap;                                 // the map kind of the own mission
    uint32_t playerFlags;                            // PLAYER_FLAG_*
    uint32_t playerId;                               // the local player in the current map
    int64_t serverTimeOffset;                        // server time minus local time, 100 ns units
    uint32_t matchSetting;                           // message 427
    wchar accountName[MISSION_ACCOUNT_NAME_CHARS];   // terminated
    MissionCliMatchState* match;                     // owned (MissionCliMatchCreate)
    MissionClock* clock;                             // owned; null without a clock
    TArray<wchar> noticeText;                        // the notice being built (431); no terminator
    uint32_t matchValue;                             // message 391
    MissionTravelRequest travel;                     // the last connect request
    MissionTravelRequest redirect;                   // message 421 parked while connecting
    MissionTravelKind travelKind;                    // the last travel request
    uint32_t reconnectTimerArmed;                    // 0/1: the 60-second save timer runs
    MissionManifestState* manifest;                  // owned (MissionCliManifestCreate)
    uint32_t mapValue;                               // the value of the map last loaded (405, 420)
};

// ---- Life and lookup (MissionCliContext.cpp)

// The slot's creation and destruction (registered at start-up). Creation fills the mission entries of the
// agent view's and the character module's hook tables; destruction empties those that are still its own.
MissionContext* MissionCliCreate();
void MissionCliDestroy(MissionContext* context);

// The state of the current property context; null when it has none.
MissionContext* MissionCliGetContext();

// ---- Messages

// Where the module's senders send (the game connection, or the test's); its record type.
extern GcMsgSink g_missionCliMsgSink;
using CMissionMsgRecord = TGcMsgRecord<g_missionCliMsgSink>;
using CMissionMsgFields = CGcMsgFields;

// The decoded records of the two map-load messages, whose server time is a fixed block the field reader does
// not walk: the layer's decoded form (the id, each integer as a word, the name's block, the block in place).
struct MissionMsgMapLoad { // 405
    uint32_t id;
    uint32_t mapFileId;
    uint32_t position[2];
    uint32_t plane;
    uint32_t facing;
    uint32_t mapValue;
    uint8_t serverTime[MISSION_TIME_BYTES];
};
struct MissionMsgMapEnter { // 420
    uint32_t id;
    uint32_t playerId;
    uint32_t mission;
    uint32_t map;
    uint32_t districtInstance;
    uint32_t districtLanguage;
    uint32_t observer;
    uint32_t mapFileId;
    uint32_t position[2];
    uint32_t plane;
    uint32_t facing;
    uint32_t mapValue;
    wchar playerName[MISSION_NAME_CHARS];
    uint8_t serverTime[MISSION_TIME_BYTES];
};
static_assert(sizeof(MissionMsgMapLoad) == 36 && sizeof(MissionMsgMapEnter) == 100, "decoded records");

// The server settings' handlers (387 to 389), in the map group's rows.
int MissionCliRecvConfigInt(const void* msg, void* param);
int MissionCliRecvConfigText(const void* msg, void* param);
int MissionCliRecvConfigValue(const void* msg, void* param);

// Whether the loaded map's path data matches the game server's: it does without a map or path data.
bool MissionCliPathDataInSync();

// ---- Map loading (MissionCliMap.cpp)

// Broadcasts the load-map UI message for the current mission and map kind; when no window takes the map, its
// file's archive entries are deleted so that they are fetched again and message 140 goes out; when one takes
// it and confirm is set, message 144 with the install id.
void MissionCliLoadMap(uint32_t mapFileId, const uint32_t position[2], uint32_t facing, uint32_t mapValue,
                       bool confirm);

// ---- The clock and the notice builder (MissionCliClock.cpp)

// Frees the clock (without a broadcast) and empties the notice builder.
void MissionCliClockReset(MissionContext* context);

// ---- Server settings (MissionCliConfig.cpp)

MissionCliConfig* MissionCliConfigCreate();
void MissionCliConfigDestroy(MissionCliConfig* config); // null is ignored
