// GmMissionStatus.cpp: the mission status panel and its timer panels.
#include "Vq/Ui/Game/GmMissionStatus.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Const/ConstMission.h"
#include "Vq/Const/ConstTime.h"
#include "Vq/Mission/Cli/MissionCli.h"
#include "Vq/Mission/Cli/MissionCliClock.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Controls/UiCtlDlg.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Score/ScoreBox.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace {

// Style words for the created frames: the score box and timer panels share the first, while a
// timer panel's buttons, clock and title each have their own.
constexpr uint32_t MISSION_STATUS_CHILD_STYLE = 0x300;
constexpr uint32_t MISSION_TIMER_BUTTON_STYLE = 0x40300;
constexpr uint32_t MISSION_TIMER_CLOCK_STYLE = 0x80300;
constexpr uint32_t MISSION_TIMER_TITLE_STYLE = 0x4300;
constexpr int32_t MISSION_TIMER_TEXT_STYLE = 8;
constexpr uint32_t MISSION_TIMER_TEXT_FLAGS = 8;
// The code of the one frame timer a panel uses. UpdateClock sets it, and OnTimer ignores other
// codes.
constexpr uint32_t MISSION_TIMER_TIMER = 0;
constexpr float MISSION_TIMER_FLASH = 0.5f;
// The tooltip look's option: a dark body behind the texts.
constexpr uint32_t MISSION_TIMER_TIP_BODY = 0xC0000000;
constexpr uint32_t MISSION_STATUS_TEXT_LEADER_WAIT = 59834;
constexpr uint32_t MISSION_STATUS_TEXT_NO_NAME = 3;
constexpr uint32_t MISSION_MAP_OUTPOST = 0;
constexpr uint32_t MISSION_TYPE_NO_CANCEL = 4;

// Ties a button's child code to the flag that asks for it and the text id of its caption. Pieces
// and RebuildButtons both walk this table, so its order is the order on screen.
struct MissionTimerButton {
    uint32_t child, flag, caption;
};
// In the order they are stacked, top down.
constexpr MissionTimerButton MISSION_TIMER_BUTTONS[] = {
    {MISSION_TIMER_CHILD_BUTTON2, MISSION_TIMER_FLAG_BUTTON2, 63139},
    {MISSION_TIMER_CHILD_BUTTON0, MISSION_TIMER_FLAG_BUTTON0, 1210},
    {MISSION_TIMER_CHILD_BUTTON1, MISSION_TIMER_FLAG_BUTTON1, 24},
};

// Null means the real calls. The table itself is not copied and must outlive its use.
const GmMissionStatusCalls* s_statusCalls;

// The override is tested on every call, so panels that already exist follow a change of table as
// well.
const GmMissionStatusCalls& StatusCalls() {
    static const GmMissionStatusCalls s_real = GmMissionStatusDefaultCalls();
    return s_statusCalls ? *s_statusCalls : s_real;
}

// Null and a text whose first character is zero are treated alike; for the senders' messages both
// mean that the panel or title goes away.
bool CodedEmpty(const wchar* text) {
    return !text || !text[0];
}

