// GmAgentStatus.cpp: the agent status control: its children, the state word that colours the name, the bars
// refreshed every time step on the scale of 2048, the click that targets the agent or calls it out, the
// layout and measure, and the party-ready icon.
#include "Vq/Ui/Game/GmAgentStatus.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Exe/File.h"
#include "Base/Rtl/Handle.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/RtlMath.h"
#include "Engine/Text/Text.h"
#include "Vq/Party/Cli/PartyCli.h"
#include "Vq/Ui/Controls/UiCtlProgress.h"
#include "Vq/Ui/Game/GmAgentDoll.h"
#include "Vq/Ui/Game/GmAgentStatusDot.h"
#include "Vq/Ui/Game/GmAgentStatusLocal.h"
#include "Vq/Ui/Game/GmCoreAction.h"
#include "Vq/Ui/UiCtlHandler.h"
#include "Vq/UiMsg/UiMsg.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr uint32_t GM_STATUS_MAP_OUTPOST = 0;
constexpr uint32_t GM_STATUS_CHAR_DEAD = 0x10;
constexpr uint32_t GM_STATUS_TYPE_CHARACTER = 219;
constexpr uint32_t GM_STATUS_MOUSE_MASK = 17;
constexpr uint32_t GM_STATUS_ALL_BITS = 0xFFFFFFFF;
constexpr uint32_t GM_STATUS_MAXIMUM_SHOWN = 0xFFFFFF00u; // the largest single-precision number below 2^32
constexpr uint32_t GM_STATUS_STYLE_TOOLKIT = 0x100;
constexpr uint32_t GM_STATUS_PROGRESS_STYLE = 0x8100;
constexpr uint32_t GM_STATUS_NAME_FLAGS_AFTER_CREATE = 0x10;
constexpr uint32_t GM_STATUS_STYLE_DIM = 0x200000;
constexpr uint32_t GM_STATUS_STYLE_NAME_LEFT = 0x400000;
constexpr uint32_t GM_STATUS_STYLE_OPEN_RIGHT = 0x800000;
constexpr uint32_t GM_STATUS_STYLE_OPEN_LEFT = 0x1000000;
constexpr uint32_t GM_STATUS_STYLE_NAME_EXTRA = 0x2000000;
constexpr unsigned GM_STATUS_COLOR_NONE = 8;
// No refresh sends this skin, so after it the next real skin differs from the one the bar holds.
constexpr unsigned GM_STATUS_SKIN_RESET = 9;
constexpr unsigned GM_STATUS_SKIN_HIDDEN = 2;
constexpr unsigned GM_STATUS_SKIN_ENERGY = 3;
constexpr unsigned GM_STATUS_SKIN_NONE = 8;
constexpr unsigned GM_STATUS_SKIN_FULL = 5;
constexpr unsigned GM_STATUS_TEXT_NUMBER = 4;
constexpr uint32_t GM_STATUS_STAT_NO_NUMBER = 0x10;
// Stands for no number shown yet. A real number cannot equal it, because GM_STATUS_MAXIMUM_SHOWN
// keeps the shown values below it.
constexpr unsigned GM_STATUS_NO_NUMBER = 0xFFFFFFFF;
constexpr float GM_STATUS_ENERGY_BAR_HEIGHT = 12;
constexpr float GM_STATUS_HEIGHT = 22;
constexpr float GM_STATUS_SLIM_RATIO = 0.08f;
constexpr float GM_STATUS_SLIM_MIN = 4;
constexpr uint32_t GM_STATUS_READY_ART = 301080;
constexpr float GM_STATUS_READY_SIZE = 24;
constexpr uint32_t GM_STATUS_NAME_COLOR_HIDDEN = 0xFF808080;
constexpr uint32_t GM_STATUS_NAME_COLOR_DEAD = 0xFFA0A0A0;
constexpr uint32_t GM_STATUS_NAME_COLOR_GONE = 0xFFC0C0C0;
constexpr uint32_t GM_STATUS_NAME_COLOR_SELECTED = 0xFFFFEB46;
constexpr uint32_t GM_STATUS_NAME_COLOR_PLAIN = 0xFFFFFFFF;

// The selection records' flags (UI_MSG_TARGET_AGENT / _PLAYER).
constexpr uint32_t GM_SELECT_FLAG_DBL_CLICK = 0x1;
constexpr uint32_t GM_SELECT_FLAG_DUE_TO_CLICK = 0x2;
constexpr uint32_t GM_SELECT_FLAG_NO_INTERACT = 0x4;
// The flags come first and the id second. The id is a player's or an agent's depending on which
// message carries the record, so the message must be chosen by the same test as the id.
struct GmStatusSelectRecord {
    uint32_t flags, id;
};

HFrameImageList s_gmStatusReadyImages;

// A stat as the bars read it; server values that are not finite count as 0.
float GmStatusFinite(float value) {
    return std::isfinite(value) ? value : 0.0f;
}

// The word m_state holds the hover, selected, dead, gone and hidden bits. Messages flip them
// through SetBit, and the Refresh methods turn the word into marks, name colour and bar contents
// for the children. SetAgent rebuilds the word from zero. The bars are also read anew on each time
// step, since energy and health change without a message handled here.
class GmAgentStatus : public UiCtlHandler {
public:
    uint32_t State() const { return m_state; }

