// ObGameSelect.cpp: the observer's game selection window and its automatic mode (ObGameSelect.h).
#include "Vq/Ui/Game/Observe/ObGameSelect.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"
#include "Engine/Controls/CtlBtn.h"
#include "Engine/Controls/CtlLayout.h"
#include "Engine/Controls/CtlText.h"
#include "Engine/Controls/CtlView.h"
#include "Engine/Text/Text.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlFamily.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/Observe/ObGame.h"
#include "Vq/Ui/Game/Observe/ObGameList.h"
#include "Vq/Ui/Game/Observe/ObGameRotation.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/Ui/UiReconnect.h"

#include <algorithm>
#include <vector>

namespace {

// Keeps the window's list in step with the mission module's observe table and turns a pick, by
// hand or by countdown, into an observe request. A table message leads to Rebuild, which sends the
// list just the differences and then hands the list's keys to the shared rotation. ObAutoObserve
// runs the countdown as a child and notifies ObGameSelect, whose AutoPick takes the rotation's
// next key; when that gives no game, a message restarts the countdown. The list has to exist
// before Rebuild runs, since the keys already shown are asked of it.
constexpr uint32_t OS_TEXT_HEADING = 831, OS_TEXT_EMPTY = 832, OS_TEXT_CLOSE = 40, OS_TEXT_OBSERVE = 827;
constexpr uint32_t OS_TEXT_AUTO = 50512, OS_TEXT_AUTO_LINE = 50511;
constexpr uint32_t OS_BUTTON_STYLE = 0x40100;
constexpr uint32_t OS_TIMER = 0;
constexpr float OS_LIST_SECONDS = 15;
constexpr uint32_t OS_BTN_MSG_PRESS = 85;
constexpr uint32_t OS_AUTO_PLACE = FRAME_MARGINS_TOP | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y; // 304
constexpr float OS_GAP = 8; // units between the window's parts

// Null selects the real calls. Just the pointer is kept, so a test's struct must live until it is
// replaced.
const ObGameSelectCalls* s_selectCalls;

// The pointer is looked at on each call, so a replacement also takes effect in windows already
// open.
const ObGameSelectCalls& OsCalls() {
    static const ObGameSelectCalls real = ObGameSelectDefaultCalls();
    return s_selectCalls ? *s_selectCalls : real;
}

// A linear search by index that skips null entries and gives null for a key not in the table. The
// table can change between messages, so a key kept from earlier is looked up here again before it
// is used.
const MissionCliObserveData* OsFind(uint32_t key) {
    const unsigned count = OsCalls().count();
    for (unsigned i = 0; i < count; ++i)
        if (const MissionCliObserveData* g = OsCalls().at(i); g && g->gameKey == key) return g;
    return nullptr;
}

// ---- Automatic observing

class ObAutoObserve : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        const uint32_t check = FrameCreate(frameId, 0x10300, 0, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(check, TextGet(OS_TEXT_AUTO));
        // A set preference starts the countdown as soon as the window opens, without a click on
        // the check.
        if (PrGetFlag(OB_PREF_AUTO_OBSERVE)) {
            CtlBtnSetChecked(check, 1);
            SetEnabled(true);
        }
    }
    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        if (n.childCode != 0) return;
        if (n.notifyId == CTL_BTN_NOTIFY_CHECKED) SetEnabled(true);
        if (n.notifyId == CTL_BTN_NOTIFY_UNCHECKED) SetEnabled(false);
    }
    void OnTimeStep(uintptr_t record) override {
        bool changed = false;
        m_countdown.Advance(((const FrameMsgTimeStep*)record)->raw, &changed);
        if (changed) ShowCountdown();
        if (m_countdown.WholeSeconds() >= 0) {
            // Unsubscribed before the notice goes out: the window may answer it with
            // OB_AUTO_MSG_RESTART, which subscribes again, and the reverse order would cancel that
            // new subscription.
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
            FrameNotify(frameId, OB_AUTO_NOTIFY_DUE, 0, 0);
        }
    }
    // The check, and the countdown line under it a text line's height lower.
    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 size = {0, 0};
        for (uint32_t code : {0u, 1u}) {
            const uint32_t child = FrameGetChild(frameId, code);
            if (!child) continue;
            MathVec2 each = {0, 0};
            FrameMeasure(&each, child, {measure.width, 0});
            size.x = std::max(size.x, each.x);
            size.y += each.y + (code ? FrameGetTextHeight(frameId) : 0);
        }
        if (measure.result) *measure.result = size;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        MathRect margins = {0, 0, layout.width, layout.height};
        FrameMarginsPlace(FrameGetChild(frameId, 0), OS_AUTO_PLACE, &margins, nullptr);
        if (const uint32_t text = FrameGetChild(frameId, 1)) {
            // The same text height that OnMeasure adds for the line; the two must change together
            // or the line no longer fits the measured size.
            FrameMarginsShrink(FrameGetTextHeight(frameId), FRAME_MARGINS_TOP, &margins);
            FrameMarginsPlace(text, OS_AUTO_PLACE, &margins, nullptr);
        }
    }
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t*) {
        if (hdr->msgId != OB_AUTO_MSG_RESTART) return false;
        m_countdown.Set(-OB_AUTO_SECONDS);
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        ShowCountdown();
        return true;
    }

