// Pref.h: the client's preferences: 269 rows in five kinds, kept in three locations (the account's block
// on the account server, the character's block, and the local copy in the content archive), read by every
// module, changed with their range rules, announced to the frames and saved some time after a change.
#pragma once

#include "Base/Rtl/Types.h"

#include <cstdint>

// Kinds and their row counts.
enum : uint32_t { PREF_ENUMS = 8, PREF_FLAGS = 109, PREF_STRINGS = 3, PREF_VALUES = 44, PREF_WINDOWS = 105 };
// Locations.
enum : uint32_t {
    PREF_LOCATION_ACCT = 0,
    PREF_LOCATION_CHAR = 1,
    PREF_LOCATION_LOCAL = 2,
    PREF_LOCATION_COUNT = 3,
};
constexpr unsigned PREF_STRING_CHARS = 256; // each string, terminator included
constexpr unsigned PREF_KEYS = 117;         // entries of the key map

// Frame messages broadcast on changes, each with {pref, payload}.
enum : uint32_t {
    PREF_MSG_ENUM = 0x10000140,   // payload: the new index
    PREF_MSG_FLAG = 0x10000141,   // payload: the value
    PREF_MSG_VALUE = 0x10000142,  // payload: the stored value
    PREF_MSG_WINDOW = 0x10000143, // payload: the address of the stored record
};
struct PrefMsg {
    uint32_t pref;
    uintptr_t payload;
};

// Enumeration rows.
enum : uint32_t {
    PREF_ENUM_CHAR_SORT_ORDER,
    PREF_ENUM_MULTI_SAMPLE,
    PREF_ENUM_REFLECTIONS,
    PREF_ENUM_SHADER_QUALITY,
    PREF_ENUM_SHADOW_QUALITY,
    PREF_ENUM_TERRAIN_QUALITY,
    PREF_ENUM_UI_SCALE,
    PREF_ENUM_FPS_LIMIT,
};
// String rows.
enum : uint32_t { PREF_STRING_EMAIL, PREF_STRING_SLOT_ORDER, PREF_STRING_SECURITY_CHARACTER_NAME };
// Value rows.
enum : uint32_t {
    PREF_VALUE_AUTO_TOURN_PARTY_SORT = 0,
    PREF_VALUE_CHAT_STATE = 1,
    PREF_VALUE_CHAT_TAB = 2,
    PREF_VALUE_FLOATER_SCALE = 7,
    PREF_VALUE_FULLSCREEN_GAMMA = 8,
    PREF_VALUE_INVENTORY_BAG = 9,
    PREF_VALUE_LANGUAGE = 10,
    PREF_VALUE_LANGUAGE_AUDIO = 11,
    PREF_VALUE_LAST_DEVICE = 12,
    PREF_VALUE_REFRESH = 13,
    PREF_VALUE_SCREEN_SIZE_X = 14,
    PREF_VALUE_SCREEN_SIZE_Y = 15,
    PREF_VALUE_SKILL_LIST_FILTER_RARITY = 16,
    PREF_VALUE_SKILL_LIST_SORT_METHOD = 17,
    PREF_VALUE_SKILL_LIST_VIEW_MODE = 18,
    PREF_VALUE_SOUND_QUALITY = 19,
    PREF_VALUE_STORAGE_BAG_PAGE = 20,
    PREF_VALUE_TEXTURE_LOD = 21,
    PREF_VALUE_TEX_FILTER_MODE = 22,
    PREF_VALUE_VOL_BACKGROUND = 23,
    PREF_VALUE_VOL_DIALOG = 24,
    PREF_VALUE_VOL_EFFECT = 25,
    PREF_VALUE_VOL_MUSIC = 26,
    PREF_VALUE_VOL_UI = 27,
    PREF_VALUE_VOTE = 28,
    PREF_VALUE_WINDOW_POS_X = 29,
    PREF_VALUE_WINDOW_POS_Y = 30,
    PREF_VALUE_WINDOW_SIZE_X = 31,
    PREF_VALUE_WINDOW_SIZE_Y = 32,
    PREF_VALUE_SEALED_SEED = 33,
    PREF_VALUE_SEALED_COUNT = 34,
    PREF_VALUE_CAMERA_FOV = 35,
    PREF_VALUE_CAMERA_ROTATION_SPEED = 36,
    PREF_VALUE_SCREEN_BORDERLESS = 37,
    PREF_VALUE_VOL_MASTER = 38,
    PREF_VALUE_CLOCK_MODE = 39,
    PREF_VALUE_MOBILE_UI_SCALE = 40,
    PREF_VALUE_GAMEPAD_CURSOR_SPEED = 41,
    PREF_VALUE_LAST_LOGIN_METHOD = 42,
    PREF_VALUE_PREGAME_SCENE = 43,
};
// Named flag rows (the others are the modules' own).
enum : uint32_t {
    PREF_FLAG_LANGUAGE_AUDIO_MATCH_TEXT = 19,
    PREF_FLAG_AUTO_HIDE_UI = 20,
    PREF_FLAG_POST_PROCESS = 44,
    PREF_FLAG_EMAIL_ADDRESS = 45,
    PREF_FLAG_WINDOWED = 46,
    PREF_FLAG_SOUND_EAX = 54,
    PREF_FLAG_SOUND_GLOBAL_FOCUS = 55,
    PREF_FLAG_SOUND_HARDWARE_3D = 56,
    PREF_FLAG_VERTICAL_SYNC = 65,
    PREF_FLAG_SOUND_OPTIMIZE_STEREO = 78,
    PREF_FLAG_NO_LOD = 84,
    PREF_FLAG_HD_UI = 97,
    PREF_FLAG_POST_PROC_BLOOM_HD = 98,
    PREF_FLAG_POST_PROC_FXAA = 99,
    PREF_FLAG_POST_PROC_SSAO = 100,
    PREF_FLAG_SOUND_SOFTWARE_3D = 106,
};

