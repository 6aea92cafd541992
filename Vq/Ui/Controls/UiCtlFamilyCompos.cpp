// UiCtlFamilyCompos.cpp: the family's small composites that draw shared images: the bullet, the expand
// button, the hint box with its close box, and the separator rule.
#include "Vq/Ui/Controls/UiCtlFamily.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlProgress.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiArt.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"

namespace {

// ---- Bullet ----

HFrameImageList s_bulletImageList = nullptr;
// Each bullet is created with a pointer to this one object, so it has to be a static that stays in
// place for as long as the class is registered.
CtlImageListDesc s_bulletDesc = {nullptr, 0};

void UiBulletRegister() {
    // A second register without an unregister between would overwrite the handle and lose the
    // first list unclosed.
    if (s_bulletImageList) ASSERT_TEXT("!s_bulletImageList");
    s_bulletImageList =
        FrameImageListCreate(0, 0, 0, {13, 13}, {32, 16}, UiArtPath(UI_CTL_ART_BULLET).text, 2);
    // The descriptor only repeats the handle; s_bulletImageList is the one that gets closed. Index
    // 0 makes a new bullet show as on until UI_CTL_BULLET_MSG_SET_ON says otherwise.
    s_bulletDesc = {s_bulletImageList, 0};
}

void UiBulletUnregister() {
    if (!s_bulletImageList) ASSERT_TEXT("s_bulletImageList");
    HandleClose(s_bulletImageList);
    s_bulletImageList = nullptr;
    // Cleared with the handle, so the shared descriptor does not keep naming a closed list.
    s_bulletDesc = {nullptr, 0};
}

// ---- Expand button ----

HFrameImageList s_imageList = nullptr;

// UiCtlBtnExpandProc depends on the order of the four images: 0 unchecked, 1 unchecked under the
// mouse, 2 checked, 3 checked under the mouse.
void UiExpandRegister() {
    if (s_imageList) ASSERT_TEXT("!s_imageList");
    s_imageList = FrameImageListCreate(0, 0, 26, {16, 16}, {32, 32}, UiArtPath(UI_CTL_ART_EXPAND).text, 4);
}

void UiExpandUnregister() {
    if (!s_imageList) ASSERT_TEXT("s_imageList");
    HandleClose(s_imageList);
    s_imageList = nullptr;
}

// ---- Hint box ----

HFrameImageList s_closeStandardImgList = nullptr;
HFrameImageList s_closeAltImgList = nullptr;
HFrameImageList s_closeWarningImgList = nullptr;

// The three lists are made and closed together, so the check of the first stands for all. The
// alternate and warning lists open the same art but are separate handles, each closed on its own.
void UiHintRegister() {
    if (s_closeStandardImgList) ASSERT_TEXT("!s_closeStandardImgList");
    s_closeStandardImgList = FrameImageListCreate(0, 0, 0, {16, 16}, {32, 16}, UiArtPath(151818).text, 2);
    s_closeAltImgList = FrameImageListCreate(0, 0, 0, {16, 16}, {32, 16}, UiArtPath(151820).text, 2);
    s_closeWarningImgList = FrameImageListCreate(0, 0, 0, {16, 16}, {32, 16}, UiArtPath(151820).text, 2);
}

void UiHintUnregister() {
    // The loop goes over pointers to the statics, so each one is itself set back to null and the
    // next register passes its check.
    for (HFrameImageList* list : {&s_closeStandardImgList, &s_closeAltImgList, &s_closeWarningImgList}) {
        if (!*list) ASSERT_TEXT("imgList");
        HandleClose(*list);
        *list = nullptr;
    }
}

// The body is on layer 1 and the close box on layer 2, each built only when the mask asks for it.
// That lets a change under the mouse rebuild the box alone. With both look flags set, the warning
// look wins over the alternate one for body and box alike.
void UiHintContent(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
    const uint32_t flags = hdr->classFlags, frameId = hdr->frameId;
    const MathRect& w = content.window;
    if (content.layerMask & (1u << 1)) {
        const uint32_t art = (flags & UI_CTL_HINT_WARNING) ? 151819
                             : (flags & UI_CTL_HINT_ALT)   ? 344369
                                                           : 151817;
        UiCtlSkinAddGrid(frameId, w, art, {32, 32}, 1, nullptr);
    }
    if (!(flags & UI_CTL_HINT_CLOSE) || !(content.layerMask & (1u << 2))) return;
    HFrameImageList list = (flags & UI_CTL_HINT_WARNING) ? s_closeWarningImgList
                           : (flags & UI_CTL_HINT_ALT)   ? s_closeAltImgList
                                                         : s_closeStandardImgList;
    const bool active = content.ncTrack == FRAME_NC_CLOSE || content.ncClick == FRAME_NC_CLOSE;
    // In a window from (0, 0) to (200, 100) the box covers x 182 to 198 and y 74 to 90: 16 x 16, 2
    // in from the right and 10 down from the top. UiHintHitTest repeats these numbers, so change
    // both together.
    FrameContentAddImage(frameId, {w.x1 - 18, w.y1 - 26, w.x1 - 2, w.y1 - 10}, list, active ? 1 : 0, 2,
                         nullptr);
}

// Outside the close box the result stays as the caller set it. The left and bottom edges count as
// inside, the right and top ones do not: in a 200 wide window x = 182 hits and x = 198 misses.
void UiHintHitTest(const FrameMsgHdr* hdr, const FrameMsgHitTest& test) {
    if (!(hdr->classFlags & UI_CTL_HINT_CLOSE)) return;
    const float x = test.point.x, y = test.point.y, w = test.size.x, h = test.size.y;
    if (w - 18 <= x && x < w - 2 && h - 26 <= y && y < h - 10) *test.result = FRAME_NC_CLOSE;
}

// ---- Separator ----

void UiSeparatorContent(const FrameMsgHdr* hdr, const FrameMsgContent& content) {
    if (!(content.layerMask & 1u)) return;
    const uint32_t frameId = hdr->frameId, styles = hdr->styles;
    const bool vertical = (styles & UI_CTL_SEPARATOR_VERTICAL) != 0;
    // A vertical window {0, 0, 4, 100} becomes {0, -4, 100, 0}, 100 wide and 4 high. A quarter
    // turn taking (x, y) to (-y, x) lands it on the window again.
    MathRect rect = content.window;
    // Why: a vertical rule is the horizontal one built along the frame's height and turned a quarter.
    if (vertical) rect = {rect.y0, -rect.x1, rect.y1, -rect.x0};
    HGrModel model = nullptr;
    if (styles & UI_CTL_SEPARATOR_DECORATED) {
        const float middle = (rect.y0 + rect.y1) / 2;
        // The decorated rule keeps a height of 16 around the middle and reaches past both ends:
        // {0, 0, 100, 12} has its middle at 6 and is drawn over {-7, -2, 108, 14}.
        FrameContentAddArtGridEx(frameId, {rect.x0 - 7, middle - 8, rect.x1 + 8, middle + 8}, {5, 5, 5, 5},
                                 UiArtPath(UI_CTL_ART_SEPARATOR).text, {64, 16}, 0, 0, 0, &model);
    } else {
        const uint32_t art = (styles & UI_CTL_SEPARATOR_ALT) ? UI_CTL_ART_RULE_ALT : UI_CTL_ART_RULE;
        FrameContentAddArt(frameId, rect, UiArtPath(art).text, {32, 4}, {0, 0}, {32, 4}, 0, 0, 0, &model);
    }
    if (model && vertical) CtlProgressRotateModels(1, &model);
    // The handle is asked for on both paths and must be closed here even when nothing was turned.
    // It is still null if no model came back.
    HandleCloseIfValid(model);
}

// Decorated is tested first, so a vertical decorated rule has no insets either. The gaps scale
// with the pixel size: at 1, a plain horizontal rule keeps 3 below and 4 above.
void UiSeparatorInsets(uint32_t styles, MathRect* insets) {
    const float p = FrameGetPixelSize();
    if (styles & UI_CTL_SEPARATOR_DECORATED)
        *insets = {0, 0, 0, 0};
    else if (styles & UI_CTL_SEPARATOR_VERTICAL)
        *insets = {3 * p, 0, 3 * p, 0};
    else
        *insets = {0, 3 * p, 0, 4 * p};
}

// Only the size across the rule is set; the length stays as the caller filled it in. At a pixel
// size of 0.5 a plain rule is 0.5 thick and a decorated one 6.
void UiSeparatorMeasure(uint32_t styles, const FrameMsgMeasure& measure) {
    const float p = FrameGetPixelSize();
    const float thickness = (styles & UI_CTL_SEPARATOR_DECORATED) ? 12 * p : p;
    if (styles & UI_CTL_SEPARATOR_VERTICAL)
        measure.result->x = thickness;
    else
        measure.result->y = thickness;
}

} // namespace

