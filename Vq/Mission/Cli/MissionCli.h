// MissionCli.h: the mission module's answers about the current map (kind, mission, district, player,
// privileges, chapters open to the account, server time), its server settings and client features, and the
// requests the interface makes of it. The game thread; with no mission state in the current property context
// every getter answers "none" (map kind 2, mission MISSIONS, 0 for flags and ids).
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

constexpr unsigned MISSION_CHARACTER_ID_BYTES = 16;
constexpr unsigned MISSION_PLAYER_NAME_CHARS = 20;  // with the terminator
constexpr unsigned MISSION_ACCOUNT_NAME_CHARS = 64; // with the terminator
constexpr uint32_t GAME_TYPES = 17;                 // the "none" of a game type

// ---- The current map (MissionCliApi.cpp)

uint32_t MissionCliGetMap();              // MISSION_MAP_* (Vq/AgentView/AvModules.h)
uint32_t MissionCliGetMission();          // MISSIONS (Vq/Const/ConstMission.h): none
uint32_t MissionCliGetOwnMission();       // the mission last entered as a player, not as an observer
int32_t MissionCliGetDistrictInstance();  // -1: none
uint32_t MissionCliGetDistrictLanguage(); // LANGUAGES: none
uint32_t MissionCliGetPlayerId();         // the local player; 0 before a map
uint32_t MissionCliIsConnected();         // 0/1: the game connection is up
uint32_t MissionCliIsDeveloper();         // 0/1
uint32_t MissionCliIsGameMaster();        // 0/1
uint32_t MissionCliIsObserver();          // 0/1: one-way until the connection's reset
uint32_t MissionCliIsPvpMode();           // 0/1: the map was announced for a PvP character
uint32_t MissionCliIsTravelPending();     // 0/1: a travel request or a game-server connect is pending
uint32_t MissionCliGetMatchSetting();     // message 427's value
// The server's 64-bit time in 100-nanosecond units: the local file time plus the offset 405 or 420 set.
uint64_t MissionCliGetServerTime();

// The current mission's constant data; only while a map is set (a mission of MISSIONS is fatal).
uint32_t MissionCliGetMissionFlags();
uint32_t MissionCliGetMissionType();
uint32_t MissionCliGetGameMapValue(); // the value the server gave the map; on a game map only (asserted)
uint32_t MissionCliGetWorld();
uint32_t MissionCliIsChapter5Mission();  // 0/1
uint32_t MissionCliUseRegionalArt();     // 0/1: the account's home territory is 5 or 6
uint32_t MissionCliIsInternationalMap(); // 0/1
// The game type of a mission entered with mapFlag (0 or nonzero); GAME_TYPES when none fits. mission <
// MISSIONS, else fatal.
uint32_t MissionCliGetGameType(uint32_t mission, uint32_t mapFlag);

// The chapter masks (bit n: chapter n, bit 0 with any other): computed from the account rights on the first
// read after a reset, until message 380 overrides them.
uint32_t MissionCliGetChapterMaskPvm();  // chapters open to an ordinary character: base | added
uint32_t MissionCliGetChapterMaskPvp();  // chapters open to a PvP character
uint32_t MissionCliGetChapterMaskBase(); // the base mask alone
void MissionCliResetChapterMasks();      // account rights may have changed: recompute on the next read

// The character in play and the login, kept for the interface. The pointers live as long as the state; null
// with no state. Setters cut at the buffer's size (the character id is 16 bytes).
const uint8_t* MissionCliGetCharacterId();
void MissionCliSetCharacterId(const uint8_t id[MISSION_CHARACTER_ID_BYTES]);
const wchar* MissionCliGetPlayerName();
void MissionCliSetPlayerName(const wchar* name);
const wchar* MissionCliGetAccountName();
void MissionCliSetAccountName(const wchar* name);

// The reset when the game connection closes: the map state goes back to "no map"; the own mission and map
// kind, the player id, the character id, the account name, the chapter masks and the settings stay.
void MissionCliResetState();

// ---- Server settings and client features (MissionCliConfig.cpp)

enum ClientFeature : unsigned {
    CLIENT_FEATURE_CAMERA_FOLLOWS_PLAYER = 0,
    CLIENT_FEATURE_GAMEPAD = 1,
    CLIENT_FEATURE_GAMEPAD_AUTO_TARGET_SWITCHING = 2,
    CLIENT_FEATURE_MOBILE_HUD = 3,
    CLIENT_FEATURE_ON_SCREEN_KEYBOARD = 4,
    CLIENT_FEATURE_LARGEST_FONTS = 5,
    CLIENT_FEATURE_PLATFORM_NATIVE_LOGIN = 6,
    CLIENT_FEATURE_HD_UI = 7,
    CLIENT_FEATURE_ADVANCED_POST_PROCESSING = 8,
    CLIENT_FEATURE_CHAR_SELF_FOUND_MODE = 9,
    CLIENT_FEATURE_IN_GAME_STORE = 10,
    CLIENT_FEATURES = 11,
};
constexpr unsigned MISSION_CONFIG_NAME_MAX = 127;  // characters of a setting name kept and compared
constexpr unsigned MISSION_CONFIG_SETTINGS = 1024; // settings a table holds; the server's further ones drop

// The value message 389 last set for the name (case-sensitive, cut to MISSION_CONFIG_NAME_MAX characters),
// else def.
uint32_t MissionCliConfigGetInt(const char* name, uint32_t def);
uint32_t MissionCliConfigGetBool(const char* name, uint32_t def); // 0/1
// The feature's switch: its setting when the server sent one, else its built-in default. feature <
// CLIENT_FEATURES, else fatal.
uint32_t ClientFeatureIsEnabled(unsigned feature);

// ---- Map travel and the game-server connection (MissionCliTravel.cpp)

constexpr unsigned MISSION_SERVER_ADDRESS_BYTES = 24; // the login client's game-server address record

// The game-server address of the reconnect record (archive file 11) when a valid one is stored (version,
// build, CRC and at most 10 minutes old), else 24 zero bytes.
void MissionCliGetReconnectAddress(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]);
// The game-server address of the last connect request; 24 zero bytes before one or with no mission state.
void MissionCliGetServerAddress(uint8_t address[MISSION_SERVER_ADDRESS_BYTES]);

// ---- Requests

// Message 139: a new character's name (at most 19 characters), the creation screen's 8-byte value and option
// bits. False, nothing sent, with no game connection or a longer name (an Error line).
bool MissionCliSendCharacterCreate(const wchar* name, const uint8_t value[8], uint32_t flags);
// The interface's languages of use 0 and 1 changed: a language above 10 is ignored; else told to the game
// server (148 or 149) while connected, and the cached mission mask starts afresh (MissionCliManifest.cpp).
void MissionCliSetLanguageUse0(uint32_t language);
void MissionCliSetLanguageUse1(uint32_t language);
