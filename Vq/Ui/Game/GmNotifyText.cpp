// GmNotifyText.cpp: the notify-text queue's item: a short notice in the middle of the screen that waits for
// its turn in the queue and for its text, fades in, stays for a time that grows with its length, fades out.
#include "Vq/Ui/Game/GmNotice.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlText.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmQueueItem.h"

#include <algorithm>

namespace {

// Shows one queued notice from request to timer. GmViewShowNotifyText refuses empty records and
// enqueues the rest; the item then creates its text child while fully transparent. When the child
// reports its text decoded, OnNotify derives the display time from it and passes it to the
// GmQueueItem base. StartShowing fades the item in and arms the timer whose id the base received
// at construction.
constexpr uint32_t GM_NOTIFY_TEXT_STYLE = 0x24300;
constexpr int32_t GM_NOTIFY_TEXT_TEXT_STYLE = 8;
constexpr uint32_t GM_NOTIFY_TEXT_FLAGS = 8;
constexpr uint32_t GM_NOTIFY_TEXT_COLOUR = 0xFFF0F0F0;
constexpr uint32_t GM_NOTIFY_TEXT_ALL_BITS = 0xFFFFFFFF;
constexpr float GM_NOTIFY_TEXT_FADE = 1;
constexpr float GM_NOTIFY_TEXT_MIN_SECONDS = 4;
constexpr uint32_t GM_NOTIFY_TEXT_TIMER = 0;
constexpr uint32_t GM_NOTIFY_TEXT_PLACE = 0x60;
constexpr uint32_t GM_NOTIFY_TEXT_MEASURE = 0x14;
constexpr float GM_NOTIFY_TEXT_MEASURE_BOTTOM = -10000;

class GmNotifyText : public GmQueueItem {
public:
    GmNotifyText() : GmQueueItem(GM_NOTIFY_TEXT_TIMER, GM_NOTIFY_TEXT_FADE) {}

    void OnCreate(uintptr_t record) override {
        // The message record holds the create parameter as its first word, hence the extra
        // dereference before the notice's own record is reached.
        const GmNotifyTextRecord* create = (const GmNotifyTextRecord*)*(const uintptr_t*)record;
        FrameSetMouseMask(frameId, 0, GM_NOTIFY_TEXT_ALL_BITS);
        // Invisible from the start, since the item may wait for its turn and its text;
        // StartShowing fades it in.
        FrameSetOpacity(frameId, 0);
        if (!create || !create->codedText || !create->codedText[0]) {
            // Why: an item that never learns its time would hold the queue forever; it leaves at its turn.
            LogMsg(LOG_ERROR, "GmNotifyTextProc: a notify text without text leaves the queue at once");
            m_empty = true;
            return;
        }
        if (const uint32_t child = FrameCreate(frameId, GM_NOTIFY_TEXT_STYLE, GM_NOTIFY_TEXT_CHILD_TEXT, CtlTextProc,
                                               (uintptr_t)create->codedText, nullptr)) {
            FrameSetTextStyle(child, GM_NOTIFY_TEXT_TEXT_STYLE);
            CtlTextSetTextFlags(child, GM_NOTIFY_TEXT_FLAGS);
            CtlTextSetColor(child, GM_NOTIFY_TEXT_COLOUR);
        }
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode != GM_NOTIFY_TEXT_CHILD_TEXT || notify.notifyId != CTLTEXT_NOTIFY_DECODED) return;
        // A nonzero time means the text was already measured. A repeated decode notification must
        // not replace the time, which StartShowing may have adjusted since.
        if (m_seconds != 0) return;
        TArray<wchar> text;
        CtlTextGetDecodedText(notify.childId, &text);
        // An empty decode result still reports a time, computed from an empty string, so the item
        // does not stay without one.
        TimeKnown(GmTextDisplaySeconds(text.Count() ? text.Ptr() : u""));
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t child = FrameGetChild(frameId, GM_NOTIFY_TEXT_CHILD_TEXT)) {
            MathRect margins = {0, 0, layout.width, layout.height};
            FrameMarginsPlace(child, GM_NOTIFY_TEXT_PLACE, &margins, nullptr);
        }
    }

    // The measure goes to the base first, then the text grows the size the base reported.
    static int32_t Measure(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)msg;
        if (const uint32_t child = FrameGetChild(hdr->frameId, GM_NOTIFY_TEXT_CHILD_TEXT)) {
            // The top edge lies far above the frame, so height hardly limits the text while the
            // width still does. A measure height of 100 gives a span of 10100.
            MathRect margins = {0, GM_NOTIFY_TEXT_MEASURE_BOTTOM, measure.width, measure.height};
            FrameMarginsMeasure(child, GM_NOTIFY_TEXT_MEASURE, &margins, measure.result, nullptr);
        }
        // The base's answer is returned unchanged; the text's contribution goes through
        // measure.result.
        return answer;
    }

private:
    void StartShowing() override {
        FrameFadeOpacity(frameId, 0, 1, GM_NOTIFY_TEXT_FADE, 0);
        // One second is added for the fade-in, with a floor of four: a text worth 2 seconds gets
        // 4, one worth 5.5 gets 6.5.
        m_seconds = std::max(m_seconds + 1, GM_NOTIFY_TEXT_MIN_SECONDS);
        // Clears a timer still running under this id before the display time is armed.
        FrameKillTimer(frameId, GM_NOTIFY_TEXT_TIMER);
        FrameSetTimer(frameId, GM_NOTIFY_TEXT_TIMER, m_seconds);
    }
};

} // namespace

int32_t GmNotifyTextProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Measure is handled ahead of the instance dispatch because it must call the base procedure
    // itself, before the text is added. It works from the frame id alone and needs no GmNotifyText
    // object.
    if (hdr->msgId == FRAME_MSG_MEASURE) return GmNotifyText::Measure(hdr, msg, result);
    return UiCtlInstance<GmNotifyText>::Proc(hdr, msg, result);
}

uint32_t GmViewShowNotifyText(uint32_t view, const GmNotifyTextRecord* record) {
    // The same test as in OnCreate, made here so that a bad record takes no place in the queue and
    // the caller gets 0. OnCreate repeats it for items created another way.
    if (!record || !record->codedText || !record->codedText[0]) {
        LogMsg(LOG_ERROR, "GmViewShowNotifyText: a notify text without text is dropped");
        return 0;
    }
    const uint32_t queue = FrameGetChild(view, GM_HUD_NOTIFY_TEXT);
    if (!queue) {
        LogMsg(LOG_ERROR, "GmViewShowNotifyText: the view has no notify-text queue; the text is dropped");
        return 0;
    }
    return UiFrameQueueEnqueue(queue, {0, 0, GmNotifyTextProc, (uintptr_t)record});
}
