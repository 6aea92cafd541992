// FrameTimer.cpp: one-shot frame timers counted in the raw time steps of rendered passes, and the walk that
// fires them.
#include "Engine/Frame/FrameLocal.h"

#include "Base/Rtl/Pool.h"

#include <cmath>

// One timer, or a marker that keeps a walk's place in a timer list.
struct FrameTimerNode {
    uint32_t code;
    float period; // seconds; +infinity for a marker
    float elapsed;
    uint32_t countedIn; // the walk that last counted it
    uint32_t setIn;     // the walk during which it was set, 0 when set outside a walk
    TLink<FrameTimerNode> link;
};

namespace {

TPool<FrameTimerNode> s_nodePool;
TList<CFrameTimers> s_framesWithTimers(TIMERS_GLOBAL_LINK);
uint32_t s_walk = 0; // the walk running now, 0 between walks
uint32_t s_lastWalk = 0;

bool IsMarker(const FrameTimerNode* node) {
    return node->period == INFINITY;
}

void NodeRemove(CFrameTimers* timers, FrameTimerNode* node) {
    node->link.Unlink();
    if (!IsMarker(node)) {
        node->~FrameTimerNode();
        s_nodePool.Delete(node);
    }
    if (timers->m_list.Empty()) timers->m_globalLink.Unlink();
}

void FireDue(CFrameTimers* timers, float seconds) {
    CFrame* frame = FrameOf(timers);
    FrameTimerNode marker = {0, INFINITY, 0, 0, 0, {}};
    timers->m_list.LinkHead(&marker);
    while (FrameTimerNode* node = timers->m_list.Next(&marker)) {
        timers->m_list.Link(&marker, LIST_LINK_AFTER, node);
        // A frame that receives a timer during the walk comes round again: what was counted is not again.
        if (IsMarker(node) || node->countedIn == s_walk) continue;
        node->countedIn = s_walk;
        node->elapsed += seconds;
        // Why: a timer set during this walk waits for the next pass; one that sets itself again with 0
        // seconds from its own handler would otherwise fire for ever within the pass.
        if (node->setIn == s_walk || node->period > node->elapsed) continue;
        FrameMsgTimer record = {node->code, node->elapsed};
        NodeRemove(timers, node);
        FrameMsgSend(frame, FRAME_MSG_TIMER, (uintptr_t)&record, nullptr);
        // The frame went away with its timers: its part took the marker out.
        if (!marker.link.IsLinked()) return;
    }
    NodeRemove(timers, &marker);
}

} // namespace

CFrameTimers::CFrameTimers() {
    m_list.SetLinkOffset(offsetof(FrameTimerNode, link));
}

void CFrameTimers::Remove() {
    while (FrameTimerNode* node = m_list.Head()) NodeRemove(this, node);
    m_globalLink.Unlink();
}

void FrameTimersAdvance(float seconds) {
    if (++s_lastWalk == 0) ++s_lastWalk;
    s_walk = s_lastWalk;
    CFrameTimers marker;
    s_framesWithTimers.LinkHead(&marker);
    while (CFrameTimers* timers = s_framesWithTimers.Next(&marker)) {
        s_framesWithTimers.Link(&marker, LIST_LINK_AFTER, timers);
        FireDue(timers, seconds);
    }
    s_framesWithTimers.Unlink(&marker);
    s_walk = 0;
}

void FrameSetTimer(uint32_t frameId, uint32_t code, float seconds) {
    if (!frameId) ASSERT_TEXT("frameId");
    if (!(seconds >= 0)) ASSERT_TEXT("seconds >= 0");
    if (!(seconds < (float)HUGE_VAL)) ASSERT_TEXT("seconds < (float)HUGE_VAL");
    CFrame* frame = FrameFromId(frameId);
    FrameTimerNode* node = new (s_nodePool.New()) FrameTimerNode{code, seconds, 0, 0, s_walk, {}};
    frame->timers.m_list.LinkTail(node);
    s_framesWithTimers.LinkTail(&frame->timers);
}

void FrameKillTimer(uint32_t frameId, uint32_t code) {
    CFrame* frame = FrameArg(frameId);
    CFrameTimers& timers = frame->timers;
    for (FrameTimerNode* node = timers.m_list.Head(); node;) {
        FrameTimerNode* next = timers.m_list.Next(node);
        if (!IsMarker(node) && node->code == code) NodeRemove(&timers, node);
        node = next;
    }
}
