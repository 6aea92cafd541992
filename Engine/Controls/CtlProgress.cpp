// CtlProgress.cpp: the progress bar's values, its automatic advance on the time step, its label decoded by
// the text service, and its default drawing (a bar grown from the left, or from the bottom when vertical).
#include "Engine/Controls/CtlProgress.h"

#include "Engine/Controls/CtlDef.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Str.h"

#include <cmath>

namespace {

// Holds a count between 0 and a maximum and turns it into a bar and a text. The public functions
// send messages that ProgressMessage applies to the SProgress kept on the frame's instance word;
// changes invalidate drawing layers, and the later content message draws them. The text is either
// formatted from the values at drawing time or decoded from a coded label, whose result comes back
// in a message of its own. A nonzero rate moves the count on each time step until it reaches an
// end, and then the owner is notified.
constexpr unsigned BAR_LAYER = 4, TEXT_LAYER = 6;
constexpr uint32_t KIND_BAR = 1;
// INVALIDATE_BAR covers two bits and the handler accepts either of them; the text has a bit of its
// own.
constexpr uint32_t INVALIDATE_BAR = 3, INVALIDATE_TEXT = 4;
constexpr uint32_t TEXT_DRAW_FLAGS = 21, TEXT_FONT_FLAGS = 16;
// Two 10-digit numbers with " / " between them and the terminator need 24, so the longest text
// fits.
constexpr unsigned AUTO_TEXT_CHARS = 64;
constexpr uint32_t MOUSE_MASK_ALL = 0xffffffffu;

// One per bar, created and deleted by CtlProgressProc. Nothing here keeps curr at or below max:
// the setters store what they are given.
struct SProgress {
    uint32_t frame = 0;
    uint32_t curr = 0;
    uint32_t max = 100;
    // Steps per second; negative counts down, and 0 means no automatic advance.
    float rate = 0;
    // Elapsed time not yet turned into whole steps, in seconds rather than in steps.
    float remainder = 0;
    // The coded label, kept after decoding so that a language change can decode it again.
    TArray<wchar> label;
    TArray<wchar> text;
};

// The registry messages come without an instance word; every message after the creation finds the state.
SProgress* ProgressState(const FrameMsgHdr* hdr) {
    if (!hdr->param) return nullptr;
    SProgress* p = (SProgress*)*hdr->param;
    if (!p && hdr->msgId != FRAME_MSG_CREATE && hdr->msgId != FRAME_MSG_CLASS_CREATE) ASSERT_TEXT("ptr");
    return p;
}

// The count includes the terminator, so an empty string has count 1 and count 0 means no text was
// set.
void AssignText(TArray<wchar>* array, const wchar* text) {
    const unsigned chars = StrLen(text) + 1;
    array->SetCount(chars);
    StrCopy(array->Ptr(), text, chars);
}

// The automatic text is made from the values and must be redrawn with the bar; a label does not
// depend on them and keeps its layer.
void InvalidateProgress(const SProgress& p, uint32_t styles) {
    const uint32_t parts =
        styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK ? INVALIDATE_BAR | INVALIDATE_TEXT : INVALIDATE_BAR;
    FrameSendMsg(p.frame, CTL_PROGRESS_MSG_INVALIDATE, parts, nullptr);
}

void SetCurrent(SProgress* p, uint32_t styles, uint32_t value) {
    if (value == p->curr) return;
    p->curr = value;
    InvalidateProgress(*p, styles);
}

// The automatic text. A bar whose maximum is 0 has no proportion to show: it reads 0%.
void FormatAutoText(SProgress* p, uint32_t styles) {
    wchar buffer[AUTO_TEXT_CHARS];
    if (styles & CTL_PROGRESS_STYLE_PERCENT) {
        // Multiplied in 64 bits, since curr * 100 passes 32 bits from about 43 million. It rounds
        // down, so 199 of 200 reads 99% and 100% appears only when the maximum is reached.
        const uint32_t percent = p->max ? (uint32_t)((uint64_t)p->curr * 100 / p->max) : 0;
        StrPrintf(buffer, AUTO_TEXT_CHARS, u"%u%%", percent);
    } else {
        StrPrintf(buffer, AUTO_TEXT_CHARS, u"%u / %u", p->curr, p->max);
    }
    AssignText(&p->text, buffer);
}

// Saves up time until it is worth at least one step. At rate 4 a step of 0.3 s gives a product of
// 1.2: the count moves by 1, which uses 0.25 s, and 0.05 s stays for the next time.
void AutoAdvance(SProgress* p, uint32_t styles, float elapsed) {
    if (p->rate == 0) return;
    // A count already above the maximum skips the advance, since max - curr would wrap around, and
    // finishes at once.
    if (p->curr <= p->max) {
        const float rate = std::fabs(p->rate);
        p->remainder += elapsed;
        // Why clamped: a high rate over a long step would overflow the count; no bar holds more steps.
        const float product = p->remainder * rate;
        const unsigned steps = product >= 4294967295.0f ? 0xFFFFFFFFu : MathFloorUnsigned(product);
        if (steps == 0) return;
        p->remainder -= (float)steps / rate;
        // The distance left is compared before adding or subtracting, so the unsigned count cannot
        // wrap: 98 of 100 plus 5 steps gives 100, and 3 minus 5 steps gives 0.
        const uint32_t next = p->rate > 0 ? (p->max - p->curr < steps ? p->max : p->curr + steps)
                                          : (p->curr < steps ? 0 : p->curr - steps);
        SetCurrent(p, styles, next);
        if (next != 0 && next < p->max) return;
    }
    // Cleared before the notification, so a rate set by its receiver survives. Time steps may keep
    // coming afterwards; the test for a rate of 0 at the top ignores them.
    p->rate = 0;
    FrameNotify(p->frame, CTL_PROGRESS_NOTIFY_DONE, 0, 0);
}

// Stores the coded label and requests its decoding; the display text changes when
// FRAME_MSG_TEXT_DECODED arrives, and until then the previous text stays. Null clears both at
// once.
void SetLabel(SProgress* p, uint32_t styles, const wchar* label) {
    if (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)
        ASSERT_TEXT("!FrameTestStyles(m_frameId, CTL_PROGRESS_AUTO_TEXT_STYLE_MASK)");
    if (!label) {
        p->label.SetCount(0);
        p->text.SetCount(0);
        FrameSendMsg(p->frame, CTL_PROGRESS_MSG_INVALIDATE, INVALIDATE_TEXT, nullptr);
        return;
    }
    // The comparison is between coded strings, so setting the same label repeatedly costs no new
    // decoding.
    if (p->label.Count() && StrCmp(p->label.Ptr(), label) == 0) return;
    AssignText(&p->label, label);
    FrameDecodeText(p->frame, 0, p->label.Ptr());
}

void ProgressContent(SProgress* p, uint32_t styles, const FrameMsgContent& content) {
    if (styles & CTL_PROGRESS_AUTO_TEXT_STYLE_MASK) FormatAutoText(p, styles);
    // A count of 1 is just the terminator, so an empty text is passed on as null and not drawn.
    const wchar* text = p->text.Count() > 1 ? p->text.Ptr() : nullptr;
    const CtlProgressBar bar = {content.layerMask, content.client, p->curr, p->max, text};
    FrameSendMsg(p->frame, CTL_PROGRESS_MSG_DRAW_BAR, (uintptr_t)&bar, nullptr);
}

// Draws only the layers asked for. A vertical bar is built lying down and its model is then turned
// upright, so the fill always grows along x.
void DrawBar(uint32_t frameId, const CtlProgressBar& bar) {
    const bool vertical = CtlProgressRectIsVertical(bar.rect) != 0;
    if (bar.layerMask & (1u << BAR_LAYER)) {
        const float fraction = bar.max ? (float)bar.curr / (float)bar.max : 0;
        MathRect rect = bar.rect;
        // The rectangle (10, 20)-(30, 120) becomes (20, -30)-(120, -10). Half full it ends at x
        // 70, and turning it back gives (10, 20)-(30, 70), filled from y0.
        if (vertical) CtlProgressRectToHorizontal(&rect);
        const MathRect filled = {rect.x0, rect.y0, rect.x0 + (rect.x1 - rect.x0) * fraction, rect.y1};
        HGrModel model = nullptr;
        FrameContentDraw(frameId, KIND_BAR, 0, filled, BAR_LAYER, &model);
        if (model && vertical) CtlProgressRotateModels(1, &model);
        HandleCloseIfValid(model);
    }
    // Text is left out of vertical bars and of bars lower than 85% of the text height: text 20
    // high needs a bar of at least 17.
    if ((bar.layerMask & (1u << TEXT_LAYER)) && bar.text && !vertical &&
        FrameGetTextHeight(frameId) * 0.85f <= bar.rect.y1 - bar.rect.y0)
        FrameSendTextMsg(frameId, CTL_PROGRESS_MSG_DRAW_TEXT, bar.text, (uint32_t)-1, bar.rect,
                         TEXT_DRAW_FLAGS, TEXT_FONT_FLAGS, 0, nullptr, nullptr);
}

// The messages of the bar's own interface; false for the toolkit's.
bool ProgressMessage(const FrameMsgHdr* hdr, SProgress* p, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case CTL_PROGRESS_MSG_GET_CURRENT:
        if (!result) ASSERT_TEXT("curr");
        *(uint32_t*)result = p->curr;
        return true;
    case CTL_PROGRESS_MSG_GET_MAX:
        if (!result) ASSERT_TEXT("max");
        *(uint32_t*)result = p->max;
        return true;
    case CTL_PROGRESS_MSG_SET_CURRENT:
        SetCurrent(p, hdr->styles, (uint32_t)msg);
        return true;
    case CTL_PROGRESS_MSG_SET_RATE: {
        if (!msg) ASSERT_TEXT("incrementsPerSecond");
        // The rate comes by address because a float converted to the message word would lose its
        // fraction.
        const float rate = *(const float*)msg;
        if (rate != p->rate) {
            p->rate = rate;
            // Time saved under the old rate would count as a different number of steps under the
            // new one, so it is dropped.
            p->remainder = 0;
            FrameSubscribeMsg(hdr->frameId, FRAME_MSG_TIME_STEP);
        }
        return true;
    }
    case CTL_PROGRESS_MSG_SET_MAX:
        if ((uint32_t)msg != p->max) {
            // The count is neither limited nor rescaled to the new maximum; only the proportion
            // drawn changes.
            p->max = (uint32_t)msg;
            InvalidateProgress(*p, hdr->styles);
        }
        return true;
    case CTL_PROGRESS_MSG_SET_PERCENT:
        // Converted with the maximum of this moment, rounding down: 33 with a maximum of 50 gives
        // 16. Set the maximum first, because a later change does not redo this. Values over 100
        // are not limited.
        SetCurrent(p, hdr->styles, (uint32_t)((uint64_t)(uint32_t)msg * p->max / 100));
        return true;
    case CTL_PROGRESS_MSG_SET_LABEL:
        SetLabel(p, hdr->styles, (const wchar*)msg);
        return true;
    case CTL_PROGRESS_MSG_DRAW_TEXT:
        FrameContentAddTextRecord(hdr->frameId, (const FrameTextMsg*)msg);
        return true;
    case CTL_PROGRESS_MSG_DRAW_BAR:
        DrawBar(hdr->frameId, *(const CtlProgressBar*)msg);
        return true;
    case CTL_PROGRESS_MSG_INVALIDATE: {
        const uint32_t parts = (uint32_t)msg;
        const uint32_t layers =
            (parts & INVALIDATE_BAR ? 1u << BAR_LAYER : 0) | (parts & INVALIDATE_TEXT ? 1u << TEXT_LAYER : 0);
        if (layers) FrameContentInvalidateLayers(hdr->frameId, layers);
        return true;
    }
    default:
        return false;
    }
}

} // namespace

