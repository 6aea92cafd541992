// InvSlot.h: the item place behind every place of the inventory windows (bag places of the bags strip, item
// places of a bag pane, equipment places): it shows its item through the item image control, a silhouette
// when empty, starts drags of its item, judges and carries out drops on itself, holds a tool, dye or upgrade
// on the cursor in apply mode, and tells its parent about clicks, double clicks, drops and hover timeouts.
// Also the drag kinds of the whole interface. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Vq/Ui/Game/GmSkSlot.h"
#include "Vq/Ui/Game/GmTradeCart.h"

#include <cstdint>

// Drag kinds (the value of FrameDragBegin). Kinds 5 to 15 carry a GmDragSource {kind, item, 0}; kind 1 the
// book's {item, page}. MOUSE_OP_DRAG_ITEM, _BAG, _TRADE_ITEM and _SKILL come with their first users.
enum : uint32_t {
    MOUSE_OP_DRAG_BOOK_ITEM = 1,
    MOUSE_OP_DRAG_DYE_COLOR = 2,
    MOUSE_OP_DRAG_GOLD = 3,
    MOUSE_OP_DRAG_STORAGE_GOLD = 4,
    MOUSE_OP_DRAG_START_MENU = 9,
    MOUSE_OP_DRAG_START_MENU_ICON = 10,
    MOUSE_OP_APPLY_UPGRADE = 11,
    MOUSE_OP_APPLY_DYE = 12,
    MOUSE_OP_APPLY_TOOL = 13,
    MOUSE_OP_APPLY_SALVAGE = 14,
    MOUSE_OP_APPLY_OTHER = 15,
};
// The book's drag data (kind 1).
struct InvBookDrag {
    uint32_t item;
    uint32_t page;
};

// Slot messages (the item image's 85..91 pass through the place too).
enum : unsigned {
    INV_SLOT_MSG_APPLY = 92,          // msg: const InvSlotApply*; asserts no overlay is held
    INV_SLOT_MSG_SET_KIND = 93,       // msg: silhouette kind (INV_SLOT_KIND_NONE: none)
    INV_SLOT_MSG_SET_EQUIP_MASK = 94, // msg: equipment-slot bits the place takes
    INV_SLOT_MSG_SET_FLAGS = 95,      // msg: INV_SLOT_FLAG_*
    INV_SLOT_MSG_SET_KEY = 96,        // msg: key label (an OS key; 0 none)
    INV_SLOT_MSG_SET_ITEM = 97,       // msg: item id; 0 empties
    INV_SLOT_MSG_SET_LOCKED = 98,     // msg: 0 or 1 (offered in a trade)
    INV_SLOT_MSG_GET_ITEM = 99,       // result word: the item shown
    INV_SLOT_MSG_GET_STATE = 100,     // result: InvSlotState*
};
struct InvSlotApply {
    uint32_t kind;      // MOUSE_OP_APPLY_*
    HGrTexture overlay; // may be null; the place keeps a duplicate
};
// What a place shows, for its owners and tests.
struct InvSlotState {
    uint32_t item, kind, flags, equipMask, displayFlags;
    bool hover, locked, holdsOverlay;
};

// Slot flags (INV_SLOT_MSG_SET_FLAGS).
enum : uint32_t {
    INV_SLOT_FLAG_BAG_FREE = 0x1,      // takes bag items not in use (kind 6)
    INV_SLOT_FLAG_BAG_IN_USE = 0x2,    // takes bag items in use (kind 6)
    INV_SLOT_FLAG_MOVES = 0x4,         // takes items for moving (kind 5)
    INV_SLOT_FLAG_INACTIVE = 0x8,      // the item shows as inactive
    INV_SLOT_FLAG_MARK_A = 0x20,
    INV_SLOT_FLAG_MARK_B = 0x40,
    INV_SLOT_FLAG_TIP_ALT = 0x80,
    INV_SLOT_FLAG_NO_EQUIP = 0x100,    // never drags, never takes an item for equipping
    INV_SLOT_FLAG_ONLY_UNWORN = 0x200, // occupied: takes only items that are not equipped
    INV_SLOT_FLAG_SELECTED = 0x400,
    INV_SLOT_FLAG_COUNT = 0x800,
    INV_SLOT_FLAG_HELD = 0x1000, // set by the place: its item is dragged or on the cursor
};
constexpr uint32_t INV_SLOT_KIND_NONE = 15;
constexpr uint32_t INV_SLOT_KIND_HIGHLIGHT = 13; // the open bag's place
constexpr uint32_t INV_SLOT_KIND_OCCUPIED = 16;  // an equipment place holding an item

