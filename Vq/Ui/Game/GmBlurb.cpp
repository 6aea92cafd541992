// GmBlurb.cpp: the server's announcements (a dialog with one text in a scrolling view) and the blurb panel (a
// framed list of a heading and bulleted lines that shows for 21 s after each new line, then fades away).
#include "Vq/Ui/Game/GmNpc.h"

#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlDef.h"
#include "Engine/Controls/CtlFrameList.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Engine/Controls/CtlView.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmHud.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/Ui/UiCtlHandler.h"

#include <algorithm>
#include <cstddef>

namespace {

// The character module's line record is the panel's.
static_assert(offsetof(CharUiTextEntry, text) == offsetof(GmBlurbLineRecord, codedText) &&
              offsetof(CharUiTextEntry, value) == offsetof(GmBlurbLineRecord, flags));

// Announcements hand one text to a view at creation and need no further handling. GmBlurb collects
// lines in a list and works with the frame queue that holds it: a line arriving while the panel is
// inactive asks to be enqueued, the activate message leads to Show, and two timers then run the
// wait and the fade, reporting each stage to the queue. GmBlurbLine builds one line's text and
// bullet and shares a single routine between layout and measuring.
constexpr uint32_t GM_ANNOUNCE_VIEW_STYLE = 0x20080;
constexpr uint32_t GM_BLURB_CLASS_STYLE = 0x20;
constexpr uint32_t GM_BLURB_BASE_FLAGS = 1;
constexpr uint32_t GM_BLURB_LIST_STYLE = 0x4280, GM_BLURB_TEXT_STYLE = 0x200, GM_BLURB_BULLET_STYLE = 0x300;
constexpr uint32_t GM_BLURB_ALL_BITS = 0xFFFFFFFF;
// Bits of GmBlurb's m_flags: the first makes AddLine empty the list before its next line, the
// second makes the next Show play the sound once.
constexpr uint32_t GM_BLURB_FLAG_EMPTY_NEXT = 1, GM_BLURB_FLAG_SOUND = 2;
constexpr uint32_t GM_BLURB_TIMER_SHOW = 0, GM_BLURB_TIMER_FADED = 1;
constexpr float GM_BLURB_FADE = 1;
constexpr uint32_t GM_BLURB_SOUND = 144773;
constexpr int32_t GM_BLURB_HEADING_FONT = 8, GM_BLURB_LINE_FONT = 7;
constexpr uint32_t GM_BLURB_HEADING_COLOUR = 0xFFFFEAB8;
constexpr uint32_t GM_BLURB_CHILD_LIST = 0, GM_BLURB_LINE_CHILD_TEXT = 0, GM_BLURB_LINE_CHILD_BULLET = 1;
constexpr float GM_BLURB_LINE_INSET = 2;
constexpr float GM_BLURB_MEASURE_BOTTOM = -10000;

// ---- Announcement

class GmAnnouncement : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) { record->baseProc = CtlDefDlgProc; }

    void OnCreate(uintptr_t record) override {
        const GmAnnouncementRecord* announcement = (const GmAnnouncementRecord*)*(const uintptr_t*)record;
        // The tests run in this order so that the first character is read only through a valid
        // pointer.
        if (!announcement || !announcement->codedText || !announcement->codedText[0]) {
            // Why: the text is the server's; an empty dialog is kept rather than ending the client.
            LogMsg(LOG_ERROR, "GmAnnouncementProc: an announcement without text shows nothing");
            return;
        }
        // The text becomes the creation parameter of the page, so the view passes it on to the
        // text control it makes.
        const CtlViewPageDesc page = {0, CtlTextMlProc, (uintptr_t)announcement->codedText};
        FrameCreate(frameId, GM_ANNOUNCE_VIEW_STYLE, 0, CtlViewProc, (uintptr_t)&page, nullptr);
    }
};

// ---- Blurb panel

