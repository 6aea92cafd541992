// UiCtlModeIcon.cpp: the mode icon: one of four square icons drawn centred, with an optional tooltip.
#include "Vq/Ui/Controls/UiCtlLink.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiTip.h"

#include <algorithm>

namespace {

constexpr uint32_t UI_MODE_ICON_ART = 386816;
constexpr uint32_t UI_MODE_ICON_ART_FLAGS = 26;
constexpr float UI_MODE_ICON_SIDE = 64;
constexpr unsigned UI_MODE_ICON_LAYER = 4;
constexpr uint32_t UI_MODE_ICON_NO_TEXT = 100298;
// Index into the image strip by icon, so the strip's order differs from the icon order: icon 0
// draws image 2 and icon 2 draws image 0.
constexpr unsigned s_modeImage[UI_MODE_ICONS] = {2, 3, 0, 1};
// Icon 2 carries the no-text id, so it is drawn but gets no tooltip.
constexpr uint32_t s_modeTooltip[UI_MODE_ICONS] = {79790, 79878, UI_MODE_ICON_NO_TEXT, 79792};

// One image list shared by all controls of the class; it lives from class registration to
// unregistration.
HFrameImageList s_imageList = nullptr;

// The instance word: the icon, and whether the control gives a tooltip.
constexpr uintptr_t UI_MODE_ICON_MASK = 0xff, UI_MODE_ICON_HAS_TIP = 0x100;

// UI_MODE_ICONS itself passes as the value for no icon: nothing is drawn and no tooltip is set for
// it. Larger values assert, which also keeps the icon within the low byte of the instance word.
uint32_t UiModeIconCheck(uintptr_t icon) {
    if (icon > UI_MODE_ICONS) ASSERT_TEXT("icon <= UI_MODE_ICONS");
    return (uint32_t)icon;
}

uint32_t UiModeIconTooltip(uint32_t icon) {
    return icon < UI_MODE_ICONS ? s_modeTooltip[icon] : UI_MODE_ICON_NO_TEXT;
}

// The tooltip of the icon, or none when the icon has no text.
void UiModeIconSetTooltip(uint32_t frameId, uint32_t icon) {
    const uint32_t textId = UiModeIconTooltip(icon);
    if (textId == UI_MODE_ICON_NO_TEXT) {
        FrameClearTooltip(frameId);
        return;
    }
    const wchar* coded = TextGet(textId);
    // The size is in bytes and counts the terminator, so a coded text of 5 characters is passed as
    // 6 * sizeof(wchar).
    FrameSetTooltip(frameId, 0, UiTipTextProc, (uintptr_t)coded, (StrLen(coded) + 1) * sizeof(wchar));
}

void UiModeIconContent(uint32_t frameId, uint32_t icon, const FrameMsgContent& content) {
    if (!(content.layerMask & (1u << UI_MODE_ICON_LAYER)) || icon >= UI_MODE_ICONS) return;
    // The largest square that fits, centred on the longer axis: in 100 x 64 the side is 64, x is
    // 18 and y is 0.
    const float side = std::min(content.width, content.height);
    const float x = (content.width - side) / 2, y = (content.height - side) / 2;
    FrameContentAddImage(frameId, {x, y, x + side, y + side}, s_imageList, s_modeImage[icon],
                         UI_MODE_ICON_LAYER, nullptr);
}

void UiModeIconMeasure(const FrameMsgMeasure& measure) {
    MathVec2 size = {UI_MODE_ICON_SIDE, UI_MODE_ICON_SIDE};
    // An offered size of 0 or less sets no limit on that axis: 40 x 0 measures 40 x 64, and the
    // drawing then centres a 40-unit square in it.
    if (measure.width > 0) size.x = std::min(size.x, measure.width);
    if (measure.height > 0) size.y = std::min(size.y, measure.height);
    *measure.result = size;
}

} // namespace

int32_t UiCtlModeIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        if (s_imageList) ASSERT_TEXT("!s_imageList");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(UI_MODE_ICON_ART, path);
        s_imageList =
            FrameImageListCreate(0, 0, UI_MODE_ICON_ART_FLAGS, {64, 64}, {256, 64}, path, UI_MODE_ICONS);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        HandleCloseIfValid(s_imageList);
        // Cleared so that a later registration passes the assert above.
        s_imageList = nullptr;
        return 0;
    case FRAME_MSG_CREATE:
        *hdr->param = UiModeIconCheck(*(const uintptr_t*)msg);
        return 0;
    default:
        break;
    }
    // Without an instance word there is no icon to read, so the message goes straight to the base.
    if (!hdr->param) return FrameCallBaseProc(hdr, msg, result);
    const uint32_t icon = (uint32_t)(*hdr->param & UI_MODE_ICON_MASK);
    switch (hdr->msgId) {
    case UI_CTL_MODE_ICON_MSG_SET_ICON: {
        const uint32_t next = UiModeIconCheck(msg);
        // The same icon again needs neither a redraw nor a new tooltip.
        if (next == icon) return 0;
        *hdr->param = (*hdr->param & ~UI_MODE_ICON_MASK) | next;
        // The tooltip flag survives an icon without text: going from icon 1 to 2 turns 0x101 into
        // 0x102 and clears the tooltip, and going on to 3 sets one again.
        if (*hdr->param & UI_MODE_ICON_HAS_TIP) UiModeIconSetTooltip(hdr->frameId, next);
        FrameContentInvalidateLayers(hdr->frameId, 1u << UI_MODE_ICON_LAYER);
        return 0;
    }
    case UI_CTL_MODE_ICON_MSG_TOOLTIP:
        if (msg) {
            *hdr->param |= UI_MODE_ICON_HAS_TIP;
            UiModeIconSetTooltip(hdr->frameId, icon);
        } else {
            *hdr->param &= ~UI_MODE_ICON_HAS_TIP;
            FrameClearTooltip(hdr->frameId);
        }
        return 0;
    case FRAME_MSG_CONTENT:
        UiModeIconContent(hdr->frameId, icon, *(const FrameMsgContent*)msg);
        // Unlike measuring, drawing also goes on to the base.
        break;
    case FRAME_MSG_MEASURE:
        UiModeIconMeasure(*(const FrameMsgMeasure*)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
