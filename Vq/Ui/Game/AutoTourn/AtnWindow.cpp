// AtnWindow.cpp: the "AutoTourn" window (its open state, the page shown, the instance chosen, the 5-second
// refresh of the party list) over the rules of AtnMain.cpp, and its tournament page.
#include "Vq/Ui/Game/AutoTourn/AtnFrame.h"

#include "Base/Rtl/Time.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/AutoTourn/AtnLocal.h"
#include "Vq/Ui/Game/AutoTourn/AtnMain.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t ATN_STYLE_CAPTION = 0x100;
constexpr uint32_t ATN_TEXT_TITLE = 63120, ATN_TEXT_CAPTION = 59773, ATN_TEXT_VIEW = 59774, ATN_TEXT_CLOSE = 40;
// The window runs one timer under this id; OnTimer ignores a record with another code, and Arm
// kills and sets this same id.
constexpr unsigned ATN_REFRESH_TIMER = 0;


// ---- Tournament page

class AtnPage : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        if (const uint32_t caption = FrameCreate(frameId, ATN_STYLE_CAPTION, ATN_PAGE_CHILD_CAPTION, CtlTextProc, 0, nullptr))
            CtlTextSetText(caption, TextGet(ATN_TEXT_CAPTION));
        FrameCreate(frameId, 0, ATN_PAGE_CHILD_LIST, AtnTournamentListProc, 0, nullptr);
        AtnFrameButton(frameId, ATN_PAGE_CHILD_VIEW, ATN_TEXT_VIEW);
        AtnFrameButton(frameId, ATN_PAGE_CHILD_CLOSE, ATN_TEXT_CLOSE);
        // View starts disabled to match m_selected being 0; OnNotify enables it once the list
        // reports a tournament.
        if (const uint32_t view = Child(ATN_PAGE_CHILD_VIEW)) FrameEnable(view, 0);
    }
    // Returns true when the message is one the page handles, even if the list child is absent. The
    // two handled ids go to the list unchanged with their payload, so the page keeps no copy of
    // the table itself.
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
        *answer = 0;
        if (hdr->msgId != ATN_MSG_REFRESH && hdr->msgId != ATN_MSG_MARK_OWN) return false;
        if (const uint32_t list = Child(ATN_PAGE_CHILD_LIST)) FrameSendMsg(list, hdr->msgId, msg, nullptr);
        return true;
    }
    // The page speaks to its parent with two codes: ATN_NOTIFY_BACK asks the window to close, and
    // ATN_NOTIFY_CLOSE carries the id of the tournament to open. The same codes coming from the
    // list mean something else: BACK triggers the View button, CLOSE reports the selection.
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case ATN_PAGE_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameNotify(frameId, ATN_NOTIFY_BACK, 0, 0);
            return;
        case ATN_PAGE_CHILD_VIEW:
            // The selection is tested again here, so an id of 0 is not sent to the window.
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED && m_selected) FrameNotify(frameId, ATN_NOTIFY_CLOSE, m_selected, 0);
            return;
        case ATN_PAGE_CHILD_LIST:
            if (n.notifyId == ATN_NOTIFY_BACK) {
                // Goes through the View button instead of notifying the window directly, which
                // leaves the CLICKED case above as the one place that opens a tournament.
                if (const uint32_t view = Child(ATN_PAGE_CHILD_VIEW)) FrameSendMsg(view, CTL_BTN_MSG_CLICK, 0, nullptr);
            } else if (n.notifyId == ATN_NOTIFY_CLOSE) {
                // A value of 0 clears the selection and disables View again.
                m_selected = (uint32_t)n.wparam;
                if (const uint32_t view = Child(ATN_PAGE_CHILD_VIEW)) FrameEnable(view, m_selected ? 1 : 0);
            }
            return;
        default: return;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        const float width = std::max(0.0f, layout.width), line = std::ceil(FrameGetTextHeight(frameId));
        float top = layout.height;
        if (const uint32_t caption = Child(ATN_PAGE_CHILD_CAPTION)) {
            const float h = AtnFrameMeasure(caption, width).y;
            FrameSetRect(caption, {0, top - h}, {width, h});
            top -= h + line;
        }
        float row = 0, right = width;
        // Both buttons get the height of the taller one, so it must be known before either is
        // placed. A missing button measures as 0 and does not affect it.
        for (uint32_t code : {ATN_PAGE_CHILD_CLOSE, ATN_PAGE_CHILD_VIEW}) row = std::max(row, AtnFrameMeasure(Child(code)).y);
        // Places from the right edge leftwards, so Close comes first and ends up rightmost. At
        // width 400 with two buttons 100 wide, Close starts at 300 and View at 200.
        for (uint32_t code : {ATN_PAGE_CHILD_CLOSE, ATN_PAGE_CHILD_VIEW}) {
            const uint32_t button = Child(code);
            if (!button) continue;
            const float w = std::max(ATN_BUTTON_MIN_WIDTH, AtnFrameMeasure(button).x);
            right -= w;
            FrameSetRect(button, {right, 0}, {w, row});
        }
        if (const uint32_t list = Child(ATN_PAGE_CHILD_LIST))
            FrameSetRect(list, {0, row}, {width, std::max(0.0f, top - row)});
    }

