// GmCtlItemImage.h: the item image, the 52 x 64 slot picture of one item that every item-listing window
// shows: background, icon, frame, an optional key label, overlay marks and the stack count in digits, the
// item tooltip attached to itself, and a loading picture that fades out once the icon file has arrived.
// Owners create it with FrameCreate (proc GmCtlItemImageProc, optional create record below) or put it on top
// of their own class, and drive it with the messages below. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Item kinds: what the item id names.
enum : uint32_t {
    GM_CTL_ITEM_TYPE_ITEM = 0,       // an item of the item module
    GM_CTL_ITEM_TYPE_PVP_ITEM = 1,   // an index into the PvP item table
    GM_CTL_ITEM_TYPE_PVP_UNLOCK = 2, // an index into the PvP unlock table
    GM_CTL_ITEM_TYPES = 3,           // also "no kind set"
};
constexpr unsigned GM_CTL_ITEM_MODELS = 10;
constexpr uint32_t GM_CTL_ITEM_STACK_SIZE_MAX = 250;
constexpr uint32_t GM_CTL_ITEM_STACK_DEFAULT = 0xFFFFFFFF; // message 87: show the item's own quantity
// Why: the picture has four digit places; a larger server quantity shows as this.
constexpr uint32_t GM_CTL_ITEM_COUNT_SHOWN_MAX = 9999;

// Display flags (message 88, create record).
enum : uint32_t {
    GM_CTL_ITEM_FLAG_NO_BACKGROUND = 0x1,
    GM_CTL_ITEM_FLAG_NO_BACKGROUND_2 = 0x2,
    GM_CTL_ITEM_FLAG_LOOK_3 = 0x4,           // background and frame picture 3, no tint
    GM_CTL_ITEM_FLAG_DIMMED = 0x8,           // frame picture 2, icon alpha 192, tooltip left alone
    GM_CTL_ITEM_FLAG_COUNT = 0x20,           // draw the stack count
    GM_CTL_ITEM_FLAG_MARK_A = 0x40,          // unless MARK_B
    GM_CTL_ITEM_FLAG_MARK_B = 0x80,
    GM_CTL_ITEM_FLAG_TIP_ABOVE = 0x100,      // tooltip placement 10 / 5 instead of 12 / 3
    GM_CTL_ITEM_FLAG_PLACEHOLDER = 0x200,    // the fixed placeholder icon instead of the item's
    GM_CTL_ITEM_FLAG_KEEP_TOOLTIP = 0x400,   // never attaches or removes a tooltip
    GM_CTL_ITEM_FLAG_DROP_TARGET = 0x800,    // frame picture 1 (an acceptable item dragged over it)
    GM_CTL_ITEM_FLAG_DRAGGED = 0x1000,       // background picture 2 (its own item being dragged)
};

// Messages.
enum : unsigned {
    GM_CTL_ITEM_IMAGE_MSG_GET_ITEM = 85,        // result word: the item id
    GM_CTL_ITEM_IMAGE_MSG_GET_COUNT = 86,       // result word: the override, else the item's quantity, 0 empty
    GM_CTL_ITEM_IMAGE_MSG_SET_COUNT = 87,       // msg: count (at most 250, asserted) or STACK_DEFAULT
    GM_CTL_ITEM_IMAGE_MSG_SET_FLAGS = 88,       // msg: display flags
    GM_CTL_ITEM_IMAGE_MSG_SET_KEY = 89,         // msg: game key code; 0 none
    GM_CTL_ITEM_IMAGE_MSG_SET_ITEM = 90,        // msg: const GmCtlItemImageItem* (null asserts "data")
    GM_CTL_ITEM_IMAGE_MSG_SET_SIZE = 91,        // msg: const MathVec2* the size FRAME_MSG_MEASURE reports
};
// The loading child's notification to the control: the icon is ready.
constexpr unsigned GM_CTL_ITEM_IMAGE_NOTIFY_ICON_READY = 7;
// The loading child's code.
constexpr uint32_t GM_CTL_ITEM_IMAGE_CHILD_LOADING = 0;

// Create record (optional: without one the slot is empty with kind 3).
struct GmCtlItemImageCreate {
    uint32_t flags;
    uint32_t variant;
    uint32_t itemId;
    uint32_t type;
};
// Message 90's record; item id 0 empties the slot.
struct GmCtlItemImageItem {
    uint32_t variant;
    uint32_t itemId;
    uint32_t type;
};

// Content layers of the pictures.
enum : unsigned {
    GM_CTL_ITEM_LAYER_BACKGROUND = 1,
    GM_CTL_ITEM_LAYER_ICON = 2,
    GM_CTL_ITEM_LAYER_FRAME = 4,
    GM_CTL_ITEM_LAYER_MARKS = 5, // marks and the key label
    GM_CTL_ITEM_LAYER_DIGITS = 6,
};

// The class art (content file ids).
enum : uint32_t {
    GM_CTL_ITEM_ART_BACKGROUND = 108152,
    GM_CTL_ITEM_ART_DIGITS = 107278, // 128 x 64, 20 x 20 cells: digits 0-9, mark A picture 11
    GM_CTL_ITEM_ART_KEYS = 143031,
    GM_CTL_ITEM_ART_PLACEHOLDER = 197730,
    GM_CTL_ITEM_ART_MARK_B = 337391,
    GM_CTL_ITEM_ART_FRAME = 108154,
    GM_CTL_ITEM_ART_LOADING = 257172,
};

// What one content rebuild draws, decided from the control's state alone. A picture of -1 is not drawn.
struct GmCtlItemImageLook {
    int32_t background;   // picture of the background art
    uint32_t tint;        // the background's colour (ARGB)
    int32_t frame;        // picture of the frame art
    uint32_t iconAlpha;   // 0 without an item
    int32_t mark;         // 4 mark A, 5 mark B, -1 none
    int32_t keyPicture;   // picture of the key-label art
    unsigned digitCount;  // 0..4
    uint8_t digits[4];    // most significant first
};
// The inputs of a look: the display flags, whether there is an item, the item flags word used for the tint
// (0 for kinds without a tint), flag preference 88, the key label and the count shown.
struct GmCtlItemImageState {
    uint32_t flags;
    bool hasItem;
    uint32_t itemFlags;
    bool tintPreference;
    uint32_t key;
    uint32_t count;
};
GmCtlItemImageLook GmCtlItemImageGetLook(const GmCtlItemImageState& state);

// The key-label picture of a game key code: 0-8 the keys numbered 1-9 of either digit group, 9 their key 0,
// 10-21 the keys 1-12 of the third group; -1 for any other code.
int32_t GmCtlItemImageKeyPicture(uint32_t key);
// The texture rectangle {tu0, tv0, tu1, tv1} of picture index of art artW x artH cut in cells of cellW x cellH
// (asserts "imageIndex < (imageCounts.x * imageCounts.y)").
MathRect GmCtlItemImageCellRect(unsigned artW, unsigned artH, unsigned cellW, unsigned cellH, unsigned index);

int32_t GmCtlItemImageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Nonzero when the icon file of (itemId, type) is in the local archive (itemId 0 or a type of 3 or more
// asserts "itemId && type < GM_CTL_ITEM_TYPES"); an item the module does not hold reads as not ready.
uint32_t GmCtlItemImageIsIconReady(uint32_t itemId, uint32_t type);