    void OnCreate(uintptr_t record) override;
    // SubscribeTimeStep remembers whether it is subscribed, so this does nothing for a control
    // that has no bars.
    void OnDestroy() override { SubscribeTimeStep(false); }
    void OnTimeStep(uintptr_t) override {
        RefreshEnergy();
        RefreshHealth();
    }
    // A nonzero record enables the control and sets its mouse bits; zero clears all of them, so a
    // disabled control takes no clicks.
    void OnEnable(uintptr_t record) override {
        FrameSetMouseMask(frameId, record ? GM_STATUS_MOUSE_MASK : 0, record ? 0 : GM_STATUS_ALL_BITS);
    }
    void OnMouseDown(uintptr_t record) override;
    void OnMouseHover(uintptr_t record) override {
        if (SetBit(AGENT_STATUS_STATE_HOVER, record != 0)) RefreshHighlight();
    }
    void OnLayout(uintptr_t record) override;
    void OnMeasure(uintptr_t record) override;
    bool AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void* result, int32_t* answer);

private:
    // Asks the frame each time, so a style changed after creation counts from the next refresh.
    // The children made in OnCreate do not follow such a change.
    bool Style(uint32_t bit) const { return FrameTestStyles(frameId, bit) != 0; }
    uint32_t Child(uint32_t code) const { return FrameGetChild(frameId, code); }
    // A missing child is skipped silently, so callers can send to the name, the dot or a bar
    // without checking which styles created them.
    void SendChild(uint32_t code, unsigned msgId, uintptr_t value) const {
        if (const uint32_t child = Child(code)) FrameSendMsg(child, msgId, value, nullptr);
    }
    // Sets or clears bit; true when the word changed.
    bool SetBit(uint32_t bit, bool on) {
        const uint32_t before = m_state;
        m_state = on ? m_state | bit : m_state & ~bit;
        return m_state != before;
    }
    // Bars need more than an id: the character must exist at this moment. An agent known by id
    // alone gets a cleared bar, or the full one that RefreshHealth makes for one style.
    bool HasView() const { return m_agent && GmAgentStatusCallsGet().charExists(m_agent); }
    bool Outpost() const { return GmAgentStatusCallsGet().mapKind() == GM_STATUS_MAP_OUTPOST; }

    void CreateBar(uint32_t code, uint32_t style);
    void SubscribeTimeStep(bool on);
    void SetAgent(uint32_t agent, uint32_t player);
    void SetPlayer(uint32_t player);
    void ShowStats(bool show);
    void UpdateSelection(uint32_t manual);
    void UpdateReadyIcon();
    void RebuildReadyIcon();
    void RefreshHighlight();
    void RefreshNameColor();
    void RefreshEnergy();
    void RefreshHealth();
    void SetBar(uint32_t bar, unsigned skin, unsigned colorId, const AvStatRecord& stat, float pipDivisor,
                float minimumShown, float scale);
    void ClearBar(uint32_t bar, unsigned skin);
    void OnUiMsg(unsigned msgId, uintptr_t msg);

    // The number each bar's label shows (own bars), GM_STATUS_NO_NUMBER when unknown: a number that did not
    // change is neither formatted nor sent again, which keeps the time step cheap.
    unsigned& LastNumber(uint32_t bar) {
        return m_lastNumber[FrameGetChildCode(bar) == AGENT_STATUS_CHILD_HEALTH ? 0 : 1];
    }

    uint32_t m_agent = 0;
    uint32_t m_player = 0;
    unsigned m_lastNumber[2] = {GM_STATUS_NO_NUMBER, GM_STATUS_NO_NUMBER};
    uint32_t m_state = 0;
    // Mirrors the time step subscription so that it is neither made nor dropped twice;
    // m_readySubscribed does the same for the party message.
    bool m_timeStep = false;
    bool m_readySubscribed = false;
};

void GmAgentStatus::CreateBar(uint32_t code, uint32_t style) {
    const uint32_t bar = FrameCreate(frameId, style, code, UiCtlProgressStatProc, 0, nullptr);
    if (!bar) return;
    // All bars run from 0 to AGENT_STATUS_BAR_SCALE whatever the agent's real maximum, so the
    // values SetBar sends are fractions of that scale.
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_MAX, AGENT_STATUS_BAR_SCALE, nullptr);
    FrameSetDepthLayer(bar, -1);
}

