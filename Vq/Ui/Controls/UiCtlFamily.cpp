// UiCtlFamily.cpp: the further look-only skins: thin classes over the standard controls that answer only
// their look messages (bodies, highlights, text colours, insets and the controls' class-record queries).
#include "Vq/Ui/Controls/UiCtlFamily.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlPages.h"
#include "Engine/Controls/CtlSlider.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlTextSelectable.h"
#include "Engine/Gr/GrModel.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

#include <algorithm>

namespace {

// Skins standard controls by answering their look messages and handing the rest to
// FrameCallBaseProc; the classes that stand on a fixed control name it when their class is
// created. Content handlers draw a layer only if its bit is set in the message's layer mask, so a
// partial rebuild does not add art to layers that were not asked for. Colours and art are chosen
// while drawing, from the frame's enabled, checked, pushed, hovered or selected state, and some
// classes invalidate their content when such a state changes. Only the fitted image keeps data per
// frame, from create to destroy. The page control's metrics name the tab and page body skins used
// with it.
constexpr uint32_t UI_FAMILY_NORMAL = 0xfff0f0f0;
constexpr uint32_t UI_FAMILY_SELECTED = 0xffffeab8;
constexpr uint32_t UI_FAMILY_DISABLED = 0xffa0a0a0;
constexpr uint32_t UI_FAMILY_WHITE = 0xffffffff;
constexpr unsigned UI_FAMILY_TEXT_LAYER = 6;

// The layer must be below 32, the width of the mask. Layer 5 tests bit 0x20.
bool UiFamilyInMask(uint32_t mask, unsigned layer) {
    return (mask & (1u << layer)) != 0;
}

// ---- Panel ----

constexpr uint32_t UI_PANEL_TINT_COLOUR = 0x80ffffff;

struct UiPanelLook {
    uint32_t art;
    uint32_t gridFlags;
};

// The first flag that matches wins, so the framed look beats the others when several are set.
// Without a look flag the panel gets art 134698. Only the framed look passes grid flags.
UiPanelLook UiPanelLookOf(uint32_t classFlags) {
    if (classFlags & UI_CTL_PANEL_LOOK_FRAMED) return {156340, 4};
    if (classFlags & UI_CTL_PANEL_LOOK_2) return {134696, 0};
    if (classFlags & UI_CTL_PANEL_LOOK_4) return {134697, 0};
    if (classFlags & UI_CTL_PANEL_LOOK_16) return {191395, 0};
    return {134698, 0};
}

void UiPanelContent(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
    const uint32_t flags = hdr->classFlags;
    // The top-layer flag overrides the look flags: the panel then draws its own art on layer 9 and
    // nothing on layer 0.
    const bool top = (flags & UI_CTL_PANEL_TOP_LAYER) != 0;
    const unsigned layer = top ? 9 : 0;
    if (!UiFamilyInMask(content.layerMask, layer)) return;
    const UiPanelLook look = top ? UiPanelLook{144524, 0} : UiPanelLookOf(flags);
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(look.art, path);
    // Stays null if the grid yields no model; the tint is then skipped.
    HGrModel model = nullptr;
    FrameContentAddArtGrid(hdr->frameId, content.window, path, {32, 32}, 0, look.gridFlags, layer, &model);
    if (model && (flags & UI_CTL_PANEL_TINT)) GrModelSetColor(model, &UI_PANEL_TINT_COLOUR);
    // The grid call hands back a handle that this function has to close, tinted or not; otherwise
    // each rebuild would leave one open.
    HandleCloseIfValid(model);
}

// ---- Selectable text ----

void UiSelTextDraw(const FrameMsgHdr* hdr, const FrameTextMsg& record, uint32_t flagsAdd) {
    const uint32_t frameId = hdr->frameId;
    uint32_t colour = UI_FAMILY_NORMAL;
    // Disabled is tested first, so a disabled text that is also selected is drawn in the disabled
    // colour.
    if (!FrameIsEnabled(frameId))
        colour = UI_FAMILY_DISABLED;
    else if (CtlTextSelectableIsSelected(frameId))
        colour = UI_FAMILY_SELECTED;
    UiCtlSkinAddText(frameId, record, record.a | 4, record.b | flagsAdd, colour, UI_FAMILY_TEXT_LAYER);
}

// Why: the selectable rebuilds only its highlight layer (0) on a change of hover or selection, so the skin
// draws there in place of the base's flat quad.
void UiSelTextHighlight(uint32_t frameId, const FrameMsgContent& content) {
    if (!UiFamilyInMask(content.layerMask, 0) || !CtlTextSelectableIsSelectable(frameId)) return;
    const bool selected = CtlTextSelectableIsSelected(frameId) != 0;
    const bool hovered = FrameHasMouseFocus(frameId) != 0;
    // Leaves the layer empty for a text that is neither selected nor hovered, which is how an old
    // highlight disappears on the rebuild.
    if (!selected && !hovered) return;
    UiArtDrawHighlight(frameId, content.window, selected, hovered, 0, nullptr);
}

// ---- Page tab and page control ----

bool UiTabChecked(uint32_t frameId) {
    return CtlBtnIsChecked(frameId) != 0;
}

// UiCtlPageSkinProc picks the row. Both rows name the same two classes, so hiding the tabs changes
// only the numbers.
constexpr CtlPageMetrics UI_PAGE_METRICS[2] = {
    {UiCtlPageBodySkinProc, UiCtlTabBtnSkinProc, 8, 2, -4, 28, 48}, // tabs shown
    {UiCtlPageBodySkinProc, UiCtlTabBtnSkinProc, 0, 0, 0, 0, 0},    // tabs hidden
};

// ---- List ----

void UiListDrawText(uint32_t frameId, const FrameTextMsg& record, uint32_t colour) {
    // Serves the three text messages of UiCtlListSkinProc, which differ only in the colour they
    // pass.
    UiCtlSkinAddText(frameId, record, record.a, record.b | 0x10, colour, UI_FAMILY_TEXT_LAYER);
}

// ---- Slider ----

void UiSliderDraw(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    const bool enabled = FrameIsEnabled(frameId) != 0;
    // Kind 1 is drawn as a grid and any other kind as a single 32 x 32 piece of art;
    // UiCtlSliderSkinProc lets only kinds 1 and 2 get here.
    if (draw.kind == 1) {
        UiCtlSkinAddGrid(frameId, draw.rect, enabled ? 134729 : 205451, {32, 16}, draw.layer, draw.outModel);
        return;
    }
    FrameContentAddArt(frameId, draw.rect, UiArtPath(enabled ? 134730 : 205452).text, {32, 32}, {0, 0},
                       {32, 32}, 0, 0, draw.layer, draw.outModel);
}

// ---- Fitted image ----

struct UiFitState {
    // Copied from the create parameter when the frame is created, 0 without one.
    uint32_t mode;
};

uint32_t UiFitMode(const FrameMsgHdr* hdr) {
    // Answers 0 when there is no slot or no state yet, so callers need no null test of their own.
    const UiFitState* state = hdr->param ? (const UiFitState*)*hdr->param : nullptr;
    return state ? state->mode : 0;
}

void UiFitContent(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
    const uint32_t frameId = hdr->frameId;
    // Both start as "no image", so a control that supplies neither a list nor an index draws
    // nothing.
    HFrameImageList list = nullptr;
    int32_t index = -1;
    CtlImageListGetImage(frameId, &list, &index);
    if (list && index >= 0) {
        MathVec2 dims;
        FrameImageListGetImageDims(&dims, list);
        const MathRect rect = UiCtlImageFitRect(UiFitMode(hdr), dims, {content.width, content.height});
        // UiCtlImageFitRect answers an empty rectangle for an image or frame without a size, and
        // nothing is drawn then.
        if (rect.x1 > rect.x0 && rect.y1 > rect.y0)
            FrameContentAddImage(frameId, rect, list, (unsigned)index, 5, nullptr);
    }
    // The list handle is closed on every path, including the one where a list came back without a
    // valid index.
    HandleCloseIfValid(list);
}

// ---- Tab-like button ----

void UiTabLikeDraw(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    if (draw.kind == 1) {
        // An unchecked button draws nothing for kind 1. When it is checked, the art goes on layer
        // 4, whatever layer the message names.
        if (!CtlBtnIsChecked(frameId)) return;
        FrameContentAddArt(frameId, draw.rect, UiArtPath(157942).text, {64, 64}, {0, 0}, {64, 64}, 0, 0, 4,
                           draw.outModel);
        return;
    }
    uint32_t art = 0;
    // Pushed is tested before hovered, since a button can be both.
    if (CtlBtnIsPushed(frameId))
        art = 134698;
    else if (FrameHasMouseFocus(frameId))
        art = 134696;
    // At rest the button has no body at all; only its caption shows.
    if (!art) return;
    UiCtlSkinAddGrid(frameId, draw.rect, art, {32, 32}, 0, draw.outModel);
}

// ---- Auto-complete popup ----

// Why: frame y grows upward, so a popup whose centre is higher than its edit's opened above it; its border
// and insets then turn upside down so that the thick edge faces the edit.
bool UiAutoPopupFlipped(uint32_t frameId) {
    const uint32_t parent = FrameGetParent(frameId);
    // A popup without a parent has no edit to compare with and keeps the upright look.
    if (!parent) return false;
    MathVec2 size, parentSize, centre, parentCentre;
    FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    FrameGetGeometry(parent, nullptr, &parentSize, nullptr, nullptr);
    // Each centre starts in its own frame's coordinates, so both are mapped with the same target
    // before they are compared. With mapped heights of 300 for the popup and 200 for its parent
    // the popup is flipped; equal heights leave it upright.
    FrameMapPoint(&centre, frameId, {size.x / 2, size.y / 2}, 0);
    FrameMapPoint(&parentCentre, parent, {parentSize.x / 2, parentSize.y / 2}, 0);
    return centre.y > parentCentre.y;
}

} // namespace

