// GmAgentDialogue.cpp: the bubble of an agent's spoken line in an NPC dialogue queue: the speaker's name, the
// line and a small portrait; it waits for its turn and its time, fades in, copies the line to the chat log,
// stays, and makes way early for a newer line.
#include "Vq/Ui/Game/GmNpc.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/Log.h"
#include "Engine/Controls/CtlTextMl.h"
#include "Vq/Char/CharMsgUi.h"
#include "Base/Rtl/Time.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlPlace.h"
#include "Vq/Ui/Game/GmContext.h"
#include "Vq/Ui/Game/GmDoll.h"
#include "Vq/Ui/Game/GmNpcLocal.h"
#include "Vq/Ui/Game/GmQueueItem.h"
#include "Vq/Ui/Game/GmViewUiMsg.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cstddef>

namespace {

constexpr uint32_t GM_DIALOGUE_BASE_FLAGS = 1;
constexpr uint32_t GM_DIALOGUE_TEXT_STYLE = 0x300;
constexpr int32_t GM_DIALOGUE_NAME_FONT = 8, GM_DIALOGUE_LINE_FONT = 7;
constexpr uint32_t GM_DIALOGUE_ALL_BITS = 0xFFFFFFFF;
// Chosen in EnsureDoll by isPlayerChar: a player character's portrait has the no-slots style on
// top of the background pass that both share.
constexpr uint32_t GM_DIALOGUE_DOLL_STYLE = DOLL_STYLE_BACKGROUND_PASS,
                   GM_DIALOGUE_DOLL_STYLE_PLAYER = DOLL_STYLE_BACKGROUND_PASS | DOLL_STYLE_NO_SLOTS;
constexpr uint32_t GM_DIALOGUE_STYLE_RIGHT = 0x1000;
// The same id goes to the GmQueueItem constructor and to every kill and set here, so a new time
// replaces the running one instead of adding a second timer.
constexpr uint32_t GM_DIALOGUE_TIMER = 0;
constexpr float GM_DIALOGUE_FADE = 1;
constexpr float GM_DIALOGUE_NEWER_LIMIT = 4; // seconds a bubble keeps once a newer line waits
constexpr float GM_DIALOGUE_DOLL_GAP = 4;
// Measuring starts with a rectangle whose bottom lies this far down, so text stacked from the top
// is not cut short by the offered height: a height of 200 leaves 10200 units of room.
constexpr float GM_DIALOGUE_MEASURE_BOTTOM = -10000;
constexpr uint32_t GM_DIALOGUE_SOUND = 175322;
constexpr uint32_t GM_DIALOGUE_CHAT_FLAG = 1;
constexpr uint32_t GM_DIALOGUE_DOLL_MOUSE_VIEW = 14, GM_DIALOGUE_DOLL_VIEW = 3;
constexpr uint32_t GM_DIALOGUE_PLACE_TEXT = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y;
// Differs from the placing flags only across: measuring holds the text to the left edge, while
// placing fills the width that is left.
constexpr uint32_t GM_DIALOGUE_MEASURE_TEXT = FRAME_MARGINS_TOP | FRAME_MARGINS_LEFT | FRAME_MARGINS_CONSUME_Y;

// The view queues the character module's speech record as the bubble's create record.
static_assert(offsetof(CharUiSpeech, value) == offsetof(GmAgentDialogueCreate, agent) &&
              offsetof(CharUiSpeech, name) == offsetof(GmAgentDialogueCreate, name) &&
              offsetof(CharUiSpeech, text) == offsetof(GmAgentDialogueCreate, text) &&
              offsetof(CharUiSpeech, zero) == offsetof(GmAgentDialogueCreate, displayMs));

// One bubble's life runs from OnCreate, which builds the texts and tries the portrait at opacity
// 0, to StartShowing, which fades it in, starts the timer and sends the chat line. The display
// time, m_seconds, comes from the create record or, when that gives 0, from the decoded line in
// OnNotify. A waiting newer line can shorten it twice: in StartShowing if it is already queued,
// and in Newer if it arrives while the bubble is up.
class GmAgentDialogue : public GmQueueItem {
public:
    GmAgentDialogue() : GmQueueItem(GM_DIALOGUE_TIMER, GM_DIALOGUE_FADE) {}

    static void ClassCreate(FrameClassCreate* record) {
        // The backdrop panel with its top inset and close mark; the bubble's record is its own.
        record->baseProc = UiCtlTipProc;
        record->baseFlags = GM_DIALOGUE_BASE_FLAGS;
        record->baseCreateParam = 0;
    }