// The plain look of a timer panel: only its content insets.
int32_t MissionTimerPlainProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_GET_INSETS && result) {
        *(MathRect*)result = {7, 9, 7, 9};
        return 0;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

// A missing frame (0) yields zero size.
MathVec2 Preferred(uint32_t frame) {
    MathVec2 size = {0, 0};
    if (frame) FrameGetPreferredSize(&size, frame);
    return size;
}

// ---- Timer panel

class MissionTimer : public UiCtlHandler {
public:
    // Starts with the plain look and remembers its class index, which SetLook needs to take it off
    // again. The panel has no title, clock or buttons until MISSION_TIMER_MSG_SET arrives.
    void OnCreate(uintptr_t) override {
        FrameSubscribeMsg(frameId, UI_MSG_GAME_18F);
        FrameSetMouseMask(frameId, 0, ~0u);
        m_lookIndex = FrameAddClass(frameId, MissionTimerPlainProc, 0);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t*) {
        if (hdr->msgId == MISSION_TIMER_MSG_SET) {
            // A null record changes nothing in the panel; only its size is worked out again.
            if (msg) Apply(*(const MissionTimerMsg*)msg);
            FrameInvalidateSize(frameId);
            return true;
        }
        if (hdr->msgId == MISSION_TIMER_MSG_GET_FLAGS) {
            if (result) *(uint32_t*)result = m_flags;
            return true;
        }
        if (hdr->msgId == UI_MSG_GAME_18F) {
            // The button exists only when its flag was set. It is enabled when the message carries
            // 0 and disabled otherwise, the same rule RebuildButtons applies when it creates the
            // button.
            if (const uint32_t button = FrameGetChild(frameId, MISSION_TIMER_CHILD_BUTTON2))
                FrameEnable(button, msg == 0);
        }
        return false;
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        if (notify.notifyId != CTL_BTN_NOTIFY_CLICKED) return;
        // The broadcasts pass an address. A local copy keeps that address valid even if a receiver
        // has this panel replaced while the broadcast is still running.
        const uint32_t context = m_context;
        switch (notify.childCode) {
        case MISSION_TIMER_CHILD_BUTTON0: FrameBroadcastMsg(UI_MSG_GAME_1AA, (uintptr_t)&context, nullptr); break;
        case MISSION_TIMER_CHILD_BUTTON1:
            // Disabled before the cancel call so that it cannot be clicked a second time. It is
            // enabled again only when RebuildButtons makes a new one.
            FrameEnable(notify.childId, 0);
            StatusCalls().cancelEntry();
            break;
        case MISSION_TIMER_CHILD_BUTTON2: FrameBroadcastMsg(UI_MSG_GAME_18E, (uintptr_t)&context, nullptr); break;
        default: break;
        }
    }

    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer& timer = *(const FrameMsgTimer*)record;
        // The elapsed time reported by the timer moves the clock, not the nominal period, so late
        // ticks do not make it run slow.
        if (timer.code == MISSION_TIMER_TIMER) UpdateClock(false, timer.elapsed);
    }

    // Stacks the pieces down from the top edge, each centred on its own width: a piece 120 wide in
    // a panel of 200 starts at x 40.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        float top = layout.height;
        for (const Piece& piece : Pieces()) {
            FrameSetRect(piece.frame, {layout.width / 2 - piece.size.x / 2, top - piece.size.y}, piece.size);
            top -= piece.size.y + piece.gap;
        }
    }

    // Uses the same Pieces as OnLayout, so the measured size is exactly what the stack needs: the
    // widest piece by the sum of heights and gaps. The offered size plays no part.
    void Measure(const FrameMsgMeasure& measure) {
        MathVec2 size = {0, 0};
        for (const Piece& piece : Pieces()) {
            size.x = std::max(size.x, piece.size.x);
            size.y += piece.size.y + piece.gap;
        }
        *measure.result = size;
    }