class GmBlurb : public UiCtlHandler {
public:
    static void ClassCreate(FrameClassCreate* record) {
        *record->style |= GM_BLURB_CLASS_STYLE;
        // The framed backdrop with its close mark; the panel reads no create parameter.
        record->baseProc = UiCtlTipProc;
        record->baseFlags = GM_BLURB_BASE_FLAGS;
        record->baseCreateParam = 0;
    }

    void OnCreate(uintptr_t) override {
        if (const uint32_t list = FrameCreate(frameId, GM_BLURB_LIST_STYLE, GM_BLURB_CHILD_LIST, CtlFrameListProc, 0,
                                              nullptr))
            FrameSetMouseMask(list, 0, GM_BLURB_ALL_BITS);
        // Subscribes, then replays the lines the character module already holds, so a panel made
        // late still has the text that came before it.
        FrameSubscribeMsg(frameId, UI_MSG_BLURB_LINE);
        FrameSubscribeMsg(frameId, UI_MSG_BLURB_CLEAR);
        unsigned iterator = 0, held = 0;
        GmBlurbLineRecord line = {};
        // The iterator starts at 0 and the call advances it until it returns false. AddLine is
        // used rather than Line because the replay must not notify the queue.
        while (GmNpcCallsGet().blurbLine(&iterator, &line.codedText, &line.flags)) {
            AddLine(line);
            ++held;
        }
        // With nothing replayed there is nothing to show, and the queue is told that the panel is
        // done.
        if (!held) FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
        // The panel stays invisible until the queue activates it and Show fades it in.
        FrameSetOpacity(frameId, 0);
    }

    // The panel refuses to be closed and hides at once instead, keeping its frame and its lines
    // for the next activation.
    void OnCloseQuery(uint32_t* refuse) override {
        if (refuse) *refuse = 1;
        Hide();
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button == 0 && mouse.buttonState && (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK)) Hide();
    }

    // The show timer ends the waiting time: it starts the fade and tells the queue the panel is
    // leaving. The faded timer follows one second later and reports it hidden.
    void OnTimer(uintptr_t record) override {
        const uint32_t code = ((const FrameMsgTimer*)record)->code;
        if (code == GM_BLURB_TIMER_SHOW) {
            FadeOut();
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
        } else if (code == GM_BLURB_TIMER_FADED) {
            // Killed here because nothing else stops it at this point; the show timer is already
            // stopped inside FadeOut.
            FrameKillTimer(frameId, GM_BLURB_TIMER_FADED);
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_HIDE, 0, 0);
        }
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t list = FrameGetChild(frameId, GM_BLURB_CHILD_LIST)) {
            MathRect margins = {0, 0, layout.width, layout.height};
            FrameMarginsPlace(list, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &margins, nullptr);
        }
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        const uint32_t list = FrameGetChild(frameId, GM_BLURB_CHILD_LIST);
        if (!list) return;
        // A width of zero or less means no limit was given, so the maximum applies; otherwise the
        // smaller of the two does.
        const float width = measure.width > 0 ? std::min(measure.width, GM_BLURB_MAX_WIDTH) : GM_BLURB_MAX_WIDTH;
        MathVec2 size = {0, 0};
        FrameMeasure(&size, list, {width, 0});
        *measure.result = {std::min(size.x, width), size.y};
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case UI_FRAME_QUEUE_ITEM_MSG_ACTIVATE: Show(); return true;
        case UI_FRAME_QUEUE_ITEM_MSG_REMOVING:
            // Writes 0 and starts the fade; the queue hears of the fade's end later, through the
            // hide notification from OnTimer.
            if (result) *(uint32_t*)result = 0;
            FadeOut();
            return true;
        case UI_MSG_BLURB_LINE: Line((const GmBlurbLineRecord*)msg); return true;
        case UI_MSG_BLURB_CLEAR:
            // The lines are only marked for removal, so the old text stays readable while it
            // fades. AddLine empties the list when the next line comes.
            m_flags |= GM_BLURB_FLAG_EMPTY_NEXT;
            FadeOut();
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
            return true;
        default: return false;
        }
    }

