// UiCtlDlg.h: the chrome of the game's floating windows (framed body, title bar, close and pin boxes, resize
// grip, close keys), the game's message box, and the lighter tip frame of tooltips and small popups.
#pragma once

#include "Engine/Frame/Frame.h"

#include <cstdint>

// Dialog class flags (the class flags of FrameAddClass(window, UiCtlDlgProc, flags)).
enum : uint32_t {
    UI_CTL_DLG_CLOSE_BOX = 0x001,
    UI_CTL_DLG_NO_CLOSE_KEYS = 0x002,
    UI_CTL_DLG_NO_PLACED_MSG = 0x004,
    UI_CTL_DLG_SIZE_WIDTH = 0x008,
    UI_CTL_DLG_SIZE_HEIGHT = 0x010,
    UI_CTL_DLG_NO_EXTRA_INSETS = 0x020,
    UI_CTL_DLG_TITLE = 0x040,
    UI_CTL_DLG_TINT = 0x080,
    UI_CTL_DLG_PIN_BOX = 0x100,
    UI_CTL_DLG_FILL_ROOT = 0x200,
};
// Class message of the dialog and the tip frame: {ARGB colour} of the body.
constexpr uint32_t UI_CTL_MSG_SET_COLOR = 0x7fffffff;
// Tip frame class flag.
constexpr uint32_t UI_CTL_TIP_CLOSE_BOX = 0x001;

// All calls: the game thread.
// The dialog class; added with FrameAddClass on top of a window's own classes. It broadcasts
// UI_MSG_WINDOW_PLACED with a pointer to the window's id (a one-word record) when the window was moved,
// resized or pinned.
int32_t UiCtlDlgProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// Whether the window's anchor flags carry the pinned mark (FRAME_PIN_MARK).
bool UiCtlDlgIsPinned(uint32_t frameId);
// The close-key rule for a window that is not a dialog frame: a window with a close box that is closable and
// not pinned registers the gamepad's close key and, unless the player turned key closing off (flag
// preference 69), the Escape key; any other window has neither.
void UiCtlDlgSetCloseKeys(uint32_t frameId, bool hasCloseBox, bool closable);
// Characters of a window title, the terminator included.
constexpr unsigned UI_CTL_DLG_TITLE_CHARS = 64;
// The title a dialog shows: title, or "title  [hotkey]" when hotkey is not empty, cut to fit out
// (UI_CTL_DLG_TITLE_CHARS) without splitting a surrogate pair; returns the characters written.
unsigned UiCtlDlgFormatTitle(wchar* out, const wchar* title, const wchar* hotkey);

// What the dialog and the tip frame share: the close box image (0 normal, 1 under the mouse, 2 pressed) for
// the non-client click and track elements.
unsigned UiCtlCloseImage(uint32_t clickElement, uint32_t trackElement);
// Adds a nine-slice border of the art file fileId (artWidth x artHeight texels) over rect into layer.
void UiCtlAddArtGrid(uint32_t frameId, const MathRect& rect, uint32_t fileId, unsigned artWidth,
                     unsigned artHeight, unsigned layer, HGrModel* outModel);
// Adds a quad of one ARGB colour over rect into layer.
void UiCtlAddColor(uint32_t frameId, const MathRect& rect, uint32_t colour, unsigned layer);

int32_t UiCtlMsgBoxProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlTipBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
