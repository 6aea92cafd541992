// GmViewNotify.h: what the game view does with its children's notifications (by child code), with a left
// click on the world and with what is dragged over it or dropped on it (items, gold, agent-directed objects),
// the camera swipe zone's touch and the party frames dragged out of the party window. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Drag kinds (FrameMsgDrag::value) the view takes, and the source kinds of the drag's source record.
enum : uint32_t {
    GM_DRAG_KIND_COMPASS = 0,
    GM_DRAG_KIND_GOLD = 3,
    GM_DRAG_KIND_ITEM = 5,
    GM_DRAG_KIND_BAG = 6,
    GM_DRAG_KIND_7 = 7,
    GM_DRAG_KIND_8 = 8,
    GM_DRAG_KIND_AGENT_OBJECT = 15,
    GM_DRAG_SOURCE_ITEM = 5,
    GM_DRAG_SOURCE_AGENT_OBJECT = 15,
};
// The record a drag carries (FrameMsgDrag::data): the source's kind, the dragged value (an item, an amount of
// gold, an agent-directed object) and the source's third word.
struct GmDragSource {
    uint32_t sourceKind;
    uint32_t value;
    uint32_t word2;
};
// Drop feedback codes (the frame toolkit draws them).
enum : int32_t {
    GM_DROP_NONE = 0,
    GM_DROP_COMPASS = 1,
    GM_DROP_DROP = 5,
};

// Notifications from the confirmations and amount dialogs: the confirmation dialogs (86 to 89) carry their
// item in wparam; the amount dialogs notify 7 with the amount in wparam (the gold prompt, 117) or, from the
// item prompts (drop 118, split 119), the item in wparam and the amount in lparam.
// What the move and split confirmations (message 87) and the split amount dialog (message 85) answer.
struct GmBagSlot {
    uint32_t bag;
    uint32_t slot;
};
// Messages the view sends the notifiers.
enum : unsigned {
    GM_NOTIFY_MSG_SPLIT_TARGET = 85, // the split amount dialog: result GmBagSlot*
    GM_NOTIFY_MSG_AGENT = 86,        // the item-on-agent confirmation: result uint32_t* agent
    GM_NOTIFY_MSG_BAG_SLOT = 87,     // the move and split confirmations: result GmBagSlot*
    GM_NOTIFY_MSG_PARTY = 91,        // a spawned party frame: msg the party notification's data
};
// Child codes of the view's questions and amount dialogs.
enum : uint32_t {
    GM_NOTIFY_CHILD_DROP_QUESTION = 102,
    GM_NOTIFY_CHILD_GOLD_AMOUNT = 117,
    GM_NOTIFY_CHILD_DROP_AMOUNT = 118,
    GM_NOTIFY_CHILD_SPLIT_AMOUNT = 119,
};
// A touch of the swipe zone (12) as it notifies it: the touch's slot and point in the zone's units.
struct GmSwipeTouch {
    uint32_t slot;
    MathVec2 point;
};

// The view's FRAME_MSG_NOTIFY handler; the answer word (a dialog's, else 0). Notifications that match no row
// are ignored; records a row needs that are missing or empty are logged at Error and dropped.
int32_t GmViewChildNotify(uint32_t view, const FrameNotifyRecord& notify);
// A left click on the world at mouse's point (view units; flags FRAME_MOUSE_*, 0x2 only closes the transient
// dialogs) with mouse->buttonState held: selects the agent under it (UI_MSG_GAME_0B3) or walks there.
void GmViewWorldClick(uint32_t view, const FrameMsgMouse& mouse);
// Something dropped on the view (FRAME_MSG_DROP).
void GmViewDrop(uint32_t view, const FrameMsgDrag& drop);
// What the view would do with a drag over it (FRAME_MSG_DRAG_QUERY): writes GM_DROP_* or the start menu's
// answer into *drag.acceptWord (left alone where a kind says so).
void GmViewDropFeedback(uint32_t view, const FrameMsgDrag& drag);
// An inventory item let go over the world: the drop amount dialog for a stack, the question after recent
// trade activity, else dropped at once (explorable maps only).
void GmViewDropItem(uint32_t view, uint32_t item);
// The view's share of this state starts over (at the view's creation and destruction).
void GmViewNotifyReset();
// The tracked touch of the swipe zone; -1 when none.
int32_t GmViewSwipeTouch();
// The party frames dragged out of the party window that exist.
unsigned GmViewSpawnedPartyCount();

// What the notifications, clicks and drops call outside the frame toolkit and the view's table (GmLocal.h);
// one table that tests replace. Calls of modules not built yet report to the stand-in log.
struct GmViewNotifyCalls {
    // The character module: drops (explorable maps only), gold, an object applied to an agent.
    void (*dropItem)(uint32_t item, uint32_t quantity);
    void (*dropGold)(uint32_t amount);
    void (*applyToAgent)(uint32_t agent, uint32_t value);
    // The item module: validity, stack size, the coded name, a bag's contents, the gold carried, the view's
    // requests 120 to 122, moving a quantity to a bag's slot, using an item on an agent.
    bool (*itemValid)(uint32_t item);
    uint32_t (*itemQuantity)(uint32_t item);
    const wchar* (*itemName)(uint32_t item);
    void (*bagContents)(uint32_t item, uint32_t* contents, uint32_t* second);
    uint32_t (*goldCarried)();
    void (*itemRequest)(uint32_t message);
    void (*itemMove)(uint32_t item, uint32_t quantity, uint32_t bag, uint32_t slot);
    void (*itemUseOnAgent)(uint32_t item, uint32_t agent);
    void (*splitItem)(uint32_t view, uint32_t item, uint32_t bag, uint32_t slot); // the split amount dialog
    // The mission and party modules.
    uint32_t (*partyLimit)();
    uint32_t (*isDeveloper)();
    uint32_t (*mission)();
    bool (*partyFlag40)();
    bool (*partyLeader)();
    // An agent view's flags (0x4: takes agent-directed objects).
    uint32_t (*avViewFlags)(uint32_t agent);
    // Walking, the camera's hint note, the key actions' interaction and key press, the quit request.
    void (*walkClick)(MathVec2 screenPoint);
    void (*walkButtonUp)();
    void (*walkSetButtons)(uint32_t buttonState, bool force);
    void (*walkSetStick)(MathVec2 stick);
    void (*camNoteHint)();
    void (*interact)(uint32_t agent, uint32_t alt, uint32_t selectFlags);
    void (*keyDown)(uint32_t view, uint32_t key); // as a key action pressed, without modifiers
    void (*postQuit)();
};
GmViewNotifyCalls GmViewNotifyDefaultCalls();
void GmViewNotifySetCallsForTest(const GmViewNotifyCalls* calls); // null restores the real calls