// Sets up and frees the state, and routes events to the functions above. The bar's own messages
// end here with 0 and do not reach the base class.
int32_t CtlProgressProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    SProgress* p = ProgressState(hdr);
    if (!hdr->param) return FrameCallBaseProc(hdr, msg, result);
    if (p && ProgressMessage(hdr, p, msg, result)) return 0;
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        ((FrameClassCreate*)msg)->baseProc = CtlDefProc;
        break;
    case FRAME_MSG_CREATE:
        if (p) ASSERT_TEXT("!*hdr.param");
        p = new SProgress;
        p->frame = hdr->frameId;
        p->label.SetChunk(128);
        p->text.SetChunk(128);
        *hdr->param = (uintptr_t)p;
        FrameSetMouseMask(hdr->frameId, 0, MOUSE_MASK_ALL);
        FrameSubscribeMsg(hdr->frameId, FRAME_MSG_LANGUAGE);
        break;
    case FRAME_MSG_DESTROY:
        delete p;
        *hdr->param = 0;
        break;
    case FRAME_MSG_CONTENT:
        ProgressContent(p, hdr->styles, *(const FrameMsgContent*)msg);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure* measure = (const FrameMsgMeasure*)msg;
        *measure->result = {measure->width, FrameGetTextHeight(hdr->frameId) * 1.5f};
        return 0;
    }
    case FRAME_MSG_TEXT_STYLE:
        InvalidateProgress(*p, hdr->styles);
        // InvalidateProgress includes the text only for automatic text; a label needs this message
        // to be redrawn in the new style.
        FrameSendMsg(hdr->frameId, CTL_PROGRESS_MSG_INVALIDATE, INVALIDATE_TEXT, nullptr);
        FrameInvalidateSize(hdr->frameId);
        break;
    case FRAME_MSG_TEXT_DECODED:
        AssignText(&p->text, ((const FrameMsgTextDecoded*)msg)->text);
        FrameSendMsg(hdr->frameId, CTL_PROGRESS_MSG_INVALIDATE, INVALIDATE_TEXT, nullptr);
        break;
    case FRAME_MSG_TIME_STEP:
        AutoAdvance(p, hdr->styles, ((const FrameMsgTimeStep*)msg)->raw);
        // The owner may destroy the bar when told that it is done; the state is then gone and the
        // base must not be called.
        if (!FrameIsValid(hdr->frameId)) return 0;
        break;
    case FRAME_MSG_LANGUAGE:
        // Automatic text needs nothing here: it has no label and is formatted anew at each
        // drawing.
        if (p->label.Count()) FrameDecodeText(hdr->frameId, 0, p->label.Ptr());
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t CtlProgressGetCurrent(uint32_t frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_GET_CURRENT, 0, &value);
    return value;
}

