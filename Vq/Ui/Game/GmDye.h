// GmDye.h: the dye window (floating dialog "Dye"): four dye slots that take dyes dragged from the inventory,
// a preview of the controlled character wearing the target item in the mixed colour, a warning line saying
// why a mix cannot be applied, and Apply (the dye request through the item module) and Cancel. The game
// thread.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Create record (optional): the first dye and the item to dye, each 0 for none.
struct GmDyeCreate {
    uint32_t dye;
    uint32_t target;
};

// Children.
enum : uint32_t {
    GM_DYE_CHILD_APPLY = 0,
    GM_DYE_CHILD_CANCEL = 1,
    GM_DYE_CHILD_SLOT_FIRST = 2, // "Dye1" to "Dye4": codes 2 to 5
    GM_DYE_CHILD_PREVIEW = 6,
    GM_DYE_CHILD_WARNING = 8,
};
constexpr unsigned GM_DYE_SLOTS = 4;

// Messages.
enum : unsigned {
    GM_DYE_SLOT_MSG_EMPTY = 92,     // the dye slot: empty it (no notification)
    GM_DYE_SLOT_MSG_GET_DYE = 93,   // the dye slot: result uint32_t* the dye it shows
    GM_DYE_PREVIEW_MSG_MIX = 99,    // the preview: the mix (dress and tint)
    GM_DYE_PREVIEW_MSG_TARGET = 100, // the preview: the target it starts with (the window, at creation)
    GM_DYE_MSG_GET_STATE = 101,     // the window: result GmDyeState*
};
// Notifications.
enum : unsigned {
    GM_DYE_NOTIFY_SLOT = 7,    // a slot to the window: wparam its new dye (0: emptied)
    GM_DYE_NOTIFY_TARGET = 9,  // the preview to the window: wparam the new target (0: none)
};

// What the window holds (tests and diagnostics).
struct GmDyeState {
    uint32_t dyes[GM_DYE_SLOTS];
    uint32_t target;
    uint32_t mix;
    uint32_t warningText; // 0: none
    bool applyEnabled;
};

// Warning texts.
enum : uint32_t {
    GM_DYE_TEXT_MIXED_KINDS = 56400,
    GM_DYE_TEXT_NO_COLOR = 56450,
    GM_DYE_TEXT_NO_TARGET = 56451,
    GM_DYE_TEXT_SAME_COLORS = 56452,
    GM_DYE_TEXT_ONE_COLOR = 56453,
};
constexpr uint32_t GM_DYE_SOUND_APPLY = 91632;
constexpr uint32_t GM_DYE_ITEM_TYPE = 10;         // an item of this data type is a dye
constexpr uint32_t GM_DYE_ITEM_FLAG_NO_DYE = 0x200; // the item cannot be dyed
constexpr uint32_t GM_DYE_ITEM_FLAG_DYED = 0x20000000;
constexpr uint32_t GM_DYE_TINT_NONE = 0xFF808080;

int32_t GmDyeProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmDyeSlotProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t GmDyePreviewProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Nonzero when item is nonzero, known, not a dye, lacks GM_DYE_ITEM_FLAG_NO_DYE and lies in an inventory of
// the controlled character.
uint32_t GmDyeCanDyeItem(uint32_t item);

// The rules, on values alone. The mix of up to four dyes' colour contents (colour indices packed four bits
// each, lowest first, ending at the first zero remainder): each colour shifted in at the bottom, the low 16
// bits kept.
uint32_t GmDyeMix(const uint32_t* contents, unsigned count);
// The colour signature: a 2-bit counter (modulo 4) per colour index c at bits 2c, 2c + 1.
uint32_t GmDyeSignature(uint32_t mix);
// The tint (ARGB, alpha 255) of a mix from the display colours (0x00RRGGBB) of its colours, lowest first:
// each channel 255 - floor(sum(255 - c) / n); GM_DYE_TINT_NONE for no colour.
uint32_t GmDyeTint(uint32_t mix, uint32_t (*colorRgb)(uint32_t color));
