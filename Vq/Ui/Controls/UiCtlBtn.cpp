// UiCtlBtn.cpp: the game button, a skin over the standard button: its check box images, its nine-slice body
// and mouse-over highlight, its insets, minimum widths, caption colours and check metrics.
#include "Vq/Ui/Controls/UiCtlSkin.h"

#include "Engine/Controls/CtlBtn.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"

namespace {

// Six 21 x 21 images: unchecked, unchecked pushed, checked, checked pushed, checked disabled, unchecked
// disabled.
HFrameImageList s_btnCheckImageList = nullptr;
constexpr uint32_t UI_BTN_CHECK_ART = 134699;

constexpr uint32_t UI_BTN_STYLE_DEFAULT_ART = CTL_BTN_STYLE_KEYS | CTL_BTN_STYLE_DEFAULT;
constexpr unsigned UI_BTN_CAPTION_LAYER = 6;
constexpr uint32_t UI_BTN_CAPTION_FONT_FLAGS = 0x40;

// The body's art by look and state.
struct UiBtnArt {
    uint32_t disabled, active, idle; // active: checked or pushed
};
// The default, alternative and plain looks share one disabled image, so they can't be told apart
// while disabled; the second look has its own.
constexpr UiBtnArt UI_BTN_ART_DEFAULT = {134703, 195338, 134702};
constexpr UiBtnArt UI_BTN_ART_ALT = {134703, 382137, 382135};
constexpr UiBtnArt UI_BTN_ART_PLAIN = {134703, 134704, 134705};
constexpr UiBtnArt UI_BTN_ART_SECOND = {134707, 134708, 134709};

// Insets {left, bottom, right, top} of each look, and how far they move while checked or pushed.
constexpr MathRect UI_BTN_INSETS[2] = {{10, 11, 10, 9}, {6, 5, 8, 6}};
// Added to the insets above. The first look goes from {10, 11, 10, 9} to {11, 10, 9, 10}, which
// moves the caption one right and one down; the second goes from {6, 5, 8, 6} to {6, 4, 8, 7}, one
// down. Each pair of opposite sides keeps its sum, so the room for the caption stays the same.
constexpr MathRect UI_BTN_INSET_SHIFT[2] = {{1, -1, -1, 1}, {0, -1, 0, 1}};

constexpr CtlBtnMetrics UI_BTN_METRICS = {18, 18, 4, 0, 0, 0, 0, 0};

struct UiBtnState {
    bool enabled, checked, pushed;
};

// Read from the frame at each use and not kept, so drawing and insets can't work from an old
// state.
UiBtnState UiBtnGetState(uint32_t frameId) {
    return {FrameIsEnabled(frameId) != 0, CtlBtnIsChecked(frameId) != 0, CtlBtnIsPushed(frameId) != 0};
}

// Gives an index in the order of s_btnCheckImageList. Disabled is tested first because there is no
// image for disabled and pushed: a checked button in that state gets 4, not 3.
unsigned UiBtnCheckImage(const UiBtnState& s) {
    if (!s.enabled) return s.checked ? 4 : 5;
    if (s.pushed) return s.checked ? 3 : 1;
    return s.checked ? 2 : 0;
}

const UiBtnArt& UiBtnArtSet(uint32_t styles, uint32_t classFlags) {
    // The tests run by precedence: the second look wins over both style choices, and the default
    // art wins over the alternative art.
    if (classFlags & UI_CTL_BTN_SECOND_LOOK) return UI_BTN_ART_SECOND;
    // Both bits have to be set, hence the comparison with the whole mask; a button with one of
    // them goes on to the tests below.
    if ((styles & UI_BTN_STYLE_DEFAULT_ART) == UI_BTN_STYLE_DEFAULT_ART) return UI_BTN_ART_DEFAULT;
    if (styles & UI_CTL_BTN_STYLE_ALT_ART) return UI_BTN_ART_ALT;
    return UI_BTN_ART_PLAIN;
}

uint32_t UiBtnBodyArt(const FrameMsgHdr* hdr, const UiBtnState& s) {
    const UiBtnArt& art = UiBtnArtSet(hdr->styles, hdr->classFlags);
    // Disabled comes first, so a button that is checked and disabled shows the disabled body and
    // not the active one.
    if (!s.enabled) return art.disabled;
    return s.checked || s.pushed ? art.active : art.idle;
}

void UiBtnDrawLayer(const FrameMsgHdr* hdr, const FrameMsgDrawLayer& draw) {
    const uint32_t frameId = hdr->frameId;
    const UiBtnState state = UiBtnGetState(frameId);
    // Kind 1 is the check box. The body is the one other kind that gets here, because UiCtlBtnProc
    // leaves kinds above 1 to the base.
    if (draw.kind == 1) {
        FrameContentAddImage(frameId, draw.rect, s_btnCheckImageList, UiBtnCheckImage(state), draw.layer,
                             draw.outModel);
        return;
    }
    // Why: a button without a body shows only its check box and caption, never the base's background.
    if (!(hdr->styles & CTL_BTN_STYLE_NO_BOX)) return;
    UiCtlSkinAddGrid(frameId, draw.rect, UiBtnBodyArt(hdr, state), {32, 32}, draw.layer, draw.outModel);
    // Added after the body and into the same layer, so the highlight depends on a body having been
    // drawn.
    if (FrameHasMouseFocus(frameId)) UiCtlSkinAddHighlight(frameId, draw.rect, draw.layer);
}

void UiBtnInsets(const FrameMsgHdr* hdr, MathRect* insets) {
    const unsigned look = (hdr->classFlags & UI_CTL_BTN_SECOND_LOOK) ? 1 : 0;
    *insets = UI_BTN_INSETS[look];
    const UiBtnState state = UiBtnGetState(hdr->frameId);
    if (!state.checked && !state.pushed) return;
    const MathRect& shift = UI_BTN_INSET_SHIFT[look];
    *insets = {insets->x0 + shift.x0, insets->y0 + shift.y0, insets->x1 + shift.x1, insets->y1 + shift.y1};
}

void UiBtnMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    float minWidth = 0;
    if (hdr->classFlags & UI_CTL_BTN_MIN_WIDTH_100) minWidth = 100;
    // With both flags set the later test wins and the minimum is 120.
    if (hdr->classFlags & UI_CTL_BTN_MIN_WIDTH_120) minWidth = 120;
    // Only ever raises the width: with a minimum of 100, a measured 80 becomes 100 and 130 stays.
    if (measure.result->x < minWidth) measure.result->x = minWidth;
}

