// GmSkMonitor.cpp: the warm-up HUD, the skill monitor and its groups: rows made, ended and faded by the
// skill-use broadcasts, the selected agent's group shown, rows placed by their range.
#include "Vq/Ui/Game/GmSkMonitor.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Vq/AgentView/AgentView.h"
#include "Vq/Ui/Game/Controls/GmCtlSkProgress.h"
#include "Vq/Ui/Game/GmSkLocal.h"

#include <algorithm>
#include <cstring>

namespace {

// Turns the skill-use broadcasts into progress rows through three frame procedures. The warm-up
// frame shows only the controlled agent's own timed uses. The monitor keeps one child group per
// agent and hands it starts and instant uses, while the groups receive the ends by their own
// subscription. Rows are found again by child code, so each state remembers the code it is working
// with and steps it through a fixed range. Rising depth numbers mark the newest row or the latest
// shown group.
constexpr uint32_t SKMON_WARMUP_ROW_STYLE = 0x1080, SKMON_GROUP_ROW_STYLE = 0x100, SKMON_GROUP_STYLE = 0x80;
constexpr float SKMON_WARMUP_FADE_IN = 1, SKMON_WARMUP_FINISH_FADE = 1, SKMON_WARMUP_INTERRUPT_FADE = 2;
constexpr float SKMON_ROW_FADE_IN = 0.1f, SKMON_ROW_FADE_OUT = 1, SKMON_SELECT_FADE = 0.1f;
constexpr float SKMON_WARMUP_HEIGHT_SHARE = 0.08f, SKMON_WARMUP_MIN_HEIGHT = 20;
constexpr uint32_t SKMON_FADE_OUT = FRAME_FADE_DESTROY | FRAME_FADE_FROM_SOURCE;
// An agent's group has the child code CHILD_MONITOR_FIRST + agent, so ids from this value on would
// run past the monitor's range.
constexpr uint32_t SKMON_AGENT_TERM = CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST;

// A skill-use record as the broadcasts carry it: agent and skill, and for a start the seconds.
struct SkMonUse {
    uint32_t agent, skill;
    float seconds;
};

// The caller must have checked msg for null. The seconds stay 0 for all but a start.
SkMonUse SkMonRead(unsigned msgId, uintptr_t msg) {
    SkMonUse use = {0, 0, 0};
    const uint32_t* words = (const uint32_t*)msg;
    use.agent = words[0];
    use.skill = words[1];
    // Why only for a start: the other three records are two words long.
    if (msgId == GM_SKILL_USE_STARTED) std::memcpy(&use.seconds, &words[2], sizeof use.seconds);
    // Written as a negated comparison so that NaN fails it too. NaN, -1 and anything above a
    // million become 0, while 2.5 passes unchanged.
    if (!(use.seconds >= 0) || use.seconds > 1.0e6f) use.seconds = 0;
    return use;
}

// Both ranges include their first code and exclude their term. A group uses a row's child code as
// its timer code too, which is why the timer checks it here.
bool SkMonInRows(uint32_t code) {
    return (CHILD_FAST_BOOST_FIRST <= code && code < CHILD_FAST_BOOST_TERM) ||
           (CHILD_WARMUP_FIRST <= code && code < CHILD_WARMUP_TERM);
}

struct GmSkWarmupState {
    uint32_t frameId;
    // The child code of the latest warm-up row, or the one stepped to when that row ended.
    uint32_t code;
    int32_t depth;
};

struct GmSkMonitorState {
    uint32_t frameId;
    // The manually selected agent, 0 for none. It is kept even when that agent has no group yet,
    // so a group made later knows whether to show itself.
    uint32_t selected;
    int32_t depth;
};

struct GmSkGroupState {
    uint32_t frameId;
    uint32_t agentId;
    // The code of the running warm-up, which a finish or an end looks up.
    uint32_t warmupCode;
    // The code the next instant use will take; it is stepped after use, unlike the warm-up code.
    uint32_t instantCode;
    int32_t depth;
};

// ---- The warm-up HUD

void SkWarmupEnd(GmSkWarmupState* s, unsigned rowMsg, float fade) {
    // No row is normal here: a start below the minimum length made none, yet its end is broadcast
    // all the same.
    const uint32_t row = FrameGetChild(s->frameId, s->code);
    if (!row) return;
    FrameSendMsg(row, rowMsg, 0, nullptr);
    FrameFadeOpacity(row, 1, 0, fade, SKMON_FADE_OUT);
    // Steps off the fading row, so a second end does not restart its fade. From a fresh state the
    // first start uses the second code of the range, its end moves to the third, and the next
    // start takes the fourth, wrapping at the term.
    s->code = GmSkillMonitorNextCode(s->code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
}

void SkWarmupUse(const FrameMsgHdr* hdr, GmSkWarmupState* s, uintptr_t msg) {
    const SkMonUse use = SkMonRead(hdr->msgId, msg);
    // Agent 0 is refused first, because without a controlled agent the comparison would be 0 with
    // 0 and match.
    if (!use.agent || use.agent != GmSkCallsGet().controlledAgent()) return;
    switch (hdr->msgId) {
    case GM_SKILL_USE_STARTED: {
        // Uses shorter than the minimum get no row; one of exactly the minimum does.
        if (use.seconds < GM_SKILL_WARMUP_MIN_SECONDS) return;
        s->code = GmSkillMonitorNextCode(s->code, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
        // Why: a code the wrap brings back may still hold a row fading out; the new use takes its place.
        if (const uint32_t old = FrameGetChild(s->frameId, s->code)) FrameDestroy(old);
        const uint32_t row = FrameCreate(s->frameId, SKMON_WARMUP_ROW_STYLE, s->code, GmCtlSkillProgressProc, 0, nullptr);
        FrameSendMsg(row, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, use.skill, nullptr);
        FrameSendMsg(row, GM_CTL_SKILL_PROGRESS_MSG_START, (uintptr_t)&use.seconds, nullptr);
        // A newer row goes in front of the older ones still fading, since all rows share the same
        // rectangle.
        FrameSetDepthLayer(row, ++s->depth);
        FrameFadeOpacity(row, 0, 1, SKMON_WARMUP_FADE_IN, FRAME_FADE_FROM_SOURCE);
        FrameInvalidateLayout(s->frameId);
        break;
    }
    case GM_SKILL_USE_FINISHED:
        SkWarmupEnd(s, GM_CTL_SKILL_PROGRESS_MSG_FINISH, SKMON_WARMUP_FINISH_FADE);
        break;
    case GM_SKILL_USE_ENDED:
        SkWarmupEnd(s, GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT, SKMON_WARMUP_INTERRUPT_FADE);
        break;
    default:
        break;
    }
}

// Each child gets the whole frame, so the children lie on top of each other; opacity and depth
// decide what is seen.
void SkMonFillChildren(uint32_t frameId, float w, float h) {
    for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child))
        FrameSetRect(child, {0, 0}, {w, h});
}

// ---- The monitor

void SkMonitorUse(const FrameMsgHdr* hdr, GmSkMonitorState* s, uintptr_t msg) {
    // Only the agent is read here, as the first word of both records; the group decodes the rest.
    const uint32_t agent = *(const uint32_t*)msg;
    if (!agent || agent >= SKMON_AGENT_TERM) {
        // Why logged, not asserted: the agent comes from server data.
        LogMsg(LOG_ERROR, "GmSkillMonitorProc: skill use of agent %u outside the monitor's range; dropped", agent);
        return;
    }
    uint32_t group = FrameGetChild(s->frameId, CHILD_MONITOR_FIRST + agent);
    // A group is made for agents that are not selected too, with opacity 0. Its rows run on
    // unseen, so selecting the agent later shows a use already under way.
    if (!group) {
        group = FrameCreate(s->frameId, SKMON_GROUP_STYLE, CHILD_MONITOR_FIRST + agent, GmSkillMonitorGroupProc, agent,
                            nullptr);
        if (agent != s->selected) FrameSetOpacity(group, 0);
        else FrameSetDepthLayer(group, ++s->depth);
        FrameInvalidateLayout(s->frameId);
    }
    // Passed on after the group exists, so the use that caused its creation also becomes its first
    // row.
    FrameSendMsg(group, hdr->msgId, msg, nullptr);
}

void SkMonitorSelect(GmSkMonitorState* s, uint32_t manual) {
    if (manual >= SKMON_AGENT_TERM) {
        LogMsg(LOG_ERROR, "GmSkillMonitorProc: selected agent %u outside the monitor's range; ignored", manual);
        return;
    }
    // A repeated selection must not restart the fade of a group already shown.
    if (manual == s->selected) return;
    if (s->selected)
        if (const uint32_t old = FrameGetChild(s->frameId, CHILD_MONITOR_FIRST + s->selected))
            FrameFadeOpacity(old, 1, 0, SKMON_SELECT_FADE, 0);
    if (manual)
        if (const uint32_t now = FrameGetChild(s->frameId, CHILD_MONITOR_FIRST + manual)) {
            // The old group above fades without the destroy flag, because it keeps collecting rows
            // for a later selection.
            FrameFadeOpacity(now, 0, 1, SKMON_SELECT_FADE, FRAME_FADE_FROM_SOURCE);
            FrameSetDepthLayer(now, ++s->depth);
        }
    s->selected = manual;
}

// ---- The group

void SkGroupRow(GmSkGroupState* s, uint32_t code, uint32_t skill, float seconds) {
    // One row per code: a row left from before the range wrapped is destroyed to make room.
    if (const uint32_t old = FrameGetChild(s->frameId, code)) FrameDestroy(old);
    const uint32_t row = FrameCreate(s->frameId, SKMON_GROUP_ROW_STYLE, code, GmCtlSkillProgressProc, 0, nullptr);
    FrameSendMsg(row, GM_CTL_SKILL_PROGRESS_MSG_SET_SKILL, skill, nullptr);
    // Instant uses arrive with 0 seconds and show a full bar at once; so does a start whose time
    // was read as 0.
    if (seconds > 0) FrameSendMsg(row, GM_CTL_SKILL_PROGRESS_MSG_START, (uintptr_t)&seconds, nullptr);
    else FrameSendMsg(row, GM_CTL_SKILL_PROGRESS_MSG_FINISH_FULL, 0, nullptr);
    FrameFadeOpacity(row, 0, 1, SKMON_ROW_FADE_IN, FRAME_FADE_FROM_SOURCE);
    // The timer bears the row's child code, so its handler knows which row to fade. A use of 2
    // seconds fades after 2 plus the linger time, an instant one after the linger time alone.
    FrameSetTimer(s->frameId, code, seconds + GM_SKILL_MONITOR_ROW_LINGER);
    FrameSetDepthLayer(row, ++s->depth);
    FrameInvalidateLayout(s->frameId);
}

void SkGroupUse(const FrameMsgHdr* hdr, GmSkGroupState* s, uintptr_t msg) {
    const SkMonUse use = SkMonRead(hdr->msgId, msg);
    // Finishes and ends are broadcast to all groups, so each must pick out its own agent's.
    if (use.agent != s->agentId) return;
    if (!use.skill) {
        LogMsg(LOG_ERROR, "GmSkillMonitorGroupProc: use %#x of agent %u names no skill; dropped", hdr->msgId, use.agent);
        return;
    }
    const GmSkCalls& calls = GmSkCallsGet();
    switch (hdr->msgId) {
    case GM_SKILL_USE_STARTED:
        // Steps only if the last warm-up's row still stands, so that this row can live out its
        // time beside the new one.
        if (FrameGetChild(s->frameId, s->warmupCode))
            s->warmupCode = GmSkillMonitorNextCode(s->warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
        SkGroupRow(s, s->warmupCode, use.skill, use.seconds);
        break;
    case GM_SKILL_USE_INSTANT:
        SkGroupRow(s, s->instantCode, use.skill, 0);
        s->instantCode = GmSkillMonitorNextCode(s->instantCode, CHILD_FAST_BOOST_FIRST, CHILD_FAST_BOOST_TERM);
        break;
    case GM_SKILL_USE_FINISHED:
    case GM_SKILL_USE_ENDED:
        // The row is only told how it ended; the timer set in SkGroupRow fades it. Stepping the
        // code afterwards keeps a second end from reaching the same row.
        if (const uint32_t row = FrameGetChild(s->frameId, s->warmupCode)) {
            FrameSendMsg(row, hdr->msgId == GM_SKILL_USE_FINISHED ? GM_CTL_SKILL_PROGRESS_MSG_FINISH
                                                                   : GM_CTL_SKILL_PROGRESS_MSG_INTERRUPT,
                         0, nullptr);
            s->warmupCode = GmSkillMonitorNextCode(s->warmupCode, CHILD_WARMUP_FIRST, CHILD_WARMUP_TERM);
        }
        break;
    default:
        return;
    }
    // Only uses by the current target, manual or automatic, are noted for the help guide. Unknown
    // messages have returned above.
    if (use.agent == calls.selectTarget()) calls.noteSkill(use.skill);
}

void SkGroupLayout(uint32_t frameId, float w, float h) {
    // Instant rows are shifted by half the smaller side so that they do not cover the warm-up
    // rows. In a group of 200 by 40, m is 40: instant rows go to {20, -20} and warm-up rows to {0,
    // 0}, both at full size.
    const float m = std::min(w, h);
    for (uint32_t child = FrameGetRelated(frameId, FRAME_REL_CHILD_FIRST, 0); child;
         child = FrameGetRelated(frameId, FRAME_REL_CHILD_NEXT, child)) {
        const uint32_t code = FrameGetChildCode(child);
        if (CHILD_FAST_BOOST_FIRST <= code && code < CHILD_FAST_BOOST_TERM) FrameSetRect(child, {m / 2, -m / 2}, {w, h});
        else if (CHILD_WARMUP_FIRST <= code && code < CHILD_WARMUP_TERM) FrameSetRect(child, {0, 0}, {w, h});
    }
}

} // namespace

// Steps through first up to but not including term. With first 10 and term 13, code 11 gives 12,
// 12 wraps to 10, and codes outside the range such as 5 or 20 also give 10.
uint32_t GmSkillMonitorNextCode(uint32_t code, uint32_t first, uint32_t term) {
    return code + 1 >= term || code < first ? first : code + 1;
}

int32_t GmSkillWarmupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    // The state lives behind hdr->param: it is null until create stores it and again after
    // destroy, so the use messages test it.
    GmSkWarmupState* s = hdr->param ? (GmSkWarmupState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE:
        if (s) ASSERT_TEXT("!*hdr.param");
        *hdr->param = (uintptr_t) new GmSkWarmupState{hdr->frameId, CHILD_FAST_BOOST_FIRST, 0};
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
        for (unsigned id : {GM_SKILL_USE_FINISHED, GM_SKILL_USE_ENDED, GM_SKILL_USE_STARTED})
            FrameSubscribeMsg(hdr->frameId, id);
        break;
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr->param = 0;
        break;
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        // A row whose bar has run out fades by itself, without waiting for the finish broadcast.
        if (n.notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_ENDED && CHILD_FAST_BOOST_FIRST <= n.childCode &&
            n.childCode < CHILD_FAST_BOOST_TERM)
            FrameFadeOpacity(n.childId, 1, 0, SKMON_WARMUP_FINISH_FADE, SKMON_FADE_OUT);
        break;
    }
    case FRAME_MSG_LAYOUT:
        SkMonFillChildren(hdr->frameId, ((const FrameMsgLayout*)msg)->width, ((const FrameMsgLayout*)msg)->height);
        break;
    case FRAME_MSG_MEASURE: {
        const FrameMsgMeasure& m = *(const FrameMsgMeasure*)msg;
        // The height is 8 percent of the width, limited by the offered height if there is one, and
        // at least 20. Width 500 gives 40, or 30 if only 30 is offered; width 100 gives 8, raised
        // to 20. The minimum wins over a smaller offer.
        const float h = m.height > 0 ? std::min(m.height, m.width * SKMON_WARMUP_HEIGHT_SHARE) : m.width * SKMON_WARMUP_HEIGHT_SHARE;
        *m.result = {m.width, std::max(h, SKMON_WARMUP_MIN_HEIGHT)};
        // Returns without the base procedure, so the size written here stands.
        return 0;
    }
    case GM_SKILL_USE_FINISHED:
    case GM_SKILL_USE_ENDED:
    case GM_SKILL_USE_STARTED:
        if (s && msg) SkWarmupUse(hdr, s, msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmSkillMonitorProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    GmSkMonitorState* s = hdr->param ? (GmSkMonitorState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        if (s) ASSERT_TEXT("!*hdr.param");
        // Asked for once here, since a selection made before this frame existed is not announced
        // to it again; later changes come by AV_MSG_SELECT.
        uint32_t selected = GmSkCallsGet().selectManual();
        if (selected >= SKMON_AGENT_TERM) selected = 0;
        *hdr->param = (uintptr_t) new GmSkMonitorState{hdr->frameId, selected, 0};
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
        for (unsigned id : {(unsigned)AV_MSG_CHAR_REMOVED, (unsigned)AV_MSG_SELECT, (unsigned)GM_SKILL_USE_INSTANT,
                            (unsigned)GM_SKILL_USE_STARTED})
            FrameSubscribeMsg(hdr->frameId, id);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr->param = 0;
        break;
    case FRAME_MSG_LAYOUT:
        SkMonFillChildren(hdr->frameId, ((const FrameMsgLayout*)msg)->width, ((const FrameMsgLayout*)msg)->height);
        break;
    case GM_SKILL_USE_INSTANT:
    case GM_SKILL_USE_STARTED:
        if (s && msg) SkMonitorUse(hdr, s, msg);
        break;
    case AV_MSG_SELECT:
        if (s && msg) SkMonitorSelect(s, ((const AvMsgSelect*)msg)->manualId);
        break;
    case AV_MSG_CHAR_REMOVED:
        if (s && msg) {
            const uint32_t agent = *(const uint32_t*)msg;
            if (agent >= SKMON_AGENT_TERM) {
                LogMsg(LOG_ERROR, "GmSkillMonitorProc: removed agent %u outside the monitor's range; ignored", agent);
            } else if (const uint32_t group = agent ? FrameGetChild(hdr->frameId, CHILD_MONITOR_FIRST + agent) : 0) {
                // The rows are children of the group and go with it.
                FrameDestroy(group);
            }
        }
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}

int32_t GmSkillMonitorGroupProc(const FrameMsgHdr* hdr, uintptr_t msg, void* result) {
    GmSkGroupState* s = hdr->param ? (GmSkGroupState*)*hdr->param : nullptr;
    switch (hdr->msgId) {
    case FRAME_MSG_CREATE: {
        if (s) ASSERT_TEXT("!*hdr.param");
        // The create message points to a word holding the parameter, here the agent id given by
        // SkMonitorUse.
        const uint32_t agent = (uint32_t) * (const uintptr_t*)msg;
        if (!agent) ASSERT_TEXT("m_agentId");
        // Asserted rather than logged: SkMonitorUse has already dropped agents outside the range,
        // so a bad id here is a caller's mistake and not bad server data.
        if (agent >= SKMON_AGENT_TERM) ASSERT_TEXT("agentId < (CHILD_MONITOR_TERM - CHILD_MONITOR_FIRST)");
        *hdr->param =
            (uintptr_t) new GmSkGroupState{hdr->frameId, agent, CHILD_WARMUP_FIRST, CHILD_FAST_BOOST_FIRST, 0};
        FrameSetMouseMask(hdr->frameId, 0, 0xFFFFFFFF);
        // Why only the ends: the monitor hands its group every start and instant use itself; a subscription
        // to those too would make each such use twice.
        FrameSubscribeMsg(hdr->frameId, GM_SKILL_USE_FINISHED);
        FrameSubscribeMsg(hdr->frameId, GM_SKILL_USE_ENDED);
        break;
    }
    case FRAME_MSG_DESTROY:
        delete s;
        *hdr->param = 0;
        break;
    case FRAME_MSG_TIMER: {
        const uint32_t code = ((const FrameMsgTimer*)msg)->code;
        if (!SkMonInRows(code)) ASSERT_TEXT("((CHILD_FAST_BOOST_FIRST <= childCode) && (childCode < CHILD_FAST_BOOST_TERM)) || "
                                            "((CHILD_WARMUP_FIRST <= childCode) && (childCode < CHILD_WARMUP_TERM))");
        // Why no assertion on the row: a newer use at the same code may have replaced it, or it was ended.
        if (const uint32_t row = FrameGetChild(hdr->frameId, code)) FrameFadeOpacity(row, 1, 0, SKMON_ROW_FADE_OUT, FRAME_FADE_DESTROY);
        break;
    }
    case FRAME_MSG_NOTIFY: {
        const FrameNotifyRecord& n = *(const FrameNotifyRecord*)msg;
        if (s && n.notifyId == GM_CTL_SKILL_PROGRESS_NOTIFY_CLICK && n.wparam == 0 && GmSkCallsGet().keyAction148Held()) {
            // Stays 0 if the row names no skill, and then no command is sent.
            uint32_t skill = 0;
            FrameSendMsg(n.childId, GM_CTL_SKILL_PROGRESS_MSG_GET_SKILL, 0, &skill);
            if (skill) GmSkCallsGet().sendMsg36(s->agentId, skill);
        }
        break;
    }
    case FRAME_MSG_LAYOUT:
        SkGroupLayout(hdr->frameId, ((const FrameMsgLayout*)msg)->width, ((const FrameMsgLayout*)msg)->height);
        break;
    case GM_SKILL_USE_FINISHED:
    case GM_SKILL_USE_INSTANT:
    case GM_SKILL_USE_ENDED:
    case GM_SKILL_USE_STARTED:
        if (s && msg) SkGroupUse(hdr, s, msg);
        break;
    default:
        break;
    }
    return FrameCallBaseProc(hdr, msg, result);
}
