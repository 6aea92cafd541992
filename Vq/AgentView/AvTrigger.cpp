// AvTrigger.cpp: the trigger clock and queue, and the pools of triggers and of the character views' action
// and effect records.
#include "Vq/AgentView/AvTrigger.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Pool.h"
#include "Vq/AgentView/AvAgent.h"
#include "Vq/AgentView/AvManager.h"

#include <cmath>
#include <cstring>
#include <new>

using IAgentView::ActionChar;
using IAgentView::CTrigger;
using IAgentView::EffectChar;

namespace {

// The queue orders triggers that live in the triggers pool. The clock is a double so that many
// small frame times add up well, while fire times are floats. recordsLive counts actions and
// effects together.
struct AvTriggerState {
    double clock = 0;
    TPriQ<CTrigger> queue{AV_TRIGGER_PRIORITY_OFFSET};
    TPool<CTrigger> triggers;
    TPool<ActionChar> actions;
    TPool<EffectChar> effects;
    unsigned recordsLive = 0;
};
AvTriggerState s_trigger;

// The queue's key of a fire time: the bits of a float that is not below 0 grow with its value, and any two
// of them lie less than 2^31 apart, as the queue's signed comparison needs. Earlier times (a negative
// delay) are due at once and share key 0.
uint32_t AvTriggerKey(float fireTime) {
    // 1 s gives 0x3F800000 and 2 s gives 0x40000000; +infinity gives 0x7F800000, behind all finite
    // times.
    if (!(fireTime > 0)) return 0;
    uint32_t bits;
    memcpy(&bits, &fireTime, sizeof bits);
    return bits;
}

CTrigger* AvTriggerMake(int32_t type, float delay, uintptr_t data, void* object, uint32_t agentId,
                        FAvTriggerProc callback, const char* caller) {
    if (std::isnan(delay)) {
        LogMsg(LOG_ERROR, "%s: trigger %d with a delay that is not a number, fired at once", caller, type);
        delay = 0;
    }
    CTrigger* trigger = new (s_trigger.triggers.New()) CTrigger;
    // At clock 3 a delay of -5 gives -2, which is due at the next advance.
    trigger->m_fireTime = (float)s_trigger.clock + delay;
    trigger->m_agentId = agentId;
    trigger->m_callback = callback;
    trigger->m_data = data;
    trigger->m_object = object;
    trigger->m_type = type;
    // Set before Add, so that the queue can place the trigger by its fire time.
    trigger->m_priority.Set(AvTriggerKey(trigger->m_fireTime));
    s_trigger.queue.Add(trigger);
    return trigger;
}

// The destructor is called by hand because the trigger was constructed in pool memory; it frees
// the actions and leaves the lists before the memory goes back.
void AvTriggerFree(CTrigger* trigger) {
    trigger->~CTrigger();
    s_trigger.triggers.Delete(trigger);
}

void AvTriggerFire(CTrigger* trigger) {
    // Tells AvTriggerRelease, when the handler calls it on this trigger, to detach only; the
    // trigger is then freed once, below.
    trigger->m_firing = 1;
    if (trigger->m_agentId) {
        // Without a view for the agent the trigger is dropped undelivered, and still freed.
        if (IAgentView::CAgent* view = ManagerFindAgent(trigger->m_agentId)) view->OnTrigger(trigger);
    } else if (trigger->m_callback) {
        trigger->m_callback(trigger);
    }
    AvTriggerDetach(trigger);
    AvTriggerFree(trigger);
}

} // namespace

namespace IAgentView {

CTrigger::CTrigger() {
    m_actions.SetLinkOffset(AV_ACTION_TRIGGER_LINK_OFFSET);
}

// AvActionCharDelete unlinks the action from m_actions, so each pass finds a new head and the loop
// ends.
CTrigger::~CTrigger() {
    while (ActionChar* action = m_actions.Head()) AvActionCharDelete(action);
    // m_ownerLink and m_priority leave their list and queue as members.
}

} // namespace IAgentView

// ---- Triggers