// The children have to exist before SetAgent, which sends them the first agent. The styles decide
// which are made, and a control with its own bars gets neither name nor dot.
void GmAgentStatus::OnCreate(uintptr_t record) {
    uint32_t progress = GM_STATUS_PROGRESS_STYLE;
    if (Style(AGENT_STATUS_STYLE_SLIM)) progress |= UI_CTL_PROGRESS_STYLE_LARGE_BORDER;
    if (Style(GM_STATUS_STYLE_DIM)) progress |= UI_CTL_PROGRESS_STYLE_DIM;
    if (Style(GM_STATUS_STYLE_OPEN_RIGHT)) progress |= UI_CTL_PROGRESS_STYLE_OPEN_RIGHT;
    if (Style(GM_STATUS_STYLE_OPEN_LEFT)) progress |= UI_CTL_PROGRESS_STYLE_OPEN_LEFT;
    if (Style(AGENT_STATUS_STYLE_CORE_ACTIONS))
        FrameCreate(frameId, GM_STATUS_STYLE_TOOLKIT, AGENT_STATUS_CHILD_CORE_ACTIONS, GmCoreActionProc, 0, nullptr);
    if (Style(AGENT_STATUS_STYLE_SHOW_ENERGY)) CreateBar(AGENT_STATUS_CHILD_ENERGY, progress);
    if (Style(AGENT_STATUS_STYLE_SHOW_HEALTH)) CreateBar(AGENT_STATUS_CHILD_HEALTH, progress);
    if (!Style(AGENT_STATUS_STYLE_OWN_BARS)) {
        if (!Style(AGENT_STATUS_STYLE_NO_DOT))
            FrameCreate(frameId, GM_STATUS_STYLE_TOOLKIT, AGENT_STATUS_CHILD_DOT, GmAgentStatusDotProc, 0, nullptr);
        uint32_t name = Style(AGENT_STATUS_STYLE_NO_DOT) ? 0x1100 : 0x100;
        if (Style(GM_STATUS_STYLE_DIM)) name |= 0x4000;
        if (Style(GM_STATUS_STYLE_NAME_LEFT)) name |= 0x8000;
        if (Style(GM_STATUS_STYLE_NAME_EXTRA)) name |= 0x10000;
        FrameCreate(frameId, name, AGENT_STATUS_CHILD_NAME, GmAgentNameProc, 0, nullptr);
        SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_TEXT_FLAGS, GM_STATUS_NAME_FLAGS_AFTER_CREATE);
    }
    // The record points to the first agent's id; a null record starts with no agent. SetAgent runs
    // for 0 as well, so that the children begin in a defined, empty state.
    SetAgent(record ? (uint32_t)*(const uintptr_t*)record : 0, 0);
    FrameSubscribeMsg(frameId, UI_MSG_AGENT_007);
    FrameSubscribeMsg(frameId, UI_MSG_AGENT_008);
    FrameSubscribeMsg(frameId, UI_MSG_AGENT_009);
    FrameSubscribeMsg(frameId, UI_MSG_AGENT_020);
    // Without a bar there is nothing to read on each time step, so a control that shows just a
    // name does not subscribe.
    SubscribeTimeStep(Child(AGENT_STATUS_CHILD_ENERGY) || Child(AGENT_STATUS_CHILD_HEALTH));
}

void GmAgentStatus::SubscribeTimeStep(bool on) {
    if (on == m_timeStep) return;
    m_timeStep = on;
    if (on)
        FrameSubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
    else
        FrameUnsubscribeMsg(frameId, FRAME_MSG_TIME_STEP);
}

// Stores the new ids, rebuilds the state from current data and passes both on to the children. It
// runs in full even for the agent already set, which makes it a complete refresh too.
void GmAgentStatus::SetAgent(uint32_t agent, uint32_t player) {
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    if (agent != m_agent) {
        // Why: an impossible colour and skin make the next refresh send both again for the new agent.
        for (uint32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
            SendChild(code, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, GM_STATUS_COLOR_NONE);
            SendChild(code, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, GM_STATUS_SKIN_RESET);
        }
    }
    m_agent = agent;
    m_player = player;
    // This also drops the hidden bit, so the stats of a newly set agent are shown even if the old
    // ones were hidden.
    m_state = 0;
    if (HasView() && (calls.charFlags(agent) & GM_STATUS_CHAR_DEAD)) m_state |= AGENT_STATUS_STATE_DEAD;
    if (agent && calls.selectManual() == agent) m_state |= AGENT_STATUS_STATE_SELECTED;
    if (FrameHasMouseFocus(frameId)) m_state |= AGENT_STATUS_STATE_HOVER;
    // Presence counts only in the tracking style. There an agent of 0 or one out of reach is
    // marked gone when it fails validation.
    if (Style(AGENT_STATUS_STYLE_TRACK_PRESENCE) && !calls.validate(agent)) m_state |= AGENT_STATUS_STATE_GONE;
    RefreshHighlight();
    RefreshNameColor();
    if (Style(AGENT_STATUS_STYLE_CORE_ACTIONS)) SendChild(AGENT_STATUS_CHILD_CORE_ACTIONS, GM_CORE_ACTION_MSG_SET_AGENT, agent);
    // Why one message: the plate takes a player's agent itself, and each message sets both its lines anew.
    if (player)
        SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_SET_PLAYER, player);
    else
        SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_SET_AGENT, agent);
    SendChild(AGENT_STATUS_CHILD_DOT, AGENT_DOT_MSG_SET_AGENT, agent);
    // The dot and the mouse bits are restored here because ShowStats may have turned them off for
    // the previous agent. The name control lifts its own suspension when it takes the new id.
    if (const uint32_t dot = Child(AGENT_STATUS_CHILD_DOT)) FrameShow(dot, 1);
    FrameSetMouseMask(frameId, GM_STATUS_MOUSE_MASK, 0);
    // The selected bit is usually right already, so this causes no second colour refresh; in an
    // outpost it still tells the owner that the agent is the selected one.
    UpdateSelection(calls.selectManual());
    RefreshEnergy();
    RefreshHealth();
    FrameInvalidateLayout(frameId);
}

