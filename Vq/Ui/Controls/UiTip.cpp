// UiTip.cpp: the text and source tooltips: their marked-up text child, its width limit when measured, and the
// refresh of a source's text.
#include "Vq/Ui/Controls/UiTip.h"

#include "Vq/Ui/Controls/UiCtlDlg.h"

#include "Engine/Controls/CtlTextMl.h"

#include "Base/Rtl/Assert.h"

#include <algorithm>

namespace {

// Fills two kinds of tooltip with one marked-up text child and limits its width when the frame is
// measured. The text kind passes its string to the child once, at creation. The source kind builds
// a source through the factory in its create parameter, then offers it the messages it does not
// handle itself and sets the child's text again whenever the source reports a change. State hangs
// on the frame's instance word from create to destroy, and every message goes on to the base
// procedure afterwards.
constexpr uint32_t UI_TIP_TEXT_CHILD = 0;
constexpr uint32_t UI_TIP_TEXT_STYLE = FRAME_STYLE_FILL_PARENT | FRAME_STYLE_SIZES_PARENT;

struct UiTipTextState {
    uint32_t frameId;
};
struct UiTipSourceState {
    uint32_t frameId;
    UiTipSource* source; // owned
};

void UiTipClassCreate(uintptr_t msg) {
    ((FrameClassCreate*)msg)->baseProc = UiCtlTipProc;
}

// The create parameter of FRAME_MSG_CREATE, after the checks every tooltip makes.
uintptr_t UiTipCreateParam(const FrameMsgHdr* hdr, uintptr_t msg) {
    // The instance word must still be empty, since the state stored next would overwrite an
    // earlier one and lose it.
    if (*hdr->param) ASSERT_TEXT("!obj");
    // The message points at the create parameter, so one more read is needed to reach the
    // parameter itself.
    const uintptr_t createParam = *(const uintptr_t*)msg;
    if (!createParam) ASSERT_TEXT("msg.createParam");
    return createParam;
}

void UiTipCreateTextChild(uint32_t frameId, const wchar* codedText) {
    const uint32_t child = FrameCreate(frameId, UI_TIP_TEXT_STYLE, UI_TIP_TEXT_CHILD, CtlTextMlProc,
                                       (uintptr_t)codedText, nullptr);
    // Why: the pointer must pass through the tooltip to whatever lies beneath it.
    FrameSetMouseMask(child, 0, 0xffffffff);
}

void UiTipMeasure(const FrameMsgHdr* hdr, const FrameMsgMeasure& measure) {
    const uint32_t child = FrameGetChild(hdr->frameId, UI_TIP_TEXT_CHILD);
    // Without the child the result is left untouched for the base procedure.
    if (!child) return;
    // Narrow is tested first, so it wins if both styles are set. A narrow tip with 150 available
    // measures its text at 150, a plain one with 500 available at 400, and a wide one with 0
    // available at 600.
    const float limit = hdr->styles & UI_TIP_STYLE_NARROW ? 200.0f
                        : hdr->styles & UI_TIP_STYLE_WIDE ? 600.0f
                                                          : 400.0f;
    // Why: an available width of 0 or less means unbounded, where the limit alone applies.
    const float width = measure.width > 0 ? std::min(limit, measure.width) : limit;
    FrameMeasure(measure.result, child, {width, measure.height});
}

void UiTipSourceCreate(const FrameMsgHdr* hdr, uintptr_t msg) {
    const UiTipSourceCreateParam* createParam = (const UiTipSourceCreateParam*)UiTipCreateParam(hdr, msg);
    if (!createParam->factory) ASSERT_TEXT("createParam.factory");
    UiTipSource* source = createParam->factory(createParam);
    ASSERT(source);
    *hdr->param = (uintptr_t) new UiTipSourceState{hdr->frameId, source};
    // The state is already stored here, so a message that arrives while the child is created or
    // the subscriptions are made finds the source.
    UiTipCreateTextChild(hdr->frameId, source->GetText());
    TArray<uint32_t> ids;
    source->GetSubscriptions(&ids);
    for (unsigned i = 0; i < ids.Count(); ++i) FrameSubscribeMsg(hdr->frameId, ids[i]);
}

void UiTipSourceDestroy(const FrameMsgHdr* hdr) {
    UiTipSourceState* state = (UiTipSourceState*)*hdr->param;
    // Nothing to free if creation never stored a state.
    if (!state) return;
    delete state->source;
    delete state;
    *hdr->param = 0;
}

void UiTipSourceOffer(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The registry messages carry no instance word.
    const UiTipSourceState* state = hdr->param ? (const UiTipSourceState*)*hdr->param : nullptr;
    // A zero answer from the source means its text still stands, so the child is left alone.
    if (!state || !state->source->OnFrameMsg(hdr, msg, result)) return;
    if (const uint32_t child = FrameGetChild(state->frameId, UI_TIP_TEXT_CHILD))
        CtlTextMlSetText(child, state->source->GetText());
}

} // namespace

int32_t UiTipTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        UiTipClassCreate(msg);
        break;
    case FRAME_MSG_CREATE: {
        // The string goes straight to the child; the state does not keep it.
        const wchar* codedText = (const wchar*)UiTipCreateParam(hdr, msg);
        *hdr->param = (uintptr_t) new UiTipTextState{hdr->frameId};
        UiTipCreateTextChild(hdr->frameId, codedText);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete (UiTipTextState*)*hdr->param;
        *hdr->param = 0;
        break;
    case FRAME_MSG_MEASURE:
        UiTipMeasure(hdr, *(const FrameMsgMeasure*)msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t UiTipSourceProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE:
        UiTipClassCreate(msg);
        break;
    case FRAME_MSG_CREATE:
        UiTipSourceCreate(hdr, msg);
        break;
    case FRAME_MSG_DESTROY:
        UiTipSourceDestroy(hdr);
        break;
    case FRAME_MSG_MEASURE:
        UiTipMeasure(hdr, *(const FrameMsgMeasure*)msg);
        break;
    default:
        // Subscribed broadcasts arrive here. The source sees them before the base procedure, which
        // still gets the message whatever the source answers.
        UiTipSourceOffer(hdr, msg, result);
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