private:
    void SetEnabled(bool on) {
        if (on) {
            // Counts up from -15; OnTimeStep treats 0 whole seconds as due.
            m_countdown.Set(-OB_AUTO_SECONDS);
            FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
            // Child 1 is made only when absent, so enabling twice does not leave two lines under
            // one code.
            if (!FrameGetChild(frameId, 1)) FrameSetTextStyle(FrameCreate(frameId, 0x24300, 1, CtlTextProc, 0, nullptr), 7);
            ShowCountdown();
        } else {
            if (const uint32_t text = FrameGetChild(frameId, 1)) FrameDestroy(text);
            FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
        }
        PrSetFlag(OB_PREF_AUTO_OBSERVE, on ? 1 : 0);
    }
    void ShowCountdown() {
        const uint32_t text = FrameGetChild(frameId, 1);
        if (!text) return;
        const wchar* time = m_countdown.Format();
        TArray<wchar> countdown;
        // One more than the length, so that the terminator is copied too and the formatter gets a
        // complete string.
        countdown.Add(time, StrLen(time) + 1);
        CtlTextSetText(text, TextFormat(OS_TEXT_AUTO_LINE, TEXT_PARAM_STR1, u" ", TEXT_PARAM_SEGMENT1 + 1, countdown.Ptr()));
    }

    UiCountdown m_countdown;
};

// ---- The window

class ObGameSelect;
// The live windows, not owned; each adds itself in OnCreate and leaves in OnDestroy, so OsOf does
// not meet a destroyed one.
std::vector<ObGameSelect*> s_selects;

