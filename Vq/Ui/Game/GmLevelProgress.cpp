// GmLevelProgress.cpp: the experience bar and its level-up button.
#include "Vq/Ui/Game/GmLevelProgress.h"

#include "Engine/Controls/CtlBtn.h"
#include "Engine/Text/Text.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Char/Cli/CharCli.h"
#include "Vq/Char/Cli/CharCliRequest.h"
#include "Vq/Char/Cli/ChCliValues.h"
#include "Vq/Pref/Pref.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Controls/UiCtlSkin.h"
#include "Vq/Ui/Game/GmHudLocal.h"
#include "Vq/Ui/Game/GmLocal.h"
#include "Vq/Ui/Game/GmViewKeys.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>

namespace {

// Draws the player's progress through the current level on a child bar and keeps a button beside
// it while a flag preference is set. Creation and the character messages lead to Update, which
// reads the numbers afresh through the call table. A level-up or a press does not switch the
// button directly: both write the preference, and its change message brings in SetButton. Rect
// changes record how and where the bar stands, and the layout step reads that to place the button.
// Measuring does not go through a handler instance; the frame procedure answers it.
constexpr uint32_t GM_LEVEL_BUTTON_STYLE = 0x40120;
constexpr uint32_t GM_LEVEL_BAR_STYLE = 0x10080;
constexpr uint32_t GM_LEVEL_BAR_MOUSE = 0x11;
constexpr uint32_t GM_LEVEL_BAR_SKIN = 4;
constexpr uint32_t GM_LEVEL_TEXT_CAPTION = 821;
constexpr uint32_t GM_LEVEL_TEXT_BUTTON = 822;
constexpr uint32_t GM_LEVEL_STAT_EXPERIENCE = 0, GM_LEVEL_STAT_LEVEL = 9;
// Compared with the message value itself, which is a plain number here and not a pointer.
constexpr uintptr_t GM_LEVEL_CHANGED_EXPERIENCE = 0, GM_LEVEL_CHANGED_LEVEL = 9;
constexpr uint32_t GM_LEVEL_CALL_KIND = 2;
constexpr uint32_t GM_LEVEL_NOTIFY_MOUSE_DOWN = 5;

const GmLevelProgressCalls* s_gmLevelCalls;

uint32_t GmLevelExperience() {
    return CharCliGetStat(GM_LEVEL_STAT_EXPERIENCE);
}
uint32_t GmLevelLevel() {
    return CharCliGetStat(GM_LEVEL_STAT_LEVEL);
}
// An agent id that the agent view does not validate counts as none, so a click on the bar then
// does nothing.
uint32_t GmLevelControlled() {
    const uint32_t agent = CharCliAgentGetControlled();
    return agent && AvValidate(agent) ? agent : 0;
}
// The flag preferences go through the view's tables, which the view's tests script.
uint32_t GmLevelGetFlag(uint32_t pref) {
    return GmCallsGet().prefFlag(pref);
}
void GmLevelSetFlag(uint32_t pref, uint32_t value) {
    GmHudCallsGet().setFlag(pref, value);
}
void GmLevelCallTarget(uint32_t agent) {
    CharCliSendMsg35(GM_LEVEL_CALL_KIND, agent);
}

// The real table is built on the first call, not during static initialisation. A test table wins
// while it is set, and a swap takes effect the next time a handler fetches the table.
const GmLevelProgressCalls& GmLevelCalls() {
    static const GmLevelProgressCalls s_real = GmLevelProgressDefaultCalls();
    return s_gmLevelCalls ? *s_gmLevelCalls : s_real;
}

class GmLevelProgress : public UiCtlHandler {
public:
    void OnCreate(uintptr_t) override {
        FrameSetMouseMask(frameId, 0, ~0u);
        if (const uint32_t bar =
                FrameCreate(frameId, GM_LEVEL_BAR_STYLE, GM_LEVEL_PROGRESS_CHILD_BAR, UiCtlProgressStatProc, 0, nullptr)) {
            FrameSetMouseMask(bar, GM_LEVEL_BAR_MOUSE, 0);
            FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, GM_LEVEL_BAR_SKIN, nullptr);
        }
        // A flag that is already set must be read here: the subscription to its changes starts
        // only further down, so no message would report it.
        if (GmLevelCalls().getFlag(GM_LEVEL_PROGRESS_PREF)) SetButton(true);
        Update(true);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_02E);
        FrameSubscribeMsg(frameId, UI_MSG_CHAR_066);
        FrameSubscribeMsg(frameId, UI_MSG_PREF_FLAG_CHANGED);
    }

    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t*) {
        const GmLevelProgressCalls& calls = GmLevelCalls();
        switch (hdr->msgId) {
        // msg is a number that tells what changed; the other two cases read it as a pointer and
        // check it for null first.
        case UI_MSG_CHAR_066:
            if (msg == GM_LEVEL_CHANGED_EXPERIENCE) {
                Update(false);
            } else if (msg == GM_LEVEL_CHANGED_LEVEL) {
                Update(true);
                // Setting the flag is what raises the button, by way of the preference message
                // handled below.
                calls.setFlag(GM_LEVEL_PROGRESS_PREF, 1);
            }
            break;
        case UI_MSG_PREF_FLAG_CHANGED:
            if (const PrefMsg* pref = (const PrefMsg*)msg; pref && pref->pref == GM_LEVEL_PROGRESS_PREF)
                SetButton(pref->payload != 0);
            break;
        // A zero second word drops the flag, so the button goes the same way as after a press.
        case UI_MSG_CHAR_02E:
            if (const uint32_t* words = (const uint32_t*)msg; words && words[1] == 0)
                calls.setFlag(GM_LEVEL_PROGRESS_PREF, 0);
            break;
        default:
            break;
        }
        return false; // every message also reaches the base
    }

    void OnNotify(uintptr_t record) override {
        const FrameNotifyRecord& notify = *(const FrameNotifyRecord*)record;
        const GmLevelProgressCalls& calls = GmLevelCalls();
        if (notify.childCode == GM_LEVEL_PROGRESS_CHILD_BUTTON && notify.notifyId == CTL_BTN_NOTIFY_CLICKED) {
            // The parent is told before the flag is cleared, because clearing it leads to the
            // button's destruction.
            FrameNotify(frameId, GM_LEVEL_PROGRESS_NOTIFY_PRESSED, 0, 0);
            calls.setFlag(GM_LEVEL_PROGRESS_PREF, 0);
        } else if (notify.childCode == GM_LEVEL_PROGRESS_CHILD_BAR && notify.notifyId == GM_LEVEL_NOTIFY_MOUSE_DOWN) {
            const FrameMsgMouse* mouse = (const FrameMsgMouse*)notify.lparam;
            if (!mouse || mouse->button != 0) return;
            // The click selects the player's own agent; holding the key action as well also sends
            // the call for it.
            if (const uint32_t agent = calls.controlledAgent()) {
                calls.selectManual(agent);
                if (calls.keyAction148Held()) calls.callTarget(agent);
            }
        }
    }

    void OnRectChanged(uintptr_t record) override {
        const FrameMsgRectChanged& rect = *(const FrameMsgRectChanged*)record;
        const bool vertical = rect.size.y > rect.size.x;
        // Frame y grows upwards, so a centre below half the parent's height is the lower half.
        // With a parent 600 high, a bar at y 10 and 20 high has its centre at 20, under 300, and
        // counts as lower.
        const bool lower = rect.position.y + rect.size.y / 2 < rect.parentSize.y / 2;
        const bool right = rect.position.x + rect.size.x / 2 > rect.parentSize.x / 2;
        // Layout depends on these three facts alone here, so a move that changes none of them
        // needs no new layout.
        if (vertical == m_vertical && lower == m_lowerHalf && right == m_rightHalf) return;
        m_vertical = vertical, m_lowerHalf = lower, m_rightHalf = right;
        FrameInvalidateLayout(frameId);
    }

    void OnLayout(uintptr_t record) override {
        const FrameMsgLayout& layout = *(const FrameMsgLayout*)record;
        if (const uint32_t bar = FrameGetChild(frameId, GM_LEVEL_PROGRESS_CHILD_BAR))
            FrameSetRect(bar, {0, 0}, {layout.width, layout.height});
        const uint32_t button = FrameGetChild(frameId, GM_LEVEL_PROGRESS_CHILD_BUTTON);
        if (!button) return;
        MathVec2 size;
        FrameGetPreferredSize(&size, button);
        const bool mobile = FrameTestStyles(frameId, GM_LEVEL_PROGRESS_STYLE_MOBILE) != 0;
        float width = size.x, x;
        if (!m_vertical && !mobile) {
            // The button is at least as wide as the bar. If it is wider, it keeps the bar's right
            // edge in the right half and grows to the left: a bar of 80 and a button of 120 give x
            // = -40. In the left half x stays 0.
            width = std::max(size.x, layout.width);
            x = m_rightHalf ? layout.width - width : 0;
        } else {
            x = layout.width / 2 - size.x / 2;
        }
        // Off the mobile HUD the button stands outside the bar with a gap of 1, towards the middle
        // of the parent: above a bar in the lower half, below one in the upper half.
        float y;
        if (mobile)
            y = layout.height / 2 - size.y / 2;
        else
            y = m_lowerHalf ? layout.height + 1 : -1 - size.y;
        FrameSetRect(button, {x, y}, {width, size.y});
    }

    // Measures within the available size: the long side as offered, the short one 8 % of it, 4 at least.
    static void Measure(const FrameMsgMeasure& measure) {
        const float w = measure.width, h = measure.height;
        // The floor of 4 is applied last and so wins over the available size. An offer of 400 by
        // 100 gives 32 for the short side; 30 by 20 gives 2.4, raised to 4.
        if (w >= h)
            *measure.result = {w, std::max(std::min(0.08f * w, h), 4.0f)};
        else
            *measure.result = {std::max(std::min(0.08f * h, w), 4.0f), h};
    }

