// UiCtlHideUi.cpp: the hide-UI button: armed, it waits for a second without input, counts ten seconds down in
// its caption and then hides the interface and the cursor until the next input.
#include "Vq/Ui/Controls/UiCtlEditBox.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Event/Event.h"
#include "Engine/Text/Text.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/UiReconnect.h"

#include "Base/Rtl/Assert.h"


namespace {

// The input events that count as the player being there.
constexpr unsigned UI_HIDE_INPUT_EVENTS[] = {EVENT_MOUSE_MOVE, EVENT_MOUSE_DOWN, EVENT_KEY_DOWN,
                                             EVENT_GAMEPAD_BUTTON_DOWN, EVENT_GAMEPAD_AXIS};
constexpr int32_t UI_HIDE_INPUT_PRIORITY = 1;

class CUiHideUi;
// The one live control. The input handler is a plain function with no object passed to it, so it
// finds the control here.
CUiHideUi* s_instance = nullptr;

void UiHideOnInput(const EventHdr* hdr, const void* data);

// Moves between idle, waiting, counting and hidden. Arm starts the wait, OnTimer turns the wait
// into a countdown and OnTimeStep ends that by hiding the interface. OnInput takes an armed
// control back to waiting from any point, and Disarm takes it back to idle.
class CUiHideUi {
public:
    explicit CUiHideUi(uint32_t frameId) : m_frameId(frameId) {}

    void Create() { ResetCaption(); }

    // Shows the interface first, so a control destroyed while hidden does not leave the screen
    // empty, and removes the input handlers before the instance is cleared.
    void Destroy() {
        if (s_instance != this) ASSERT_TEXT("s_instance == this");
        ShowInterface();
        SetListening(false);
        s_instance = nullptr;
    }

    void Arm() {
        m_armed = true;
        SetListening(true);
        StartWait();
    }

    void Disarm() {
        // Cleared first, so that a timer or input arriving later is dropped by the checks in
        // OnTimer and OnInput.
        m_armed = false;
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        StopCountdown();
        SetListening(false);
        // Why: disarmed while hidden, nothing would show the interface again.
        ShowInterface();
    }

    void OnTimer() {
        if (!m_armed) return;
        // The count runs upwards from a negative start: ten seconds begin at -10 and are over when
        // WholeSeconds reaches 0.
        m_countdown.Set(-(int32_t)UI_CTL_HIDE_UI_COUNTDOWN_SECONDS);
        SetCountdownCaption();
        FrameSubscribeMsg(m_frameId, FRAME_MSG_TIME_STEP);
        m_counting = true;
    }

    void OnTimeStep(float seconds) {
        if (!m_counting) return;
        bool changed = false;
        m_countdown.Advance(seconds, &changed);
        // The end is tested before the caption is redrawn, so a finished countdown gets its plain
        // caption back from StopCountdown and no last time is written.
        if (m_countdown.WholeSeconds() >= 0) {
            StopCountdown();
            HideInterface();
            return;
        }
        if (changed) SetCountdownCaption();
    }

    // During the wait the first two calls find nothing to undo, so input then only restarts the
    // delay. During the countdown or while hidden they restore the caption or the interface first.
    void OnInput() {
        if (!m_armed) return;
        StopCountdown();
        ShowInterface();
        StartWait();
    }

    bool Armed() const { return m_armed; }
    uint32_t FrameId() const { return m_frameId; }

private:
    void StartWait() {
        // Killing the old timer first makes the delay run from the latest input, not from the
        // first.
        FrameKillTimer(m_frameId, TIMER_COUNTDOWN_DELAY);
        FrameSetTimer(m_frameId, TIMER_COUNTDOWN_DELAY, UI_CTL_HIDE_UI_DELAY_SECONDS);
    }

    void StopCountdown() {
        if (!m_counting) return;
        m_counting = false;
        FrameUnsubscribeMsg(m_frameId, FRAME_MSG_TIME_STEP);
        ResetCaption();
    }

    void SetListening(bool listen) {
        // Arm can run again while already listening; this check keeps each handler registered once
        // and each removal matched to a registration.
        if (listen == m_listening) return;
        m_listening = listen;
        for (unsigned id : UI_HIDE_INPUT_EVENTS) {
            if (listen)
                EventRegisterHandler(id, UiHideOnInput, UI_HIDE_INPUT_PRIORITY);
            else
                EventUnregisterHandler(id, UiHideOnInput);
        }
    }

