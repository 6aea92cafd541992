// PrefStore.cpp: the current values, their reads and writes with broadcasts, the delayed saves of each
// location, and the lifecycle.
#include "Vq/Pref/PrefLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Base/Rtl/Str.h"
#include "Vq/AgentView/AvModules.h"
#include "Vq/Char/Cli/ChCliModules.h"
#include "Vq/Param/Param.h"

#include <cmath>
#include <cstring>
#include <initializer_list>

namespace {

// Marks a location with no save scheduled. As the largest uint32_t, it loses every comparison in
// PrMarkDirty, so the first change's own delay is always taken.
constexpr uint32_t NO_DELAY = 0xFFFFFFFF;
constexpr uint32_t s_delay[2] = {3000, 30000}; // ms by volatility: ordinary, window placements

struct CodeEntry {
    uint32_t key, code;
};

// Enums are held as indices into their row's value table, not as the values themselves. A flag
// keeps whatever nonzero number it was set with, so callers may only test it for zero.
struct PrefState {
    uint32_t initialized;
    uint32_t enumIndex[PREF_ENUMS];
    uint32_t flags[PREF_FLAGS];
    wchar strings[PREF_STRINGS][PREF_STRING_CHARS];
    uint32_t values[PREF_VALUES];
    PrWindow windows[PREF_WINDOWS];
    uint32_t keys[PREF_KEYS];
    // The stored codes of mapped value rows whose code differs from their value, by value key.
    CodeEntry codes[PREF_VALUES];
    unsigned codeCount;
    // One bit per location, 1 << location. The dirty bit means there is something to save, and the
    // pending bit means firstChangeMs holds the time of the first unsaved change. PrMarkDirty sets
    // both and ClearFlush clears both.
    uint32_t dirtyFlags, pendingFlags;
    uint32_t firstChangeMs[PREF_LOCATION_COUNT];
    uint32_t flushDelay[PREF_LOCATION_COUNT];
};
PrefState s_pref;

// The public reads and writes go through these checks before they index an array. The internal
// sets do not, so their callers must pass a row number within the table.
void CheckInitialized() {
    if (!s_pref.initialized) ASSERT_TEXT("s_initialized");
}
void CheckEnum(uint32_t pref) {
    CheckInitialized();
    if (pref >= PREF_ENUMS) ASSERT_TEXT("pref < PREF_ENUMS");
}
void CheckFlag(uint32_t pref) {
    CheckInitialized();
    if (pref >= PREF_FLAGS) ASSERT_TEXT("pref < PREF_FLAGS");
}
void CheckString(uint32_t pref) {
    CheckInitialized();
    if (pref >= PREF_STRINGS) ASSERT_TEXT("pref < PREF_STRINGS");
}
void CheckValue(uint32_t pref) {
    CheckInitialized();
    if (pref >= PREF_VALUES) ASSERT_TEXT("pref < PREF_VALUES");
}
void CheckWindow(uint32_t pref) {
    CheckInitialized();
    if (pref >= PREF_WINDOWS) ASSERT_TEXT("pref < PREF_WINDOWS");
}

// The message lives on this stack frame, so a receiver may use the pointer only during the call.
// The setters broadcast after storing, so a receiver that reads the store back sees the new value.
void Broadcast(uint32_t msgId, uint32_t pref, uintptr_t payload) {
    const PrefMsg msg = {pref, payload};
    PrefGetSeams().broadcast(msgId, &msg);
}

void MarkRow(uint32_t location, uint32_t volatility) {
    PrMarkDirty(location, volatility);
}

// ---- The code map ----

CodeEntry* FindCode(uint32_t key) {
    for (unsigned i = 0; i < s_pref.codeCount; ++i)
        if (s_pref.codes[i].key == key) return &s_pref.codes[i];
    return nullptr;
}

// Keeps at most one entry per key, and none when code and value agree, because PrefCodeOfValue
// then falls back to the value. With value 3 and code 7 the entry {key, 7} is kept; a later value
// 3 with code 3 removes it.
void KeepCode(uint32_t key, uint32_t value, uint32_t code) {
    CodeEntry* entry = FindCode(key);
    if (code == value) {
        // The last entry moves into the gap, so the order of entries means nothing, and a
        // CodeEntry pointer must not be held across a call.
        if (entry) *entry = s_pref.codes[--s_pref.codeCount];
        return;
    }
    if (!entry) entry = &s_pref.codes[s_pref.codeCount++];
    *entry = {key, code};
}

void Mapping(uint32_t pref, const PrefMapping** table, unsigned* count) {
    *table = nullptr;
    *count = 0;
    PrefGetSeams().getMapping(pref, table, count);
    if (!*table) ASSERT_TEXT("mappingPtr");
    if (!*count) ASSERT_TEXT("tableSize");
}

// ---- Flush timers ----

void ClearFlush(uint32_t location) {
    // Killing the timer matters as much as clearing the bits: PrefFlushTimer asserts that some
    // location is dirty, which a leftover timer could violate after an early flush.
    const uint32_t bit = 1u << location;
    PrefGetSeams().killTimer(location);
    s_pref.flushDelay[location] = NO_DELAY;
    s_pref.dirtyFlags &= ~bit;
    s_pref.pendingFlags &= ~bit;
    s_pref.firstChangeMs[location] = PrefGetSeams().nowMs();
}

} // namespace