void GmAgentStatus::SetPlayer(uint32_t player) {
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    // SetAgent must come first: RebuildReadyIcon reads the m_player and m_agent that it stores.
    SetAgent(player ? calls.playerAgent(player) : 0, player);
    RebuildReadyIcon();
}

void GmAgentStatus::RebuildReadyIcon() {
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    // The old icon goes before a new one is made under the same child code, so that lookups by
    // code find one icon.
    if (const uint32_t icon = Child(AGENT_STATUS_CHILD_READY)) FrameDestroy(icon);
    // The icon is for another player in the party, in an outpost, outside the mobile layout and
    // not while observing. The player's own agent gets none.
    const bool wanted = m_player && !calls.mobileHud() && calls.partyHasPlayer(m_player) &&
                        m_agent != calls.controlledAgent() && Outpost() && !calls.isObserver();
    // The subscription changes only when the need for it changes, so repeated calls do not stack
    // subscriptions.
    if (wanted != m_readySubscribed) {
        m_readySubscribed = wanted;
        if (wanted)
            FrameSubscribeMsg(frameId, UI_MSG_PARTY_PLAYER_OPTION);
        else
            FrameUnsubscribeMsg(frameId, UI_MSG_PARTY_PLAYER_OPTION);
    }
    if (!wanted) return;
    const uint32_t icon = FrameCreate(frameId, 0, AGENT_STATUS_CHILD_READY, GmAgentStatusReadyIconProc, 0, nullptr);
    if (icon) FrameSetDepthLayer(icon, 1);
    // A new icon does not yet reflect the player's readiness; this shows or hides it accordingly.
    UpdateReadyIcon();
}

void GmAgentStatus::UpdateReadyIcon() {
    const uint32_t icon = Child(AGENT_STATUS_CHILD_READY);
    if (!icon) return;
    FrameShow(icon, GmAgentStatusCallsGet().partyPlayerReady(m_player) ? 1 : 0);
    FrameContentInvalidate(icon);
    FrameInvalidateLayout(frameId);
}

void GmAgentStatus::ShowStats(bool show) {
    // An unchanged setting stops here, which saves the refreshes and leaves the mouse bits as they
    // are.
    if (!SetBit(AGENT_STATUS_STATE_HIDDEN, !show)) return;
    if (const uint32_t dot = Child(AGENT_STATUS_CHILD_DOT)) FrameShow(dot, show ? 1 : 0);
    // Why: the name control reads bit 0 as "not enabled", so shown stats send 0 and hidden ones 1.
    SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_ENABLE, show ? 0 : 1);
    // Why: hidden stats in an explorable map let clicks reach the world behind; in an outpost they do not.
    if (show || Outpost())
        FrameSetMouseMask(frameId, GM_STATUS_MOUSE_MASK, 0);
    else
        FrameSetMouseMask(frameId, 0, GM_STATUS_ALL_BITS);
    // The bars and the colour are derived from the hidden bit set at the top, so they are
    // refreshed after it: hidden bars are cleared and the name turns grey.
    RefreshEnergy();
    RefreshHealth();
    RefreshNameColor();
}

// Outside an outpost the selected bit follows the manual selection both ways. When it moves from
// agent 5 to 7, the control of 5 clears its bit and that of 7 sets it. In an outpost the control
// of 5 keeps its bit until the owner sends AGENT_STATUS_MSG_SET_SELECTED with 0.
void GmAgentStatus::UpdateSelection(uint32_t manual) {
    const bool outpost = Outpost();
    bool changed;
    if (m_agent && m_agent == manual)
        changed = SetBit(AGENT_STATUS_STATE_SELECTED, true);
    else if (outpost)
        return; // the owner clears it (message 88)
    else
        changed = SetBit(AGENT_STATUS_STATE_SELECTED, false);
    if (changed) {
        RefreshHighlight();
        RefreshNameColor();
    }
    // Sent even when the bit was already set, so the owner also hears of a repeated selection of
    // the same agent.
    if ((m_state & AGENT_STATUS_STATE_SELECTED) && outpost) FrameNotify(frameId, AGENT_STATUS_NOTIFY_ACTIVATED, 1, 0);
}

void GmAgentStatus::RefreshHighlight() {
    if (!Style(AGENT_STATUS_STYLE_HIGHLIGHT)) return;
    for (uint32_t code : {AGENT_STATUS_CHILD_HEALTH, AGENT_STATUS_CHILD_ENERGY}) {
        // Hover and selection are separate marks, so a selected bar under the mouse shows both.
        SendChild(code, UI_CTL_PROGRESS_STAT_MSG_SET_MARK, (m_state & AGENT_STATUS_STATE_HOVER) ? 1 : 0);
        SendChild(code, UI_CTL_PROGRESS_STAT_MSG_SET_MARK_ALT, (m_state & AGENT_STATUS_STATE_SELECTED) ? 1 : 0);
    }
}

