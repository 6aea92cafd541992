// UiCtlSkin.cpp: the look word and the skins of the view, scroll bar, label, drop list and drop-list popup:
// thin classes over the standard controls that answer only what decides their looks.
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlDropList.h"
#include "Engine/Controls/CtlMultiList.h"
#include "Engine/Controls/CtlScroll.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"

namespace {

// Gives standard controls their looks by answering a few messages, mostly about art, sizes and
// insets, and passing the rest to the base procedure. One look word, shared by all the controls,
// selects between mobile and desktop variants. Some code reads it when a class or frame is created
// and other code on each draw or measurement, so set it before the controls are created. The skins
// lead to one another: the view names the scroll bar skin and the drop list names the popup skin.
// Scroll bars also share arrow image lists that live from class registration to unregistration.
uint32_t s_uiCtlLook = 0;

constexpr uint32_t UI_SKIN_HIGHLIGHT_ART = 134700;
constexpr uint32_t UI_SKIN_WHITE = 0xffffffff;
constexpr unsigned UI_SKIN_TEXT_LAYER = 6;

bool UiSkinMobile() {
    return UiCtlTestLook(UI_CTL_LOOK_MOBILE);
}

// ---- Scroll bar ----

// The arrows' images (first arrow 1, pushed 3; second arrow 0, pushed 2): vertical and horizontal bars.
HFrameImageList s_scrollImageLists[2] = {};
constexpr uint32_t UI_SCROLL_ARROW_ART[2] = {134723, 134724};

// The art ids for one axis; the mobile look has its own thumb and track, while the arrows are the
// same in both looks.
struct UiScrollArt {
    uint32_t thumb, thumbMobile, track, trackMobile;
};
constexpr UiScrollArt UI_SCROLL_ART[2] = {{134725, 386884, 134727, 386888}, {134726, 386886, 134728, 386890}};
// The mobile track's corners {left, bottom, right, top} in art pixels.
constexpr MathRect UI_SCROLL_MOBILE_CORNERS[2] = {{0, 3, 0, 4}, {0, 3, 0, 3}};

// The 64 by 16 art is cut into 16 by 16 cells, giving the four images 0 to 3 that
// UiScrollDrawArrow picks from. A list that is still set means that the class was registered
// twice.
void UiScrollRegister() {
    for (unsigned i = 0; i < 2; ++i) {
        if (s_scrollImageLists[i]) ASSERT_TEXT("!s_scrollImageLists[i]");
        s_scrollImageLists[i] =
            FrameImageListCreate(0, 0, 0, {16, 16}, {64, 16}, UiArtPath(UI_SCROLL_ARROW_ART[i]).text, 4);
    }
}

void UiScrollUnregister() {
    // Taken by reference so that the null is stored in the array itself; a stale handle there
    // would trip the assert at the next registration.
    for (HFrameImageList& list : s_scrollImageLists) {
        if (list) HandleClose(list);
        list = nullptr;
    }
}

void UiScrollDrawArrow(uint32_t frameId, const FrameMsgDrawLayer& draw, unsigned axis) {
    // The draw kinds of the buttons double as element numbers, so comparing the bar's current
    // element with the kind tells whether this button is the pushed one.
    const bool pushed = CtlScrollGetElement(frameId) == (int32_t)draw.kind;
    const unsigned image = draw.kind == CTL_SCROLL_FORWARD_BUTTON ? (pushed ? 3 : 1) : (pushed ? 2 : 0);
    FrameContentAddImage(frameId, draw.rect, s_scrollImageLists[axis], image, draw.layer, draw.outModel);
}

// The mobile thumb is built as a grid from 8 by 8 art, while the desktop thumb is added as one 16
// by 16 image.
void UiScrollDrawThumb(uint32_t frameId, const FrameMsgDrawLayer& draw, unsigned axis) {
    const UiScrollArt& art = UI_SCROLL_ART[axis];
    if (UiSkinMobile()) {
        UiCtlSkinAddGrid(frameId, draw.rect, art.thumbMobile, {8, 8}, draw.layer, draw.outModel);
        return;
    }
    FrameContentAddArt(frameId, draw.rect, UiArtPath(art.thumb).text, {16, 16}, {0, 0}, {16, 16}, 0, 0,
                       draw.layer, draw.outModel);
}

// The mobile track passes its own corner sizes because they aren't the same on all sides; the
// desktop track uses the plain grid.
void UiScrollDrawTrack(uint32_t frameId, const FrameMsgDrawLayer& draw, unsigned axis) {
    const UiScrollArt& art = UI_SCROLL_ART[axis];
    if (!UiSkinMobile()) {
        UiCtlSkinAddGrid(frameId, draw.rect, art.track, {16, 16}, draw.layer, draw.outModel);
        return;
    }
    FrameContentAddArtGridEx(frameId, draw.rect, UI_SCROLL_MOBILE_CORNERS[axis],
                             UiArtPath(art.trackMobile).text, {8, 8}, 0, 0, draw.layer, draw.outModel);
}

// The bar's draw kinds: 1 the forward and 2 the back button, 3 the track, 4 the thumb.
bool UiScrollDrawLayer(const FrameMsgHdr* hdr, const FrameMsgDrawLayer& draw) {
    const unsigned axis = (hdr->styles & CTL_SCROLL_STYLE_HORIZONTAL) ? 1 : 0;
    switch (draw.kind) {
    case CTL_SCROLL_FORWARD_BUTTON:
    case CTL_SCROLL_BACK_BUTTON:
        UiScrollDrawArrow(hdr->frameId, draw, axis);
        return true;
    case 3:
        UiScrollDrawTrack(hdr->frameId, draw, axis);
        return true;
    case 4:
        UiScrollDrawThumb(hdr->frameId, draw, axis);
        return true;
    default:
        return false;
    }
}

// ---- Drop list ----

constexpr float UI_DROP_INSET_RIGHT = 36, UI_DROP_INSET_BOTTOM = 9, UI_DROP_INSET_TOP = 11;

void UiDropDrawBody(uint32_t frameId, const FrameMsgDrawLayer& draw) {
    // An open list takes precedence: its art is used even if the frame is disabled, and enabled or
    // disabled matters just for a closed one.
    const uint32_t art = CtlDropListIsOpen(frameId) ? 134715 : FrameIsEnabled(frameId) ? 134713 : 300838;
    UiCtlSkinAddGrid(frameId, draw.rect, art, {128, 32}, draw.layer, draw.outModel);
    // The highlight is added after the body and lies 3 inside it: a body from 0 to 200 across gets
    // a highlight from 3 to 197.
    if (!FrameHasMouseFocus(frameId)) return;
    const MathRect& r = draw.rect;
    UiCtlSkinAddHighlight(frameId, {r.x0 + 3, r.y0 + 3, r.x1 - 3, r.y1 - 3}, draw.layer);
}

// Puts the target inside the right inset and halfway up the height left between the top and bottom
// insets. For a frame 200 by 40, x is 200 - 0.85 * 36 = 169.4 and y is (40 - 9 - 11) / 2 = 10.
void UiDropGamepadTarget(uint32_t frameId, FrameGamepadTarget* target) {
    MathVec2 size;
    FrameGetGeometry(frameId, nullptr, &size, nullptr, nullptr);
    target->x = size.x - 0.85f * UI_DROP_INSET_RIGHT;
    target->y = (size.y - UI_DROP_INSET_BOTTOM - UI_DROP_INSET_TOP) / 2;
}

// The skin's flags are added to those in the record, so the layout and font choices made by the
// base control stay in force.
void UiDropDrawText(uint32_t frameId, const FrameTextMsg& record) {
    const uint32_t colour = FrameIsEnabled(frameId) ? UI_SKIN_WHITE : UI_CTL_SKIN_DIM_COLOUR;
    UiCtlSkinAddText(frameId, record, record.a | FRAME_TEXT_CENTER_Y, record.b | 0x10, colour,
                     UI_SKIN_TEXT_LAYER);
}

} // namespace