private:
    void Line(const GmBlurbLineRecord* record) {
        if (!record || !record->codedText || !record->codedText[0]) {
            // Why: the line is the server's; an empty one neither shows nor brings the panel back.
            LogMsg(LOG_ERROR, "GmBlurbProc: a blurb line without text is dropped");
            return;
        }
        AddLine(*record);
        // Starts at 0, so a query that nobody answers counts as inactive and the panel is
        // enqueued.
        uint32_t active = 0;
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&active);
        if (active) {
            // An active panel restarts its fade-in and its full waiting time with each new line.
            Show();
        } else {
            // The panel is not shown here: the sound stays pending in the flag until the queue's
            // activate message calls Show.
            m_flags |= GM_BLURB_FLAG_SOUND;
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_ENQUEUE, 0, 0);
        }
    }

    void AddLine(const GmBlurbLineRecord& record) {
        const uint32_t list = FrameGetChild(frameId, GM_BLURB_CHILD_LIST);
        if (!list) return;
        // Two things start a fresh blurb: an earlier clear message, or a line that itself carries
        // the new flag.
        if ((m_flags & GM_BLURB_FLAG_EMPTY_NEXT) || (record.flags & GM_BLURB_LINE_NEW)) {
            m_flags &= ~GM_BLURB_FLAG_EMPTY_NEXT;
            CtlFrameListClear(list);
        }
        // Read after the clearing and before the add. If three old lines were marked for removal,
        // the next line finds an empty list, sets the sound and gets no bullet; the one after it
        // gets a bullet.
        const bool wasEmpty = CtlFrameListIsEmpty(list) != 0;
        if (wasEmpty) m_flags |= GM_BLURB_FLAG_SOUND;
        // The first line of a blurb has no bullet.
        const uint32_t item = CtlFrameListAddItem(list, 0, m_nextCode++, GmBlurbLineProc, (uintptr_t)&record);
        // The line cannot know its position when it is created, so the bullet's visibility is sent
        // afterwards.
        if (item) FrameSendMsg(item, GM_BLURB_LINE_MSG_BULLET, wasEmpty ? 0 : 1, nullptr);
    }

    void Show() {
        // A faded timer left over from an earlier fade would otherwise report the panel hidden
        // while it is showing.
        StopTimers();
        FrameFadeOpacity(frameId, 0, 1, GM_BLURB_FADE, 0);
        FrameSetTimer(frameId, GM_BLURB_TIMER_SHOW, GM_BLURB_SECONDS);
        if (m_flags & GM_BLURB_FLAG_SOUND) {
            m_flags &= ~GM_BLURB_FLAG_SOUND;
            GmNpcCallsGet().playSound(GM_BLURB_SOUND);
        }
        FrameActivate(frameId);
    }

    void FadeOut() {
        StopTimers();
        FrameFadeOpacity(frameId, 1, 0, GM_BLURB_FADE, 0);
        // The timer lasts as long as the fade, so it fires when the opacity has reached zero.
        FrameSetTimer(frameId, GM_BLURB_TIMER_FADED, GM_BLURB_FADE);
    }

    // Skips the fade and reports done directly, in place of the leave and hide notifications of
    // the timed path.
    void Hide() {
        StopTimers();
        FrameSetOpacity(frameId, 0);
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_DONE, 0, 0);
    }

    void StopTimers() {
        FrameKillTimer(frameId, GM_BLURB_TIMER_SHOW);
        FrameKillTimer(frameId, GM_BLURB_TIMER_FADED);
    }

    uint32_t m_flags = 0;
    // Item codes keep counting up across clears, so a new line does not reuse the code of a
    // removed one.
    uint32_t m_nextCode = 0;
};

// ---- One line