// ---- Internal sets ----

void PrefSetEnumIndex(uint32_t pref, uint32_t index, bool dirty) {
    // An unchanged index returns before marking or broadcasting, so setting the same value again
    // neither schedules a save nor wakes the frames. The index is not bounded here; PrGetEnum
    // later uses it to read the row's value table.
    if (s_pref.enumIndex[pref] == index) return;
    s_pref.enumIndex[pref] = index;
    if (dirty) MarkRow(s_enumInfo[pref].location, 0);
    Broadcast(PREF_MSG_ENUM, pref, index);
}

void PrefSetFlagInternal(uint32_t pref, uint32_t value, bool dirty) {
    // Compares truth, not numbers: with 4 stored, setting 1 changes nothing and PrGetFlag still
    // returns 4.
    if (!s_pref.flags[pref] == !value) return;
    s_pref.flags[pref] = value;
    if (dirty) MarkRow(s_flagInfo[pref].location, 0);
    Broadcast(PREF_MSG_FLAG, pref, value);
}

void PrefSetStringInternal(uint32_t pref, const wchar* text, bool dirty) {
    const PrefStringInfo& info = s_stringInfo[pref];
    wchar filtered[PREF_STRING_CHARS];
    if (info.filtered) {
        PrefFilterSlotOrder(text, filtered);
        text = filtered;
    }
    // Why 254: a block stores a string's length as one byte holding characters + 1, so longer texts
    // could not travel to the server and back.
    wchar stored[PREF_STRING_CHARS - 1];
    StrCopy(stored, text, arrsize(stored));
    // The comparison uses the filtered and shortened text, so a long string set twice counts as
    // unchanged the second time. For rows without PREF_STRING_EXACT a change of case alone is
    // dropped and the old spelling stays. Strings send no broadcast.
    const bool same = (info.compare & PREF_STRING_EXACT) ? !StrCmp(stored, s_pref.strings[pref])
                                                         : !StrCmpI(stored, s_pref.strings[pref]);
    if (same) return;
    StrCopy(s_pref.strings[pref], stored, PREF_STRING_CHARS);
    if (dirty) MarkRow(info.location, 0);
}

void PrefSetValueInternal(uint32_t pref, uint32_t value, bool dirty) {
    const PrefValueInfo& info = s_valueInfo[pref];
    // Clamping comes first, so the comparison, the mapping lookup and the stored value all see the
    // same number. This set does not broadcast; PrSetValue does that for client writes.
    value = PrefClamp(pref, value);
    if (value == s_pref.values[pref]) return;
    if (info.mapped) {
        const PrefMapping* table;
        unsigned count;
        Mapping(pref, &table, &count);
        const PrefMapping* found = nullptr;
        for (unsigned i = 0; i < count && !found; ++i)
            if ((uint32_t)table[i].value == value) found = &table[i];
        // A mapped value must appear in its row's table, since otherwise it would have no code to
        // be saved under. The code is recorded before the value so that the two stay in step.
        if (!found) ASSERT_TEXT("mappingPtr != mappingTerm");
        KeepCode(info.key, value, (uint32_t)found->code);
    }
    s_pref.values[pref] = value;
    if (dirty) MarkRow(info.location, 0);
}