private:
    struct Piece {
        uint32_t frame;
        MathVec2 size;
        float gap; // below it
    };
    struct PieceList {
        // Room for a title, a clock and the three buttons of MISSION_TIMER_BUTTONS. Adding a
        // button to that table means enlarging this array, since Pieces does not check the bound.
        Piece items[5];
        unsigned count = 0;
        const Piece* begin() const { return items; }
        const Piece* end() const { return items + count; }
    };

    // The shown pieces top down with their sizes; the gaps of 4 follow the title and the clock only when
    // something comes after them.
    PieceList Pieces() const {
        PieceList list;
        if (const uint32_t title = FrameGetChild(frameId, MISSION_TIMER_CHILD_TITLE)) {
            MathVec2 size = {0, 0};
            // The width limit is given to the measurement so that the height fits a title wrapped
            // at that width; the result is then held to the same limit.
            FrameMeasure(&size, title, {MISSION_TIMER_TITLE_WIDTH, 0});
            size.x = std::min(size.x, MISSION_TIMER_TITLE_WIDTH);
            list.items[list.count++] = {title, size, MISSION_TIMER_PIECE_GAP};
        }
        if (const uint32_t clock = FrameGetChild(frameId, MISSION_TIMER_CHILD_CLOCK))
            list.items[list.count++] = {clock, Preferred(clock), MISSION_TIMER_PIECE_GAP};
        for (const MissionTimerButton& b : MISSION_TIMER_BUTTONS) {
            const uint32_t button = FrameGetChild(frameId, b.child);
            if (!button) continue;
            MathVec2 size = Preferred(button);
            // Short captions still get the common minimum width, while longer ones widen their
            // button.
            size.x = std::max(size.x, MISSION_TIMER_BUTTON_WIDTH);
            list.items[list.count++] = {button, size, 0};
        }
        // With only a title its gap is dropped. With a title and a clock the title keeps its gap
        // of 4 and the clock loses its own. A button as last piece has no gap to drop.
        if (list.count && list.items[list.count - 1].gap > 0) list.items[list.count - 1].gap = 0;
        return list;
    }

    // Takes over a whole record at once. The flags are stored first because SetLook, UpdateClock
    // and RebuildButtons all read m_flags. An existing title or clock frame is reused, and one
    // that is no longer wanted is destroyed.
    void Apply(const MissionTimerMsg& record) {
        m_flags = record.flags;
        m_context = record.context;
        SetLook();
        FrameInvalidateLayout(frameId);
        // Stops the ticking of the previous record. Only UpdateClock starts it again, so a panel
        // without a clock stays still.
        FrameKillTimer(frameId, MISSION_TIMER_TIMER);
        uint32_t type = record.type;
        // Why: the senders promise these never happen; a record that breaks them shows its title without a
        // clock rather than a clock that starts at nothing, counts an unknown way, or (a countdown past
        // MISSION_TIMER_SECONDS_MAX) rounds to 2^32 in the clock's single precision, past any unsigned.
        const bool noCountdown = record.seconds == 0 || record.seconds > MISSION_TIMER_SECONDS_MAX;
        // Three cases lose their clock: an unknown type, no type but a number of seconds, and a
        // countdown of 0 or too many seconds. The title and buttons are set up as usual.
        if (type >= TIMER_TYPES || (type == TIMER_TYPE_NONE && record.seconds) ||
            (type == TIMER_TYPE_COUNTDOWN && noCountdown)) {
            LogMsg(LOG_ERROR, "MissionTimerProc: timer type %u with %u seconds; shown without a clock", type,
                   record.seconds);
            type = TIMER_TYPE_NONE;
        }
        m_type = type;
        // Only a countdown starts from the record's seconds. A count up starts at 0, and the game
        // clock's value is fetched by the first update.
        m_timeSec = type == TIMER_TYPE_COUNTDOWN ? (double)record.seconds : 0.0;
        uint32_t clock = FrameGetChild(frameId, MISSION_TIMER_CHILD_CLOCK);
        if (type != TIMER_TYPE_NONE) {
            if (!clock) clock = MakeText(MISSION_TIMER_CHILD_CLOCK, MISSION_TIMER_CLOCK_STYLE);
            // The clock frame must exist by now to receive its text. Force is needed because with
            // no time elapsed the number usually equals the stored one, and the text would not be
            // written.
            UpdateClock(true, 0);
        } else if (clock) {
            FrameDestroy(clock);
        }
        uint32_t title = FrameGetChild(frameId, MISSION_TIMER_CHILD_TITLE);
        if (!CodedEmpty(record.title)) {
            if (!title) title = MakeText(MISSION_TIMER_CHILD_TITLE, MISSION_TIMER_TITLE_STYLE);
            if (title) CtlTextSetText(title, record.title);
        } else if (title) {
            FrameDestroy(title);
        }
        // Comes last because UpdateClock may just have switched the emphasis flag, which decides
        // whether the first button flashes.
        RebuildButtons();
    }

    void SetLook() {
        const bool tip = (m_flags & MISSION_TIMER_FLAG_TIP_LOOK) != 0;
        // The class is swapped only when the look really changes. Removing the old one by its
        // index first keeps exactly one look on the panel.
        if (tip != m_tipLook) {
            FrameRemoveClass(frameId, m_lookIndex);
            m_lookIndex = FrameAddClass(frameId, tip ? UiCtlTipProc : MissionTimerPlainProc, 0);
            m_tipLook = tip;
        }
        // Sent after the swap, so the tooltip look is already in place to receive the colour.
        // Without that look the option has no effect.
        if (tip && (m_flags & MISSION_TIMER_FLAG_TIP_OPTION))
            FrameSendMsg(frameId, UI_CTL_MSG_SET_COLOR, MISSION_TIMER_TIP_BODY, nullptr);
    }

    // Makes a title or clock label with the shared text style. Returns 0 when the frame cannot be
    // created.
    uint32_t MakeText(uint32_t child, uint32_t style) {
        const uint32_t text = FrameCreate(frameId, style, child, CtlTextProc, 0, nullptr);
        if (!text) return 0;
        FrameSetTextStyle(text, MISSION_TIMER_TEXT_STYLE);
        CtlTextSetTextFlags(text, MISSION_TIMER_TEXT_FLAGS);
        return text;
    }

    // Removes all the buttons and then creates those whose flags are set. A rebuilt button
    // therefore starts fresh: a cancel button disabled by a click is enabled again.
    void RebuildButtons() {
        for (const MissionTimerButton& b : MISSION_TIMER_BUTTONS)
            if (const uint32_t old = FrameGetChild(frameId, b.child)) FrameDestroy(old);
        for (const MissionTimerButton& b : MISSION_TIMER_BUTTONS) {
            if (!(m_flags & b.flag)) continue;
            const uint32_t button = FrameCreate(frameId, MISSION_TIMER_BUTTON_STYLE, b.child, UiCtlBtnProc, 0, nullptr);
            if (!button) continue;
            CtlBtnSetText(button, TextGet(b.caption));
            if (b.child == MISSION_TIMER_CHILD_BUTTON2) {
                uint32_t busy = 0;
                // Asks the other frames through a broadcast. The answer starts at 0, so when
                // nobody replies the button is enabled.
                FrameBroadcastMsg(UI_MSG_GAME_18D, 0, &busy);
                FrameEnable(button, busy == 0);
            } else if (b.child == MISSION_TIMER_CHILD_BUTTON0 && (m_flags & MISSION_TIMER_FLAG_EMPHASIS)) {
                // Passed by address, so the button has to read the period during the call.
                const float period = MISSION_TIMER_FLASH;
                FrameSendMsg(button, CTL_BTN_MSG_FLASH, (uintptr_t)&period, nullptr);
            }
        }
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // Advances the time and rewrites the text only when the rounded second changes. From 10.4
    // (shown as 10) a tick of 0.3 gives 10.1 and leaves the text alone; a further 0.7 gives 9.4
    // and writes 9. Force writes it in any case.
    void UpdateClock(bool force, double elapsed) {
        // The game clock is read only for the type that shows it; for the others 0 is passed and
        // not used.
        const double value = MissionTimerAdvance(m_type, m_timeSec, elapsed,
                                                 m_type == TIMER_TYPE_GAME_CLOCK ? StatusCalls().gameClockMs() : 0);
        const unsigned shown = MathRoundUnsigned((float)value);
        if (force || shown != MathRoundUnsigned((float)m_timeSec)) {
            // Only a countdown with the first button has emphasis. The flag is compared before it
            // is switched, so the buttons are rebuilt once when the threshold is crossed and not
            // at every second.
            if ((m_flags & MISSION_TIMER_FLAG_BUTTON0) && m_type == TIMER_TYPE_COUNTDOWN) {
                const bool emphasised = (m_flags & MISSION_TIMER_FLAG_EMPHASIS) != 0;
                if (shown > MISSION_TIMER_EMPHASIS_SECONDS && emphasised) {
                    m_flags &= ~MISSION_TIMER_FLAG_EMPHASIS;
                    RebuildButtons();
                } else if (shown <= MISSION_TIMER_EMPHASIS_SECONDS && !emphasised) {
                    m_flags |= MISSION_TIMER_FLAG_EMPHASIS;
                    RebuildButtons();
                }
            }
            if (const uint32_t clock = FrameGetChild(frameId, MISSION_TIMER_CHILD_CLOCK)) {
                CtlTextSetText(clock, ConstTimeFormatDuration(shown));
                // The new text may be wider or narrower than the old one, so the panel is measured
                // again.
                FrameInvalidateSize(frameId);
            }
        }
        // Stored only after the comparison above, which needs the previous value. The fraction is
        // kept, so ticks shorter than a second add up.
        m_timeSec = value;
        // Armed again after every update, also when the text stayed the same and when a countdown
        // has reached 0, where it simply remains.
        FrameKillTimer(frameId, MISSION_TIMER_TIMER);
        FrameSetTimer(frameId, MISSION_TIMER_TIMER, MISSION_TIMER_PERIOD);
    }

    uint32_t m_flags = 0, m_context = 0, m_type = TIMER_TYPE_NONE;
    // The index of the look class now on the panel; it is valid only together with m_tipLook, and
    // SetLook changes both.
    unsigned m_lookIndex = 0;
    bool m_tipLook = false;
    double m_timeSec = 0;
};