int32_t UiCtlBulletProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiBulletRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiBulletUnregister();
        return 0;
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        create->baseProc = CtlImageListProc;
        // The base shows image 0 of the shared list from its creation on.
        create->baseCreateParam = (uintptr_t)&s_bulletDesc;
        return 0;
    }
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, 2, 0};
        return 0;
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {10, 10};
        return 0;
    case UI_CTL_BULLET_MSG_SET_ON:
        CtlImageListSetIndex(hdr->frameId, msg ? 0 : 1);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlBtnExpandProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiExpandRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiExpandUnregister();
        return 0;
    case FRAME_MSG_CLASS_CREATE: {
        // The styles are added to the creator's own, not put in their place. The checkbox style
        // provides the checked state that picks the image below.
        FrameClassCreate* create = (FrameClassCreate*)msg;
        *create->style |= CTL_BTN_STYLE_CHECKBOX | CTL_BTN_STYLE_CLICK_ON_PRESS;
        create->baseProc = UiCtlBtnProc;
        return 0;
    }
    case FRAME_MSG_DRAW_LAYER: {
        const FrameMsgDrawLayer& draw = *(const FrameMsgDrawLayer*)msg;
        // Only draw kind 1 is replaced; the other kinds go on to UiCtlBtnProc.
        if (draw.kind != 1) break;
        const unsigned image =
            (CtlBtnIsChecked(hdr->frameId) ? 2 : 0) + (FrameHasMouseFocus(hdr->frameId) ? 1 : 0);
        FrameContentAddImage(hdr->frameId, draw.rect, s_imageList, image, draw.layer, draw.outModel);
        return 0;
    }
    case FRAME_MSG_MOUSE_HOVER:
        // The image depends on the mouse, so it must be redrawn here. The message still goes on to
        // the base.
        FrameContentInvalidate(hdr->frameId);
        break;
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result = {0, 0, 0, 0};
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlHintProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiHintRegister();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        UiHintUnregister();
        return 0;
    case FRAME_MSG_CONTENT:
        UiHintContent(hdr, *(const FrameMsgContent*)msg);
        break;
    // With a close box the top inset is 26, the 10 above the box plus its 16, so the content
    // starts below it.
    case FRAME_MSG_GET_INSETS:
        *(MathRect*)result =
            (hdr->classFlags & UI_CTL_HINT_CLOSE) ? MathRect{10, 12, 10, 26} : MathRect{10, 12, 10, 12};
        return 0;
    case FRAME_MSG_HIT_TEST:
        UiHintHitTest(hdr, *(const FrameMsgHitTest*)msg);
        return 0;
    case FRAME_MSG_NC_STATE:
        // Only a change to the close part matters, and only layer 2 shows it, so the body is not
        // rebuilt.
        if (((const FrameMsgNcState*)msg)->mask & (1u << FRAME_NC_CLOSE))
            FrameContentInvalidateLayers(hdr->frameId, 1u << 2);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlSeparatorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        FrameSetMouseMask(hdr->frameId, 0, ~0u);
        return 0;
    case FRAME_MSG_CONTENT:
        UiSeparatorContent(hdr, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_GET_INSETS:
        UiSeparatorInsets(hdr->styles, (MathRect*)result);
        return 0;
    case FRAME_MSG_MEASURE:
        UiSeparatorMeasure(hdr->styles, *(const FrameMsgMeasure*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