void PrefSetValueByCode(uint32_t pref, uint32_t code, bool dirty) {
    if (s_valueInfo[pref].mapped) {
        const PrefMapping* table;
        unsigned count;
        Mapping(pref, &table, &count);
        // An unknown code falls back to the table's first value. With the eight-entry table that
        // maps 0..7 to themselves, code 9 gives value 0. From here on the variable code holds a
        // value, which PrefSetValueInternal clamps and maps again.
        uint32_t value = (uint32_t)table[0].value;
        for (unsigned i = 0; i < count; ++i)
            if ((uint32_t)table[i].code == code) {
                value = (uint32_t)table[i].value;
                break;
            }
        code = value;
    }
    PrefSetValueInternal(pref, code, dirty);
}

// Gives what the local copy stores: the kept code if it differs from the value, else the value
// itself, which is also right for unmapped rows.
uint32_t PrefCodeOfValue(uint32_t pref) {
    const CodeEntry* entry = FindCode(s_valueInfo[pref].key);
    return entry ? entry->code : s_pref.values[pref];
}

void PrefSetWindowInternal(uint32_t pref, const PrWindow& record, bool dirty, bool broadcast) {
    // Equality rounds coordinates to the nearest integer, so a move from 10.2 to 10.4 is ignored
    // and the old record stays.
    if (PrefWindowEqual(record, s_pref.windows[pref])) return;
    s_pref.windows[pref] = record;
    // Volatility 1 selects the 30-second delay, so dragging a window about does not cause a save
    // every few seconds.
    if (dirty) MarkRow(s_windowInfo[pref].location, 1);
    // The payload points into the store, not at the caller's record, so its contents change with
    // the next set of this window.
    if (broadcast) Broadcast(PREF_MSG_WINDOW, pref, (uintptr_t)&s_pref.windows[pref]);
}

// Only copies. The caller marks the account location and hands the keys to the frames, as
// PrSetKeys does.
void PrefSetKeysInternal(const uint32_t* keys) {
    MemCopy(s_pref.keys, keys, sizeof(s_pref.keys));
}

uint32_t* PrefKeys() {
    return s_pref.keys;
}

// ---- Reads ----

uint32_t PrGetEnumIndex(uint32_t pref) {
    CheckEnum(pref);
    return s_pref.enumIndex[pref];
}

int32_t PrGetEnum(uint32_t pref) {
    CheckEnum(pref);
    return s_enumInfo[pref].values[s_pref.enumIndex[pref]];
}

uint32_t PrGetFlag(uint32_t pref) {
    CheckFlag(pref);
    return s_pref.flags[pref];
}

const wchar* PrGetString(uint32_t pref) {
    CheckString(pref);
    return s_pref.strings[pref];
}

uint32_t PrGetValue(uint32_t pref) {
    CheckValue(pref);
    return s_pref.values[pref];
}

void PrGetWindow(uint32_t pref, PrWindow* record) {
    CheckWindow(pref);
    ASSERT(record);
    *record = s_pref.windows[pref];
}

uint32_t PrIsWindowVisible(uint32_t pref) {
    CheckWindow(pref);
    return s_pref.windows[pref].flags & 1;
}

uint32_t PrGetWindowFlag6(uint32_t pref) {
    CheckWindow(pref);
    return (s_pref.windows[pref].flags >> 6) & 1;
}

uint32_t PrIsWindowDefault(uint32_t pref) {
    CheckWindow(pref);
    return PrefWindowEqual(s_pref.windows[pref], PrefDefaultWindow(pref));
}

const uint32_t* PrGetKeys() {
    CheckInitialized();
    return s_pref.keys;
}

namespace {
// Record bit <- placement bit, in both directions.
constexpr uint8_t WINDOW_BITS[][2] = {{1, 0}, {2, 1}, {5, 2}, {4, 3}, {3, 4}, {6, 5}};
} // namespace

// Bit 0, visibility, has no counterpart in a placement and is taken from the stored window.
// Placement flags 0x06 set record bits 2 and 5, giving 0x24, or 0x25 if the window is visible.
void PrWindowFromFrame(uint32_t pref, const PrFramePlacement* placement, PrWindow* record) {
    if (!record) ASSERT_TEXT("window");
    CheckWindow(pref);
    ASSERT(placement);
    record->flags = s_pref.windows[pref].flags & 1;
    for (const auto& bits : WINDOW_BITS)
        if (placement->flags & (1u << bits[1])) record->flags |= 1u << bits[0];
    record->a = placement->f[0];
    // The two structures order their coordinates differently: b pairs with f[3] and d with f[1].
    // PrWindowToFrame must use the same pairs or a round trip would swap them.
    record->b = placement->f[3];
    record->c = placement->f[2];
    record->d = placement->f[1];
}