uint32_t CtlProgressGetMax(uint32_t frameId) {
    uint32_t value = 0;
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_GET_MAX, 0, &value);
    return value;
}

void CtlProgressSetCurrent(uint32_t frameId, uint32_t value) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_CURRENT, value, nullptr);
}

void CtlProgressSetRate(uint32_t frameId, float incrementsPerSecond) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_RATE, (uintptr_t)&incrementsPerSecond, nullptr);
}

void CtlProgressSetMax(uint32_t frameId, uint32_t value) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_MAX, value, nullptr);
}

void CtlProgressSetPercent(uint32_t frameId, uint32_t percent) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_PERCENT, percent, nullptr);
}

void CtlProgressSetLabel(uint32_t frameId, const wchar* codedLabel) {
    FrameSendMsg(frameId, CTL_PROGRESS_MSG_SET_LABEL, (uintptr_t)codedLabel, nullptr);
}

// A square counts as horizontal, because the height must be strictly greater than the width.
unsigned CtlProgressRectIsVertical(const MathRect& rect) {
    if (!MathRectIsValid(rect)) ASSERT_TEXT("MathRectIsValid(rect)");
    return rect.y1 - rect.y0 > rect.x1 - rect.x0;
}

// Maps (x, y) to (y, -x), the inverse of the turn in CtlProgressRotateModels; the two must change
// together. The x edges swap places under the minus sign so that y0 stays below y1.
void CtlProgressRectToHorizontal(MathRect* rect) {
    if (!rect) ASSERT_TEXT("rect");
    if (!CtlProgressRectIsVertical(*rect)) ASSERT_TEXT("CtlProgressRectIsVertical(*rect)");
    *rect = {rect->y0, -rect->x1, rect->y1, -rect->x0};
}

// Turns models built in the lying rectangle upright, mapping (x, y) to (-y, x). The push and pop
// surround each model, so the turns do not add up and the world transform ends as it was.
void CtlProgressRotateModels(unsigned count, const HGrModel* models) {
    static const float ROW0[4] = {0, -1, 0, 0}, ROW1[4] = {1, 0, 0, 0}, ROW2[4] = {0, 0, 1, 0};
    for (unsigned i = 0; i < count; ++i) {
        GrTransformPush(GR_TRANSFORM_WORLD);
        GrTransformMultiplyBasis(GR_TRANSFORM_WORLD, ROW0, ROW1, ROW2);
        GrModelSetTransform(models[i], 0);
        GrTransformPop(GR_TRANSFORM_WORLD, 1);
    }
}