// Places an image centred in a frame with its proportions kept. Fill only enlarges: 100 x 50 in
// 200 x 200 is scaled by 4 to 400 x 200 and gives {-100, 0, 300, 200}, past the frame at both
// sides. Shrink only reduces: 200 x 100 in 100 x 100 is scaled by 0.5 to 100 x 50 and gives {0,
// 25, 100, 75}.
MathRect UiCtlImageFitRect(uint32_t mode, const MathVec2& imageSize, const MathVec2& frameSize) {
    // Why: an image not loaded yet has no size; scaling by it would divide by zero.
    if (imageSize.x <= 0 || imageSize.y <= 0 || frameSize.x <= 0 || frameSize.y <= 0) return {0, 0, 0, 0};
    // For the other modes the result is the whole frame, whatever the image's proportions.
    if (mode != UI_CTL_IMAGE_FIT_FILL && mode != UI_CTL_IMAGE_FIT_SHRINK)
        return {0, 0, frameSize.x, frameSize.y};
    const float sx = frameSize.x / imageSize.x, sy = frameSize.y / imageSize.y;
    // The smaller ratio makes the whole image fit inside the frame; the larger one makes it cover
    // the frame on both axes.
    const float m = mode == UI_CTL_IMAGE_FIT_SHRINK ? std::min(sx, sy) : std::max(sx, sy);
    // An image already small enough for shrink, or large enough for fill, keeps its size and is
    // only centred: 50 x 50 shrunk into 100 x 100 gives {25, 25, 75, 75}.
    const bool scale = mode == UI_CTL_IMAGE_FIT_SHRINK ? m < 1 : m > 1;
    const float w = scale ? imageSize.x * m : imageSize.x, h = scale ? imageSize.y * m : imageSize.y;
    const float x = (frameSize.x - w) / 2, y = (frameSize.y - h) / 2;
    return {x, y, x + w, y + h};
}

