// UiCtlPlace.h: the game's placement controls: the placement container that aligns its items to the screen
// edge it is nearest to, the frame queue that shows its items one at a time (all queues of a group share
// one active item), the placement handle laid over a movable game window, the stat line (a name and a
// value), and five small controls (a text in text style 3, a panel with a smaller top inset, an inventory
// bag frame, a "+" button and a boxed button). Everything runs on the game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// ---- Placement container ----

// What an item is created from: the item's style (0x300 is added: it lays out and sizes its container),
// child code, frame procedure and create parameter.
struct UiPlacementItemCreate {
    uint32_t style;
    uint32_t childCode;
    FrameProc proc;
    uintptr_t createParam;
};

enum : unsigned {
    UI_PLACEMENT_CONTAINER_MSG_CREATE_ITEM = 85,  // msg: const UiPlacementItemCreate*; result: uint32_t* item
    UI_PLACEMENT_CONTAINER_MSG_DESTROY_ITEM = 86, // msg: the child code; a missing item asserts "itemFrame"
    UI_PLACEMENT_CONTAINER_MSG_GET_ITEM = 87,     // msg: the child code; result: uint32_t* (asserted)
};

// The container: mouse-transparent itself, its instance word holds its anchor flags (FRAME_PIN_LEFT /
// RIGHT, BOTTOM / TOP, none on a centred axis), recomputed as it moves; it places each item at the item's
// measured size against those edges, or centred. No base.
int32_t UiPlacementContainerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Messages 85 and 87 sent to the container's top class; the item's id, 0 when none.
uint32_t UiPlacementContainerCreateItem(uint32_t container, const UiPlacementItemCreate& item);
uint32_t UiPlacementContainerGetItem(uint32_t container, uint32_t childCode);

// ---- Frame queue ----

// The create parameter (a pointer to it, asserted "msg.createParam").
struct UiFrameQueueCreate {
    int32_t priority;      // higher first
    uint32_t privateGroup; // nonzero: a group of its own instead of the shared one
};
// Style of the queue frame: it destroys itself when its last item goes.
constexpr uint32_t UI_FRAME_QUEUE_STYLE_AUTO_DESTROY = 0x1000;

enum : unsigned {
    UI_FRAME_QUEUE_MSG_CLEAR = 88,    // destroys every item
    UI_FRAME_QUEUE_MSG_REMOVE = 89,   // msg: the child code
    UI_FRAME_QUEUE_MSG_ENQUEUE = 90,  // msg: const UiPlacementItemCreate*; result: uint32_t* item (may be null)
    UI_FRAME_QUEUE_MSG_GET_ITEM = 92, // msg: the child code; result: uint32_t* (asserted "childFrame")
};
// Messages the queue sends its items.
enum : unsigned {
    UI_FRAME_QUEUE_ITEM_MSG_ACTIVATE = 85, // the item is shown as the group's active item
    UI_FRAME_QUEUE_ITEM_MSG_REMOVING = 86, // result: uint32_t* preset 1; set 0 to stay visible
    UI_FRAME_QUEUE_ITEM_MSG_WAITING = 87,  // to the active item: another item joined its queue
};
// What items tell their queue (FrameNotify); 11 and 12 answer through lparam, a uint32_t* (asserted), and
// as FrameNotify's answer. The toolkit's FRAME_NOTIFY_DESTROYING (3) dequeues and hides as 7 does.
enum : unsigned {
    UI_FRAME_QUEUE_NOTIFY_DONE = 7,
    UI_FRAME_QUEUE_NOTIFY_LEAVE = 8,
    UI_FRAME_QUEUE_NOTIFY_HIDE = 9,
    UI_FRAME_QUEUE_NOTIFY_ENQUEUE = 10,
    UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE = 11,
    UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED = 12,
};
// An item's user data while it is not queued.
constexpr uint32_t UI_FRAME_QUEUE_NOT_QUEUED = 0xFFFFFFFF;

// The queue (base UiPlacementContainerProc): mouse-transparent; every message goes on to the container.
int32_t UiFrameQueueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Message 90: the new item's id.
uint32_t UiFrameQueueEnqueue(uint32_t queue, const UiPlacementItemCreate& item);
// The active item of the shared group, 0 when none (tests and diagnostics).
uint32_t UiFrameQueueGetSharedActive();

// ---- Placement handle ----

// The create parameter (a pointer to it): the client is the handle's sibling with clientCode; its window
// preference is pref.
struct UiCtlPlaceCreate {
    uint32_t clientCode;
    uint32_t pref;
};
// The handle: a popup over its client that follows it, moves and resizes it by the mouse (its body and
// eight resize squares) or by one screen pixel per arrow key, and stores the client's placement in the
// window preference. It waits (on time steps) while the client has no size or is hidden. It destroys itself
// on UI_MSG_PLACE_DESTROY and shows or hides on UI_MSG_PLACE_SHOW. No base.
int32_t UiCtlPlaceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The handle's rectangle of part (4 to 11 the resize squares, 8 x 8 around their points, 12 the whole frame)
// for a handle of size; returns out.
MathRect* UiCtlPlaceGetPartRect(MathRect* out, uint32_t part, const MathVec2& size);

// ---- Stat line ----

enum : unsigned {
    UI_CTL_STAT_MSG_SET_NAME = 85,   // msg: the coded name (asserted "codedName")
    UI_CTL_STAT_MSG_SET_TEXT = 86,   // msg: the coded value (asserted "codedText")
    UI_CTL_STAT_MSG_SET_NUMBER = 87, // msg: a signed 32-bit number
};
enum : uint32_t {
    UI_CTL_STAT_CHILD_NAME = 0,
    UI_CTL_STAT_CHILD_VALUE = 1,
};
// Text ids of a number: the number, and the magnitude of a negative one.
constexpr unsigned UI_CTL_STAT_TEXT_NUMBER = 4;
constexpr unsigned UI_CTL_STAT_TEXT_NEGATIVE = 5;

// The stat line (base CtlDefProc): the value on the right, the name on the left; it ignores the mouse.
int32_t UiCtlStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Its value text: a CtlText with a tight panel, at least 23 units wide.
int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// ---- Small controls ----

int32_t UiCtlStyle3TextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // CtlText in text style 3
// The panel (UiCtlPanelProc, its class flags) with the top inset 2 units smaller; added with FrameAddClass.
int32_t UiCtlPanelTightProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// An inventory bag's frame, added with FrameAddClass: the header art and the frame's title, 20 units of top
// inset for them.
constexpr uint32_t UI_CTL_BAG_FRAME_ART = 134732; // 128 x 32, a nine-slice
int32_t UiCtlBagFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The "+" button over the game button: no box, 16 units wider than the button asks.
int32_t UiCtlPlusBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The boxed button: a panel (UiCtlPanelProc) filled by a game button (child 0) made from the create
// parameter (a CtlBtnCreateParam*, null: no caption) with the panel's CTL_BTN_STYLE_NO_BOX; measures as
// the button within the panel's insets, notifies its parent CTL_BTN_NOTIFY_CLICKED when the button is
// clicked, and hands CTL_BTN_MSG_CLICK and CTL_BTN_MSG_SET_TEXT to the button.
int32_t UiCtlBoxedBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
