// AgCheck.cpp: the engine's consistency check over both worlds: agents at their ids, twins, timer links,
// listeners, track states and cell registrations.
#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Log.h"

#include <vector>

namespace {

// Returns false so that a failing check can log and leave in one return statement.
bool AgCheckFail(uint32_t world, uint32_t agent, const char* what) {
    LogMsg(LOG_ERROR, "AgCheckInvariants: world %u, agent %u: %s", world, agent, what);
    return false;
}

// Gives null both for a free id and for one past the array, where AgWorldAgent would assert; the
// walks below ask for such ids on purpose.
AgAgent* AgCheckAt(const AgContext* context, uint32_t world, uint32_t agent) {
    const TArray<AgAgent*>& array = context->world[world].agentArray;
    return agent < array.Count() ? array[agent] : nullptr;
}

// Half-open on both axes: x0 = 3, x1 = 5 holds columns 3 and 4, and a rectangle with x0 == x1
// holds nothing.
bool AgCheckRectHas(const AgCellRect& rect, int cx, int cy) {
    return cx >= rect.x0 && cx < rect.x1 && cy >= rect.y0 && cy < rect.y1;
}

// The object itself: its id and world, its timer link, and the cells it holds for where it is.
bool AgCheckAgent(const AgContext* context, uint32_t world, uint32_t id, const AgAgent& agent,
                  std::vector<bool>* heapSlots) {
    if (!id || agent.agent != id || agent.m_world != world)
        return AgCheckFail(world, id, "not at its own id");
    const AgTimerQueue& queue = context->world[world].timerQueue;
    if (agent.IsLinked()) {
        // The index must be proven below the heap's count before the next test uses it, because
        // heapSlots has exactly that many entries.
        if (agent.Queue() != &queue || agent.HeapIndex() >= queue.Count())
            return AgCheckFail(world, id, "linked to another queue or past its heap");
        if ((*heapSlots)[agent.HeapIndex()]) return AgCheckFail(world, id, "shares a heap slot");
        (*heapSlots)[agent.HeapIndex()] = true;
        // The signed difference survives clock wrap: a target of 5 against a time of 0xFFFFFFFB
        // gives +10, so it still counts as later.
        if (!AgTimeNotBefore(agent.GetTargetMs(), queue.GetTime()))
            return AgCheckFail(world, id, "scheduled before its world's time");
    } else if (agent.IsMoving() || agent.IsRotating()) {
        // A pending stop or rotation end is acted on when the timer fires, so an unlinked agent
        // would never finish it.
        return AgCheckFail(world, id, "moves or turns without a timer");
    }
    const bool inWorld = agent.IsInWorld() && !agent.IsDestroying();
    // An invisible agent gives up its body cells but keeps its view cells, so the two rectangles
    // are tested against different conditions.
    const bool holdsBody = inWorld && !(agent.m_flags & AGENT_FLAG_INVISIBLE);
    const AgCellRect& body = agent.cellRect;
    const AgCellRect& view = agent.viewCellRect;
    if (holdsBody != (body.x0 < body.x1 && body.y0 < body.y1)) return AgCheckFail(world, id, "body cells");
    if (inWorld != (view.x0 < view.x1 && view.y0 < view.y1)) return AgCheckFail(world, id, "view cells");
    return true;
}

// Every agent bit of every cell belongs to an agent whose stored rectangle holds the cell, and the reverse.
bool AgCheckCells(const AgContext* context, uint32_t world) {
    const AgCellMap& map = context->world[world].cellMap;
    const AgCellRect dims = map.Dims();
    TArray<uint32_t> bits;
    for (int cy = dims.y0; cy < dims.y1; ++cy) {
        for (int cx = dims.x0; cx < dims.x1; ++cx) {
            for (unsigned link = 0; link < AG_CELL_LINKS; ++link) {
                map.Collect(&bits, link, {(int8_t)cx, (int8_t)cy, (int8_t)(cx + 1), (int8_t)(cy + 1)});
                const TArray<AgAgent*>& array = context->world[world].agentArray;
                // Runs to the larger of the two bounds, so a stray bit past the agent array is
                // found too: with 40 entries and 2 words, ids up to 63 are tested.
                for (uint32_t id = 1; id < array.Count() || id < bits.Count() * 32; ++id) {
                    // Id 37 is bit 5 of word 1.
                    const bool bit = id / 32 < bits.Count() && (bits[id / 32] >> (id % 32) & 1);
                    const AgAgent* agent = AgCheckAt(context, world, id);
                    const bool held =
                        agent && AgCheckRectHas(link ? agent->viewCellRect : agent->cellRect, cx, cy);
                    if (bit != held) return AgCheckFail(world, id, "cell bits differ from its stored cells");
                }
            }
        }
    }
    return true;
}

bool AgCheckWorld(const AgContext* context, uint32_t world, uint32_t* objects) {
    const TArray<AgAgent*>& array = context->world[world].agentArray;
    std::vector<bool> heapSlots(context->world[world].timerQueue.Count(), false);
    for (uint32_t id = 0; id < array.Count(); ++id) {
        const AgAgent* agent = array[id];
        if (!agent) continue;
        ++*objects;
        if (!AgCheckAgent(context, world, id, *agent, &heapSlots)) return false;
        // XOR with 1 turns world 0 into 1 and back. As both worlds are walked, an object missing
        // on either side is caught.
        const AgAgent* twin = AgCheckAt(context, world ^ 1, id);
        if (!twin || twin->IsDestroying() != agent->IsDestroying()) return AgCheckFail(world, id, "no twin");
    }
    return AgCheckCells(context, world);
}

} // namespace

bool AgCheckInvariants(const AgContext* context) {
    // Summed over both worlds, since each object opens its own track state: three live ids count
    // as six.
    uint32_t objects = 0;
    for (uint32_t world = WORLD_SYNC; world < AG_WORLD_COUNT; ++world)
        if (!AgCheckWorld(context, world, &objects)) return false;
    const TArray<AgAgent*>& sync = context->world[WORLD_SYNC].agentArray;
    const TArray<AgListener>& listeners = context->notifyQueue.listeners;
    // World 0 is enough here, because the twin check has already matched the ids of both worlds.
    for (uint32_t id = 1; id < sync.Count(); ++id)
        if (sync[id] && (id >= listeners.Count() || !listeners[id].func))
            return AgCheckFail(WORLD_SYNC, id, "no listener");
    if (objects != context->tracks.m_agentCount) return AgCheckFail(WORLD_SYNC, 0, "track states differ");
    return true;
}