private:
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }

    // Id of the tournament selected in the list; 0 means none.
    uint32_t m_selected = 0;
};

// ---- Window

class AtnWindow : public UiCtlHandler {
public:
    // The record holds a pointer to an agent id, which may be null; the title then falls back to
    // the fixed text, as it does when no name is found. The children and the rules must exist
    // before ShowPage, which sends messages to the children and reads the mode from the rules.
    void OnCreate(uintptr_t record) override {
        const uint32_t* agent = (const uint32_t*)*(const uintptr_t*)record;
        FrameCreate(frameId, 0, ATN_CHILD_VIEW, AtnViewPartiesProc, 0, nullptr);
        FrameCreate(frameId, 0, ATN_CHILD_PAGE, AtnTournamentPageProc, 0, nullptr);
        const wchar* name = agent ? AtnCallsGet().agentName(*agent) : nullptr;
        FrameSetTitle(frameId, name ? name : TextGet(ATN_TEXT_TITLE));
        for (uint32_t id : {UI_MSG_PARTY_BATTLES, UI_MSG_TOURN_TABLE, UI_MSG_MISSION_161, UI_MSG_TOURN_STAGE, UI_MSG_GAME_18D})
            FrameSubscribeMsg(frameId, id);
        m_rules.Create(TimeGetMs(), false);
        ShowPage();
    }
    void OnDestroy() override { m_rules.Destroy(); }
    void OnTimer(uintptr_t record) override {
        const FrameMsgTimer* timer = (const FrameMsgTimer*)record;
        if (!timer || timer->code != ATN_REFRESH_TIMER) return;
        // The timer has fired, so it counts as unarmed. Without this, Arm would return early
        // whenever OnTick left the restart count unchanged, and the refresh would stop.
        m_armed = false;
        m_rules.OnTick(TimeGetMs());
        Arm();
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer) {
        *answer = 0;
        switch (hdr->msgId) {
        case ATN_MSG_SHOW_TOURNAMENT:
            m_rules.SetSingle(true);
            // Why first: showing reads the table, and a tournament already gone then closes the window opened
            // for it (no way back) instead of showing the list.
            ToView(ATN_VIEW_MSG_SHOW_BACK, 0);
            // Instance 0 leaves the choice to the rules.
            Show((uint32_t)msg, 0);
            return true;
        case UI_MSG_PARTY_BATTLES:
            // Only the mark is updated, and only in page mode; the parties view has no use for
            // this message here.
            if (m_rules.GetMode() == ATN_MODE_PAGE) ToPage(ATN_MSG_MARK_OWN, 0);
            return true;
        case UI_MSG_TOURN_TABLE:
            Refresh();
            // Having just refreshed, the window begins a new full interval so the periodic refresh
            // does not follow at once.
            Restart();
            return true;
        case UI_MSG_MISSION_161:
        case UI_MSG_TOURN_STAGE: {
            // Why both: the mission module announces an instance's parties with its stage message; the other
            // id says the same where a sender uses it. The record is {tournament id, instance} either way.
            const uint32_t* arrived = (const uint32_t*)msg;
            const uint32_t view = FrameGetChild(frameId, ATN_CHILD_VIEW);
            // The null test has to come before the record is read below. News for a hidden view is
            // dropped but still counts as handled.
            if (!arrived || m_rules.GetMode() != ATN_MODE_PARTIES || !view || !FrameIsShown(view)) return true;
            // Both values must match: with tournament 12 at instance 3 on show, a record {12, 4}
            // changes nothing.
            if (arrived[0] != m_rules.GetTournament() || arrived[1] != m_rules.GetInstance()) return true;
            ToView(ATN_VIEW_MSG_REFRESH, 0);
            Restart();
            return true;
        }
        case UI_MSG_GAME_18D:
            // The sender may pass no result buffer, so it is checked before the 1 is written.
            if (result) *(uint32_t*)result = 1;
            return true;
        default: return false;
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode == ATN_CHILD_PAGE) {
            if (n.notifyId == ATN_NOTIFY_BACK) {
                FrameClose(frameId);
            } else if (n.notifyId == ATN_NOTIFY_CLOSE && n.wparam) {
                // Opened from the page, so the view gets a way back, unlike the
                // ATN_MSG_SHOW_TOURNAMENT path, which sets single mode and sends 0.
                m_rules.SetSingle(false);
                Show((uint32_t)n.wparam, 0);
                ToView(ATN_VIEW_MSG_SHOW_BACK, 1);
            }
            return;
        }
        if (n.childCode != ATN_CHILD_VIEW) return;
        switch (n.notifyId) {
        case ATN_NOTIFY_BACK: ShowPage(); return;
        case ATN_NOTIFY_CLOSE: FrameClose(frameId); return;
        case ATN_NOTIFY_INSTANCE:
            // An instance of 0 is ignored, since Show would take it as a request to pick one.
            if (n.wparam) Show(m_rules.GetTournament(), (uint32_t)n.wparam);
            return;
        case ATN_NOTIFY_SORT:
            // The new order must reach the view before the refresh that uses it.
            ToView(ATN_VIEW_MSG_SORT, (uint32_t)n.wparam);
            ToView(ATN_VIEW_MSG_REFRESH, 0);
            Restart();
            return;
        default: return;
        }
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        // Both children fill the whole window and overlap; ShowChild decides which one is seen.
        for (uint32_t code : {ATN_CHILD_VIEW, ATN_CHILD_PAGE})
            if (const uint32_t child = FrameGetChild(frameId, code))
                FrameSetRect(child, {0, 0}, {std::max(0.0f, layout.width), std::max(0.0f, layout.height)});
    }