// ---- The panel

class MissionStatus : public UiCtlHandler {
public:
    // The score box is created here and stays; it is only shown or hidden. The timer panels are
    // created when a message calls for them and destroyed when it is over.
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        FrameCreate(frameId, MISSION_STATUS_CHILD_STYLE, GM_MISSION_STATUS_CHILD_SCORE, ScoreBoxHostProc, 0, nullptr);
        for (unsigned id : {UI_MSG_CLOCK_REMOVED, UI_MSG_CLOCK_CHANGED, UI_MSG_PARTY_ENTERED, UI_MSG_PARTY_ENTRY_TEXT,
                            UI_MSG_PARTY_ENTRY_STATE, UI_MSG_MISSION_13D})
            FrameSubscribeMsg(frameId, id);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        switch (hdr->msgId) {
        // Here the message value itself is the on/off switch, while UI_MSG_PARTY_ENTERED below
        // carries a pointer to it.
        case GM_MISSION_STATUS_MSG_LEADER_WAIT: LeaderWait((uint32_t)msg); return true;
        case UI_MSG_CLOCK_REMOVED:
            DestroyChild(GM_MISSION_STATUS_CHILD_CLOCK);
            UpdateScoreBox();
            break;
        case UI_MSG_CLOCK_CHANGED:
            if (msg) ClockChanged(*(const MissionUiClock*)msg);
            break;
        case UI_MSG_PARTY_ENTERED:
            if (msg) LeaderWait(*(const uint32_t*)msg);
            break;
        case UI_MSG_PARTY_ENTRY_TEXT:
            if (const PartyUiEntryText* r = (const PartyUiEntryText*)msg) {
                // A text shows the redirect panel, with the value as its countdown in seconds and
                // a cancel button if the flag is set. An empty text takes the panel away.
                if (!CodedEmpty(r->text))
                    ShowTimer(GM_MISSION_STATUS_CHILD_REDIRECT, r->text, r->value,
                              r->flag ? (uint32_t)MISSION_TIMER_FLAG_BUTTON1 : 0u, 0);
                else
                    RemoveTimer(GM_MISSION_STATUS_CHILD_REDIRECT);
            }
            break;
        case UI_MSG_PARTY_ENTRY_STATE:
            // Only state 0 matters here: it ends the redirect panel. The removal has to come
            // first, because LeaderWait may put its own panel in the same place.
            if (msg && *(const uint32_t*)msg == 0) {
                RemoveTimer(GM_MISSION_STATUS_CHILD_REDIRECT);
                if (StatusCalls().testFlag40()) LeaderWait(1);
            }
            break;
        case UI_MSG_MISSION_13D:
            if (const GmMissionStatusPartyWait* r = (const GmMissionStatusPartyWait*)msg) {
                if (!CodedEmpty(r->text)) {
                    uint32_t flags = 0;
                    // The first bit brings both the button and the dark body. The body shows
                    // because ShowTimer adds the tooltip look that the option depends on.
                    if (r->flags & 0x1) flags |= MISSION_TIMER_FLAG_BUTTON0 | MISSION_TIMER_FLAG_TIP_OPTION;
                    if (r->flags & 0x2) flags |= MISSION_TIMER_FLAG_BUTTON1;
                    if (r->flags & 0x4) flags |= MISSION_TIMER_FLAG_BUTTON2;
                    ShowTimer(GM_MISSION_STATUS_CHILD_PARTY_WAIT, r->text, r->seconds, flags, r->context);
                } else {
                    RemoveTimer(GM_MISSION_STATUS_CHILD_PARTY_WAIT);
                }
            }
            break;
        default: break;
        }
        return false;
    }

    // Places the timer panels from the top edge down and the score box beneath them; occupied is
    // the height already used, including the gap after the last panel.
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float w = layout.width, h = layout.height;
        const uint32_t box = FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_SCORE);
        MathVec2 boxSize = {0, 0};
        // Measured even while hidden, because the box's shape alone decides how the panels are
        // arranged.
        if (box) FrameMeasure(&boxSize, box, {w, h});
        float occupied = 0;
        // A box wider than tall puts the panels in a row. A taller or square box, or none at all
        // (0 > 0 fails), stacks them. Measure applies the same test and must keep doing so.
        if (boxSize.x > boxSize.y) {
            // For a pair in a width of 1000 with a gap of 10 and a first panel 200 wide, x is 500
            // - 5 - 200 = 295: the first ends at 495 and the second starts at 505, whatever its
            // width. Three panels of 100, 200 and 100 make a row of 420 and start at 290.
            const Row row = SideBySide();
            // A pair keeps its gap on the centre; one panel, or the row of three, is centred as a whole.
            float x = row.count == 2 ? w / 2 - GM_MISSION_STATUS_GAP / 2 - Preferred(row.panels[0]).x
                                     : w / 2 - row.width / 2;
            float tallest = 0;
            for (unsigned i = 0; i < row.count; ++i) {
                const MathVec2 size = Preferred(row.panels[i]);
                FrameSetRect(row.panels[i], {x, h - size.y}, size);
                x += size.x + GM_MISSION_STATUS_GAP;
                // Panels of different heights share the top edge, so the box must clear the
                // tallest one.
                tallest = std::max(tallest, size.y);
            }
            if (row.count) occupied = tallest + GM_MISSION_STATUS_GAP;
        } else {
            for (uint32_t code : STACK_ORDER) {
                const uint32_t panel = FrameGetChild(frameId, code);
                if (!panel) continue;
                const MathVec2 size = Preferred(panel);
                FrameSetRect(panel, {w / 2 - size.x / 2, h - occupied - size.y}, size);
                occupied += size.y + GM_MISSION_STATUS_GAP;
            }
        }
        if (box && FrameIsShown(box)) FrameSetRect(box, {w / 2 - boxSize.x / 2, h - occupied - boxSize.y}, boxSize);
    }

    // Mirrors OnLayout without placing anything: in a row widths add and the tallest counts, in a
    // stack heights add and the widest counts. The result is never smaller than the offered size.
    void Measure(const FrameMsgMeasure& measure) {
        const uint32_t box = FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_SCORE);
        MathVec2 boxSize = {0, 0};
        if (box) FrameMeasure(&boxSize, box, {measure.width, measure.height});
        MathVec2 size = {0, 0};
        unsigned count = 0;
        const bool row = boxSize.x > boxSize.y;
        for (uint32_t code : STACK_ORDER) {
            const uint32_t panel = FrameGetChild(frameId, code);
            if (!panel) continue;
            const MathVec2 s = Preferred(panel);
            // The gap stands between panels only, so the first one found adds none.
            const float gap = count++ ? GM_MISSION_STATUS_GAP : 0;
            if (row)
                size = {size.x + gap + s.x, std::max(size.y, s.y)};
            else
                size = {std::max(size.x, s.x), size.y + gap + s.y};
        }
        // A hidden box takes no room, although its shape has already chosen the arrangement.
        if (box && FrameIsShown(box)) size.y += boxSize.y + GM_MISSION_STATUS_GAP;
        *measure.result = {std::max(size.x, measure.width), std::max(size.y, measure.height)};
    }