// A window placement: flags (bit 0 visible, 1 default placement, 2..5 anchoring, 6 a further bit) and
// two coordinate pairs.
struct PrWindow {
    uint32_t flags;
    float a, b, c, d;
};
// A frame placement as the toolkit keeps it: flags and four floats.
struct PrFramePlacement {
    uint32_t flags;
    float f[4];
};

// Everything below runs on the game thread; reads and writes before PrInitialize, or with an index beyond
// its kind, are fatal.

// ---- Reads ----
uint32_t PrGetEnumIndex(uint32_t pref);
int32_t PrGetEnum(uint32_t pref);
uint32_t PrGetFlag(uint32_t pref);
const wchar* PrGetString(uint32_t pref); // 256 characters
uint32_t PrGetValue(uint32_t pref);
void PrGetWindow(uint32_t pref, PrWindow* record);
uint32_t PrIsWindowVisible(uint32_t pref);
uint32_t PrGetWindowFlag6(uint32_t pref);
uint32_t PrIsWindowDefault(uint32_t pref);
const uint32_t* PrGetKeys(); // the 117-entry key map
void PrWindowFromFrame(uint32_t pref, const PrFramePlacement* placement, PrWindow* record);
void PrWindowToFrame(const PrWindow* record, PrFramePlacement* placement);
uint32_t PrGetChatLanguageMode();
uint32_t PrGetPostProcessMask();

// Recommended graphics settings for a device. The rule: reflections 2 with hardware transform (capability
// 0x100) and 32 MB, else 0; terrain 1 unless 0x100 and 16 MB, then 3 above 32 MB with 0x8000, else 2;
// shadows 2 above 32 MB, else 1; post-processing with 0x8000, 0x2000000 and 64 MB; texture detail 2 below
// 9 MB, 1 below 17 MB, else 0; forced filtering with anisotropic filtering (0x2, 0x4 or 0x8) unless a
// performance grade is 0; the advanced effects with post-processing when both grades are 2.
struct PrDetectedSettings {
    uint32_t forcedFiltering, postProcess, advancedPostProcess;
    uint32_t reflections, shadowQuality, terrainQuality, textureLod;
};
// The rule over capability flags, video memory in MB and the two performance grades 0..2 (larger as 2).
void PrDetectSettingsFrom(uint32_t caps, uint32_t videoMemoryMb, uint32_t gradeA, uint32_t gradeB,
                          PrDetectedSettings* out);
// fromDevice nonzero with a current graphics device: its metrics 19 (capabilities) and 25 (video memory
// bytes), with 20 and 21 (grades) on the Direct3D 9 interface, the only one that grades its chip (2
// elsewhere); otherwise the first adapter's flags and memory with both grades 2 (no adapter: no capability
// and no memory). The game thread.
void PrDetectSettings(unsigned fromDevice, PrDetectedSettings* out);

// ---- Writes by client code: each marks its location dirty when it changes something ----
void PrSetEnum(uint32_t pref, int32_t value);  // a value not in the row's table selects index 0
void PrSetFlag(uint32_t pref, uint32_t value); // nothing when the truth value is unchanged
void PrSetString(uint32_t pref, const wchar* text);
void PrSetValue(uint32_t pref, uint32_t value); // rows marked in range: an out-of-range value is fatal
void PrSetWindow(uint32_t pref, const PrWindow* record);
void PrSetWindowVisible(uint32_t pref, uint32_t visible);
void PrResetWindow(uint32_t pref);
void PrSetKeys(uint32_t count, const uint32_t* keys); // count must be 117
void PrSetChatLanguageMode(uint32_t mode);

// ---- The game's value lists ----
// A mapped value row's value and the code it is stored as.
struct PrValuePair {
    int32_t value;
    int32_t code;
};
// The provider of the mapped rows' lists that the game windows own (every mapped row but the UI root's row
// 42); it leaves *pairs null and *count 0 for a row it has no list for.
using FPrGameValueLists = void (*)(uint32_t pref, const PrValuePair** pairs, unsigned* count);
// Registered at start, before PrInitialize; null unregisters.
void PrSetGameValueLists(FPrGameValueLists provider);

// ---- Lifecycle ----
void PrInitialize();   // once: defaults, then the local copy (archive file 3) unless "prefresetlocal"
void PrResetAccount(); // before PrLoadAccount: account and character defaults, pending saves dropped
void PrLoadAccount(uint32_t bytes, const void* data);
void PrLoadCharacter(uint32_t bytes, const void* data);
void PrFlushLocal(); // writes the local copy now when it changed (client shut-down)
void PrMarkDirty(uint32_t location, uint32_t volatility); // volatility 0 ordinary, 1 window placements

// ---- Blocks ----
// Builds the block of location (account or character) and sends it; the send's result (0: not sent).
uint32_t PrWriteBlock(uint32_t location);
// Builds the block without sending it; the bytes written (blocks of the account are at most 2048).
constexpr unsigned PREF_BLOCK_MAX_BYTES = 2048;
unsigned PrBuildBlock(uint32_t location, uint8_t* dest, unsigned destBytes);
// Applies a received block; malformed blocks are ignored whole or read up to the first bad section
// (logged at Error). 1 when every section was read.
uint32_t PrReadBlock(uint32_t location, uint32_t bytes, const void* data);