    const CAtnWindow& Rules() const { return m_rules; }

private:
    // Why the checks of the window: a view whose tournament went closes the window while it is told.
    void ToView(unsigned msgId, uintptr_t value) {
        if (!FrameIsValid(frameId)) return;
        if (const uint32_t view = FrameGetChild(frameId, ATN_CHILD_VIEW)) FrameSendMsg(view, msgId, value, nullptr);
    }
    void ToPage(unsigned msgId, uintptr_t value) {
        if (!FrameIsValid(frameId)) return;
        if (const uint32_t page = FrameGetChild(frameId, ATN_CHILD_PAGE)) FrameSendMsg(page, msgId, value, nullptr);
    }
    void ShowChild(bool parties) {
        if (!FrameIsValid(frameId)) return;
        if (const uint32_t view = FrameGetChild(frameId, ATN_CHILD_VIEW)) FrameShow(view, parties ? 1 : 0);
        if (const uint32_t page = FrameGetChild(frameId, ATN_CHILD_PAGE)) FrameShow(page, parties ? 0 : 1);
    }

    // The parties view of a tournament at an instance (0: the remembered, own or first one).
    void Show(uint32_t tournamentId, uint32_t instance) {
        ToView(ATN_VIEW_MSG_TOURNAMENT, tournamentId);
        m_rules.ShowTournament(tournamentId, instance, TimeGetMs());
        // Asks the rules again instead of passing the parameter on, because a requested 0 has been
        // resolved to a real instance by then.
        ToView(ATN_VIEW_MSG_INSTANCE, m_rules.GetInstance());
        ToView(ATN_VIEW_MSG_SORT, PrGetValue(PREF_VALUE_AUTO_TOURN_PARTY_SORT));
        ShowChild(true);
        Refresh();
        Restart();
    }
    void ShowPage() {
        m_rules.ShowPage(TimeGetMs());
        ShowChild(false);
        Refresh();
        // Arm alone is enough here: it sets the timer if none is running or if the rules counted a
        // restart, and otherwise leaves the running countdown alone.
        Arm();
    }
    void Refresh() {
        if (m_rules.GetMode() == ATN_MODE_PARTIES) {
            ToView(ATN_VIEW_MSG_REREAD, 0);
            // The tournament may have gone: the view then went back to the page, or closed the window.
            if (m_rules.GetMode() == ATN_MODE_PARTIES) ToView(ATN_VIEW_MSG_REFRESH, 0);
        } else {
            ToPage(ATN_MSG_REFRESH, 0);
            ToPage(ATN_MSG_MARK_OWN, 0);
        }
    }
    void Restart() {
        m_rules.RestartTimer(TimeGetMs());
        Arm();
    }
    // Sets timer 0 again when the rules restarted their 5 seconds.
    void Arm() {
        // Does nothing while a timer is armed and the count is the one last seen. With m_restarts
        // at 3, a count of 3 keeps the countdown, while 4 replaces it.
        if (!FrameIsValid(frameId) || (m_armed && m_rules.GetRestarts() == m_restarts)) return;
        m_restarts = m_rules.GetRestarts();
        FrameKillTimer(frameId, ATN_REFRESH_TIMER);
        // The timer takes seconds: 5000 ms becomes 5.0, and the float divisor would keep the
        // fraction of an interval such as 2500 ms.
        FrameSetTimer(frameId, ATN_REFRESH_TIMER, ATN_REFRESH_MS / 1000.0f);
        m_armed = true;
    }

    CAtnWindow m_rules;
    // Restart count of the rules when the timer was last set; compared only for a difference.
    unsigned m_restarts = 0;
    bool m_armed = false;
};

} // namespace

// A frame of 0 yields {0, 0}, which lets callers pass a child lookup without checking it first.
MathVec2 AtnFrameMeasure(uint32_t frame, float width) {
    MathVec2 size = {0, 0};
    if (frame) FrameMeasure(&size, frame, {width, 0});
    return size;
}

void AtnFrameButton(uint32_t parent, uint32_t code, uint32_t text) {
    constexpr uint32_t ATN_STYLE_BUTTON = 0x40100;
    // If creation fails, the text is skipped and the caller is not told, so later code looks the
    // button up by its code and tests for 0.
    if (const uint32_t button = FrameCreate(parent, ATN_STYLE_BUTTON, code, UiCtlBtnProc, 0, nullptr))
        CtlBtnSetText(button, TextGet(text));
}

int32_t AutoTourn(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnWindow>::Proc(hdr, msg, result);
}

int32_t AtnTournamentPageProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<AtnPage>::Proc(hdr, msg, result);
}