class ObGameSelect : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        s_selects.push_back(this);
        // Comes before the list is made, so that its categories start without the collapsed states
        // an earlier window left for categories that have no preference.
        ObGameCategoryResetSession();
        CtlTextSetText(FrameCreate(frameId, 0, OB_SELECT_CHILD_HEADING, CtlTextProc, 0, nullptr), TextGet(OS_TEXT_HEADING));
        FrameCreate(frameId, FRAME_STYLE_HIDDEN, OB_SELECT_CHILD_LIST, ObGameListProc, 0, nullptr);
        // The empty-list message: a text page in a view on the panel backdrop, where the list would be.
        const CtlViewPageDesc emptyPage = {0, CtlTextProc, 0};
        const uint32_t empty =
            FrameCreate(frameId, 0, OB_SELECT_CHILD_EMPTY, UiCtlViewSkinProc, (uintptr_t)&emptyPage, nullptr);
        FrameAddClass(empty, UiCtlBackdropProc, 0);
        CtlTextSetText(CtlViewGetPage(empty), TextGet(OS_TEXT_EMPTY));
        CtlBtnSetText(FrameCreate(frameId, OS_BUTTON_STYLE, OB_SELECT_CHILD_CLOSE, UiCtlBtnProc, 0, nullptr), TextGet(OS_TEXT_CLOSE));
        const uint32_t observe = FrameCreate(frameId, OS_BUTTON_STYLE, OB_SELECT_CHILD_OBSERVE, UiCtlBtnProc, 0, nullptr);
        CtlBtnSetText(observe, TextGet(OS_TEXT_OBSERVE));
        FrameEnable(observe, 0);
        FrameCreate(frameId, 0, OB_SELECT_CHILD_AUTO, ObAutoObserveProc, 0, nullptr);
        // Both subscriptions stand before the first request, so a table message that follows it
        // reaches Rebuild. The Rebuild below already shows whatever the table holds at this
        // moment.
        FrameSubscribeMsg(frameId, OB_SELECT_UI_PENDING_DONE);
        FrameSubscribeMsg(frameId, OB_SELECT_UI_TABLE);
        FrameSetTimer(frameId, OS_TIMER, OS_LIST_SECONDS);
        OsCalls().requestList();
        Rebuild();
        BuildLayout();
    }
    void OnDestroy() override { std::erase(s_selects, this); }

    void OnMeasure(uintptr_t record) override {
        const FrameMsgMeasure& measure = *(const FrameMsgMeasure*)record;
        MathVec2 size = {0, 0};
        m_layout.Measure(&size, {measure.width, measure.height});
        // An empty measure leaves the caller's result as it was instead of writing a zero size.
        if (measure.result && (size.x != 0 || size.y != 0)) *measure.result = size;
    }
    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        m_layout.Arrange({0, 0, layout.width, layout.height});
    }

    void OnTimer(uintptr_t record) override {
        if (((const FrameMsgTimer*)record)->code != OS_TIMER) return;
        // Asks again and sets the timer for another 15 seconds. The list itself changes later,
        // when OB_SELECT_UI_TABLE arrives.
        OsCalls().requestList();
        FrameSetTimer(frameId, OS_TIMER, OS_LIST_SECONDS);
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)record;
        switch (n.childCode) {
        case OB_SELECT_CHILD_LIST:
            // Collapsing or expanding refreshes just the excluded keys. Calling SetGames here
            // would also reshuffle the pending games on each click.
            if (n.notifyId == OB_LIST_NOTIFY_CATEGORY) SyncRotation(false);
            if (n.notifyId == OB_LIST_NOTIFY_DOUBLE_CLICK) Observe();
            if (n.notifyId == OB_LIST_NOTIFY_SELECTED) Select((uint32_t)n.wparam);
            break;
        case OB_SELECT_CHILD_CLOSE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) FrameClose(frameId);
            break;
        case OB_SELECT_CHILD_OBSERVE:
            if (n.notifyId == CTL_BTN_NOTIFY_CLICKED) Observe();
            break;
        case OB_SELECT_CHILD_AUTO:
            if (n.notifyId == OB_AUTO_NOTIFY_DUE) AutoPick();
            break;
        default: break;
        }
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t, void*, int32_t*) {
        if (hdr->msgId == OB_SELECT_UI_TABLE) Rebuild();
        if (hdr->msgId == OB_SELECT_UI_PENDING_DONE) {
            // The end of what Observe began; the button comes back if a game is still selected.
            m_pending = false;
            UpdateObserveButton();
        }
        return false;
    }

    // The key Observe will ask for, 0 for none. Public, like m_pending, because the state
    // functions at the end read it.
    uint32_t m_selected = 0;
    bool m_pending = false;