// The first state that applies wins, in the order hidden, dead, gone, selected. A dead agent that
// is also selected therefore shows 0xFFA0A0A0 and not the selection colour, which also needs the
// highlight style.
void GmAgentStatus::RefreshNameColor() {
    uint32_t colour = GM_STATUS_NAME_COLOR_PLAIN;
    if (m_state & AGENT_STATUS_STATE_HIDDEN)
        colour = GM_STATUS_NAME_COLOR_HIDDEN;
    else if (m_state & AGENT_STATUS_STATE_DEAD)
        colour = GM_STATUS_NAME_COLOR_DEAD;
    else if (m_state & AGENT_STATUS_STATE_GONE)
        colour = GM_STATUS_NAME_COLOR_GONE;
    else if ((m_state & AGENT_STATUS_STATE_SELECTED) && Style(AGENT_STATUS_STYLE_HIGHLIGHT))
        colour = GM_STATUS_NAME_COLOR_SELECTED;
    // The name control passes the colour by address to its text lines, which read it at once.
    SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_COLOR, (uintptr_t)&colour);
}

// Hidden is tested before the view so that hidden stats get their own skin whether or not the
// character exists. The energy bar has no minimum number, so empty energy shows 0.
void GmAgentStatus::RefreshEnergy() {
    if (!Style(AGENT_STATUS_STYLE_SHOW_ENERGY)) return;
    const uint32_t bar = Child(AGENT_STATUS_CHILD_ENERGY);
    if (!bar) ASSERT_TEXT("energyFrame");
    if (m_state & AGENT_STATUS_STATE_HIDDEN) return ClearBar(bar, GM_STATUS_SKIN_HIDDEN);
    if (!HasView()) return ClearBar(bar, GM_STATUS_SKIN_NONE);
    // Starts from zeros, so a field that the call leaves alone reads as 0.
    AvStatRecord stat = {};
    GmAgentStatusCallsGet().energy(m_agent, &stat);
    SetBar(bar, GM_STATUS_SKIN_ENERGY, GM_STATUS_COLOR_NONE, stat, 0.33f, 0.0f, 0.0f);
}

void GmAgentStatus::RefreshHealth() {
    if (!Style(AGENT_STATUS_STYLE_SHOW_HEALTH)) return;
    const uint32_t bar = Child(AGENT_STATUS_CHILD_HEALTH);
    if (!bar) ASSERT_TEXT("healthFrame");
    if (m_state & AGENT_STATUS_STATE_HIDDEN) return ClearBar(bar, GM_STATUS_SKIN_HIDDEN);
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    if (!HasView()) {
        // Without a character, the name-left style shows a full bar rather than an empty one:
        // fraction 1, cap 1, rate 0.
        if (!Style(GM_STATUS_STYLE_NAME_LEFT)) return ClearBar(bar, GM_STATUS_SKIN_NONE);
        const AvStatRecord full = {1.0f, 1, 0.0f, 1.0f, 0};
        return SetBar(bar, GM_STATUS_SKIN_FULL, GM_STATUS_COLOR_NONE, full, 2.0f, 1.0f, 0.0f);
    }
    AvStatRecord stat = {};
    calls.health(m_agent, &stat);
    unsigned skin, colorId = GM_STATUS_COLOR_NONE;
    float scale = 0.0f;
    if (Style(AGENT_STATUS_STYLE_TEAM_COLOR)) {
        skin = GM_STATUS_SKIN_FULL;
        // Colour indexes above 8 are cut to 8, the value for no colour. An agent that fails
        // validation gets 7 without its index being read.
        colorId = calls.validate(m_agent) ? std::min(calls.colorIndex(m_agent), (uint32_t)GM_STATUS_COLOR_NONE) : 7;
    } else {
        // The first matching status bit wins: a status of 0x41 gives skin 7, 0x401 gives 0, 0x400
        // alone gives 1, and none of the three gives 5. Team colours skip this choice, and with it
        // the scale of 0.8.
        skin = (stat.status & 0x40) ? 7 : (stat.status & 0x1) ? 0 : (stat.status & 0x400) ? 1 : 5;
        if (stat.status & 0x20) scale = 0.8f;
    }
    SetBar(bar, skin, colorId, stat, 2.0f, 1.0f, scale);
}