class GmBlurbLine : public UiCtlHandler {
public:
    void OnCreate(uintptr_t record) override {
        const GmBlurbLineRecord* line = (const GmBlurbLineRecord*)*(const uintptr_t*)record;
        FrameSetMouseMask(frameId, 0, GM_BLURB_ALL_BITS);
        if (!line) return;
        const uint32_t text = FrameCreate(frameId, GM_BLURB_TEXT_STYLE, GM_BLURB_LINE_CHILD_TEXT, CtlTextMlProc,
                                          (uintptr_t)line->codedText, nullptr);
        if (text) FrameSetMouseMask(text, 0, GM_BLURB_ALL_BITS);
        // A heading returns before the bullet is made, so its text gets the whole width.
        if (line->flags & GM_BLURB_LINE_HEADING) {
            if (text) {
                FrameSetTextStyle(text, GM_BLURB_HEADING_FONT);
                CtlTextMlSetColor(text, GM_BLURB_HEADING_COLOUR);
            }
            return;
        }
        if (text) FrameSetTextStyle(text, GM_BLURB_LINE_FONT);
        if (const uint32_t bullet =
                FrameCreate(frameId, GM_BLURB_BULLET_STYLE, GM_BLURB_LINE_CHILD_BULLET, UiCtlBulletProc, 0, nullptr))
            FrameSendMsg(bullet, UI_CTL_BULLET_MSG_SET_ON, 1, nullptr);
    }

    void OnGetInsets(void* result) override {
        if (result) *(MathRect*)result = {0, GM_BLURB_LINE_INSET, 0, GM_BLURB_LINE_INSET};
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        PlaceOrMeasure(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        // The range reaches down to -10000, which leaves the wrapped text practically unlimited
        // height. With the offered height itself, often small, long lines could be measured too
        // short.
        MathRect margins = {0, GM_BLURB_MEASURE_BOTTOM, measure.width, measure.height};
        PlaceOrMeasure(&margins, measure.result);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        if (hdr->msgId != GM_BLURB_LINE_MSG_BULLET) return false;
        if (const uint32_t bullet = FrameGetChild(frameId, GM_BLURB_LINE_CHILD_BULLET)) FrameShow(bullet, msg != 0);
        // The text starts after a shown bullet and at the left edge without one, so a change of
        // visibility has to place it again.
        FrameInvalidateLayout(frameId);
        *answer = 0;
        return true;
    }

private:
    // The bullet (when shown) at the top left, the text in the rest; measured, the bullet counts either way.
    void PlaceOrMeasure(MathRect* margins, MathVec2* occupied) const {
        MathVec2 bulletSize = {0, 0}, textSize = {0, 0};
        // The bullet consumes its width from the margins, which is why it is handled before the
        // text. In the other order the text would lie under the bullet.
        constexpr uint32_t bulletFlags = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_X;
        if (const uint32_t bullet = FrameGetChild(frameId, GM_BLURB_LINE_CHILD_BULLET)) {
            if (occupied)
                FrameMarginsMeasure(bullet, bulletFlags, margins, &bulletSize, nullptr);
            else if (FrameIsShown(bullet))
                FrameMarginsPlace(bullet, bulletFlags, margins, nullptr);
        }
        if (const uint32_t text = FrameGetChild(frameId, GM_BLURB_LINE_CHILD_TEXT)) {
            if (occupied)
                FrameMarginsMeasure(text, FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT, margins, &textSize, nullptr);
            else
                FrameMarginsPlace(text, FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X, margins, nullptr);
        }
        // Widths add up and the taller part sets the height: a bullet of 12 by 10 and a text of
        // 180 by 34 give 192 by 34.
        if (occupied) *occupied = {bulletSize.x + textSize.x, std::max(bulletSize.y, textSize.y)};
    }
};

} // namespace

int32_t GmAnnouncementProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAnnouncement>::Proc(hdr, msg, result);
}

int32_t GmBlurbProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmBlurb>::Proc(hdr, msg, result);
}

int32_t GmBlurbLineProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmBlurbLine>::Proc(hdr, msg, result);
}

uint32_t GmViewShowBlurb(uint32_t view) {
    const uint32_t queue = FrameGetChild(view, GM_HUD_BLURB);
    // Returns 0 when the view has no blurb queue; otherwise the result is whatever the enqueue
    // returns.
    if (!queue) return 0;
    return UiFrameQueueEnqueue(queue, {0, 0, GmBlurbProc, 0});
}