    // The message record holds the create parameter, itself a pointer to the
    // GmAgentDialogueCreate, hence the double read. Opacity goes to 0 first so that nothing shows
    // before StartShowing.
    void OnCreate(uintptr_t record) override {
        const GmAgentDialogueCreate* create = (const GmAgentDialogueCreate*)*(const uintptr_t*)record;
        FrameSetOpacity(frameId, 0);
        if (!create || !create->text || !create->text[0]) {
            // Why: the line comes from the server; a bubble with nothing to say leaves the queue at its turn.
            LogMsg(LOG_ERROR, "GmAgentDialogueProc: a dialogue line without text leaves the queue at once");
            // Returning here leaves the bubble without name, line or portrait, which is why the
            // layout code tests for each child.
            m_empty = true;
            return;
        }
        m_agent = create->agent;
        // Milliseconds to seconds: 4500 gives 4.5. A 0 means the time is still unknown, and
        // OnNotify then works it out from the decoded line.
        m_seconds = (float)create->displayMs / 1000.0f;
        AddText(GM_DIALOGUE_CHILD_NAME, create->name, GM_DIALOGUE_NAME_FONT);
        // Why: a speaker's name may be one a player chose; its characters must not act as markup.
        if (const uint32_t name = FrameGetChild(frameId, GM_DIALOGUE_CHILD_NAME)) CtlTextMlSetFilter(name, 1);
        AddText(GM_DIALOGUE_CHILD_TEXT, create->text, GM_DIALOGUE_LINE_FONT);
        EnsureDoll();
    }

    // The portrait is told its opacity by message, so the bubble's current value is passed on at
    // each step to keep the two fading together. EnsureDoll subscribes to this message only once a
    // portrait exists.
    void OnTimeStep(uintptr_t) override {
        if (const uint32_t doll = FrameGetChild(frameId, GM_DIALOGUE_CHILD_DOLL)) {
            const float opacity = FrameGetOpacity(frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
        }
    }

    void OnMouseDown(uintptr_t record) override {
        const FrameMsgMouse& mouse = *(const FrameMsgMouse*)record;
        if (mouse.button == 0 && mouse.buttonState && (mouse.flags & FRAME_MOUSE_DOUBLE_CLICK)) {
            // Why: leaving the queue first lets the next line take the bubble's place.
            FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_LEAVE, 0, 0);
            FrameDestroy(frameId);
        }
    }

    // Two children report here: the name offers its decoded characters for change in place, and
    // the line says that its text is decoded.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.childCode == GM_DIALOGUE_CHILD_NAME && notify.notifyId == CTLTEXTML_NOTIFY_FILTER && notify.lparam) {
            QuoteName((TArray<wchar>*)notify.lparam);
            return;
        }
        if (notify.childCode != GM_DIALOGUE_CHILD_TEXT || notify.notifyId != CTLTEXTML_NOTIFY_DECODED) return;
        // A time that is already set stands, so a later decode of the line cannot replace the one
        // from the create record.
        if (m_seconds != 0) return;
        TArray<wchar> text;
        CtlTextMlGetDecodedText(notify.childId, &text);
        // An empty array may have no buffer, so the literal stands in for a null pointer.
        TimeKnown(GmTextDisplaySeconds(text.Count() ? text.Ptr() : u""));
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        PlaceOrMeasure(&margins, nullptr);
    }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathRect margins = {0, GM_DIALOGUE_MEASURE_BOTTOM, measure.width, measure.height};
        PlaceOrMeasure(&margins, measure.result);
    }

    // A newer line waits behind this one; the queue's other messages are every item's.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        if (hdr->msgId != UI_FRAME_QUEUE_ITEM_MSG_WAITING) return GmQueueItem::AnswerMsg(hdr, msg, result, answer);
        Newer();
        *answer = 0;
        return true;
    }