void PrWindowToFrame(const PrWindow* record, PrFramePlacement* placement) {
    if (!placement) ASSERT_TEXT("position");
    ASSERT(record);
    *placement = {};
    // Visibility is dropped on the way out: record flags 0x25 become placement flags 0x06.
    // Placement bits outside WINDOW_BITS stay zero.
    for (const auto& bits : WINDOW_BITS)
        if (record->flags & (1u << bits[0])) placement->flags |= 1u << bits[1];
    placement->f[0] = record->a;
    placement->f[3] = record->b;
    placement->f[2] = record->c;
    placement->f[1] = record->d;
}

uint32_t PrGetChatLanguageMode() {
    CheckInitialized();
    const uint32_t territory = PrefGetSeams().accountTerritory();
    // The territory overrides the player's flags, so in 5 and 6 the answer is 3 whatever
    // PrSetChatLanguageMode stored. Otherwise flag 2 wins over flag 3, and neither set means mode
    // 1.
    if (territory == 5 || territory == 6) return 3;
    if (s_pref.flags[2]) return 2;
    return s_pref.flags[3] ? 0 : 1;
}

uint32_t PrGetPostProcessMask() {
    CheckInitialized();
    // Bits 0, 2, 3 and 4 are always on; the flags add the others. With all three set the mask is
    // 0x7F.
    uint32_t mask = 0x1D;
    if (s_pref.flags[PREF_FLAG_POST_PROC_BLOOM_HD]) mask |= 0x02;
    if (s_pref.flags[PREF_FLAG_POST_PROC_FXAA]) mask |= 0x20;
    if (s_pref.flags[PREF_FLAG_POST_PROC_SSAO]) mask |= 0x40;
    return mask;
}

// ---- Writes by client code ----

void PrSetEnum(uint32_t pref, int32_t value) {
    CheckEnum(pref);
    const PrefEnumInfo& info = s_enumInfo[pref];
    if (!info.count) ASSERT_TEXT("tableCount");
    // A value missing from the table selects index 0. If a value occurs twice, the last match
    // wins, as the loop does not stop.
    uint32_t index = 0;
    for (uint32_t i = 0; i < info.count; ++i)
        if (info.values[i] == value) index = i;
    PrefSetEnumIndex(pref, index, true);
}

void PrSetFlag(uint32_t pref, uint32_t value) {
    CheckFlag(pref);
    PrefSetFlagInternal(pref, value, true);
}

void PrSetString(uint32_t pref, const wchar* text) {
    CheckString(pref);
    if (!text) ASSERT_TEXT("string");
    PrefSetStringInternal(pref, text, true);
}

void PrSetValue(uint32_t pref, uint32_t value) {
    CheckValue(pref);
    if (s_valueInfo[pref].flags & PREF_VALUE_IN_RANGE) {
        const uint32_t clamped = PrefClamp(pref, value);
        if (clamped != value) {
            LogMsg(LOG_ERROR, "Pref: Client value out of range (pref: %u, value: %u, clamped: %u)", pref,
                   value, clamped);
            ASSERT_TEXT("clampedValue == clientValue");
        }
    }
    PrefSetValueInternal(pref, value, true);
    // Sent even when the value did not change, unlike the enum and flag broadcasts. It carries the
    // stored value, so receivers see the clamped number rather than the one passed in.
    Broadcast(PREF_MSG_VALUE, pref, s_pref.values[pref]);
}

void PrSetWindow(uint32_t pref, const PrWindow* record) {
    CheckWindow(pref);
    ASSERT(record);
    PrefSetWindowInternal(pref, *record, true, true);
}

void PrSetWindowVisible(uint32_t pref, uint32_t visible) {
    CheckWindow(pref);
    // Works on a copy, because PrefSetWindowInternal compares its argument with the stored record;
    // editing that record in place would look like no change and skip the save and the broadcast.
    PrWindow record = s_pref.windows[pref];
    record.flags = visible ? record.flags | 1 : record.flags & ~1u;
    PrefSetWindowInternal(pref, record, true, true);
}

void PrResetWindow(uint32_t pref) {
    CheckWindow(pref);
    PrefSetWindowInternal(pref, PrefDefaultWindow(pref), true, true);
}

