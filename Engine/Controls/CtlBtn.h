// CtlBtn.h: the standard button, check box and radio button: a caption (coded or plain) with an
// underlined-letter hot key, an optional image, a checked and a pushed state, keys that click it, and a
// flashing caption. Skin classes stacked on top change its look by answering its queries.
#pragma once

#include "Engine/Frame/Frame.h"

// Styles.
enum : uint32_t {
    CTL_BTN_STYLE_CANCEL = 0x2000,          // Escape clicks it (preferred registration)
    CTL_BTN_STYLE_DEFAULT = 0x4000,         // Enter and pad Enter (preferred) and Space click it
    CTL_BTN_STYLE_CHECKBOX = 0x10000,       // a click toggles the checked state
    CTL_BTN_STYLE_CLICK_ON_PRESS = 0x20000, // the click happens when the mouse button goes down
    CTL_BTN_STYLE_NO_BOX = 0x40000,         // a check box or radio button without its box
    CTL_BTN_STYLE_RADIO = 0x80000,          // a click checks it and unchecks the rest of its group
    CTL_BTN_STYLE_GROUP = 0x100000,         // the radio button starts a new group
    CTL_BTN_STYLE_WIDTH_3 = 0x200000,       // at least 3 times as wide as high (with WIDTH_4_5: 6)
    CTL_BTN_STYLE_WIDTH_4_5 = 0x400000,     // at least 4.5 times as wide as high
    CTL_BTN_STYLE_KEYS = 0x800000,          // Enter, pad Enter and Space click it
};

// The control's messages; arguments by value unless said.
enum : unsigned {
    CTL_BTN_MSG_CLICK = 85,       // clicks unless pushed
    CTL_BTN_MSG_SET_CHECKED = 86, // 0 or nonzero; no notification
    CTL_BTN_MSG_IS_CHECKED = 87,  // result: uint32_t*
    CTL_BTN_MSG_IS_PUSHED = 88,   // result: uint32_t*
    CTL_BTN_MSG_SET_IMAGE_INDEX = 89,
    CTL_BTN_MSG_SET_IMAGE_LIST = 90, // HFrameImageList or null; the button keeps a duplicate
    CTL_BTN_MSG_SET_TEXT = 91,       // the coded caption
    CTL_BTN_MSG_FLASH = 92,          // const float* period in seconds; null or 0 stops
    CTL_BTN_MSG_SET_LITERAL = 93,    // a plain caption
    CTL_BTN_MSG_DRAW_CAPTION = 94,   // FrameTextMsg: c the flash phase; a skin may draw it instead
    CTL_BTN_MSG_GET_METRICS = 95,    // result: CtlBtnMetrics*, zeroed; answered only by a skin class
};

// Notifications to the parent.
enum : unsigned {
    CTL_BTN_NOTIFY_CLICKED = 7,
    CTL_BTN_NOTIFY_CHECKED = 8,
    CTL_BTN_NOTIFY_UNCHECKED = 9, // check boxes only
};

// How an image fits the button (CtlBtnMetrics::imageMode).
enum : uint32_t {
    CTL_BTN_IMAGE_NATURAL = 0,
    CTL_BTN_IMAGE_STRETCH = 1,
    CTL_BTN_IMAGE_COVER = 2, // grown to cover
    CTL_BTN_IMAGE_FIT = 3,   // shrunk to fit
};
// The skin's metrics; all zero without a skin.
struct CtlBtnMetrics {
    float boxHeight, boxWidth;
    float textGap; // between the box and the caption
    float imageMode;
    float left, bottom, right, top; // insets of the image in modes 1 to 3
};

// The create parameter: a pointer to this record, or null for no caption.
struct CtlBtnCreateParam {
    const wchar* codedCaption;
};

// The frame procedure (base CtlDefProc).
int32_t CtlBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Checks or unchecks without notifying; nothing when already so.
void CtlBtnSetChecked(uint32_t frameId, unsigned checked);
unsigned CtlBtnIsChecked(uint32_t frameId); // 0 or 1
unsigned CtlBtnIsPushed(uint32_t frameId);  // 0 or 1 while the first mouse button holds it down
// The coded caption, shown once decoded; its "_" marks the hot key.
void CtlBtnSetText(uint32_t frameId, const wchar* codedText);
// A plain caption, shown at once.
void CtlBtnSetLiteral(uint32_t frameId, const wchar* text);
// The image list (duplicated; null for none) and the image shown from it.
void CtlBtnSetImage(uint32_t frameId, HFrameImageList imageList, unsigned index);
// Clicks as the mouse would: toggles a check box, checks a radio button and unchecks its group, then
// notifies CTL_BTN_NOTIFY_CLICKED. A disabled button does nothing.
void CtlBtnClick(uint32_t frameId);
// The hot key of a displayed caption: the digit or letter after the first "_", upper-cased; 0 for none.
uint32_t CtlBtnGetHotkey(const wchar* caption);