    void HideInterface() {
        // m_shown makes repeated calls harmless: the frame calls are made only on a real change,
        // in ShowInterface too.
        if (!m_shown) return;
        m_shown = false;
        FrameShowInterface(0);
        FrameShowCursor(0);
    }

    void ShowInterface() {
        if (m_shown) return;
        m_shown = true;
        FrameShowInterface(1);
        FrameShowCursor(1);
    }

    void ResetCaption() { CtlBtnSetText(m_frameId, TextGet(UI_CTL_HIDE_UI_TEXT)); }

    // The caption, its blank and "mm:ss" of the whole seconds left.
    void SetCountdownCaption() {
        TArray<wchar> caption;
        TextGetInto(&caption, UI_CTL_HIDE_UI_TEXT);
        // A literal run holding the blank replaces the terminator; the time joins after it.
        caption.SetCount(caption.Count() - 1);
        const wchar blank[] = {CONCAT_LITERAL, u' ', TERM_INTERMEDIATE, TERM_FINAL};
        for (wchar w : blank) caption.Add(w);
        TextAppendCoded(&caption, m_countdown.Format());
        CtlBtnSetText(m_frameId, caption.Ptr());
    }

    uint32_t m_frameId;
    UiCountdown m_countdown;
    // Starts true because the interface is taken to be visible, so a ShowInterface before any
    // hiding does nothing.
    bool m_shown = true;
    bool m_armed = false;
    bool m_counting = false;
    bool m_listening = false;
};

void UiHideOnInput(const EventHdr*, const void*) {
    if (s_instance) s_instance->OnInput();
}

// Null both when the header carries no instance slot and when the slot is still empty, so callers
// test only the result.
CUiHideUi* UiHideGet(const FrameMsgHdr* hdr) {
    return hdr->param ? (CUiHideUi*)*hdr->param : nullptr;
}

} // namespace

int32_t UiCtlHideUiProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    CUiHideUi* self = UiHideGet(hdr);
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_CREATE: {
        FrameClassCreate* create = (FrameClassCreate*)msg;
        *create->style |= CTL_BTN_STYLE_CHECKBOX;
        // The button class underneath does the drawing and checking; its checked and unchecked
        // notifications come back as FRAME_MSG_NOTIFY_SELF and drive Arm and Disarm.
        create->baseProc = UiCtlBtnProc;
        return 0;
    }
    case FRAME_MSG_CREATE: {
        if (*hdr->param) ASSERT_TEXT("!*hdr.param");
        // A new control replaces the old one. The old frame must go before s_instance is
        // overwritten, because Destroy asserts that s_instance is still its own object.
        if (s_instance) FrameDestroy(s_instance->FrameId());
        self = new CUiHideUi(hdr->frameId);
        *hdr->param = (uintptr_t)self;
        s_instance = self;
        self->Create();
        return 0;
    }
    case FRAME_MSG_DESTROY:
        if (self) {
            self->Destroy();
            delete self;
            *hdr->param = 0;
        }
        return 0;
    case FRAME_MSG_NOTIFY_SELF: {
        const FrameNotifyRecord& record = *(const FrameNotifyRecord*)msg;
        if (self && record.notifyId == CTL_BTN_NOTIFY_CHECKED) self->Arm();
        if (self && record.notifyId == CTL_BTN_NOTIFY_UNCHECKED) self->Disarm();
        break;
    }
    case FRAME_MSG_TIMER:
        // Why: the base button flashes on timer 0; only the countdown's own timer is ours.
        if (self && ((const FrameMsgTimer*)msg)->code == TIMER_COUNTDOWN_DELAY) {
            self->OnTimer();
            return 0;
        }
        break;
    case FRAME_MSG_TIME_STEP:
        if (self) self->OnTimeStep(((const FrameMsgTimeStep*)msg)->raw);
        break;
    case UI_CTL_HIDE_UI_MSG_ARM: {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        // The base runs first and may already have armed or disarmed the control through its
        // notification; comparing with Armed() avoids doing it twice. A msg of 1 to an armed
        // control therefore does not restart the wait here.
        if (self && (msg != 0) != self->Armed()) {
            if (msg)
                self->Arm();
            else
                self->Disarm();
        }
        return answer;
    }
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

uint32_t UiCtlHideUiGetFrame() {
    return s_instance ? s_instance->FrameId() : 0;
}