CTrigger* AvTriggerCreateForAgent(int32_t type, float delay, uintptr_t data, void* object, uint32_t agentId) {
    // With agent id 0 there is neither a view nor a callback, so such a trigger expires without
    // effect.
    return AvTriggerMake(type, delay, data, object, agentId, nullptr, __func__);
}

CTrigger* AvTriggerCreate(int32_t type, float delay, uintptr_t data, void* object, FAvTriggerProc callback) {
    return AvTriggerMake(type, delay, data, object, 0, callback, __func__);
}

void AvTriggerFireNow(CTrigger* trigger) {
    ASSERT(trigger && !trigger->m_firing);
    AvTriggerFire(trigger);
}

void AvTriggerRelease(CTrigger* trigger) {
    ASSERT(trigger);
    AvTriggerDetach(trigger);
    if (!trigger->m_firing) AvTriggerFree(trigger);
}

void AvTriggerDetach(CTrigger* trigger) {
    ASSERT(trigger);
    // The position is asked for at this moment, since other triggers added or removed may have
    // moved this one within the queue.
    if (trigger->m_priority.IsLinked()) s_trigger.queue.Remove(trigger->m_priority.Position());
    trigger->m_ownerLink.Unlink();
}

void AvTriggerAdvance(double elapsedSeconds) {
    s_trigger.clock += elapsedSeconds;
    const float now = (float)s_trigger.clock;
    // The root is read again on each pass because a handler may add or cancel triggers. A handler
    // that renews its trigger needs a delay that takes it past now, or this loop does not end.
    while (CTrigger* first = s_trigger.queue.Root()) {
        if (!(first->m_fireTime <= now)) break;
        AvTriggerFire(first);
    }
}

// Queued triggers keep their fire times, which then count from the new 0.
void AvTriggerResetClock() {
    s_trigger.clock = 0;
}

double AvTriggerGetClock() {
    return s_trigger.clock;
}

unsigned AvTriggerQueueCount() {
    return s_trigger.queue.Count();
}

// Triggers are freed without being delivered. Their actions go back to the action pool, so this
// must run before AvCharRecordPoolsClear.
void AvTriggerShutdown() {
    while (CTrigger* first = s_trigger.queue.Root()) {
        s_trigger.queue.Remove(0);
        AvTriggerFree(first);
    }
    s_trigger.triggers.Clear();
    s_trigger.queue.Clear();
}

// ---- Action and effect records

ActionChar* AvActionCharNew() {
    // The empty parentheses do the zeroing; without them code and m_data would hold whatever the
    // pool memory held.
    ActionChar* action = new (s_trigger.actions.New()) ActionChar(); // code and data zeroed
    action->m_subList.SetLinkOffset(AV_ACTION_SUB_LINK_OFFSET);
    ++s_trigger.recordsLive;
    return action;
}

void AvActionCharDelete(ActionChar* action) {
    ASSERT(action);
    // The members of the sub-list are only unlinked, not deleted; they remain live records that
    // someone else must delete.
    action->m_subList.UnlinkAll();
    action->m_link.Unlink();
    action->m_triggerLink.Unlink();
    action->m_subLink.Unlink();
    action->~ActionChar();
    s_trigger.actions.Delete(action);
    --s_trigger.recordsLive;
}

EffectChar* AvEffectCharNew() {
    EffectChar* effect = new (s_trigger.effects.New()) EffectChar(); // data zeroed
    ++s_trigger.recordsLive;
    return effect;
}

void AvEffectCharDelete(EffectChar* effect) {
    ASSERT(effect);
    effect->m_link.Unlink();
    effect->m_link2.Unlink();
    effect->~EffectChar();
    s_trigger.effects.Delete(effect);
    --s_trigger.recordsLive;
}

unsigned AvCharRecordLiveCount() {
    return s_trigger.recordsLive;
}

void AvCharRecordPoolsClear() {
    s_trigger.actions.Clear();
    s_trigger.effects.Clear();
    // A record deleted after this would take the unsigned count below 0 and wrap it.
    s_trigger.recordsLive = 0;
}
