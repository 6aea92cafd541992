// GmTrade.h: the player trade window (floating dialog "DlgTrade"): a prompt (View / Decline) when the
// partner asked, else the trade sheet with the partner's offer above the player's and Modify, Cancel and
// Accept. Every change is one request to the trade module at a time; a small state machine follows the
// module's results and a queue holds what must be withdrawn from the player's offer. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Create record {prompt flag, partner player id}; a window opened without one is logged at Error and stays an
// empty frame.
struct GmTradeCreate {
    uint32_t prompt;
    uint32_t partner;
};
enum : unsigned {
    GM_TRADE_MSG_VIEW = 85,         // the View button, when there, is clicked
    GM_TRADE_MSG_IS_VIEWED = 86,    // answer 1 once past the prompt; *(uint32_t*)result set to 1 then, else kept
    GM_TRADE_MSG_GET_PARTNER = 87,  // answer and *(uint32_t*)result: the partner's player id
    GM_TRADE_MSG_GET_STATE = 88,    // answer and *(uint32_t*)result: the state (GM_TRADE_STATE_*)
};
enum : uint32_t {
    GM_TRADE_STATE_NONE = 0,     // the prompt, not yet viewed
    GM_TRADE_STATE_EDITING = 1,
    GM_TRADE_STATE_OFFERED = 2,
    GM_TRADE_STATE_ACCEPTED = 3,
    GM_TRADE_STATE_FROZEN = 4,
    GM_TRADE_STATE_CLOSING = 5,
};
enum : uint32_t {
    GM_TRADE_CHILD_BTN_MODIFY = 0,
    GM_TRADE_CHILD_BTN_CANCEL = 1,
    GM_TRADE_CHILD_BTN_ACCEPT = 2,
    GM_TRADE_CHILD_TXT_PARTNER_OFFER = 3,
    GM_TRADE_CHILD_TXT_PARTNER_MODIFYING = 4,
    GM_TRADE_CHILD_TXT_WARN_MODIFIED = 5,
    GM_TRADE_CHILD_TXT_PLAYER_OFFER = 6,
    GM_TRADE_CHILD_CART_PARTNER = 7,
    GM_TRADE_CHILD_CART_PLAYER = 8,
    GM_TRADE_CHILD_GOLD_PARTNER = 9,
    GM_TRADE_CHILD_GOLD_EDIT_PLAYER = 10,
    GM_TRADE_CHILD_CONFIRM = 11,
    GM_TRADE_CHILD_TXT_PROMPT = 12,
    GM_TRADE_CHILD_BTN_DECLINE = 13,
    GM_TRADE_CHILD_BTN_VIEW = 14,
};
// Notifications to the parent (the game view).
enum : unsigned {
    GM_TRADE_NOTIFY_ENDED = 7,  // wparam 0: the trade is over
    GM_TRADE_NOTIFY_VIEWED = 8, // wparam 0: the prompt became the sheet
};

int32_t GmTradeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
