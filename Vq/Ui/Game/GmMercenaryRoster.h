// GmMercenaryRoster.h: the mercenary roster window "MercenaryRoster": eight mercenary slots (heroes 28 to 35)
// shown as doll icons, the playing character stored in a free slot with a chosen chatter, a stored mercenary
// dismissed after its name is typed (the name-confirm dialog). The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr unsigned GM_MERC_SLOTS = 8;
constexpr uint32_t GM_MERC_FIRST_HERO = 28;
constexpr uint32_t GM_MERC_CHATTERS = 14; // 0..13
constexpr unsigned GM_MERC_NAME_CHARS = 20;

enum : uint32_t {
    GM_MERC_CHILD_APPLY = 0,  // dismiss the selected mercenary
    GM_MERC_CHILD_CANCEL = 1,
    GM_MERC_CHILD_RANDOM = 2, // store the player in the selected slot
    GM_MERC_CHILD_PREVIEW = 3,
    GM_MERC_CHILD_SPINNER = 4,
    GM_MERC_CHILD_COST = 5,
    GM_MERC_CHILD_INFO = 6,
    GM_MERC_CHILD_LIST = 7,
    GM_MERC_CHILD_CONFIRM = 8,
};

constexpr unsigned GM_MERC_ITEMS = 5; // the items a mercenary wears, in equipment slots 2 to 6

// A mercenary slot as the hero pool holds it; appearance 0 is a free slot. Each item: composite id in bits
// 0..15 (0: none), dye byte in bits 16..23; dyes: the dye colour words of the same items.
struct GmMercSlot {
    uint32_t appearance;
    wchar name[GM_MERC_NAME_CHARS];
    uint32_t items[GM_MERC_ITEMS];
    uint32_t dyes[GM_MERC_ITEMS];
};
// The doll record that dresses a mercenary in its item of entry (null-free: false for an empty entry).
struct GmDollItem;
bool GmMercDollItem(const GmMercSlot& slot, unsigned entry, GmDollItem* out);

// The window's state (message GM_MERC_MSG_GET_STATE).
struct GmMercState {
    int32_t selected;
    uint32_t chatter;
    uint32_t infoText; // the text id InfoText shows (8 with a mercenary's name)
};
constexpr unsigned GM_MERC_MSG_GET_STATE = 120; // result: GmMercState*
constexpr unsigned GM_MERC_LIST_NOTIFY_CHOSEN = 9; // the list to the window: wparam the slot
// The list's child: the scrolling view "Icons" whose page holds the eight slot icons in a row.
constexpr uint32_t GM_MERC_LIST_CHILD_ICONS = 0;
// The icon of a slot in the list (0 when there is none).
uint32_t GmMercRosterIcon(uint32_t list, uint32_t slot);
// A slot icon's selection mark: result uint32_t* (1 marked).
constexpr unsigned GM_MERC_ICON_MSG_GET_MARK = 110;

// The outside calls, one table tests replace (null restores the real ones).
struct GmMercCalls {
    bool (*slot)(uint32_t hero, GmMercSlot* out); // false when the hero is not in the pool (a free slot)
    const wchar* (*playerName)();                 // the playing character's name; null when none
    void (*store)(uint32_t hero, uint32_t value); // value: the chatter + 1 stores the player; 0 dismisses
    // The playing character: its appearance word (0 none), the item it wears in slot (below 9; 0 none) and
    // the equipment display flags.
    uint32_t (*playerAppearance)();
    uint32_t (*equipped)(uint32_t slot);
    uint32_t (*displayFlags)();
};
GmMercCalls GmMercDefaultCalls();
void GmMercSetCallsForTest(const GmMercCalls* calls);

// The chatter's name (text id) for chatter 0..13.
uint32_t GmMercChatterText(uint32_t chatter);

int32_t GmMercenaryRosterProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The name-confirm dialog: create parameter the name (const wchar*); children 0 prompt, 1 edit, 2 OK
// (enabled exactly while the typed text, normalised, equals the name), 3 cancel. Notifies its parent 7 with
// the name on OK and 8 on cancel, then closes.
enum : unsigned {
    GM_NAME_CONFIRM_NOTIFY_OK = 7,
    GM_NAME_CONFIRM_NOTIFY_CANCEL = 8,
};
int32_t GmNameConfirmProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
