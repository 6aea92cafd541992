// UiCtlTip.cpp: the tip frame, the light chrome of tooltips and small popups, and the tip frame that holds
// one game button.
#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"

namespace {

// Draws the frame of a tooltip in up to three content layers (colour fill, art grid, close image),
// answers for its insets and close box, and builds on that a second class that wraps one button.
// The colour sits in the frame's *hdr->param, while the close image list is one static handle that
// lives from class registration to unregistration. The button class has the tip class as its base
// and ties the outer frame to its child: enabling, measuring, notifications and custom messages
// pass between the two.
constexpr uint32_t UI_CTL_TIP_CLOSE_ART = 134733;
constexpr unsigned UI_CTL_TIP_CLOSE_IMAGES = 3;
constexpr uint32_t UI_CTL_TIP_ALL_LAYERS = (1u << FRAME_CONTENT_LAYERS) - 1;
constexpr uint32_t UI_CTL_TIP_BTN_STYLE = 0x280; // fills its tip frame, which sizes to it
constexpr uint32_t UI_CTL_TIP_BTN_MOUSE = FRAME_MOUSE_LEFT | FRAME_MOUSE_MOVE;
constexpr uint32_t UI_CTL_TIP_BTN_CHILD = 0;

HFrameImageList s_closeImgList;

void UiCtlTipRegisterClass() {
    // The handle must be null here: creating a second list over it would lose the one that
    // unregistering closes.
    if (s_closeImgList) ASSERT_TEXT("!s_closeImgList");
    wchar path[FILE_ID_PATH_CHARS];
    FileIdToPath(UI_CTL_TIP_CLOSE_ART, path);
    s_closeImgList = FrameImageListCreate(0, 0, 18, {16, 16}, {128, 16}, path, UI_CTL_TIP_CLOSE_IMAGES);
}

void UiCtlTipContent(const FrameMsgHdr* hdr, const FrameMsgContent& record) {
    const uint32_t frameId = hdr->frameId, colour = (uint32_t)*hdr->param;
    const MathRect& w = record.window;
    // The colour's top byte picks both the fill and the art: 0x80FF0000 gives a fill with art
    // 284000, 0x00FF0000 gives no fill and art 143005.
    if ((record.layerMask & 1u) && (colour >> 24))
        UiCtlAddColor(frameId, {w.x0 + 2, w.y0 + 2, w.x1 - 2, w.y1 - 2}, colour, 0);
    if (record.layerMask & (1u << 1))
        UiCtlAddArtGrid(frameId, w, colour >> 24 ? 284000 : 143005, 32, 32, 1, nullptr);
    if ((hdr->classFlags & UI_CTL_TIP_CLOSE_BOX) && (record.layerMask & (1u << 2)))
        FrameContentAddImage(frameId, {w.x1 - 20, w.y1 - 20, w.x1 - 4, w.y1 - 4}, s_closeImgList,
                             UiCtlCloseImage(record.ncClick, record.ncTrack), 2, nullptr);
}

void UiCtlTipHitTest(const FrameMsgHdr* hdr, const FrameMsgHitTest& test) {
    if (!(hdr->classFlags & UI_CTL_TIP_CLOSE_BOX)) return;
    const float x = test.point.x, y = test.point.y, w = test.size.x, h = test.size.y;
    // The same 16 by 16 square in which UiCtlTipContent draws the close image, without its right
    // and bottom edges. In a 100 by 60 frame x runs from 80 to just below 96 and y from 40 to just
    // below 56. Elsewhere *test.result is left as it came.
    if (w - 20 <= x && x < w - 4 && h - 20 <= y && y < h - 4) *test.result = FRAME_NC_CLOSE;
}

void UiCtlTipBtnCreate(const FrameMsgHdr* hdr, uintptr_t createParam) {
    // The low 12 style bits are replaced and the higher ones handed on to the button: 0x12345
    // becomes 0x12280.
    const uint32_t style = (hdr->styles & ~0xFFFu) | UI_CTL_TIP_BTN_STYLE;
    const uint32_t button =
        FrameCreate(hdr->frameId, style, UI_CTL_TIP_BTN_CHILD, UiCtlBtnProc, createParam, nullptr);
    FrameSetClassFlags(button, UiCtlBtnProc, UI_CTL_BTN_SECOND_LOOK, 0);
}

void UiCtlTipBtnEnable(uint32_t frameId, uint32_t button, unsigned enable) {
    FrameEnable(button, enable);
    const uint32_t mask = enable ? UI_CTL_TIP_BTN_MOUSE : 0;
    FrameSetMouseMask(frameId, mask, ~0u);
    FrameSetMouseMask(button, mask, ~0u);
}

} // namespace