int32_t UiCtlPanelProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        UiPanelContent(hdr, *(const FrameMsgContent*)msg);
        // Goes on to the base, so the classes under the panel still add their own content.
        break;
    case FRAME_MSG_GET_INSETS:
        // A top-layer panel lies over other content and reserves no room, so the insets are left
        // to the base. The other looks replace the base's insets instead of adding to them.
        if (hdr->classFlags & UI_CTL_PANEL_TOP_LAYER) break;
        *(MathRect*)result =
            (hdr->classFlags & UI_CTL_PANEL_LOOK_FRAMED) ? MathRect{4, 9, 4, 10} : MathRect{6, 4, 6, 4};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// Draws like UiCtlPanelProc with the same class flags, but sets no insets of its own and can let
// the mouse through.
int32_t UiCtlBackdropProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        UiPanelContent(hdr, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_HIT_TEST: {
        // The base has to answer first: it may write the hit result, and clearing that before the
        // call could be undone.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        // Why: a border or backdrop frame of its own (a window's "BorderThumb" lies over its picture) must
        // not take the clicks meant for what lies under it; over another class the answer stays that one's.
        const FrameMsgHitTest* test = (const FrameMsgHitTest*)msg;
        if (hdr->reserved == 0 && test && test->result) *test->result = 0;
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

namespace {

// Why: a border frame of its own (the doll's border child lies over the doll) must not take the clicks meant
// for what lies under it; over another class the answer stays that one's.
int32_t UiFamilyPassMouse(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // As in UiCtlBackdropProc, the base runs first so that its hit result is the one cleared
    // below.
    const int32_t answer = FrameCallBaseProc(hdr, msg, result);
    const FrameMsgHitTest* test = (const FrameMsgHitTest*)msg;
    if (hdr->reserved == 0 && test && test->result) *test->result = 0;
    return answer;
}

constexpr uint32_t UI_TITLE_BAR_COLOUR = 0xffdcdcdc;
constexpr unsigned UI_TITLE_BAR_ART_LAYER = 1, UI_TITLE_BAR_TEXT_LAYER = 3;

void UiTitleBarContent(uint32_t frameId, const FrameMsgContent& content) {
    const MathRect& w = content.window;
    // Frame y grows upward, so the bar hangs from y1, the top edge. In a window from y 0 to 200 it
    // covers the UI_CTL_TITLE_BAR_HEIGHT units just below 200.
    const MathRect band = {w.x0, w.y1 - UI_CTL_TITLE_BAR_HEIGHT, w.x1, w.y1};
    if (UiFamilyInMask(content.layerMask, UI_TITLE_BAR_ART_LAYER))
        UiCtlAddArtGrid(frameId, band, UI_CTL_ART_TITLE_BAR, 128, 32, UI_TITLE_BAR_ART_LAYER, nullptr);
    // Art and text sit on separate layers and are tested separately, so either can be rebuilt
    // without the other.
    if (!UiFamilyInMask(content.layerMask, UI_TITLE_BAR_TEXT_LAYER)) return;
    const wchar* hotkey = FrameIsGamepadActive() ? u"" : FrameGetHotkeyText(frameId);
    wchar title[UI_CTL_DLG_TITLE_CHARS];
    const unsigned chars = UiCtlDlgFormatTitle(title, FrameGetTitle(frameId), hotkey);
    // With no title characters the bar keeps its art and adds no text.
    if (!chars) return;
    // The text area is 8 units narrower than the bar at each end.
    FrameContentAddText(frameId, title, chars, {band.x0 + 8, band.y0, band.x1 - 8, band.y1},
                        FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER_Y, FRAME_TEXT_STYLE_DEFAULT, 0,
                        UI_TITLE_BAR_COLOUR, nullptr, nullptr, UI_TITLE_BAR_TEXT_LAYER);
}

} // namespace

int32_t UiFrameBorderProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        if (UiFamilyInMask(content.layerMask, UI_FRAME_BORDER_LAYER))
            UiCtlAddArtGrid(hdr->frameId, content.window, UI_CTL_ART_FRAME_BORDER, 32, 32,
                            UI_FRAME_BORDER_LAYER, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS: {
        // The base fills in the insets first and the border width is then added on all four sides,
        // so the border stacks with what lies under it. Adding before the call would be lost as
        // soon as the base wrote its own values.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        MathRect& insets = *(MathRect*)result;
        insets = {insets.x0 + UI_FRAME_BORDER_WIDTH, insets.y0 + UI_FRAME_BORDER_WIDTH,
                  insets.x1 + UI_FRAME_BORDER_WIDTH, insets.y1 + UI_FRAME_BORDER_WIDTH};
        return answer;
    }
    // The border covers the whole frame, so without this it could catch clicks meant for what it
    // surrounds.
    case FRAME_MSG_HIT_TEST:
        return UiFamilyPassMouse(hdr, msg, result);
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlTitleBarProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        UiTitleBarContent(hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_GET_INSETS: {
        // Base first, as in UiFrameBorderProc, but only the top inset grows. It grows by the
        // height of the band that UiTitleBarContent draws, so the content starts right under the
        // bar; the two must change together.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        ((MathRect*)result)->y1 += UI_CTL_TITLE_BAR_HEIGHT;
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlLabelSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlTextProc;
        break;
    case FRAME_MSG_CREATE:
        FrameSetTextStyle(hdr->frameId, 8);
        break;
    case FRAME_MSG_GET_INSETS: {
        // A padded label gets half a text height above and below, so a text height of 20 adds 10
        // on each side. The padding follows the frame's text height instead of a fixed number.
        const float pad =
            (hdr->styles & UI_CTL_LABEL_STYLE_PADDED) ? FrameGetTextHeight(hdr->frameId) / 2 : 0;
        *(MathRect*)result = {0, pad, 0, pad};
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlSelTextSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlTextSelectableProc;
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {1, 0, 1, 2};
        return 0;
    // Text and number share one drawing function; the number only adds bit 1 to the flags.
    case CTL_TEXTSEL_MSG_DRAW_TEXT:
        UiSelTextDraw(hdr, *(const FrameTextMsg*)msg, 16);
        return 0;
    case CTL_TEXTSEL_MSG_DRAW_NUMBER:
        UiSelTextDraw(hdr, *(const FrameTextMsg*)msg, 17);
        return 0;
    // Answered without calling the base even when nothing is drawn, or the base's flat quad would
    // appear as well.
    case CTL_TEXTSEL_MSG_DRAW_HIGHLIGHT:
        UiSelTextHighlight(hdr->frameId, *(const FrameMsgContent*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlTabBtnSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // Only the body is skinned; the other kinds are drawn by the base.
        if (draw.kind != 0) break;
        const uint32_t art = UiTabChecked(hdr->frameId) ? UI_CTL_ART_TAB_CHECKED : UI_CTL_ART_TAB_UNCHECKED;
        UiCtlSkinAddGrid(hdr->frameId, draw.rect, art, {32, 32}, 0, draw.outModel);
        return 0;
    }
    // Both sets add up to 16 vertically, so checking a tab does not change its size. The bottom
    // inset goes from 2 to 4 and the top one from 14 to 12, which lifts the caption of the checked
    // tab by 2 units.
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = UiTabChecked(hdr->frameId) ? MathRect{16, 4, 16, 12} : MathRect{16, 2, 16, 14};
        return 0;
    case CTL_BTN_MSG_DRAW_CAPTION: {
        const FrameTextMsg& record = *(const FrameTextMsg*)msg;
        const uint32_t colour = FrameIsEnabled(hdr->frameId) ? UI_FAMILY_WHITE : UI_FAMILY_DISABLED;
        UiCtlSkinAddText(hdr->frameId, record, record.a, record.b | 0x40, colour, UI_FAMILY_TEXT_LAYER);
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlPageBodySkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        // Only the art depends on the mask; the message goes on to the base in both cases.
        if (UiFamilyInMask(content.layerMask, 0))
            UiCtlSkinAddGrid(hdr->frameId, content.window, UI_CTL_ART_PAGE_BODY, {32, 32}, 0, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {8, 8, 8, 12};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlPageSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlPageProc;
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    // Here msg is a plain flag, not a pointer: 0 selects the row with tabs, anything else the row
    // without them.
    case CTL_PAGE_MSG_GET_METRICS:
        *(CtlPageMetrics*)result = UI_PAGE_METRICS[msg ? 1 : 0];
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlListSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlListProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // Kind 1 is the selection highlight, the one layer the list skins itself.
        if (draw.kind != 1) break;
        const MathRect& r = draw.rect;
        // The highlight reaches past the row: 3 units left, 5 right and 1 above and below. A row
        // of {10, 20, 110, 36} is drawn as {7, 19, 115, 37}. It always takes the selected look,
        // never the hovered one.
        UiArtDrawHighlight(hdr->frameId, {r.x0 - 3, r.y0 - 1, r.x1 + 5, r.y1 + 1}, true, false, draw.layer,
                           draw.outModel);
        return 0;
    }
    case CTL_LIST_MSG_METRICS:
        *(CtlListMetrics*)result = {UiCtlScrollSkinProc, 0, 0, 0, 0, 0, 0};
        return 0;
    case CTL_LIST_MSG_TEXT:
        UiListDrawText(hdr->frameId, *(const FrameTextMsg*)msg, UI_FAMILY_NORMAL);
        return 0;
    case CTL_LIST_MSG_TEXT_HEADER:
        UiListDrawText(hdr->frameId, *(const FrameTextMsg*)msg, UI_FAMILY_DISABLED);
        return 0;
    case CTL_LIST_MSG_TEXT_SELECTED:
        UiListDrawText(hdr->frameId, *(const FrameTextMsg*)msg, UI_FAMILY_SELECTED);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlSliderSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlSliderProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        if (draw.kind != 1 && draw.kind != 2) break;
        UiSliderDraw(hdr->frameId, draw);
        return 0;
    }
    // UiSliderDraw picks its art by the enabled state, so the old art would stay on screen without
    // a redraw.
    case FRAME_MSG_ENABLE:
        FrameContentInvalidate(hdr->frameId);
        break;
    case CTL_SLIDER_MSG_GET_METRICS:
        *(CtlSliderMetrics*)result = {16, 32, 32};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlImageFitProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = CtlImageListProc;
        // May be null. The base then gets no create parameter, as it does when the image names no
        // list.
        const UiCtlImageFitCreate* param = (const UiCtlImageFitCreate*)create->createParam;
        // Passes the address of a member inside the caller's own structure, so that structure has
        // to stay alive until the base has read it.
        create->baseCreateParam = param && param->image.imageList ? (uintptr_t)&param->image : 0;
        break;
    }
    case FRAME_MSG_CREATE: {
        // At create, msg points to the create parameter, which is itself a pointer, hence the
        // extra dereference compared with the class create above.
        const UiCtlImageFitCreate* param = *(const UiCtlImageFitCreate* const*)msg;
        *hdr->param = (uintptr_t) new UiFitState{param ? param->mode : 0u};
        return 0;
    }
    case FRAME_MSG_DESTROY:
        // Deleting a null state does nothing, and clearing the slot makes UiFitMode answer 0 from
        // here on.
        delete (UiFitState*)*hdr->param;
        *hdr->param = 0;
        return 0;
    case FRAME_MSG_CONTENT: {
        const uint32_t mode = UiFitMode(hdr);
        // In the other modes the base draws the image its own way.
        if (mode != UI_CTL_IMAGE_FIT_FILL && mode != UI_CTL_IMAGE_FIT_SHRINK) break;
        FrameMsgContent content = *(const FrameMsgContent*)msg;
        // The message is copied because its mask is changed. The fitted image must be drawn before
        // bit 5 is cleared, since this test reads the same mask. A mask of 0x61 draws the image
        // here and reaches the base as 0x41.
        if (UiFamilyInMask(content.layerMask, 5)) UiFitContent(hdr, content);
        // The base would stretch the image over the frame on the same layer.
        content.layerMask &= ~(1u << 5);
        return FrameCallBaseProc(hdr, (uintptr_t)&content, result);
    }
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        // With a mode set, the frame takes the size it is offered instead of the image's size, and
        // a negative offer counts as zero: -1 x 40 measures 0 x 40. Mode 0 leaves the measuring to
        // the base.
        if (!UiFitMode(hdr)) break;
        *measure.result = {std::max(measure.width, 0.0f), std::max(measure.height, 0.0f)};
        return 0;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlTabLikeBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlBtnProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // Kind 0 is the body and kind 1 the checked art; higher kinds stay with the base.
        if (draw.kind > 1) break;
        UiTabLikeDraw(hdr->frameId, draw);
        return 0;
    }
    // The body depends on whether the mouse is over the button, so entering and leaving both need
    // a redraw.
    case FRAME_MSG_MOUSE_HOVER:
        FrameContentInvalidate(hdr->frameId);
        break;
    // Both sets add up to 20 on each axis, so a push moves the caption 2 units right and 2 down
    // and leaves the size alone. The page buttons of the candidate window use this class with
    // smaller insets.
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = CtlBtnIsPushed(hdr->frameId) ? MathRect{12, 8, 8, 12} : MathRect{10, 10, 10, 10};
        return 0;
    case CTL_BTN_MSG_GET_METRICS:
        *(CtlBtnMetrics*)result = {32, 32, 8, 0, 0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlAutoPopupSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlViewSkinProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        if (draw.kind != 0) break;
        MathRect rect = draw.rect;
        // Swapping the two y values hands the grid an upside-down rectangle, which mirrors the
        // same art, so no second art is needed.
        if (UiAutoPopupFlipped(hdr->frameId)) std::swap(rect.y0, rect.y1);
        UiCtlSkinAddGrid(hdr->frameId, rect, UI_CTL_ART_AUTO_POPUP, {32, 32}, draw.layer, draw.outModel);
        return 0;
    }
    // The vertical insets change places together with the art and add up to 6 either way, so
    // flipping does not change the popup's height.
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = UiAutoPopupFlipped(hdr->frameId) ? MathRect{4, 2, 4, 4} : MathRect{4, 4, 4, 2};
        return 0;
    // A move or resize can bring the popup to the other side of its edit. The flip is not stored
    // but worked out at each draw, so a redraw is enough to correct it.
    case FRAME_MSG_RECT_CHANGED:
        FrameContentInvalidate(hdr->frameId);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
