// PrefLocal.h: the preference tables' rows, the store's internal sets for the block reader and the local
// copy, and the seams through which the store reaches the frames, the clock, timers and the senders.
#pragma once

#include "Vq/Pref/Pref.h"

// ---- Tables ----

enum EPrefClamp : uint8_t {
    PREF_CLAMP_NONE,
    PREF_CLAMP_RANGE,    // outside min..max becomes min
    PREF_CLAMP_MIN,      // below min becomes min
    PREF_CLAMP_LANGUAGE, // 17 or 0..10 kept, else the system's language; 7 becomes 0
    PREF_CLAMP_LANGUAGE_AUDIO,
    PREF_CLAMP_MOBILE_UI_SCALE, // -1..2 kept, else 2
};
constexpr uint32_t PREF_VALUE_IN_RANGE = 1; // a client's value must already lie in range
constexpr uint32_t PREF_STRING_EXACT = 1;   // compare exactly, else ignoring ASCII case

struct PrefEnumInfo {
    const wchar* name;
    uint32_t count;
    const int32_t* values;
    uint32_t key;
    uint32_t location;
};
struct PrefFlagInfo {
    const wchar* name; // null for the modules' own flags, which are never local
    uint32_t key;
    uint32_t location;
};
struct PrefStringInfo {
    const wchar* name;
    uint32_t compare;
    bool filtered; // SlotOrder: passed through the slot-order filter
    uint32_t key;
    uint32_t location;
};
struct PrefValueInfo {
    const wchar* name;
    uint32_t flags;
    uint32_t key;
    uint32_t location;
    EPrefClamp clamp;
    int32_t min, max;
    bool mapped;
};
struct PrefWindowInfo {
    uint32_t key;
    uint32_t location;
    uint32_t visible; // visible by default
};

extern const PrefEnumInfo s_enumInfo[PREF_ENUMS];
extern const PrefFlagInfo s_flagInfo[PREF_FLAGS];
extern const PrefStringInfo s_stringInfo[PREF_STRINGS];
extern const PrefValueInfo s_valueInfo[PREF_VALUES];
extern const PrefWindowInfo s_windowInfo[PREF_WINDOWS];

// A mapped value and the code it is stored as.
using PrefMapping = PrValuePair;

uint32_t PrefClamp(uint32_t pref, uint32_t value); // the row's clamp procedure (the value itself for none)
PrWindow PrefDefaultWindow(uint32_t pref);
bool PrefWindowEqual(const PrWindow& a, const PrWindow& b); // flags, coordinates to the nearest integer
// The slot-order filter: keeps what the account's character-slot order may hold.
void PrefFilterSlotOrder(const wchar* text, wchar* dest);
// The defaults of each location.
void PrefApplyAccountDefaults();
void PrefApplyCharacterDefaults();
void PrefApplyLocalDefaults();

// ---- Internal sets: no range check beyond the clamp, dirty marks the location when true ----

void PrefSetEnumIndex(uint32_t pref, uint32_t index, bool dirty);
void PrefSetFlagInternal(uint32_t pref, uint32_t value, bool dirty);
void PrefSetStringInternal(uint32_t pref, const wchar* text, bool dirty);
void PrefSetValueInternal(uint32_t pref, uint32_t value, bool dirty);
void PrefSetValueByCode(uint32_t pref, uint32_t code, bool dirty);
uint32_t PrefCodeOfValue(uint32_t pref); // the stored value's code
void PrefSetWindowInternal(uint32_t pref, const PrWindow& record, bool dirty, bool broadcast);
void PrefSetKeysInternal(const uint32_t* keys);
uint32_t* PrefKeys();

// ---- Blocks and the local copy ----

unsigned PrefBlockWrite(uint32_t location, uint8_t* dest, unsigned destBytes);
bool PrefBlockRead(uint32_t location, uint32_t bytes, const uint8_t* data);
void PrefLocalLoad();
bool PrefLocalWrite(); // false when the profile could not be saved (logged)

// ---- Seams ----

struct PrefSeams {
    void (*broadcast)(uint32_t msgId, const PrefMsg* msg);
    void (*setTimer)(uint32_t delayMs, uint32_t location); // the flush timer of location after delayMs
    void (*killTimer)(uint32_t location);
    uint32_t (*nowMs)();
    unsigned (*isPlayback)();
    uint32_t (*sendAccount)(unsigned bytes, const void* data);
    uint32_t (*sendCharacter)(unsigned bytes, const void* data);
    void (*setKeyRemap)(const uint32_t* keys); // 117 entries
    // The adapter's capability word and video memory in MB; false when there is no adapter.
    bool (*getAdapter)(uint32_t* flags, uint32_t* videoMemoryMb);
    uint32_t (*accountTerritory)();
    // The mapping table of a mapped value row (the user interface's).
    void (*getMapping)(uint32_t pref, const PrefMapping** table, unsigned* count);
    const wchar* localCopyPath; // the archive path of file 3 by default
};
const PrefSeams& PrefGetSeams();
void PrefSetSeams(const PrefSeams* seams); // null: the real ones
void PrefResetForTest();                   // back to uninitialised, every value zero, unhooked from below
void PrefFlushTimer(uint32_t location);    // what the flush timer of location does