private:
    void Update(bool caption) {
        const GmLevelProgressCalls& calls = GmLevelCalls();
        const uint32_t bar = FrameGetChild(frameId, GM_LEVEL_PROGRESS_CHILD_BAR);
        if (!bar) return;
        const uint32_t x = calls.experience();
        uint32_t start = 0, term = 0;
        calls.levelRange(x, &start, &term);
        // 1 of 1 is the full bar kept when the check below fails. With a range of 2000 to 4600 and
        // an experience of 2600, the bar gets 600 of 2600.
        uint32_t maximum = 1, value = 1;
        // Why: a range table that disagrees with the experience shows a full bar rather than a wrapped value.
        if (start <= x && x <= term && term > start) maximum = term - start, value = x - start;
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, maximum, nullptr);
        FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, value, nullptr);
        if (caption)
            FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL,
                         (uintptr_t)TextFormat(GM_LEVEL_TEXT_CAPTION, TEXT_PARAM_NUM1, calls.level()), nullptr);
    }

    void SetButton(bool on) {
        // The child itself is the state, so asking for what is already there neither makes a
        // second button nor destroys a missing one.
        const uint32_t button = FrameGetChild(frameId, GM_LEVEL_PROGRESS_CHILD_BUTTON);
        if (on && !button) {
            // The boxed button of the desktop HUD is not built yet: both HUDs show the standard game button.
            const CtlBtnCreateParam caption = {TextGet(GM_LEVEL_TEXT_BUTTON)};
            if (const uint32_t made = FrameCreate(frameId, GM_LEVEL_BUTTON_STYLE, GM_LEVEL_PROGRESS_CHILD_BUTTON,
                                                  UiCtlBtnProc, (uintptr_t)&caption, nullptr)) {
                if (FrameTestStyles(frameId, GM_LEVEL_PROGRESS_STYLE_MOBILE))
                    FrameSetClassFlags(made, UiCtlBtnProc, 1, 0);
            }
            FrameInvalidateLayout(frameId);
        } else if (!on && button) {
            FrameDestroy(button);
        }
    }

    // Starts as a horizontal bar in the upper left; the first rect that differs from this asks for
    // a new layout.
    bool m_vertical = false, m_lowerHalf = false, m_rightHalf = false;
};

} // namespace

int32_t GmLevelProgressProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    if (hdr->msgId == FRAME_MSG_MEASURE) {
        // The base runs first so that the size written afterwards is the one that stands; the
        // base's return value is still passed on.
        const int32_t answer = FrameCallBaseProc(hdr, msg, result);
        GmLevelProgress::Measure(*(const FrameMsgMeasure*)msg);
        return answer;
    }
    return UiCtlInstance<GmLevelProgress>::Proc(hdr, msg, result);
}

GmLevelProgressCalls GmLevelProgressDefaultCalls() {
    // The entries are matched by position, so their order must follow the fields of
    // GmLevelProgressCalls.
    return {GmLevelExperience, GmLevelLevel,       CharCliExperienceGetLevelRange, GmLevelGetFlag, GmLevelSetFlag,
            GmLevelControlled, AvSelectSetManual, GmIsKeyAction148Held,           GmLevelCallTarget};
}

void GmLevelProgressSetCallsForTest(const GmLevelProgressCalls* calls) {
    // Only the pointer is kept: a test's table must live until it is replaced or reset.
    s_gmLevelCalls = calls;
}
