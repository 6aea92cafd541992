// UiCtlBagFrame.cpp: an inventory bag's frame: the header art across its top and its title over it.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Base/Rtl/Exe/File.h"

namespace {

// Draws a strip of header art and the frame's title into two separate layers and keeps 20 units
// free at the top for them. Content messages still reach the base procedure afterwards, while the
// question for the insets is answered here.
constexpr GrImageDims UI_CTL_BAG_FRAME_ART_DIMS = {128, 32};
constexpr uint32_t UI_CTL_BAG_FRAME_BLEND = 0;
constexpr uint32_t UI_CTL_BAG_FRAME_TITLE_COLOUR = 0xFFDCDCDC;
constexpr uint32_t UI_CTL_BAG_FRAME_TITLE_LAYOUT = FRAME_TEXT_SINGLE_LINE | FRAME_TEXT_CENTER_Y; // 20
constexpr int32_t UI_CTL_BAG_FRAME_TITLE_STYLE = 1;
constexpr uint32_t UI_CTL_BAG_FRAME_TITLE_FONT_FLAGS = 64;
// Left, bottom, right, top. The 20 has to match the 20 below the top edge that the art and the
// title use, or the bag's contents would run into the header.
constexpr MathRect UI_CTL_BAG_FRAME_INSETS = {0, 0, 0, 20};
constexpr unsigned UI_CTL_BAG_FRAME_LAYER_ART = 0;
constexpr unsigned UI_CTL_BAG_FRAME_LAYER_TITLE = 3;

void UiCtlBagFrameContent(uint32_t frameId, const FrameMsgContent& content) {
    const MathRect& w = content.window;
    if (content.layerMask & (1u << UI_CTL_BAG_FRAME_LAYER_ART)) {
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(UI_CTL_BAG_FRAME_ART, path);
        // The strip is 32 high, as the art is: 20 inside the window and 12 above it. A window from
        // x 0 to 200 with its top at 300 gets art from 5 to 195 and from 280 to 312.
        FrameContentAddArtGrid(frameId, {w.x0 + 5, w.y1 - 20, w.x1 - 5, w.y1 + 12}, path,
                               UI_CTL_BAG_FRAME_ART_DIMS, UI_CTL_BAG_FRAME_BLEND, 0, UI_CTL_BAG_FRAME_LAYER_ART,
                               nullptr);
    }
    if (content.layerMask & (1u << UI_CTL_BAG_FRAME_LAYER_TITLE)) {
        const wchar* title = FrameGetTitle(frameId);
        // An empty title adds no text; the art stays.
        if (title[0])
            FrameContentAddText(frameId, title, ~0u, {w.x0 + 32, w.y1 - 20, w.x1 - 32, w.y1},
                                UI_CTL_BAG_FRAME_TITLE_LAYOUT, UI_CTL_BAG_FRAME_TITLE_STYLE,
                                UI_CTL_BAG_FRAME_TITLE_FONT_FLAGS, UI_CTL_BAG_FRAME_TITLE_COLOUR, nullptr, nullptr,
                                UI_CTL_BAG_FRAME_LAYER_TITLE);
    }
}

} // namespace

int32_t UiCtlBagFrameProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CONTENT:
        UiCtlBagFrameContent(hdr->frameId, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_GET_INSETS:
        if (result) *(MathRect*)result = UI_CTL_BAG_FRAME_INSETS;
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
