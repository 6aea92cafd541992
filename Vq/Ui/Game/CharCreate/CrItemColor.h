// CrItemColor.h: the equipment colour pane "ItemColor" of creation's step 4: one row per visible colour slot
// (head, torso, legs, hands, feet) with the slot's preview item and a picker of the eight dye colours, and the
// head row's "ShowHead" box. The game thread.
#pragma once

#include "Engine/Frame/Frame.h"
#include "Engine/Gr/Gr.h"

#include <cstdint>

constexpr unsigned CR_ITEM_COLOR_ROWS = 5; // colour slots 0..4; a row's child code is its slot
constexpr uint32_t CR_ITEM_COLOR_LABEL_CODE = 5; // a row's label is the pane's child slot + 5
// A label's underline: the art stretched across the label's width along its bottom edge, below the text.
constexpr uint32_t CR_ITEM_COLOR_UNDERLINE_ART = 164439;
constexpr GrImageDims CR_ITEM_COLOR_UNDERLINE_DIMS = {128, 8};
constexpr float CR_ITEM_COLOR_UNDERLINE_HEIGHT = 4.0f;

// Row children by code.
enum : uint32_t {
    CR_ITEM_COLOR_CHILD_SHOW_HEAD = 0, // head row only
    CR_ITEM_COLOR_CHILD_ICON = 1,
    CR_ITEM_COLOR_CHILD_COLORS = 2,
};

// Row messages.
enum : unsigned {
    CR_ITEM_COLOR_ROW_MSG_COLOR = 85, // msg: colour id; selects its swatch among the dyes
    CR_ITEM_COLOR_ROW_MSG_ITEM = 86,  // msg: the slot's preview item (0 none)
    CR_ITEM_COLOR_ROW_MSG_REDRAW = 87,
};
// Row notifications to the pane.
enum : unsigned {
    CR_ITEM_COLOR_NOTIFY_SHOW_HEAD = 7, // wparam: 1 shown, 0 hidden
    CR_ITEM_COLOR_NOTIFY_COLOR = 8,     // wparam: slot, lparam: swatch index
};

// The pane (create parameter: the screen's CrContext*).
int32_t CrItemColorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Which profession a preview item belongs to (11: none or unknown); tests replace it (null restores).
typedef unsigned (*FCrItemProfession)(uint32_t item);
void CrItemColorSetProfessionForTest(FCrItemProfession profession);