// Turns one stat into the bar's fill, limit, label and pips. With fraction 0.5, cap 0.8 and
// maximum 480 the fill is 1024 of 2048, the limit 1638 and the label 240. With a scale of 0.8 the
// fill becomes 819, and the limit 1638 comes from the scale instead of the cap.
void GmAgentStatus::SetBar(uint32_t bar, unsigned skin, unsigned colorId, const AvStatRecord& stat,
                           float pipDivisor, float minimumShown, float scale) {
    // Why: the values come from the server; non-finite ones count as 0 and the fractions stay in 0..1 so
    // that the rounding below never meets a negative or endless value.
    const float fraction = std::clamp(GmStatusFinite(stat.fraction), 0.0f, 1.0f);
    const float cap = std::clamp(GmStatusFinite(stat.cap), 0.0f, 1.0f);
    const float rate = GmStatusFinite(stat.rate);
    // Why: from 0xFFFFFF80 up a maximum rounds to 2^32 in single precision, and the number shown would leave
    // the unsigned range.
    const float maximum = (float)std::min(stat.maximum, GM_STATUS_MAXIMUM_SHOWN);
    // Holding the fill at or below the cap is what makes the assertion below hold: both are
    // rounded from the same scale, so the smaller stays the smaller or equal one.
    const float v = std::min(fraction, cap);
    const wchar* text = nullptr;
    bool sendText = true;
    int32_t pips = 0;
    if (Style(AGENT_STATUS_STYLE_OWN_BARS)) {
        // The added 0.001 makes up for rounding errors: 99.9999 shows as 100, not 99. The minimum
        // of 1 for health keeps a living sliver from reading as 0: 0.001 of 480 is 0.48 and shows
        // 1. The no-number status bit gives 0 in any case.
        const unsigned n = (stat.status & GM_STATUS_STAT_NO_NUMBER)
                               ? 0
                               : MathFloorUnsigned(std::max(minimumShown, v * maximum) + 0.001f);
        unsigned& last = LastNumber(bar);
        // An unchanged number sends no label at all, which is different from sending null. Bars
        // that are not own bars do send null each time and so carry no label.
        sendText = n != last;
        last = n;
        if (sendText) text = TextFormat(GM_STATUS_TEXT_NUMBER, TEXT_PARAM_NUM1, n);
        // A rate of 0.0125 on a maximum of 480 with divisor 2 gives 3 pips; for energy, 0.033 on
        // 30 with divisor 0.33 gives 3 as well. The product can overflow even from finite inputs,
        // so it is checked again, and the clamp keeps it within the range of the rounded integer.
        const float pipValue = rate * maximum / pipDivisor;
        pips = std::isfinite(pipValue) ? MathRound(std::clamp(pipValue, -1e6f, 1e6f)) : 0;
    }
    unsigned current, lowMax;
    if (scale <= 0) {
        current = MathRoundUnsigned(v * AGENT_STATUS_BAR_SCALE);
        lowMax = MathRoundUnsigned(cap * AGENT_STATUS_BAR_SCALE);
        if (current > lowMax) ASSERT_TEXT("progressCurr <= progressLowMax");
    } else {
        current = MathRoundUnsigned(scale * v * AGENT_STATUS_BAR_SCALE);
        lowMax = MathRoundUnsigned(scale * AGENT_STATUS_BAR_SCALE);
    }
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, current, nullptr);
    if (sendText) FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, (uintptr_t)text, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX, lowMax, nullptr);
    // A negative count passes through the unsigned cast with its bits intact, so the bar has to
    // read it back as signed.
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, (uint32_t)pips, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, colorId, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, skin, nullptr);
}

// Forgetting the last number matters: if a bar showed 480, was cleared and then shows 480 again,
// SetBar would otherwise see no change and leave the label blank. The limit goes to the full
// scale, so an empty bar shows no cap.
void GmAgentStatus::ClearBar(uint32_t bar, unsigned skin) {
    LastNumber(bar) = GM_STATUS_NO_NUMBER;
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_CURRENT, 0, nullptr);
    FrameSendMsg(bar, CTL_PROGRESS_MSG_SET_LABEL, 0, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_LOW_MAX, AGENT_STATUS_BAR_SCALE, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_RATE, 0, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_SKIN, skin, nullptr);
    FrameSendMsg(bar, UI_CTL_PROGRESS_STAT_MSG_SET_COLOR_ID, GM_STATUS_COLOR_NONE, nullptr);
}

void GmAgentStatus::OnMouseDown(uintptr_t record) {
    const FrameMsgMouse* mouse = (const FrameMsgMouse*)record;
    // Only the press of button 0 counts; releases and other buttons are ignored.
    if (!mouse || mouse->button != 0 || !mouse->buttonState) return;
    const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
    const bool ownBars = Style(AGENT_STATUS_STYLE_OWN_BARS);
    const bool health = Child(AGENT_STATUS_CHILD_HEALTH) != 0, energy = Child(AGENT_STATUS_CHILD_ENERGY) != 0;
    // With the key held, a click on own bars calls out the values: one message for a dead
    // character, otherwise one for each bar present, so two when both are shown. The selection
    // below still takes place.
    if (ownBars && (health || energy) && calls.keyAction148Held() && HasView()) {
        if (m_state & AGENT_STATUS_STATE_DEAD) {
            calls.sendMsg35(0, m_agent);
        } else {
            if (health) calls.sendMsg35(5, m_agent);
            if (energy) calls.sendMsg35(1, m_agent);
        }
    }
    const bool dbl = (mouse->flags & FRAME_MOUSE_DOUBLE_CLICK) != 0;
    // A single click gives 2 | 4 = 6 and a double click 1 | 2 = 3. On own bars the double click
    // becomes 7, which keeps the double-click flag but also forbids interaction.
    uint32_t flags = dbl ? GM_SELECT_FLAG_DBL_CLICK | GM_SELECT_FLAG_DUE_TO_CLICK
                         : GM_SELECT_FLAG_DUE_TO_CLICK | GM_SELECT_FLAG_NO_INTERACT;
    if (ownBars) flags |= GM_SELECT_FLAG_NO_INTERACT; // own bars never make the character act
    GmStatusSelectRecord select = {flags, m_player ? m_player : m_agent};
    FrameBroadcastMsg(m_player ? UI_MSG_GAME_0B4 : UI_MSG_GAME_0B3, (uintptr_t)&select, nullptr);
    if (Outpost()) FrameNotify(frameId, AGENT_STATUS_NOTIFY_ACTIVATED, 1, 0);
}

