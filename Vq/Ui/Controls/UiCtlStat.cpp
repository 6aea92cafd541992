// UiCtlStat.cpp: the stat line: a name on the left and a value on the right (a coded text or a number), and
// its value text with a tight panel.
#include "Vq/Ui/Controls/UiCtlPlace.h"

#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>

namespace {

// Builds a stat line from two child text frames. UiCtlStatProc makes both at creation, and the set
// messages find a child by its code and replace its text. Measuring and layout both take the value
// first and the name second over one shrinking margin rectangle, so the two passes must keep the
// same order. The value child runs its own procedure, a text class with extra style bits, a panel
// and a minimum width. No state is kept outside the frames.
constexpr uint32_t UI_CTL_STAT_NAME_STYLE = 0x80300;
constexpr uint32_t UI_CTL_STAT_NAME_COLOUR = 0xFFFFEAB8;
constexpr uint32_t UI_CTL_STAT_VALUE_STYLE = 768;
constexpr uint32_t UI_CTL_STAT_VALUE_PLACE = 138; // right, centred, width consumed
constexpr uint32_t UI_CTL_STAT_NAME_PLACE = 134;  // left, centred, width consumed
constexpr float UI_CTL_STAT_GAP = 5;
constexpr uint32_t UI_CTL_STAT_GAP_EDGE = FRAME_MARGINS_RIGHT;
// Nothing on the x sides and 2 on each y side.
constexpr MathRect UI_CTL_STAT_INSETS = {0, 2, 0, 2};

constexpr uint32_t UI_CTL_STAT_VALUE_CLASS_STYLE = 0xA4000;
constexpr uint32_t UI_CTL_STAT_VALUE_COLOUR = 0xFFF0F0F0;
constexpr uint32_t UI_CTL_STAT_VALUE_TEXT_FLAGS = 64;
constexpr float UI_CTL_STAT_VALUE_MIN_WIDTH = 23;

void UiCtlStatCreate(uint32_t frameId) {
    const uint32_t name =
        FrameCreate(frameId, UI_CTL_STAT_NAME_STYLE, UI_CTL_STAT_CHILD_NAME, CtlTextProc, 0, nullptr);
    CtlTextSetColor(name, UI_CTL_STAT_NAME_COLOUR);
    const uint32_t value =
        FrameCreate(frameId, UI_CTL_STAT_VALUE_STYLE, UI_CTL_STAT_CHILD_VALUE, UiCtlStatValueProc, 0, nullptr);
    for (const uint32_t child : {name, value}) FrameSetMouseMask(child, 0, 0xFFFFFFFF);
    FrameSetMouseMask(frameId, 0, 0xFFFFFFFF);
}

void UiCtlStatLayout(uint32_t frameId, const FrameMsgLayout& layout) {
    // The value goes first and takes its width out of margins, so the name gets what is left: with
    // 200 across and a value of 50, the name has 150. Swapping the calls would give the name first
    // claim.
    MathRect margins = {0, 0, layout.width, layout.height};
    if (const uint32_t value = FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE))
        FrameMarginsPlace(value, UI_CTL_STAT_VALUE_PLACE, &margins, nullptr);
    if (const uint32_t name = FrameGetChild(frameId, UI_CTL_STAT_CHILD_NAME))
        FrameMarginsPlace(name, UI_CTL_STAT_NAME_PLACE, &margins, nullptr);
}

void UiCtlStatMeasure(uint32_t frameId, const FrameMsgMeasure& measure) {
    // A negative offer counts as zero, so the margins never start inverted.
    MathRect margins = {0, 0, std::max(measure.width, 0.0f), std::max(measure.height, 0.0f)};
    MathVec2 occupied = {0, 0};
    if (const uint32_t value = FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE))
        FrameMarginsMeasure(value, UI_CTL_STAT_VALUE_PLACE, &margins, &occupied, nullptr);
    // Taken between the two measurements, so the gap comes out of the room offered to the name and
    // counts in the total even when a child is absent.
    FrameMarginsConsume(UI_CTL_STAT_GAP, UI_CTL_STAT_GAP_EDGE, &margins, &occupied);
    if (const uint32_t name = FrameGetChild(frameId, UI_CTL_STAT_CHILD_NAME))
        FrameMarginsMeasure(name, UI_CTL_STAT_NAME_PLACE, &margins, &occupied, nullptr);
    *measure.result = occupied;
}