// Notifications to the parent.
enum : unsigned {
    INV_SLOT_NOTIFY_BOOK_DROP = 7,   // wparam: const InvBookDrag*
    INV_SLOT_NOTIFY_CLICK = 8,       // wparam: const MathVec2* in the parent's space
    INV_SLOT_NOTIFY_DOUBLE = 9,      // wparam: const MathVec2* in the parent's space
    INV_SLOT_NOTIFY_HOVER = 10,      // wparam: the place's item
    INV_SLOT_NOTIFY_MOVE_DROP = 11,  // wparam: const InvSlotMoveDrop*
    INV_SLOT_NOTIFY_EQUIP_DROP = 12, // wparam: the item
    INV_SLOT_NOTIFY_DRAG_ENDED = 13,
};
struct InvSlotMoveDrop {
    uint32_t item;
    uint32_t split; // 1 when the drop asked for a split (modifier bit 2)
};

// Accept values of the drag query.
enum : int32_t {
    INV_ACCEPT_NONE = 0,
    INV_ACCEPT_UPGRADE = 2,
    INV_ACCEPT_MOVE = 3,
    INV_ACCEPT_TRASH = 4,
    INV_ACCEPT_STORAGE_GOLD = 5,
    INV_ACCEPT_EQUIP = 6,
    INV_ACCEPT_DYE = 7,
    INV_ACCEPT_BAG_IN_USE = 8,
    INV_ACCEPT_SALVAGE = 11,
    INV_ACCEPT_SALVAGE_OTHER = 12,
    INV_ACCEPT_TOOL = 13,
};

// Art and sounds (content file ids).
enum : uint32_t {
    INV_ART_SILHOUETTES = 157728,
    INV_ART_SILHOUETTES_ALT = 157726,
    INV_ART_CURSOR_ITEM = 134684,
    INV_ART_CURSOR_ACCEPT = 9075,
    INV_ART_CURSOR_REFUSE = 8957,
    INV_ART_CURSOR_REFUSE_IMAGE = 89820,
    INV_ART_CURSOR_APPLY = 9085,
    INV_ART_CURSOR_SALVAGE = 111825,
    INV_ART_CURSOR_SALVAGE_MORE = 265534,
    INV_SOUND_DYE_AT_ONCE = 91632,
    INV_SOUND_TOOL_USED = 91622,
    INV_SOUND_UPGRADE_PLAIN = 144762,
};

int32_t InvSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The item image display flags of a place (slot flags, hover, locked, kind, item).
uint32_t InvSlotDisplayFlags(uint32_t slotFlags, bool hover, bool locked, uint32_t kind, uint32_t item);
// The cursor a place that started a drag of kind shows while the target answers accept: the art, whether
// the held overlay texture goes on it, whether the refusal image is added. Other kinds assert (a place
// starts no other drag).
struct InvSlotCursor {
    uint32_t art;
    bool overlay;
    bool refused;
};
InvSlotCursor InvSlotDragCursor(uint32_t kind, int32_t accept);
// The upgrade sound of a component (property 603, item flags).
uint32_t InvSlotUpgradeSound(uint32_t property603, uint32_t itemFlags);
// The upgrade request's kind of a component's item flags: 0, 1, 2 or 3.
uint32_t InvSlotUpgradeKind(uint32_t itemFlags);
// The drag kind of an item put on the cursor for use (item type, tool kind) and whether it is used at
// once instead (*useAtOnce); 0 when the item does nothing on a double click.
uint32_t InvSlotApplyKind(uint32_t type, uint32_t toolKind, bool* useAtOnce);

// Test seam: a drag message as the toolkit delivers it to a place (FRAME_MSG_DRAG_QUERY or _DROP at the
// target, answering the accept word the place gave; _DRAG_MOVE or _DRAG_END at the source with accept;
// FRAME_MSG_DRAG_HOVER with accept 1 entering, 0 leaving).
int32_t InvSlotDragMsg(uint32_t slot, unsigned frameMsg, uint32_t kind, const void* data, int32_t accept,
                       uint32_t modifiers);
// Live places (the class art lives while one does).
unsigned InvSlotLiveCount();