private:
    // Top down. The codes cover every timer panel, so a further kind of panel has to be added here
    // to be placed in a stack and measured.
    static constexpr uint32_t STACK_ORDER[] = {GM_MISSION_STATUS_CHILD_REDIRECT, GM_MISSION_STATUS_CHILD_CLOCK,
                                               GM_MISSION_STATUS_CHILD_PARTY_WAIT};
    struct Row {
        // Only the first count elements are set; width is their sum including the gaps between
        // them.
        uint32_t panels[3];
        unsigned count = 0;
        float width = 0;
    };

    // Two panels stand 10 apart about the centre: redirect, party wait, clock from the left. Why: three at
    // once would overlap by the pairs' rule; they stand in one centred row, redirect, clock, party wait.
    Row SideBySide() const {
        const uint32_t redirect = FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_REDIRECT);
        const uint32_t wait = FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_PARTY_WAIT);
        const uint32_t clock = FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_CLOCK);
        const uint32_t pairOrder[] = {redirect, wait, clock};
        const uint32_t tripleOrder[] = {redirect, clock, wait};
        Row row;
        // Panels that do not exist are skipped, so the pair order also serves for a single panel
        // or none.
        for (uint32_t panel : redirect && wait && clock ? tripleOrder : pairOrder) {
            if (!panel) continue;
            row.width += (row.count ? GM_MISSION_STATUS_GAP : 0) + Preferred(panel).x;
            row.panels[row.count++] = panel;
        }
        return row;
    }

    void DestroyChild(uint32_t code) {
        if (const uint32_t child = FrameGetChild(frameId, code)) FrameDestroy(child);
    }

    // Hides the score box while a redirect or party wait panel is up; the clock panel does not
    // affect it. Called after each panel is added or removed, since it reads the children as they
    // are then and also requests the new layout.
    void UpdateScoreBox() {
        if (const uint32_t box = FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_SCORE))
            FrameShow(box, !FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_REDIRECT) &&
                               !FrameGetChild(frameId, GM_MISSION_STATUS_CHILD_PARTY_WAIT));
        FrameInvalidateLayout(frameId);
        FrameInvalidateSize(frameId);
    }

    // Builds the clock panel anew for every change, so nothing of the earlier title, look or
    // buttons carries over.
    void ClockChanged(const MissionUiClock& record) {
        DestroyChild(GM_MISSION_STATUS_CHILD_CLOCK);
        const GmMissionStatusCalls& calls = StatusCalls();
        uint32_t flags = record.flag1 ? (uint32_t)MISSION_TIMER_FLAG_TIP_LOOK : 0u;
        // The leader's cancel button, while the party waits in an outpost for a mission it may leave.
        if (calls.mapKind() == MISSION_MAP_OUTPOST && calls.missionType() != MISSION_TYPE_NO_CANCEL &&
            calls.pendingList() && calls.isLeader())
            flags |= MISSION_TIMER_FLAG_BUTTON1;
        // With flag2 the panel has only its title. The seconds are 0 in both cases: the game clock
        // supplies its own time, and a type of none with seconds would be logged as wrong.
        const MissionTimerMsg timer = {0, 0, flags, record.text,
                                       record.flag2 ? TIMER_TYPE_NONE : TIMER_TYPE_GAME_CLOCK, 0};
        if (const uint32_t clock = FrameCreate(frameId, MISSION_STATUS_CHILD_STYLE, GM_MISSION_STATUS_CHILD_CLOCK,
                                               MissionTimerProc, 0, nullptr))
            FrameSendMsg(clock, MISSION_TIMER_MSG_SET, (uintptr_t)&timer, nullptr);
        UpdateScoreBox();
    }

    // Replaces whatever panel stands under this code, always with the tooltip look. The record
    // lives on the stack, so the panel has to take what it needs during the send.
    void ShowTimer(uint32_t code, const wchar* title, uint32_t seconds, uint32_t flags, uint32_t context) {
        DestroyChild(code);
        // Choosing the type by the seconds means that a countdown of 0 is never sent; 0 shows the
        // title alone.
        const MissionTimerMsg timer = {seconds, 0, flags | MISSION_TIMER_FLAG_TIP_LOOK, title,
                                       seconds ? TIMER_TYPE_COUNTDOWN : TIMER_TYPE_NONE, context};
        if (const uint32_t panel = FrameCreate(frameId, MISSION_STATUS_CHILD_STYLE, code, MissionTimerProc, 0, nullptr))
            FrameSendMsg(panel, MISSION_TIMER_MSG_SET, (uintptr_t)&timer, nullptr);
        UpdateScoreBox();
    }

    void RemoveTimer(uint32_t code) {
        DestroyChild(code);
        UpdateScoreBox();
    }

    // Shares the redirect panel's place: a wait text replaces a running redirect, and switching it
    // off removes whichever of the two is there. For the leader itself the call does nothing, not
    // even the removal.
    void LeaderWait(uint32_t on) {
        const GmMissionStatusCalls& calls = StatusCalls();
        if (calls.isLeader()) return;
        if (!on) {
            RemoveTimer(GM_MISSION_STATUS_CHILD_REDIRECT);
            return;
        }
        const wchar* name = calls.leaderName();
        if (!name) {
            // Why: a party without a leader is the sender's fault; the text names no one rather than failing.
            LogMsg(LOG_ERROR, "GmMissionStatusProc: the party's leader is unknown; the wait names text %u",
                   MISSION_STATUS_TEXT_NO_NAME);
            name = TextGet(MISSION_STATUS_TEXT_NO_NAME);
        }
        // No seconds and no flags: a plain notice without clock or buttons, which stays until
        // another message replaces or removes it.
        ShowTimer(GM_MISSION_STATUS_CHILD_REDIRECT, TextFormat(MISSION_STATUS_TEXT_LEADER_WAIT, TEXT_PARAM_SEGMENT1, name),
                  0, 0, 0);
    }
};

