// UiCtlFamily.h: the game's further look-only skins over the standard controls (panel, label, selectable
// text, page tab and page, list, slider, fitted image, tab-like button, auto-complete popup) and the small
// composites that pair a standard control with a game skin (bullet, expand button, hint box, separator, game
// and auto-complete edits, labelled edit, slanted button, hover panel).
#pragma once

#include "Engine/Controls/CtlImg.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Frame/Frame.h"

#include <cstdint>

// Art files the family draws that no other part of the game shares.
constexpr uint32_t UI_CTL_ART_TAB_CHECKED = 399901;
constexpr uint32_t UI_CTL_ART_TAB_UNCHECKED = 399902;
constexpr uint32_t UI_CTL_ART_PAGE_BODY = 399903;
constexpr uint32_t UI_CTL_ART_EXPAND = 399904;     // four 16 x 16 images in a 32 x 32 art
constexpr uint32_t UI_CTL_ART_BULLET = 399905;     // two 13 x 13 images in a 32 x 16 art
constexpr uint32_t UI_CTL_ART_SEPARATOR = 399906;  // the decorated rule, a nine-slice
constexpr uint32_t UI_CTL_ART_RULE = 399907;       // the plain rule line
constexpr uint32_t UI_CTL_ART_RULE_ALT = 399908;   // the plain rule line with style UI_CTL_SEPARATOR_ALT
constexpr uint32_t UI_CTL_ART_AUTO_POPUP = 134714; // the auto-complete popup wears the drop list's popup body
constexpr uint32_t UI_CTL_ART_FRAME_BORDER = 399909; // the frame border, a nine-slice of 32 x 32
constexpr uint32_t UI_CTL_ART_TITLE_BAR = 134731; // the title bar wears the dialog's title bar art, 128 x 32

// ---- Skins ----

// Panel class flags (FrameAddClass / FrameSetClassFlags). Without TOP_LAYER the body is drawn on layer 0 in
// the look of LOOK_FRAMED, LOOK_2, LOOK_4 or LOOK_16 (the first set, in that order), else the plain look.
constexpr uint32_t UI_CTL_PANEL_TOP_LAYER = 0x1; // the body on layer 9 instead, the insets the base's
constexpr uint32_t UI_CTL_PANEL_LOOK_2 = 0x2;
constexpr uint32_t UI_CTL_PANEL_LOOK_4 = 0x4;
constexpr uint32_t UI_CTL_PANEL_LOOK_FRAMED = 0x8;
constexpr uint32_t UI_CTL_PANEL_LOOK_16 = 0x10;
constexpr uint32_t UI_CTL_PANEL_TINT = 0x20; // the body tinted half transparent

// Label skin style: half a text line of inset above and below.
constexpr uint32_t UI_CTL_LABEL_STYLE_PADDED = 0x20000;

int32_t UiCtlPanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);         // no base
int32_t UiCtlLabelSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);     // over CtlTextProc
int32_t UiCtlSelTextSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);   // over the selectable
int32_t UiCtlTabBtnSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // over CtlBtnProc
int32_t UiCtlPageBodySkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);  // no base
int32_t UiCtlPageSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // over CtlPageProc
int32_t UiCtlListSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // over CtlListProc
int32_t UiCtlSliderSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // over CtlSliderProc
int32_t UiCtlImageFitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);      // over CtlImageListProc
int32_t UiCtlTabLikeBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);    // over UiCtlBtnProc
int32_t UiCtlAutoPopupSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result); // over UiCtlViewSkinProc

// The game windows' panel backdrop (no base), added with FrameAddClass behind a frame's content: the panel's
// body in the look its class flags pick (the panel's flags above), over the frame's whole window. It keeps
// the frame's insets and takes no mouse hits of its own: on top of another class the hit test is that
// class's; as the frame's only class it lets the mouse through.
int32_t UiCtlBackdropProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The frame border (no base), added with FrameAddClass on top of a list, a gold display or a picture: a
// nine-slice over the frame's whole window on the top layer (9), above the frame's own content. Its insets
// are the frame's grown by UI_FRAME_BORDER_WIDTH on every side, so the content stays inside the border. It
// takes no mouse hits of its own, as the backdrop.
constexpr float UI_FRAME_BORDER_WIDTH = 4;
constexpr unsigned UI_FRAME_BORDER_LAYER = 9;
int32_t UiFrameBorderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The title bar (no base), added with FrameAddClass on top of a pane: a band UI_CTL_TITLE_BAR_HEIGHT high
// along the top of the window (layer 1) showing the frame's title, or "title  [hotkey]" with a hotkey text
// (FrameSetTitle, FrameSetHotkeyText; layer 3, rebuilt when either text arrives). Its insets are the frame's
// with the band added on top, so a pane measured with it grows by the band.
constexpr float UI_CTL_TITLE_BAR_HEIGHT = 20;
int32_t UiCtlTitleBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// UiCtlImageFitProc's create parameter (a pointer to it, or null): the mode and the image-list control's own
// create parameter. Mode 3 shrinks a larger image to fit, mode 2 grows a smaller one to fill, both keeping
// its proportions and centred; any other mode stretches it over the frame.
enum : uint32_t {
    UI_CTL_IMAGE_FIT_FILL = 2,
    UI_CTL_IMAGE_FIT_SHRINK = 3,
};
struct UiCtlImageFitCreate {
    uint8_t mode;
    CtlImageListDesc image;
};
// The rectangle an image of imageSize shows in over a frame of frameSize by mode: empty (all zero) when
// either size has no area.
MathRect UiCtlImageFitRect(uint32_t mode, const MathVec2& imageSize, const MathVec2& frameSize);