// The rectangle is used up step by step, so the order of the children sets their places: menu at
// the left, then the bars, the icon, the dot at the right, and the name in what remains.
void GmAgentStatus::OnLayout(uintptr_t record) {
    const FrameMsgLayout* layout = (const FrameMsgLayout*)record;
    if (layout->width == 0 || layout->height == 0) return;
    MathRect margins = {0, 0, layout->width, layout->height};
    if (Style(AGENT_STATUS_STYLE_CORE_ACTIONS)) {
        if (const uint32_t menu = Child(AGENT_STATUS_CHILD_CORE_ACTIONS))
            FrameMarginsPlace(menu, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
        FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &margins);
    }
    const uint32_t health = Child(AGENT_STATUS_CHILD_HEALTH), energy = Child(AGENT_STATUS_CHILD_ENERGY);
    if (health && energy) {
        // The bars are placed in a copy so that their space is not used up. Icon, dot and name are
        // then laid over them in the same area.
        MathRect bars = margins;
        // Energy takes a fixed strip of 12 at the bottom and health fills the rest: a height of 34
        // leaves 22.
        FrameMarginsParams params = {FRAME_MARGINS_INPUT_HEIGHT, 0, GM_STATUS_ENERGY_BAR_HEIGHT, {}, {}};
        FrameMarginsPlace(energy, FRAME_MARGINS_BOTTOM | FRAME_MARGINS_FILL_X | FRAME_MARGINS_CONSUME_Y, &bars,
                          &params);
        FrameMarginsPlace(health, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &bars, nullptr);
    } else if (health || energy) {
        MathRect bars = margins;
        FrameMarginsPlace(health ? health : energy, FRAME_MARGINS_FILL_X | FRAME_MARGINS_FILL_Y, &bars, nullptr);
    }
    FrameMarginsShrink(3, FRAME_MARGINS_LEFT, &margins);
    FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &margins);
    if (const uint32_t icon = Child(AGENT_STATUS_CHILD_READY))
        FrameMarginsPlace(icon, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
    const uint32_t dot = Child(AGENT_STATUS_CHILD_DOT);
    // A hidden dot takes no width, so the name can use its place.
    if (dot && FrameIsShown(dot)) {
        FrameMarginsPlace(dot, FRAME_MARGINS_RIGHT | FRAME_MARGINS_CENTER | FRAME_MARGINS_CONSUME_X, &margins, nullptr);
        FrameMarginsShrink(4, FRAME_MARGINS_RIGHT, &margins);
    }
    if (const uint32_t name = Child(AGENT_STATUS_CHILD_NAME)) {
        const GmAgentStatusCalls& calls = GmAgentStatusCallsGet();
        // Characters are named from the left and other agents in the middle. The agent is
        // validated before its type is read, so an unknown agent gets the middle unless the style
        // asks for the left.
        const bool left = Style(GM_STATUS_STYLE_NAME_LEFT) ||
                          (calls.validate(m_agent) && calls.agentType(m_agent) == GM_STATUS_TYPE_CHARACTER);
        if (left) {
            FrameMarginsShrink(2, FRAME_MARGINS_LEFT, &margins);
            FrameMarginsPlace(name, FRAME_MARGINS_LEFT | FRAME_MARGINS_CENTER, &margins, nullptr);
        } else {
            FrameMarginsPlace(name, FRAME_MARGINS_CENTER, &margins, nullptr);
        }
    }
}

void GmAgentStatus::OnMeasure(uintptr_t record) {
    const FrameMsgMeasure* measure = (const FrameMsgMeasure*)record;
    const float w = measure->width, h = measure->height;
    MathVec2 size = {w, GM_STATUS_HEIGHT};
    // A slim control takes 8 percent of its long side as its thickness. At 200 by 50 that is 16;
    // at 30 wide it would be 2.4 and is raised to 4. The minimum is applied last, so it holds even
    // where less room is offered. When height exceeds width the bar stands upright.
    if (Style(AGENT_STATUS_STYLE_SLIM)) {
        if (w >= h)
            size = {w, std::max(std::min(w * GM_STATUS_SLIM_RATIO, h), GM_STATUS_SLIM_MIN)};
        else
            size = {std::max(std::min(h * GM_STATUS_SLIM_RATIO, w), GM_STATUS_SLIM_MIN), h};
    }
    // Two bars need the extra strip that OnLayout gives to energy, so the normal height becomes 22
    // + 12 = 34.
    if (Style(AGENT_STATUS_STYLE_SHOW_HEALTH) && Style(AGENT_STATUS_STYLE_SHOW_ENERGY))
        size.y += GM_STATUS_ENERGY_BAR_HEIGHT;
    *measure->result = size;
}