void PrSetKeys(uint32_t count, const uint32_t* keys) {
    CheckInitialized();
    if (count != PREF_KEYS) ASSERT_TEXT("count == PREF_KEYS");
    ASSERT(keys);
    // Compares the whole table, so one changed key saves and remaps all of them, and an identical
    // table does neither.
    if (!memcmp(keys, s_pref.keys, sizeof(s_pref.keys))) return;
    PrefSetKeysInternal(keys);
    PrMarkDirty(PREF_LOCATION_ACCT, 0);
    PrefGetSeams().setKeyRemap(s_pref.keys);
}

// Mode 2 sets flag 2, mode 0 sets flag 3, and any other mode clears both, which reads back as 1.
void PrSetChatLanguageMode(uint32_t mode) {
    CheckInitialized();
    PrefSetFlagInternal(2, mode == 2, true);
    PrefSetFlagInternal(3, mode == 0, true);
}

// ---- Saving ----

void PrMarkDirty(uint32_t location, uint32_t volatility) {
    if (location >= PREF_LOCATION_COUNT) ASSERT_TEXT("location < PREF_LOCATION_COUNT");
    if (volatility >= arrsize(s_delay)) ASSERT_TEXT("volatility < arrsize(s_delay)");
    const PrefSeams& seams = PrefGetSeams();
    // During playback values still change in memory, but nothing is marked or scheduled, so a
    // recording cannot overwrite saved preferences.
    if (seams.isPlayback()) return;
    const uint32_t bit = 1u << location;
    const uint32_t now = seams.nowMs();
    uint32_t elapsed = 0;
    if (s_pref.pendingFlags & bit) {
        // Unsigned subtraction stays correct when the millisecond clock wraps past zero between
        // the two readings.
        elapsed = now - s_pref.firstChangeMs[location];
    } else {
        s_pref.pendingFlags |= bit;
        s_pref.firstChangeMs[location] = now;
    }
    // The delay counts from the first unsaved change, not the latest. Ordinary changes at 0 and
    // 1000 ms give delays of 3000 and then 2000, both ending at 3000 ms. An ordinary change 10
    // seconds after a window move has no time remaining and is flushed with delay 0.
    const uint32_t remaining = elapsed < s_delay[volatility] ? s_delay[volatility] - elapsed : 0;
    // The smaller delay wins, so a window move cannot stretch the shorter wait already set for an
    // ordinary change.
    const uint32_t delay = remaining < s_pref.flushDelay[location] ? remaining : s_pref.flushDelay[location];
    seams.killTimer(location);
    seams.setTimer(delay, location);
    s_pref.flushDelay[location] = delay;
    s_pref.dirtyFlags |= bit;
}

void PrefFlushTimer(uint32_t location) {
    if (!s_pref.dirtyFlags) ASSERT_TEXT("s_dirtyFlags != 0");
    const bool dirty = (s_pref.dirtyFlags >> location) & 1;
    switch (location) {
    case PREF_LOCATION_ACCT:
    case PREF_LOCATION_CHAR:
        // If the block is not written, the bits and the first-change time stay, so the location
        // still counts as unsaved and the next PrMarkDirty measures from the old time.
        if (dirty && PrWriteBlock(location)) ClearFlush(location);
        break;
    case PREF_LOCATION_LOCAL:
        if (dirty) {
            PrefLocalWrite();
            ClearFlush(location);
        }
        break;
    default:
        ASSERT_NO_CASE(location);
    }
}

// Saves the local copy at once instead of waiting for its timer. It may be called before
// initialisation or with nothing unsaved, and then does nothing.
void PrFlushLocal() {
    if (!s_pref.initialized || !(s_pref.dirtyFlags & (1u << PREF_LOCATION_LOCAL))) return;
    if (PrefGetSeams().isPlayback()) return;
    PrefLocalWrite();
    ClearFlush(PREF_LOCATION_LOCAL);
}

// ---- Lifecycle ----

namespace {

// Without broadcast the defaults are written directly, past the equality test, so even differences
// below a whole coordinate are reset. Neither path marks anything dirty.
void ResetWindows(bool broadcast) {
    for (uint32_t pref = 0; pref < PREF_WINDOWS; ++pref) {
        if (broadcast)
            PrefSetWindowInternal(pref, PrefDefaultWindow(pref), false, true);
        else
            s_pref.windows[pref] = PrefDefaultWindow(pref);
    }
}

} // namespace

