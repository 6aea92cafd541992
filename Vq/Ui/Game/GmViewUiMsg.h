// GmViewUiMsg.h: the game view's UI messages: the game modules and the windows broadcast them, and the view
// turns them into HUD frames, camera effects, chat lines and dialog openings. The subscriptions made at the
// view's creation, the one dispatch, and the procedures behind the larger rows (speech bubbles, the
// skill-use log, vendors, item moves and splits, salvage and identification, trade). Records the view cannot
// take (a null record, an agent id of 0x1000000 or more, an unknown mode, an empty text, a missing frame)
// are logged at Error, starting with the handler's name, and dropped. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Records of the rows whose senders have no record of their own (32-bit words; texts are coded)

struct GmUiMsgWords {
    uint32_t words[5];
};
// 0x10000017 and the speech-bubble rows: a bubble over agent for milliseconds.
struct GmSpeechRecord {
    uint32_t agent;
    const wchar* text;
    uint32_t milliseconds;
    uint32_t kind; // 0 an agent speaks, 1 a player; nonzero shortens a long text
};
// 0x10000080: a chat line; with flag 0 and kind 1 or 11 also a speech bubble over agent (the character
// module's record of a dialogue text, whose third field is its data).
struct GmChatLineRecord {
    uint32_t kind;
    const wchar* text;
    const wchar* name;
    uint32_t agent;
    uint32_t flag;
};
// 0x10000082: a player's chat line (the character module's record: the player first, the kind last).
struct GmPlayerLineRecord {
    uint32_t player;
    const wchar* text;
    uint32_t kind;
};
// 0x100000b5: a vendor to open.
struct GmVendorRecord {
    uint32_t kind; // 6: the NPC vendor; 8, 9: the big layout
    uint32_t agent;
    uint32_t unused;
    uint32_t open; // nonzero: a new interaction (an existing vendor goes first)
};
// 0x100001a5: move item to (toBag, toSlot); split asks for the amount first.
struct GmItemMoveRecord {
    uint32_t item, toBag, toSlot, split;
};
// 0x100000fd: use the pending kit on item.
struct GmItemUseRecord {
    uint32_t unused;
    uint32_t item;
    uint32_t a, b, c;
};
// 0x1000006f: where the camera's view goes.
struct GmUiMsgCameraQuery {
    MathVec3* eye;
    MathVec3* target;
    float* fov;
};
// The item operation kept between 0x100001a9, 0x10000108 and 0x10000109.
struct GmItemOperation {
    uint32_t item, bag, quantity, slot;
};

// ---- The dispatch

// At the view's creation: the view's UI-message state starts over and the subscriptions are made in their
// order (0x1000012b when observing, 0x10000114 when playing).
void GmViewUiMsgCreate(uint32_t view);
// A UI message (UI_MSG_BASE and up) reached the view: handled and answered into result where the row
// answers; false for an id the view does not handle (the caller passes it on).
bool GmViewUiMsg(uint32_t view, uint32_t msgId, uintptr_t msg, void* result);

// ---- The procedures

// Speech bubble: the bubble over the agent (child 0x2000000 + agent) is made again with the record; refused
// (Error, 0) for an agent of 0x1000000 or more or an empty text. The bubble's id.
uint32_t GmViewShowSpeech(uint32_t view, const GmSpeechRecord& record);
// Skill-use log line (0x10000023..0x10000027, while the skill log is on): "<name> used <skill>" as chat
// message 0x1000007f {5, text}.
void GmViewLogSkillUse(uint32_t msgId, uint32_t agent, uint32_t skill);
// Vendor (0x100000b5): the vendor dialog in its normal or big layout; the frame, 0 when none.
uint32_t GmViewOpenVendor(uint32_t view, const GmVendorRecord& record);
// Item move (0x100001a5): split asks for the amount (GmViewSplitItem), else the whole stack moves.
void GmViewMoveItem(uint32_t view, const GmItemMoveRecord& record);
// The item prompt for a split (child 119) aimed at bag and slot; its frame, 0 when it could not be made.
uint32_t GmViewSplitItem(uint32_t view, uint32_t item, uint32_t bag, uint32_t slot);
// Salvage or identify (0x100000fd) with the pending kit of 0x10000102.
void GmViewItemUse(uint32_t view, const GmItemUseRecord& record);

// The item operation the view keeps (tests and the amount dialogs).
const GmItemOperation& GmViewGetItemOperation();
// The agent of the last NPC interaction (0x100000a5, 0x100000a6, vendors).
uint32_t GmViewGetLastInteractAgent();

// Child codes of the rows.
enum : uint32_t {
    GM_VIEW_CHILD_ANIM_MONITOR = 0,
    GM_VIEW_CHILD_MSG_2 = 2,
    GM_VIEW_CHILD_MSG_3 = 3,
    GM_VIEW_CHILD_ERROR_TEXT = 4,
    GM_VIEW_CHILD_MESSAGE_BOX = 6,
    GM_VIEW_CHILD_MSG_8 = 8,
    GM_VIEW_CHILD_FLASH = 9,
    GM_VIEW_CHILD_ANNOUNCEMENT = 26,
    GM_VIEW_CHILD_FEAT_BOARD = 31,
    GM_VIEW_CHILD_UPGRADE = 41,
    GM_VIEW_CHILD_NPC_INTERACT = 44,
    GM_VIEW_CHILD_PARTY_BATTLE = 46,
    GM_VIEW_CHILD_PARTY_SEARCH = 49,
    GM_VIEW_CHILD_PET_FIRST = 50, // pet commanders 50..57
    GM_VIEW_CHILD_SALVAGE = 60,
    GM_VIEW_CHILD_TRADE = 73,
    GM_VIEW_CHILD_VENDOR = 74,
    GM_VIEW_CHILD_NPC_VENDOR = 75,
    GM_VIEW_CHILD_REDIRECT = 101,
    GM_VIEW_CHILD_QUESTION_ID = 110,
    GM_VIEW_CHILD_QUESTION_SALVAGE = 111,
    GM_VIEW_CHILD_SPLIT = 119,
};
// The view's timer of the error text.
constexpr uint32_t GM_VIEW_TIMER_ERROR_TEXT = 0;
