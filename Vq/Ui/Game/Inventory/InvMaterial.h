// InvMaterial.h: the material storage page (`InvElementBagProc`), the last page of the account storage
// window: the bag of bag slot 5 holds one stack per crafting element (the slot index is the element), shown
// as one compact element slot (`InvElementSlotProc`) per element that is shown and has a place, three to a
// row, with the element's icon and the stored quantity. Items dropped on the page go to their element's slot;
// the slots drag their stacks out. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

constexpr uint32_t INV_ELEMENT_NONE = 41;     // no element, no place, nothing hovered
constexpr uint32_t INV_MATERIAL_BAG_SLOT = 5; // the bag the storage window's page shows
constexpr uint32_t INV_ELEMENT_FLAG_HIDDEN = 0x2;
constexpr uint32_t INV_ELEMENT_BAG_STYLE_NO_TITLE = 0x1000;

// Page: message 85 puts an item in (msg a const InvBagPut*, as a bag pane takes it); the page notifies its
// parent 7 after a drag out of one of its slots ended. Slot i of place p is child p + 1.
constexpr unsigned INV_ELEMENT_BAG_MSG_PUT = 85;
constexpr unsigned INV_ELEMENT_BAG_NOTIFY_DRAG_ENDED = 7;

// Element slot messages and notifications.
enum : unsigned {
    INV_ELEMENT_SLOT_MSG_IMAGE = 85,     // msg: the image index in the icon lists
    INV_ELEMENT_SLOT_MSG_HIGHLIGHT = 86, // msg: 0 or 1
    INV_ELEMENT_SLOT_MSG_SET_ITEM = 87,  // msg: the item id, 0 empty
    INV_ELEMENT_SLOT_MSG_GET_STATE = 88, // result: InvElementSlotState*
};
enum : unsigned {
    INV_ELEMENT_SLOT_NOTIFY_CLICK = 7, // wparam: const MathVec2* in the parent's space
    INV_ELEMENT_SLOT_NOTIFY_DRAG_ENDED = 10,
};
constexpr uint32_t INV_ELEMENT_SLOT_CHILD_TEXT = 1;
constexpr uint32_t INV_ELEMENT_SLOT_DRAGGED = 0x1000; // display flag while its stack is dragged
constexpr uint32_t INV_ELEMENT_COLOUR_HIGHLIGHT = 0xFFFFFFFF, INV_ELEMENT_COLOUR_HELD = 0xFFFFEAB8,
                   INV_ELEMENT_COLOUR_EMPTY = 0xFFA0A0A0;

// What a slot shows: its element and item, the count, the icon list (0 highlighted, 1 held, 2 empty) and the
// text colour.
struct InvElementSlotState {
    uint32_t element, item, count, list, colour, displayFlags;
    bool highlight;
};

// The page's preferred size for slotCount slots: 208 wide, 20 a row of three plus 4.
MathVec2 InvElementBagMeasure(unsigned slotCount);
// The lower-left corner of the index-th slot (in place order) of a page height high; slots are 60 x 16.
MathVec2 InvElementSlotPosition(unsigned index, float height);

int32_t InvElementBagProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t InvElementSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Test seam: a drag message as the toolkit delivers it to the page (FRAME_MSG_DRAG_QUERY or _DROP, answering
// the accept word the page gave; FRAME_MSG_DRAG_HOVER with accept 0 leaving).
int32_t InvElementBagDragMsg(uint32_t page, unsigned frameMsg, uint32_t kind, const void* data,
                             int32_t accept, uint32_t modifiers);
// Live element slots (the icon lists live while one does).
unsigned InvElementSlotLiveCount();