void PrInitialize() {
    if (s_pref.initialized) ASSERT_TEXT("!s_initialized");
    // Set before the rest because PrefLocalLoad reads current values through the checked PrGet
    // functions.
    s_pref.initialized = 1;
    const uint32_t now = PrefGetSeams().nowMs();
    for (uint32_t location = 0; location < PREF_LOCATION_COUNT; ++location) {
        // Must precede any PrMarkDirty: a zeroed flushDelay would win the minimum and make the
        // first save immediate.
        s_pref.flushDelay[location] = NO_DELAY;
        s_pref.firstChangeMs[location] = now;
    }
    s_pref.dirtyFlags = s_pref.pendingFlags = 0;
    ResetWindows(true);
    PrefApplyAccountDefaults();
    PrefApplyCharacterDefaults();
    // The defaults come before the local copy, because PrefLocalLoad passes the current value as
    // the fallback for each name the profile lacks.
    PrefApplyLocalDefaults();
    PrefLocalLoad();
    // The character module below reaches the store through its table of the modules above it.
    g_charCliModuleHooks.prefLoadCharacter = PrLoadCharacter;
    g_charCliModuleHooks.prefSetValue = PrSetValue;
    g_charCliModuleHooks.prefSetFlag = PrSetFlag;
    g_avModuleHooks.prefGetFlag = PrGetFlag;
    // Applied after the local copy so that the parameter overrides the saved size. Passing false
    // for dirty means the override does not schedule a save by itself.
    if (ParamGetFlag(PARAM_UISIZENORMAL)) {
        for (uint32_t i = 0; i < s_enumInfo[PREF_ENUM_UI_SCALE].count; ++i)
            if (s_enumInfo[PREF_ENUM_UI_SCALE].values[i] == 0) PrefSetEnumIndex(PREF_ENUM_UI_SCALE, i, false);
        PrefSetValueInternal(PREF_VALUE_MOBILE_UI_SCALE, 2, false);
    }
}

void PrResetAccount() {
    CheckInitialized();
    // Drops unsaved account and character changes rather than sending them, so the old account's
    // timers cannot fire on the defaults set below. The local location keeps its pending save.
    for (uint32_t location : {PREF_LOCATION_ACCT, PREF_LOCATION_CHAR}) ClearFlush(location);
    ResetWindows(false);
    PrefApplyAccountDefaults();
    PrefApplyCharacterDefaults();
}

void PrLoadAccount(uint32_t bytes, const void* data) {
    CheckInitialized();
    if (!bytes && data) ASSERT_TEXT("bytes || !data");
    PrReadBlock(PREF_LOCATION_ACCT, bytes, data);
    // Reading keys into the store does not reach the frames, so the remap table is handed over
    // after the block is read.
    PrefGetSeams().setKeyRemap(s_pref.keys);
}

void PrLoadCharacter(uint32_t bytes, const void* data) {
    CheckInitialized();
    if (!bytes && data) ASSERT_TEXT("bytes || !data");
    // Window 96 is hidden before the new character's block is read. The frames are told, but
    // nothing is marked, so hiding it does not cause a save.
    if (s_pref.windows[96].flags & 1) {
        PrWindow hidden = s_pref.windows[96];
        hidden.flags &= ~1u;
        PrefSetWindowInternal(96, hidden, false, true);
    }
    PrReadBlock(PREF_LOCATION_CHAR, bytes, data);
}

void PrefResetForTest() {
    // Zeroes initialized as well, so PrInitialize can run again without tripping its assertion.
    s_pref = PrefState{};
    // The modules below reach the store only while it is initialised: a reset store must not be asked.
    if (g_charCliModuleHooks.prefLoadCharacter == PrLoadCharacter) g_charCliModuleHooks.prefLoadCharacter = nullptr;
    // Each hook is cleared only if it still points at this store, so a replacement installed by a
    // test survives.
    if (g_charCliModuleHooks.prefSetValue == PrSetValue) g_charCliModuleHooks.prefSetValue = nullptr;
    if (g_charCliModuleHooks.prefSetFlag == PrSetFlag) g_charCliModuleHooks.prefSetFlag = nullptr;
    if (g_avModuleHooks.prefGetFlag == PrGetFlag) g_avModuleHooks.prefGetFlag = nullptr;
}
