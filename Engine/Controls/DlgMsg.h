// DlgMsg.h: the message box: a popup dialog with an optional icon, a marked-up text in a scrolling view, one
// to three buttons chosen by its style and an optional check box. A button (or a link in the text) tells the
// parent its result and closes the box unless it is told to stay open.
#pragma once

#include "Engine/Frame/Frame.h"

// Styles. The button styles choose the buttons: OK and CANCEL give OK (Enter) and Cancel (Escape); YES, NO
// and CANCEL give Yes, No and Cancel; YES and NO give Yes and No; OK alone gives OK; anything else Cancel
// alone, answering both keys.
enum : uint32_t {
    DLG_MSG_STYLE_BTN_CANCEL = 0x1000,
    DLG_MSG_STYLE_BTN_CHECK = 0x2000,
    DLG_MSG_STYLE_BTN_NO = 0x4000,
    DLG_MSG_STYLE_BTN_OK = 0x8000,
    DLG_MSG_STYLE_BTN_YES = 0x10000,
    DLG_MSG_STYLE_ICON_2 = 0x20000,
    DLG_MSG_STYLE_ICON_1 = 0x40000,
    DLG_MSG_STYLE_ICON_0 = 0x80000,
    DLG_MSG_STYLE_KEEP_OPEN = 0x100000,
    DLG_MSG_STYLE_WIDE = 0x400000,
};

// Child codes.
enum : uint32_t {
    DLG_MSG_ICON = 0,
    DLG_MSG_TEXT = 1,
    DLG_MSG_BTN_CANCEL = 2,
    DLG_MSG_CHECK = 3,
    DLG_MSG_BTN_NO = 4,
    DLG_MSG_BTN_OK = 5,
    DLG_MSG_BTN_YES = 6,
};

enum : unsigned {
    DLG_MSG_MSG_GET_SKIN = 85,        // result: DlgMsgSkin*, zeroed; answered by a skin class only
    DLG_MSG_MSG_IS_CHECKED = 86,      // result: uint32_t*
    DLG_MSG_MSG_SET_TEXT = 87,        // msg: the coded text
    DLG_MSG_MSG_SET_CANCEL_TEXT = 88, // msg: the coded caption
    DLG_MSG_MSG_SET_CHECKED = 89,     // msg: 0 or 1
    DLG_MSG_MSG_SET_CHECK_TEXT = 90,  // msg: the coded caption
    DLG_MSG_MSG_SET_NO_TEXT = 91,
    DLG_MSG_MSG_SET_OK_TEXT = 92,
    DLG_MSG_MSG_SET_YES_TEXT = 93,
    DLG_MSG_MSG_SET_ICON = 94, // msg: const CtlImgDesc*
};
// Classes a skin layers onto the buttons and the text view (null: none).
struct DlgMsgSkin {
    FrameProc buttonClass;
    FrameProc textClass;
};

// Results, as notifications to the parent.
enum : unsigned {
    DLG_MSG_RESULT_LINK = 7, // wparam: the link's anchor value
    DLG_MSG_RESULT_CANCEL = 8,
    DLG_MSG_RESULT_CHECK = 9, // wparam: 1 checked, 0 unchecked; the box stays open
    DLG_MSG_RESULT_NO = 10,
    DLG_MSG_RESULT_OK = 11,
    DLG_MSG_RESULT_YES = 12,
};

// The create parameter: a pointer to this record, or null.
struct DlgMsgCreateParam {
    const wchar* codedText;
};

// The frame procedure (base CtlDefDlgProc).
int32_t DlgMsgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The icon list every message box takes its icons from; a duplicate is kept until the event context quits.
void DlgMsgSetImageList(HFrameImageList imageList);
unsigned DlgMsgIsChecked(uint32_t frameId);
void DlgMsgSetChecked(uint32_t frameId, unsigned checked);
void DlgMsgSetText(uint32_t frameId, const wchar* codedText);