// The sign picks the text, which receives only the magnitude: -5 goes out as 5 in the negative
// text, -2147483648 as 2147483648, and 0 uses the plain one.
void UiCtlStatSetNumber(uint32_t frameId, int32_t number) {
    const uint32_t value = FrameGetChild(frameId, UI_CTL_STAT_CHILD_VALUE);
    if (!value) return;
    // Why the magnitude as unsigned: the negative of the smallest 32-bit number does not fit a signed word.
    const wchar* coded = number < 0 ? TextFormat(UI_CTL_STAT_TEXT_NEGATIVE, TEXT_PARAM_NUM1,
                                                 0u - (uint32_t)number)
                                    : TextFormat(UI_CTL_STAT_TEXT_NUMBER, TEXT_PARAM_NUM1, (uint32_t)number);
    CtlTextSetText(value, coded);
}

void UiCtlStatSetText(uint32_t frameId, uint32_t childCode, const wchar* coded) {
    if (const uint32_t child = FrameGetChild(frameId, childCode)) CtlTextSetText(child, coded);
}

} // namespace

int32_t UiCtlStatProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    const uint32_t frameId = hdr->frameId;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        return 0;
    case FRAME_MSG_CREATE:
        UiCtlStatCreate(frameId);
        // Creation goes on to the base procedure as well, once the children exist.
        break;
    case FRAME_MSG_GET_INSETS:
        if (!result) ASSERT_TEXT("clientBorder");
        *(MathRect*)result = UI_CTL_STAT_INSETS;
        return 0;
    case FRAME_MSG_LAYOUT:
        UiCtlStatLayout(frameId, *(const FrameMsgLayout*)msg);
        return 0;
    case FRAME_MSG_MEASURE:
        UiCtlStatMeasure(frameId, *(const FrameMsgMeasure*)msg);
        return 0;
    case UI_CTL_STAT_MSG_SET_NAME:
        if (!msg) ASSERT_TEXT("codedName");
        UiCtlStatSetText(frameId, UI_CTL_STAT_CHILD_NAME, (const wchar*)msg);
        return 0;
    case UI_CTL_STAT_MSG_SET_TEXT:
        if (!msg) ASSERT_TEXT("codedText");
        UiCtlStatSetText(frameId, UI_CTL_STAT_CHILD_VALUE, (const wchar*)msg);
        return 0;
    case UI_CTL_STAT_MSG_SET_NUMBER:
        // The number travels in msg itself, not behind a pointer, so zero is a valid value and is
        // not asserted on. Narrowing to 32 bits before the signed cast restores negatives:
        // 0xFFFFFFFB becomes -5.
        UiCtlStatSetNumber(frameId, (int32_t)(uint32_t)msg);
        return 0;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiCtlStatValueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        // The bits are added to the style word through its pointer, so those already set stay:
        // 0x300 becomes 0xA4300.
        FrameClassCreate* create = (FrameClassCreate*)msg;
        *create->style |= UI_CTL_STAT_VALUE_CLASS_STYLE;
        create->baseProc = CtlTextProc;
        return 0;
    }
    case FRAME_MSG_CREATE:
        CtlTextSetColor(hdr->frameId, UI_CTL_STAT_VALUE_COLOUR);
        FrameSendMsg(hdr->frameId, CTLTEXT_MSG_SET_TEXT_FLAGS, UI_CTL_STAT_VALUE_TEXT_FLAGS, nullptr);
        FrameAddClass(hdr->frameId, UiCtlPanelTightProc, 0);
        return 0;
    case FRAME_MSG_MEASURE: {
        // The text class must measure first, because it fills the size that is raised below.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        MathVec2* size = ((const FrameMsgMeasure*)msg)->result;
        // A floor on the width alone: 9 becomes 23, while 40 stays 40.
        size->x = std::max(size->x, UI_CTL_STAT_VALUE_MIN_WIDTH);
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