private:
    void AddText(uint32_t code, const wchar* coded, int32_t font) {
        if (const uint32_t child =
                FrameCreate(frameId, GM_DIALOGUE_TEXT_STYLE, code, CtlTextMlProc, (uintptr_t)coded, nullptr)) {
            FrameSetTextStyle(child, font);
            // Clears every mouse bit of the text, so that a double click on the words reaches the
            // bubble's own OnMouseDown.
            FrameSetMouseMask(child, 0, GM_DIALOGUE_ALL_BITS);
        }
    }

    // The decoded name as one quoted run, shown as it stands.
    static void QuoteName(TArray<wchar>* decoded) {
        static constexpr wchar s_quote[] = u"<quote>";
        TArray<wchar> quoted;
        quoted.Add(s_quote, (unsigned)(sizeof(s_quote) / sizeof(s_quote[0]) - 1));
        if (decoded->Count()) quoted.Add(decoded->Ptr(), decoded->Count());
        if (!quoted.Count() || quoted[quoted.Count() - 1] != 0) quoted.Add(0);
        decoded->Assign(quoted.Ptr(), quoted.Count());
    }

    // Asks the queue through a notification; active starts at 0, so an unanswered question counts
    // as not active.
    bool IsActive() const {
        uint32_t active = 0;
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_IS_ACTIVE, 0, (uintptr_t)&active);
        return active != 0;
    }

    // Can be called repeatedly: an existing portrait ends it at once. OnCreate tries first and
    // StartShowing tries again, for a speaker whose composite could not be had earlier.
    void EnsureDoll() {
        if (FrameGetChild(frameId, GM_DIALOGUE_CHILD_DOLL)) return;
        const GmNpcCalls& calls = GmNpcCallsGet();
        HComposite composite = calls.dollProc ? calls.speakerComposite(m_agent) : nullptr;
        if (!composite) {
            // Time steps serve only to pass opacity to the portrait, so without one they are
            // turned off.
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
            return;
        }
        const uint32_t style = calls.isPlayerChar(m_agent) ? GM_DIALOGUE_DOLL_STYLE_PLAYER : GM_DIALOGUE_DOLL_STYLE;
        const uint32_t doll = FrameCreate(frameId, style, GM_DIALOGUE_CHILD_DOLL, calls.dollProc, 0, nullptr);
        if (doll) {
            if (calls.dollBorderProc) FrameAddClass(doll, calls.dollBorderProc, 1);
            const GmDollMouse mouse = {0, 0, GM_DIALOGUE_DOLL_MOUSE_VIEW};
            FrameSendMsg(doll, DOLL_MSG_MOUSE, (uintptr_t)&mouse, nullptr);
            // A character the character module describes is dressed from its appearance word, else the
            // speaker's own composite is shown.
            if (const uint32_t appearance = calls.appearance(m_agent)) {
                FrameSendMsg(doll, DOLL_MSG_SHOW, 0, nullptr);
                FrameSendMsg(doll, DOLL_MSG_APPEARANCE, (uintptr_t)&appearance, nullptr);
            } else {
                FrameSendMsg(doll, DOLL_MSG_SHOW, (uintptr_t)&composite, nullptr);
            }
            const GmDollView view = {GM_DIALOGUE_DOLL_VIEW, 1};
            FrameSendMsg(doll, DOLL_MSG_VIEW, (uintptr_t)&view, nullptr);
            // The new portrait takes the bubble's present opacity at once, so it does not appear
            // at full strength before the first time step.
            const float opacity = FrameGetOpacity(frameId);
            FrameSendMsg(doll, DOLL_MSG_OPACITY, (uintptr_t)&opacity, nullptr);
            FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        }
        // The composite obtained above is closed on this one path, also when creating the portrait
        // failed; an early return added in between would leave it open.
        calls.closeComposite(composite);
    }

    void StartShowing() override {
        EnsureDoll();
        FrameFadeOpacity(frameId, 0, 1, GM_DIALOGUE_FADE, 0);
        uint32_t waiting = 0;
        FrameNotify(frameId, UI_FRAME_QUEUE_NOTIFY_IS_SIBLING_ENQUEUED, 0, (uintptr_t)&waiting);
        // With a newer line waiting, 6 seconds becomes 4. Otherwise one second is added, as long
        // as the fade in: 6 becomes 7. A short time takes the second branch even with a line
        // waiting, so 3 becomes 4.
        if (waiting && m_seconds > GM_DIALOGUE_NEWER_LIMIT)
            m_seconds = GM_DIALOGUE_NEWER_LIMIT;
        else
            m_seconds += 1;
        FrameKillTimer(frameId, GM_DIALOGUE_TIMER);
        FrameSetTimer(frameId, GM_DIALOGUE_TIMER, m_seconds);
        GmNpcCallsGet().playSound(GM_DIALOGUE_SOUND);
        if (!m_chatSent) {
            // Why: a bubble reactivated by its queue is still one line of the conversation.
            m_chatSent = true;
            TArray<wchar> line, name;
            CtlTextMlGetCodedText(FrameGetChild(frameId, GM_DIALOGUE_CHILD_TEXT), &line);
            CtlTextMlGetCodedText(FrameGetChild(frameId, GM_DIALOGUE_CHILD_NAME), &name);
            // The record borrows the buffers of line and name, which end with this block; a
            // receiver that keeps the text past the broadcast must copy it.
            const GmChatLineRecord chat = {GM_DIALOGUE_CHAT_CHANNEL, line.Count() ? line.Ptr() : u"",
                                           name.Count() ? name.Ptr() : u"", m_agent, GM_DIALOGUE_CHAT_FLAG};
            FrameBroadcastMsg(UI_MSG_GAME_080, (uintptr_t)&chat, nullptr);
        }
        // Newer measures the elapsed time from this stamp and ignores it until m_shown is set.
        m_shownMs = TimeGetMs();
        m_shown = true;
    }

    // Does nothing before the bubble is shown, since StartShowing asks about waiting lines itself.
    // Example: a 7 second bubble up for 1.5 seconds gets a new timer of 4 - 1.5 = 2.5 seconds. As
    // m_seconds is then 2.5, a further newer line leaves that timer alone.
    void Newer() {
        if (!IsActive() || !m_shown) return;
        // The unsigned difference stays right when the millisecond counter wraps: from 0xFFFFFF00
        // to 0x100 is 512 ms, or 0.512 seconds.
        const float elapsed = (float)(int32_t)(TimeGetMs() - m_shownMs) / 1000.0f;
        if (elapsed >= GM_DIALOGUE_NEWER_LIMIT) {
            FadeOutAndLeave();
        } else if (m_seconds > GM_DIALOGUE_NEWER_LIMIT) {
            m_seconds = GM_DIALOGUE_NEWER_LIMIT - elapsed;
            FrameKillTimer(frameId, GM_DIALOGUE_TIMER);
            FrameSetTimer(frameId, GM_DIALOGUE_TIMER, m_seconds);
        }
    }

    // The portrait at the top corner (left, or right with style 0x1000), the name and the line stacked beside
    // it one text line apart; with occupied, measured instead of placed.
    void PlaceOrMeasure(MathRect* margins, MathVec2* occupied) const {
        MathVec2 dollSize = {0, 0};
        if (const uint32_t doll = FrameGetChild(frameId, GM_DIALOGUE_CHILD_DOLL)) {
            const uint32_t side = FrameTestStyles(frameId, GM_DIALOGUE_STYLE_RIGHT) ? FRAME_MARGINS_RIGHT
                                                                                      : FRAME_MARGINS_LEFT;
            FrameMarginsParams params = {FRAME_MARGINS_INPUT_WIDTH | FRAME_MARGINS_INPUT_HEIGHT,
                                         GM_DIALOGUE_DOLL_SIZE, GM_DIALOGUE_DOLL_SIZE, {}, {}};
            const uint32_t flags = FRAME_MARGINS_TOP | side | FRAME_MARGINS_CONSUME_X;
            if (occupied) {
                FrameMarginsMeasure(doll, flags, margins, &dollSize, &params);
                FrameMarginsConsume(GM_DIALOGUE_DOLL_GAP, side, margins, &dollSize);
            } else {
                FrameMarginsPlace(doll, flags, margins, &params);
                FrameMarginsShrink(GM_DIALOGUE_DOLL_GAP, side, margins);
            }
        }
        const float lineHeight = FrameGetTextHeight(frameId);
        MathVec2 nameSize = {0, 0}, lineSize = {0, 0};
        if (const uint32_t name = FrameGetChild(frameId, GM_DIALOGUE_CHILD_NAME)) {
            if (occupied)
                FrameMarginsMeasure(name, GM_DIALOGUE_MEASURE_TEXT, margins, &nameSize, nullptr);
            else
                FrameMarginsPlace(name, GM_DIALOGUE_PLACE_TEXT, margins, nullptr);
            // The name's own height is already consumed by its flags; this takes off the empty
            // text line between it and the spoken line.
            FrameMarginsShrink(lineHeight, FRAME_MARGINS_TOP, margins);
        }
        if (const uint32_t line = FrameGetChild(frameId, GM_DIALOGUE_CHILD_TEXT)) {
            if (occupied)
                FrameMarginsMeasure(line, GM_DIALOGUE_MEASURE_TEXT, margins, &lineSize, nullptr);
            else
                FrameMarginsPlace(line, GM_DIALOGUE_PLACE_TEXT, margins, nullptr);
        }
        if (occupied) {
            const float texts = nameSize.y + lineHeight + lineSize.y;
            *occupied = {dollSize.x + std::max(nameSize.x, lineSize.x), std::max(dollSize.y, texts)};
        }
    }

    uint32_t m_agent = 0;
    // Meaningful only while m_shown is true.
    uint32_t m_shownMs = 0;
    bool m_shown = false, m_chatSent = false;
};

} // namespace

int32_t GmAgentDialogueProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAgentDialogue>::Proc(hdr, msg, result);
}