private:
    // The heading on top; Close and Observe at the bottom, left and right, the automatic mode above them;
    // the list, or while it is empty the empty-list text, fills what is left between.
    void BuildLayout() {
        m_layout.SetFrame(frameId);
        m_layout.Clear();
        m_layout.BeginColumn(3, 3, 0);
        m_layout.AddFrame(OB_SELECT_CHILD_HEADING, 1, 0, 1);
        m_layout.AddSpace(OS_GAP, 1, 0);
        m_layout.BeginRow(3, 2, 1);
        m_layout.AddFrame(OB_SELECT_CHILD_CLOSE, 0, 1, 1);
        m_layout.AddFrame(OB_SELECT_CHILD_OBSERVE, 2, 1, 1);
        m_layout.End();
        m_layout.AddSpace(OS_GAP, 1, 2);
        m_layout.AddFrame(OB_SELECT_CHILD_AUTO, 3, 2, 1);
        m_layout.AddSpace(OS_GAP, 1, 2);
        m_layout.AddFrame(OB_SELECT_CHILD_LIST, 3, 3, 1);
        m_layout.AddFrame(OB_SELECT_CHILD_EMPTY, 3, 3, 1);
        m_layout.End();
    }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    void UpdateObserveButton() { FrameEnable(Child(OB_SELECT_CHILD_OBSERVE), !m_pending && m_selected); }
    void Select(uint32_t key) {
        m_selected = key;
        UpdateObserveButton();
    }
    void Observe() {
        if (!m_selected) return;
        // The game may have ended since it was selected; it is then logged and no request goes
        // out, so m_pending stays false.
        if (!OsFind(m_selected)) {
            LogMsg(LOG_ERROR, "ObGameSelectProc: game %u left the observe table; nothing observed", m_selected);
            return;
        }
        // Set before the call, so that a done message arriving during the call clears it and is
        // not overwritten afterwards.
        m_pending = true;
        UpdateObserveButton();
        OsCalls().observe(m_selected);
    }
    void AutoPick() {
        const uint32_t key = ObGameRotationGet().Next();
        // The rotation may give 0, or a key the table no longer has. Checking before Select leaves
        // the present selection alone in both cases.
        if (key && OsFind(key)) {
            Select(key);
            Observe();
        } else {
            // The countdown stopped itself when it fell due, so without this message the automatic
            // mode would stay idle after a failed pick.
            FrameSendMsg(Child(OB_SELECT_CHILD_AUTO), OB_AUTO_MSG_RESTART, 0, nullptr);
        }
    }
    std::vector<uint32_t> Keys(uint32_t mode) {
        std::vector<uint32_t> keys;
        // The list fills the local vector through this pointer while the message is being sent;
        // the request must not be kept beyond that.
        ObGameListKeys request = {mode, &keys};
        FrameSendMsg(Child(OB_SELECT_CHILD_LIST), OB_LIST_MSG_KEYS, (uintptr_t)&request, nullptr);
        return keys;
    }
    // A collapsed category's games are excluded at once but stay in the rotation's lists until the
    // next full sync, which offers just the expanded ones and so drops them. Expanded again, they
    // join as new games at the following full sync.
    void SyncRotation(bool full) {
        ObGameRotationGet().SetExcluded(Keys(OB_LIST_KEYS_COLLAPSED));
        if (full) ObGameRotationGet().SetGames(Keys(OB_LIST_KEYS_EXPANDED));
    }
    void Rebuild() {
        const uint32_t list = Child(OB_SELECT_CHILD_LIST);
        std::vector<uint32_t> table;
        const unsigned count = OsCalls().count();
        for (unsigned i = 0; i < count; ++i)
            if (const MissionCliObserveData* g = OsCalls().at(i)) table.push_back(g->gameKey);
        std::vector<uint32_t> removed, added;
        // With 11 and 12 listed and 12 and 21 in the table, 11 is removed and 21 added; 12 is not
        // touched, so its entry and selection survive the refresh.
        ObGameListSync(Keys(OB_LIST_KEYS_ALL), table, &removed, &added);
        for (uint32_t key : removed) FrameSendMsg(list, OB_LIST_MSG_REMOVE, key, nullptr);
        for (uint32_t key : added)
            if (const MissionCliObserveData* g = OsFind(key)) FrameSendMsg(list, OB_LIST_MSG_ADD, (uintptr_t)g, nullptr);
        // Has to follow the removals and additions, because the rotation's keys are read back from
        // the list.
        SyncRotation(true);
        // The list reports key 0 when its selected game is removed, which clears m_selected
        // through Select. A first game is chosen only then, so a selection still in the table is
        // kept; key stays 0 if the list has nothing to select.
        if (!m_selected) {
            uint32_t key = 0;
            FrameSendMsg(list, OB_LIST_MSG_SELECT_FIRST, 0, &key);
            Select(key);
        }
        // Collapsed games count as well, so the list stays visible with every category collapsed
        // and can be expanded again.
        const bool any = !Keys(OB_LIST_KEYS_ALL).empty();
        FrameShow(list, any);
        FrameShow(Child(OB_SELECT_CHILD_EMPTY), !any);
        // Why: the one shown takes the other's place, which only a new layout gives it.
        FrameInvalidateLayout(frameId);
    }

    Ui::CLayout m_layout;
};

ObGameSelect* OsOf(uint32_t frame) {
    for (ObGameSelect* s : s_selects)
        if (s->frameId == frame) return s;
    return nullptr;
}

} // namespace

// The window calls all four pointers without a null check, so a scripted struct must fill each of
// them.
ObGameSelectCalls ObGameSelectDefaultCalls() {
    ObGameSelectCalls calls = {};
    calls.requestList = MissionCliRequestObserveList;
    calls.observe = MissionCliObserveMatch;
    calls.count = MissionCliObserveGetCount;
    calls.at = MissionCliObserveGetEntry;
    return calls;
}

void ObGameSelectSetCallsForTest(const ObGameSelectCalls* calls) {
    s_selectCalls = calls;
}

// A frame that is not a live selection window gives 0 here, the same answer as a window with
// nothing selected.
uint32_t ObGameSelectSelected(uint32_t frame) {
    const ObGameSelect* s = OsOf(frame);
    return s ? s->m_selected : 0;
}
bool ObGameSelectPending(uint32_t frame) {
    const ObGameSelect* s = OsOf(frame);
    return s && s->m_pending;
}

int32_t ObGameSelectProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ObGameSelect>::Proc(hdr, msg, result);
}
int32_t ObAutoObserveProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<ObAutoObserve>::Proc(hdr, msg, result);
}
