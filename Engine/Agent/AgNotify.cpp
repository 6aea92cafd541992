// AgNotify.cpp: the agents' listeners and the double notification queue that lets a listener call back into
// the engine: what it causes is queued and delivered at the next fixed point.
#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Assert.h"

namespace {

// The listener object of an agent id, null past the table.
void* AgNotifyObject(const AgContext* context, uint32_t agent) {
    const TArray<AgListener>& listeners = context->notifyQueue.listeners;
    return agent < listeners.Count() ? listeners[agent].object : nullptr;
}

void AgNotifyFreeAgent(AgContext* context, uint32_t agent) {
    for (uint32_t world = WORLD_SYNC; world < AG_WORLD_COUNT; ++world) {
        AgAgent* agentPtr = AgWorldAgent(context, world, agent);
        ASSERT(agentPtr);
        delete agentPtr; // clears its array entry
    }
}

void AgNotifyDeliverQueue(AgContext* context, unsigned index) {
    TArray<AgNotifyRecord>& queue = context->notifyQueue.queue[index];
    // Why: listeners post into the other queue only, so this one neither grows nor moves while it is walked.
    for (unsigned i = 0; i < queue.Count(); ++i) {
        const AgNotifyRecord record = queue[i];
        record.func(&record.n);
        if (record.n.code == NOTIFY_DESTROY) AgNotifyFreeAgent(context, record.n.agent);
    }
    queue.Trim(0);
}

} // namespace

void AgNotifyRegister(AgContext* context, uint32_t agent, FAgentNotify func, void* object) {
    ASSERT(agent);
    ASSERT(func);
    TArray<AgListener>& listeners = context->notifyQueue.listeners;
    const unsigned count = listeners.Count();
    if (agent >= count) {
        listeners.SetCount(agent + 1);
        for (unsigned id = count; id <= agent; ++id) listeners[id] = {nullptr, nullptr};
    }
    listeners[agent] = {func, object};
}

void AgNotifyUnregister(AgContext* context, uint32_t agent) {
    ASSERT(agent);
    context->notifyQueue.listeners[agent] = {nullptr, nullptr};
}

void AgNotifyPost(AgContext* context, uint32_t code, const AgAgent* target, const AgAgent* other,
                  uint32_t value) {
    ASSERT(target);
    // The world-0 objects decide, whichever world posts.
    const AgAgent* syncTarget = AgWorldAgent(context, WORLD_SYNC, target->agent);
    const AgAgent* syncOther = other ? AgWorldAgent(context, WORLD_SYNC, other->agent) : nullptr;
    ASSERT(syncTarget);
    if (syncTarget->IsDestroying() || (syncOther && syncOther->IsDestroying())) return;
    const AgListener& entry = context->notifyQueue.listeners[target->agent];
    ASSERT(entry.func);
    AgNotifyRecord record;
    record.func = entry.func;
    record.n = {code,
                target->agent,
                syncTarget->agentDef,
                entry.object,
                syncOther ? syncOther->agent : 0,
                syncOther ? syncOther->agentDef : 0,
                syncOther ? AgNotifyObject(context, syncOther->agent) : nullptr,
                value};
    AgNotifyQueue& notify = context->notifyQueue;
    notify.queue[notify.current].Add(record);
}

void AgNotifyDeliver(AgContext* context) {
    AgNotifyQueue& notify = context->notifyQueue;
    // Pass 1: what the previous delivery's second pass posted.
    AgNotifyDeliverQueue(context, notify.current ^ 1);
    // Pass 2: what was posted since, the first pass's posts among them.
    if (notify.queue[notify.current].Count()) {
        notify.current ^= 1;
        AgNotifyDeliverQueue(context, notify.current ^ 1);
    }
    // The second pass's posts go first at the next delivery.
    if (notify.queue[notify.current].Count()) notify.current ^= 1;
}