int32_t UiCtlTipProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER:
        UiCtlTipRegisterClass();
        return 0;
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_closeImgList);
        // A null handle lets the class be registered again without tripping the assertion there.
        s_closeImgList = nullptr;
        return 0;
    case FRAME_MSG_GET_INSETS: {
        MathRect* insets = (MathRect*)result;
        *insets = {7, 9, 7, hdr->classFlags & UI_CTL_TIP_CLOSE_BOX ? 20.0f : 9.0f};
        return 0;
    }
    case FRAME_MSG_HIT_TEST:
        UiCtlTipHitTest(hdr, *(const FrameMsgHitTest*)msg);
        return 0;
    case FRAME_MSG_CONTENT:
        UiCtlTipContent(hdr, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_NC_STATE:
        // The close image is chosen from the click and tracking state, so a change at the close
        // box makes layer 2 stale and no other.
        if (((const FrameMsgNcState*)msg)->mask & (1u << FRAME_NC_CLOSE))
            FrameContentInvalidateLayers(hdr->frameId, 1u << 2);
        break;
    case UI_CTL_MSG_SET_COLOR:
        if (*hdr->param != msg) {
            *hdr->param = msg;
            // A new colour can switch the art of layer 1 as well as the fill of layer 0, so
            // redrawing the fill alone could leave the wrong art around it.
            FrameContentInvalidateLayers(hdr->frameId, UI_CTL_TIP_ALL_LAYERS);
        }
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlTipBtnProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    const uint32_t button = frameId ? FrameGetChild(frameId, UI_CTL_TIP_BTN_CHILD) : 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = UiCtlTipProc;
        return 0;
    case FRAME_MSG_CREATE:
        UiCtlTipBtnCreate(hdr, *(const uintptr_t*)msg);
        return 0;
    case FRAME_MSG_ENABLE:
        if (button) UiCtlTipBtnEnable(frameId, button, (unsigned)msg);
        break;
    case FRAME_MSG_GET_INSETS: {
        // The tip class answers first and 2 comes off each side: {7, 9, 7, 9} becomes {5, 7, 5,
        // 7}, and a bottom of 20 with a close box becomes 18.
        FrameCallBaseProc(hdr, msg, result);
        MathRect* insets = (MathRect*)result;
        *insets = {insets->x0 - 2, insets->y0 - 2, insets->x1 - 2, insets->y1 - 2};
        return 0;
    }
    case FRAME_MSG_MEASURE:
        if (button) FrameGetPreferredSize(((const FrameMsgMeasure*)msg)->result, button);
        return 0;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        // The button's own notifications go out again in the outer frame's name, so an owner deals
        // with one frame only.
        if (record.childId == button && record.notifyId >= FRAME_NOTIFY_EX)
            FrameNotify(frameId, record.notifyId, record.wparam, record.lparam);
        break;
    }
    default:
        // Custom messages are the button's and do not reach the tip class; with no button the
        // answer is 0.
        if (hdr->msgId >= FRAME_MSG_EX) return button ? FrameSendMsg(button, hdr->msgId, msg, result) : 0;
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