void UiBtnDrawCaption(uint32_t frameId, const FrameTextMsg& record) {
    // The caption is dimmed for a disabled frame and also when bit 0 of the record's c is set, so
    // the sender can ask for a dim caption on an enabled button.
    const bool dim = !FrameIsEnabled(frameId) || (record.c & 1);
    UiCtlSkinAddText(frameId, record, record.a, record.b | UI_BTN_CAPTION_FONT_FLAGS,
                     dim ? UI_CTL_SKIN_DIM_COLOUR : 0xffffffff, UI_BTN_CAPTION_LAYER);
}

void UiBtnRegister() {
    // One list serves all the buttons of the class, so a second registration without an
    // unregistration between them is an error.
    if (s_btnCheckImageList) ASSERT_TEXT("!s_btnCheckImageList");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_BTN_CHECK_ART, path);
    // The six images fit side by side in one row: 6 x 21 is 126 of the art's 128 columns.
    s_btnCheckImageList = FrameImageListCreate(0, 0, 0, {21, 21}, {128, 32}, path, 6);
}

void UiBtnUnregister() {
    if (s_btnCheckImageList) HandleClose(s_btnCheckImageList);
    // Cleared so that a later UiBtnRegister passes its assertion and this function can run twice
    // without closing the handle again.
    s_btnCheckImageList = nullptr;
}

} // namespace

int32_t UiCtlBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlBtnProc;
        break;
    case FRAME_MSG_CLASS_REGISTER:
        UiBtnRegister();
        break;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiBtnUnregister();
        break;
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        if (draw.kind > 1) break;
        UiBtnDrawLayer(hdr, draw);
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        // Without a body there is no edge to keep clear of, so the base's insets stand.
        if (!(hdr->styles & CTL_BTN_STYLE_NO_BOX)) break;
        UiBtnInsets(hdr, (MathRect*)result);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The base has to run first: it writes the measured size that UiBtnMeasure then raises to
        // the minimum.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiBtnMeasure(hdr, *(const FrameMsgMeasure*)msg);
        return answer;
    }
    case CTL_BTN_MSG_DRAW_CAPTION:
        UiBtnDrawCaption(hdr->frameId, *(const FrameTextMsg*)msg);
        return 0;
    case CTL_BTN_MSG_GET_METRICS:
        *(CtlBtnMetrics*)result = UI_BTN_METRICS;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