// ---- Real calls

uint32_t StatusMissionType() {
    // A mission id of MISSIONS or more gives type 0. That differs from MISSION_TYPE_NO_CANCEL, so
    // ClockChanged does not withhold the cancel button on that account.
    return MissionCliGetMission() < MISSIONS ? MissionCliGetMissionType() : 0u; // none while no mission is played
}
bool StatusPendingList() {
    return PartyCliHasEntryState();
}
// Null only when the party has no leader. A leader whose name is not known gets the substitute
// text here, without the error LeaderWait logs for null.
const wchar* StatusLeaderName() {
    const PartyPlayer* leader = PartyCliGetPlayer(0, 0);
    if (!leader) return nullptr;
    const wchar* name = CharCliPlayerGetName(leader->playerId);
    return name ? name : TextGet(MISSION_STATUS_TEXT_NO_NAME);
}
// When no clock can be read the time is 0, so the panel shows zero rather than an old value.
uint32_t StatusGameClockMs() {
    uint32_t ms = 0;
    return MissionCliGetClock(&ms) ? ms : 0;
}

} // namespace

// Computes the next value without touching any panel. A countdown stops at 0: 0.2 less 0.5 gives
// 0, which also keeps the later rounding to unsigned valid. The game clock ignores value and
// elapsed, so 90500 ms is 90.5 whatever was shown before. Other types keep their value.
double MissionTimerAdvance(uint32_t type, double value, double elapsed, uint32_t gameClockMs) {
    switch (type) {
    case TIMER_TYPE_COUNTDOWN: return std::max(0.0, value - elapsed);
    case TIMER_TYPE_COUNT_UP: return value + elapsed;
    case TIMER_TYPE_GAME_CLOCK: return gameClockMs / 1000.0;
    default: return value;
    }
}

int32_t MissionTimerProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The class's Measure runs after the base procedure and overwrites its result. It needs an
    // instance, so while the slot in hdr->param is empty the message goes through Proc.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiCtlInstance<MissionTimer>::Get(hdr)->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<MissionTimer>::Proc(hdr, msg, result);
}

int32_t GmMissionStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // Handled as for a timer panel: base answer first, then the panel's own size, and only once
    // the instance exists.
    if (hdr->msgId == FRAME_MSG_MEASURE && hdr->param && *hdr->param) {
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        UiCtlInstance<MissionStatus>::Get(hdr)->Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<MissionStatus>::Proc(hdr, msg, result);
}

GmMissionStatusCalls GmMissionStatusDefaultCalls() {
    // The order must match the fields of GmMissionStatusCalls. Several entries share a signature,
    // so two swapped ones could still compile.
    return {MissionCliGetMap, StatusMissionType, StatusPendingList, PartyCliIsLeader, PartyCliTestFlag40,
            StatusLeaderName, PartyCliCancelEntry, StatusGameClockMs};
}

void GmMissionStatusSetCallsForTest(const GmMissionStatusCalls* calls) {
    // Keeps the pointer only; null brings back the real calls from the next lookup on.
    s_statusCalls = calls;
}