// ---- Composites ----

// Bullet (over CtlImageListProc): image 0 on, 1 off. Preferred size 10 x 10.
constexpr unsigned UI_CTL_BULLET_MSG_SET_ON = 89; // msg: the flag
int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Expand button: a game check button whose box shows collapsed or expanded, plain or under the mouse.
int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Hint box class flags.
constexpr uint32_t UI_CTL_HINT_CLOSE = 0x1;
constexpr uint32_t UI_CTL_HINT_WARNING = 0x2;
constexpr uint32_t UI_CTL_HINT_ALT = 0x4;
// A hint box (no base): body, and with UI_CTL_HINT_CLOSE a close box in its top-right corner that closes it.
int32_t UiCtlHintProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Separator styles.
constexpr uint32_t UI_CTL_SEPARATOR_ALT = 0x1000;       // the other plain line art
constexpr uint32_t UI_CTL_SEPARATOR_DECORATED = 0x2000; // the decorated rule
constexpr uint32_t UI_CTL_SEPARATOR_VERTICAL = 0x4000;
// A rule line (no base) that the mouse passes through.
int32_t UiCtlSeparatorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// The game's text fields: the edit and the auto-complete edit with the game edit box class on top.
int32_t UiCtlGameEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
int32_t UiCtlAutoEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Labelled edit: a marked-up label on the left and a game edit filling the rest. Create parameter: a pointer
// to UiCtlLabelEditCreate (null: style 0, no label). Messages 85 to 96 are the edit's and go to it;
// notifications 7 to 12 of either child are repeated to the parent.
struct UiCtlLabelEditCreate {
    uint32_t style;         // the edit's style; FRAME_STYLE_LAYOUT_PARENT and SIZES_PARENT are added
    const wchar* codedText; // the label, or null
};
enum : uint32_t {
    UI_CTL_LABEL_EDIT_CHILD_EDIT = 0,
    UI_CTL_LABEL_EDIT_CHILD_LABEL = 1,
};
enum : unsigned {
    UI_CTL_LABEL_EDIT_MSG_LABEL_SIZE = 97,  // result: MathVec2*, the label's preferred size
    UI_CTL_LABEL_EDIT_MSG_LABEL_COLOR = 98, // msg: const uint32_t*, the label's colour
};
int32_t UiCtlLabelEditProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Slanted button (over CtlBtnProc): only one side of a slanted line across the frame takes the mouse. A class
// above it answers button message 96 with the shape (0 to 3) and the line's offset (0..1); by default shape
// 0 at 0.5, whose clickable side is the one above the line from the bottom-left to the top-right corner.
constexpr unsigned UI_CTL_SLANT_MSG_GET_SHAPE = 96; // result: UiCtlSlantShape*, prefilled with the defaults
struct UiCtlSlantShape {
    uint32_t shape;
    float offset;
};
// Whether point (from the window's bottom-left corner) of a window of size lies on the clickable side. A
// window without area takes nothing; a shape above 3 is logged at Error and takes nothing.
bool UiCtlSlantHit(const UiCtlSlantShape& shape, const MathVec2& point, const MathVec2& size);
int32_t UiCtlSlantBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);

// Hover panel (no base): a layout panel shown at 0.7 opacity that fades to full over 0.2 s while the mouse is
// over it or anything inside it, and back when it leaves. Its children are placed by its layout object.
constexpr float UI_CTL_HOVER_PANEL_IDLE_OPACITY = 0.7f;
constexpr float UI_CTL_HOVER_PANEL_FADE_SECONDS = 0.2f;
int32_t UiCtlHoverPanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result);
// The panel's layout object, owned by the panel: describe its children here, then FrameInvalidateLayout.
Ui::CLayout* UiCtlHoverPanelGetLayout(uint32_t frameId);
