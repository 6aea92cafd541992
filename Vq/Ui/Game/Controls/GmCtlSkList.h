// GmCtlSkList.h: the game's grouped skill list (GmCtlSkListProc). The owner window adds skill entries (a
// skill id and a few flag bits; one skill may be added several times), the list sorts them into collapsible
// groups by the player's sort method (account preference SkillListSortMethod), shows them in one of three
// view modes (SkillListViewMode), lets the player pick one entry and shows it on a skill card at its foot
// (not with style GM_CTL_SKILL_LIST_STYLE_NO_CARD). Which groups are open is remembered per user and window
// kind by the skill list context (SkillListContext.h). The game thread.
//
// Used by the deck builder, the skill capture and tome dialogs and the skill vendors.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t GM_CTL_SKILL_LIST_STYLE_NO_CARD = 0x1000;

// Which stored group states apply (message SET_PREF_TYPE); GM_CTL_SKILL_LIST_PREF_TYPES keeps none: every
// group shows open.
enum : uint32_t {
    SKILL_LIST_PREF_TYPE_CAPTURE = 0,
    SKILL_LIST_PREF_TYPE_DECK = 1,
    SKILL_LIST_PREF_TYPE_TOME = 2,
    SKILL_LIST_PREF_TYPE_LEARN = 3,
    SKILL_LIST_PREF_TYPE_UNLOCK = 4,
    GM_CTL_SKILL_LIST_PREF_TYPES = 5,
};

constexpr uint32_t SKILL_LIST_SORT_METHODS = 8;
constexpr uint32_t SKILL_LIST_VIEW_MODES = 3;

// Entry flag bits; other bits are carried unchanged.
enum : uint32_t {
    SKILL_LIST_ENTRY_DESATURATED = 0x1, // drawn grey (owners set it for skills already known)
    SKILL_LIST_ENTRY_TAG_903 = 0x2,     // tag text 903 (wins over 904)
    SKILL_LIST_ENTRY_TAG_904 = 0x4,     // tag text 904
};

struct SkillListEntryData {
    uint32_t skillId; // nonzero, below 65,536
    uint32_t flags;   // SKILL_LIST_ENTRY_...
};

struct SkillListSelection {
    uint32_t skillId; // both 0 when nothing is selected
    uint32_t flags;
};

// Control messages (FrameSendMsg).
enum : unsigned {
    GM_CTL_SKILL_LIST_MSG_CLEAR = 85,           // removes every group and entry
    GM_CTL_SKILL_LIST_MSG_ADD = 86,             // msg: const SkillListEntryData*
    GM_CTL_SKILL_LIST_MSG_REMOVE = 87,          // msg: skill id; one copy (a skill not listed is ignored)
    GM_CTL_SKILL_LIST_MSG_IS_EMPTY = 88,        // result: uint32_t*, 1 without groups
    GM_CTL_SKILL_LIST_MSG_GET_SELECTION = 89,   // result: SkillListSelection*
    GM_CTL_SKILL_LIST_MSG_COPY_COUNT = 90,      // msg: skill id; result: uint32_t*
    GM_CTL_SKILL_LIST_MSG_SELECT = 91,          // msg: skill id; selects its first copy, if listed
    GM_CTL_SKILL_LIST_MSG_SET_AGENT = 92,       // msg: agent id (0: none)
    GM_CTL_SKILL_LIST_MSG_SET_FLAGS = 93,       // msg: refresh flags
    GM_CTL_SKILL_LIST_MSG_SET_PREF_TYPE = 94,   // msg: SKILL_LIST_PREF_TYPE_... or GM_CTL_SKILL_LIST_PREF_TYPES
    GM_CTL_SKILL_LIST_MSG_SET_HEADER = 95,      // msg: const wchar* coded text
};

// Broadcast when the player chooses a sealed-deck scope in a list's menu: the sealed deck of the
// preferences with that scope, eight uint32_t {seed, count, C0..C4, scope} (msg: a pointer to them). Why this
// number: it is one the shared UI message table leaves unused, so no other window reads it.
constexpr uint32_t GM_CTL_SKILL_LIST_UI_MSG_SEALED_SETTINGS = 0x10000195;

// Notifications to the parent (FrameNotify).
enum : unsigned {
    GM_CTL_SKILL_LIST_NOTIFY_DRAG_SIZE = 7,  // lparam: float[2], preset 56 x 56; the parent may change it
    GM_CTL_SKILL_LIST_NOTIFY_DRAG_ALLOW = 8, // lparam: uint32_t*, preset 0; nonzero lets the skill be dragged
    GM_CTL_SKILL_LIST_NOTIFY_SELECTION = 9,  // wparam: const SkillListSelection* (all zero: cleared)
};

// Children by code.
enum : uint32_t {
    GM_CTL_SKILL_LIST_CHILD_VIEW = 0,
    GM_CTL_SKILL_LIST_CHILD_SEALED_MENU = 1,
    GM_CTL_SKILL_LIST_CHILD_SORT_MENU = 2,
    GM_CTL_SKILL_LIST_CHILD_VIEW_MENU = 3,
    GM_CTL_SKILL_LIST_CHILD_CARD = 4,
    GM_CTL_SKILL_LIST_CHILD_HEADER = 5,
};

int32_t GmCtlSkListProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