void GmAgentStatus::OnUiMsg(unsigned msgId, uintptr_t msg) {
    if (!msg) return;
    // Read up front for the messages whose record starts with an agent id; the party case reads
    // its own record and ignores this value.
    const uint32_t agent = *(const uint32_t*)msg;
    switch (msgId) {
    case UI_MSG_AGENT_007:
    case UI_MSG_AGENT_008:
        // The second of the two messages marks the agent gone and the first brings it back. The
        // colour is refreshed only if that changed the bit.
        if (agent == m_agent && m_agent && Style(AGENT_STATUS_STYLE_TRACK_PRESENCE) &&
            SetBit(AGENT_STATUS_STATE_GONE, msgId == UI_MSG_AGENT_008))
            RefreshNameColor();
        break;
    case UI_MSG_AGENT_009: {
        const AvMsgAgentPair& status = *(const AvMsgAgentPair*)msg;
        // The second word tells whether the dead bit is concerned, the first gives its value. With
        // 0x10 in both the agent is dead; 0 and 0x10 bring it back to life; a second word without
        // 0x10 leaves the state alone.
        if (status.agent == m_agent && m_agent && (status.second & GM_STATUS_CHAR_DEAD)) {
            SetBit(AGENT_STATUS_STATE_DEAD, (status.first & GM_STATUS_CHAR_DEAD) != 0);
            RefreshNameColor();
        }
        break;
    }
    case UI_MSG_AGENT_020:
        UpdateSelection(((const AvMsgSelect*)msg)->manualId);
        break;
    case UI_MSG_PARTY_PLAYER_OPTION: {
        const PartyUiEntry& entry = *(const PartyUiEntry*)msg;
        const PartyPlayer* player = (const PartyPlayer*)entry.entry;
        // Entries for other parties or other players are ignored, and without a set player nothing
        // can match.
        if (entry.party == 0 && player && m_player && player->playerId == m_player) UpdateReadyIcon();
        break;
    }
    default:
        break;
    }
}

// Returns true for each message listed here and false for the rest. The answer is 0 except for the
// request for the state word.
bool GmAgentStatus::AnswerMsg(const FrameMsgHdr* hdr, uintptr_t msg, void*, int32_t* answer) {
    *answer = 0;
    switch (hdr->msgId) {
    case AGENT_STATUS_MSG_SET_AGENT:
        SetAgent((uint32_t)msg, 0);
        return true;
    case AGENT_STATUS_MSG_SHOW_STATS:
        ShowStats(msg != 0);
        return true;
    case AGENT_STATUS_MSG_SET_PLAYER:
        SetPlayer((uint32_t)msg);
        return true;
    case AGENT_STATUS_MSG_SET_SELECTED:
        // This is how an owner clears the selection in an outpost, where UpdateSelection leaves
        // the bit set.
        if (SetBit(AGENT_STATUS_STATE_SELECTED, msg != 0)) {
            RefreshHighlight();
            RefreshNameColor();
        }
        return true;
    case AGENT_STATUS_MSG_NAME_TEXT:
        // The text goes straight to the name control and is not kept here, so setting an agent
        // again replaces it.
        SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_SET_NAME, msg);
        return true;
    case AGENT_STATUS_MSG_NAME_SUBTEXT:
        SendChild(AGENT_STATUS_CHILD_NAME, AGENT_NAME_MSG_SET_PROFESSIONS, msg);
        return true;
    case GM_AGENT_STATUS_MSG_GET_STATE:
        *answer = (int32_t)m_state;
        return true;
    case UI_MSG_AGENT_007:
    case UI_MSG_AGENT_008:
    case UI_MSG_AGENT_009:
    case UI_MSG_AGENT_020:
    case UI_MSG_PARTY_PLAYER_OPTION:
        OnUiMsg(hdr->msgId, msg);
        return true;
    default:
        return false;
    }
}

} // namespace

int32_t GmAgentStatusProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    return UiCtlInstance<GmAgentStatus>::Proc(hdr, msg, result);
}

// The state belongs to the control object, so it is fetched with a message. The word travels as a
// signed answer and is cast back without losing bits.
uint32_t GmAgentStatusGetState(uint32_t frameId) {
    return (uint32_t)FrameSendMsg(frameId, GM_AGENT_STATUS_MSG_GET_STATE, 0, nullptr);
}

int32_t GmAgentStatusReadyIconProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    switch (hdr->msgId) {
    case FRAME_MSG_CLASS_REGISTER: {
        if (s_gmStatusReadyImages) ASSERT_TEXT("!s_imageList");
        wchar path[FILE_ID_PATH_CHARS];
        FileIdToPath(GM_STATUS_READY_ART, path);
        // The sheet of 128 by 32 holds four images of 32 by 32. Drawing uses index 1, and the
        // measure below asks for 24 by 24.
        s_gmStatusReadyImages = FrameImageListCreate(2, 7, 18, {32, 32}, {128, 32}, path, 3);
        return 0;
    }
    case FRAME_MSG_CLASS_UNREGISTER:
        // Accepts a list that was never created. Clearing the handle afterwards lets the class
        // register again without tripping its assertion.
        HandleCloseIfValid(s_gmStatusReadyImages);
        s_gmStatusReadyImages = nullptr;
        return 0;
    case FRAME_MSG_CONTENT: {
        const FrameMsgContent* content = (const FrameMsgContent*)msg;
        // Draws just in the layer of bit 0. Readiness is not tested here, because UpdateReadyIcon
        // hides the whole frame when the player is not ready.
        if (s_gmStatusReadyImages && (content->layerMask & 1u))
            FrameContentAddImage(hdr->frameId, content->client, s_gmStatusReadyImages, 1, 0, nullptr);
        return 0;
    }
    case FRAME_MSG_MEASURE:
        *((const FrameMsgMeasure*)msg)->result = {GM_STATUS_READY_SIZE, GM_STATUS_READY_SIZE};
        return 0;
    default:
        return FrameCallBaseProc(hdr, msg, result);
    }
}