// Replaces the bits in mask and keeps the others. With a look of binary 0101, a value of 0010 and
// a mask of 0011, the result is 0110. Bits of value outside the mask are ignored. Nothing is
// redrawn here, so existing controls pick up the change when they next draw.
void UiCtlSetLook(uint32_t value, uint32_t mask) {
    s_uiCtlLook = (s_uiCtlLook & ~mask) | (value & mask);
}

// True when all the given bits are set, not just one of them; asking for no bits at all gives
// true.
bool UiCtlTestLook(uint32_t bits) {
    return (s_uiCtlLook & bits) == bits;
}

// The caller names art by id and the path is looked up here. When outModel is given, the new model
// is returned through it.
void UiCtlSkinAddGrid(uint32_t frameId, const MathRect& rect, uint32_t artId, const GrImageDims& artDims,
                      unsigned layer, HGrModel* outModel) {
    FrameContentAddArtGrid(frameId, rect, UiArtPath(artId).text, artDims, 0, 0, layer, outModel);
}

// The record's data and out fields are untyped and are cast here to text parameters and a model
// array, so a record passed in has to carry those types.
void UiCtlSkinAddText(uint32_t frameId, const FrameTextMsg& record, uint32_t layoutFlags, uint32_t fontFlags,
                      uint32_t colour, unsigned layer) {
    FrameContentAddText(frameId, record.text, record.value, record.rect, layoutFlags,
                        FRAME_TEXT_STYLE_DEFAULT, fontFlags, colour, (FrameTextParams*)record.data,
                        (TArray<HGrModel>*)record.out, layer);
}

// No model is returned, so the highlight can't be changed on its own afterwards; it goes away when
// the frame's content is redrawn.
void UiCtlSkinAddHighlight(uint32_t frameId, const MathRect& rect, unsigned layer) {
    FrameContentAddArt(frameId, rect, UiArtPath(UI_SKIN_HIGHLIGHT_ART).text, {32, 32}, {0, 0}, {32, 32}, 14,
                       0x100000, layer, nullptr);
}

// The look is read when the class is created, so changing it later doesn't turn the overlay on or
// off for a class that already exists.
int32_t UiCtlViewSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = CtlViewProc;
        // Why: over the mobile HUD the bars lie on the page instead of taking its room.
        if (UiSkinMobile()) create->baseFlags = CTL_VIEW_CLASS_OVERLAY;
        break;
    }
    // Answered without calling the base, so that the view's scroll bars are made with this skin
    // rather than the standard class.
    case CTL_VIEW_MSG_GET_SCROLL_CLASS:
        *(FrameProc*)result = UiCtlScrollSkinProc;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlScrollSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlScrollProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        UiScrollRegister();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiScrollUnregister();
        break;
    case FRAME_MSG_CREATE:
        // Decided once per bar at creation: the desktop look keeps the default input, while the
        // mobile look changes the mouse and touch masks.
        if (!UiSkinMobile()) break;
        FrameSetMouseMask(hdr->frameId, 0, FRAME_MOUSE_LEFT | FRAME_MOUSE_RIGHT);
        FrameSetTouchMask(hdr->frameId, 0, ~0u);
        break;
    case CTL_SCROLL_MSG_METRICS:
        *(CtlScrollMetrics*)msg = UiSkinMobile() ? CtlScrollMetrics{8, -1} : CtlScrollMetrics{16, 16};
        return 0;
    case FRAME_MSG_DRAW_LAYER:
        // Kinds that the skin doesn't draw go on to the base procedure below.
        if (UiScrollDrawLayer(hdr, *(const FrameMsgDrawLayer*)msg)) return 0;
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlTextSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlTextProc;
        break;
    case FRAME_MSG_CREATE:
        // These settings are made before the base procedure sees the creation message, which still
        // reaches it after the break.
        CtlTextSetColor(hdr->frameId, UI_SKIN_WHITE);
        CtlTextSetTextFlags(hdr->frameId, 16);
        FrameSetTextStyle(hdr->frameId, 8);
        break;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent& content = *(const FrameMsgContent*)msg;
        // The background goes on layer 2 and is added just when that layer is being rebuilt. The
        // message then continues to the base, which still has its own content to add.
        if (content.layerMask & (1u << 2))
            UiCtlSkinAddGrid(hdr->frameId, content.client, 164469, {512, 32}, 2, nullptr);
        break;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {12, 8, 12, 8};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlDropListSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDropListProc;
        break;
    case FRAME_MSG_DRAW_LAYER:
        // Kind 0 is the body; the other kinds are left to the standard drop list.
        if (((const FrameMsgDrawLayer*)msg)->kind != 0) break;
        UiDropDrawBody(hdr->frameId, *(const FrameMsgDrawLayer*)msg);
        return 0;
    case FRAME_MSG_ENABLE:
    case FRAME_MSG_MOUSE_HOVER:
        // The body art, the highlight and the text colour depend on the enabled or hover state, so
        // the content is rebuilt when either changes. The message still goes on to the base.
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {14, UI_DROP_INSET_BOTTOM, UI_DROP_INSET_RIGHT, UI_DROP_INSET_TOP};
        return 0;
    case FRAME_MSG_GAMEPAD_TARGET:
        // Without a place for the answer the request is left to the base.
        if (!result) break;
        UiDropGamepadTarget(hdr->frameId, (FrameGamepadTarget*)result);
        return 0;
    case CTL_DROPLIST_MSG_POPUP:
        *(CtlDropListPopup*)result = {UiCtlDropPopupSkinProc, 4, -4, 5.0f, -5.0f};
        return 0;
    case CTL_DROPLIST_MSG_TEXT:
        UiDropDrawText(hdr->frameId, *(const FrameTextMsg*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlDropPopupSkinProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        // The opened list is the multi-column list the drop list fills, with the game's body.
        ((FrameClassCreate*)msg)->baseProc = CtlListProc;
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // The skin replaces just the body; rows and other kinds are drawn by the base list.
        if (draw.kind != 0) break;
        UiCtlSkinAddGrid(hdr->frameId, draw.rect, 134714, {32, 32}, draw.layer, draw.outModel);
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {4, 4, 4, 2};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
