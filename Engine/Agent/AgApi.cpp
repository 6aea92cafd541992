// AgApi.cpp: the agent context in its property slot, the definitions, the world rectangle, the time step,
// the clearing of all agents, and the query and command API on the shown world.
#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Prop.h"

#include <cmath>

namespace {

void* AgApiCreateSlot() {
    return AgContextCreate();
}
void AgApiDestroySlot(void* object) {
    AgContextDestroy(static_cast<AgContext*>(object));
}

// Initialised for its side effects: the comma expression registers how the context slot is created
// and destroyed.
[[maybe_unused]] const unsigned s_agApiSlot = (PropRegisterCreate(PROP_SLOT_AGENT, AgApiCreateSlot),
                                               PropRegisterDestroy(PROP_SLOT_AGENT, AgApiDestroySlot));

void AgApiDeliver(void* param) {
    AgNotifyDeliver(static_cast<AgContext*>(param));
}
bool AgApiDeferredPending(void* param) {
    return !static_cast<AgContext*>(param)->updateQueue.IsEmpty();
}
void AgApiRunDeferred(void*) {
    // Why: nothing in this client appends a deferred update, so a pending one is a broken invariant.
    ASSERT_TEXT("context->updateQueue.IsEmpty()");
}

// One signed-byte cell bound from a world coordinate; clamped (and reported) when the map is too large.
int8_t AgApiCellBound(float coordinate, int extra, bool* clamped) {
    // extra is 1 for the upper edges: an edge at 2.3 cells gives 2 + 1 = 3, while a lower edge at
    // -2.3 gives -3. The range test also catches NaN, which comes out as -128.
    const float bound = std::floor(coordinate / AG_CELL_SIZE) + (float)extra;
    // Why: cell rectangles are signed bytes; a larger map must not wrap around into the opposite cells.
    if (!(bound >= -128.0f && bound <= 127.0f)) {
        *clamped = true;
        return bound > 0 ? 127 : -128;
    }
    return (int8_t)bound;
}

// The world-1 object of an id; a missing one is the caller's mistake.
AgAgent* AgApiAsync(uint32_t agentId) {
    // Callers must pass an id that exists; AgentExists is the query for ids that may not.
    AgAgent* ptr = AgWorldAgent(AgContextGet(), WORLD_ASYNC, agentId);
    ASSERT(ptr);
    return ptr;
}

} // namespace

AgContext* AgContextCreate() {
    AgContext* context = new AgContext();
    context->scratchA.SetChunk(64);
    context->scratchB.SetChunk(64);
    context->updateQueue.m_updateArray.SetChunk(256);
    context->notifyQueue.listeners.SetChunk(21);
    context->notifyQueue.queue[0].SetChunk(7);
    context->notifyQueue.queue[1].SetChunk(7);
    context->tracks.states.SetChunk(9);
    const AgTimerHooks hooks = {AgApiDeliver, AgApiDeferredPending, AgApiRunDeferred, context};
    for (AgWorld& world : context->world) {
        world.agentArray.SetChunk(64);
        world.timerQueue.SetHooks(hooks);
    }
    return context;
}

void AgContextDestroy(AgContext* context) {
    if (!context) return;
    // Why: a context that ends without AgentClearAll (the shut-down runs it) still frees its objects, but
    // quietly: the modules whose listeners would hear of it are gone by now (their slots end first).
    for (AgWorld& world : context->world) {
        // Walks down from the last id and ends after 1, leaving out id 0: with 5 slots it visits
        // 4, 3, 2, 1, and an empty array ends at the first test.
        for (unsigned id = world.agentArray.Count(); id-- > 1;) {
            AgAgent* ptr = world.agentArray[id];
            if (!ptr) continue;
            // Sets by hand the flags that the destructor asserts, instead of calling Destroy,
            // which would post a notice and touch the cells. The destructor looks up its array
            // through AgContextGet, so the slot must still yield this context.
            ptr->m_flags = (ptr->m_flags | INTERNAL_FLAG_DESTROYING) & ~INTERNAL_FLAG_IN_WORLD;
            delete ptr;
        }
    }
    delete context;
}

AgContext* AgContextGet() {
    AgContext* context = static_cast<AgContext*>(PropGetSlot(PROP_SLOT_AGENT));
    if (!context) {
        // The default context runs no creators; its agent context is made on first use.
        context = AgContextCreate();
        PropSetSlot(PROP_SLOT_AGENT, context);
    }
    return context;
}

AgAgent* AgWorldAgent(AgContext* context, uint32_t world, uint32_t agentId) {
    // Indexes directly: the id must be below the array's count. A null result means that the world
    // has no such agent.
    return context->world[world].agentArray[agentId];
}

void AgentRegisterDef(uint32_t agentDef, FAgentClassFactory classFactoryFunc) {
    // Must run before Create makes a sync agent of this definition, which asserts the factory.
    // Definition 0 is refused. UpdateCells adds half of the spacing to the agent's bounding
    // radius.
    ASSERT(agentDef);
    ASSERT(agentDef < AGENT_MAX_DEF_COUNT);
    AgDef& def = AgContextGet()->def[agentDef];
    def.classFactoryFunc = classFactoryFunc;
    def.spacing = AGENT_SPACING;
}

void AgSetGameConn(MsgConn* conn) {
    AgContextGet()->tracks.conn = conn;
}

MsgConn* AgGetGameConn() {
    return AgContextGet()->tracks.conn;
}

void AgentSetWorldRect(const MathRect& rect) {
    AgContext* context = AgContextGet();
    // PositionAt clamps moving agents to this padded rectangle; the cell bounds derived from it
    // may be clamped further on a large map, so the two can differ.
    const MathRect dims = {rect.x0 - AG_WORLD_PAD, rect.y0 - AG_WORLD_PAD, rect.x1 + AG_WORLD_PAD,
                           rect.y1 + AG_WORLD_PAD};
    context->worldDims = dims;
    bool clamped = false;
    const AgCellRect cells = {AgApiCellBound(dims.x0, 0, &clamped), AgApiCellBound(dims.y0, 0, &clamped),
                              AgApiCellBound(dims.x1, 1, &clamped), AgApiCellBound(dims.y1, 1, &clamped)};
    if (clamped)
        LogMsg(LOG_ERROR, "AgentSetWorldRect: the world {%g, %g, %g, %g} exceeds cells -128..127; clamped",
               (double)rect.x0, (double)rect.y0, (double)rect.x1, (double)rect.y1);
    for (AgWorld& world : context->world) world.cellMap.SetDims(cells);
}

bool AgWorldContains(float x, float y) {
    AgContext* context = AgContextGet();
    const MathRect& dims = context->worldDims;
    // Both tests are needed, since the cell rectangle may cover less than worldDims. Written as a
    // negation so that NaN counts as outside.
    if (!(x >= dims.x0 && x <= dims.x1 && y >= dims.y0 && y <= dims.y1)) return false;
    return context->world[WORLD_SYNC].cellMap.Contains(x, y);
}

void AgentDisableSyncCheck() {
    AgContextGet()->syncCheckDisabled = 1;
}

void AgentSetPathOutOfSync() {
    AgContextGet()->pathOutOfSync = 1;
}

uint32_t AgentIsPathOutOfSync() {
    return AgContextGet()->pathOutOfSync;
}

bool AgSyncCheckDisabled() {
    return AgContextGet()->syncCheckDisabled != 0;
}

int32_t AgentUpdate(uint32_t elapsedMs) {
    ASSERT((int)elapsedMs >= 0);
    AgContext* context = AgContextGet();
    // Given by pointer, so the step may be changed before the async queue advances by it.
    // AgTrackRun comes before that advance, so what the tracks do is in place when the shown
    // world's timers fire.
    AgTrackClockStep(context, &elapsedMs);
    AgTrackRun(context);
    context->world[WORLD_ASYNC].timerQueue.Advance(elapsedMs);
    return -1;
}

void AgentClearAll(uint32_t flushFirst) {
    // Destroy only marks the agents. With flushFirst, one zero-length update runs before the loop
    // and another after it, while apiClearing is still raised; without it, the deferred queue must
    // already be empty and no update follows.
    AgContext* context = AgContextGet();
    if (flushFirst)
        AgentUpdate(0);
    else
        ASSERT(context->updateQueue.IsEmpty());
    // Counted rather than set, so a nested call does not clear it early.
    ++context->apiClearing;
    for (AgWorld& world : context->world) {
        for (unsigned id = world.agentArray.Count(); id-- > 1;) {
            AgAgent* ptr = world.agentArray[id];
            if (ptr && !ptr->IsDestroying()) ptr->Destroy();
        }
    }
    if (flushFirst) AgentUpdate(0);
    ASSERT(context->apiClearing);
    --context->apiClearing;
}

void AgentShutdown(uint32_t flag) {
    LogMsg(LOG_DEBUG, "AgentShutdown(%u)", flag);
    AgentClearAll(flag);
}

uint32_t AgentTimerGetTime() {
    return AgContextGet()->world[WORLD_SYNC].timerQueue.GetTime();
}

uint32_t AgentTimerGetAsyncTime() {
    return AgContextGet()->world[WORLD_ASYNC].timerQueue.GetTime();
}

void AgentTimerScheduleSync(AgTimerObj* timer, uint32_t targetMs) {
    AgContextGet()->world[WORLD_SYNC].timerQueue.Schedule(timer, targetMs);
}

void AgentTimerScheduleAsync(AgTimerObj* timer, uint32_t targetMs) {
    AgContextGet()->world[WORLD_ASYNC].timerQueue.Schedule(timer, targetMs);
}

// ---- Queries -------------------------------------------------------------------------------------------

uint32_t AgentExists(uint32_t agentId) {
    // Looks only at the shown world, and an agent already marked by Destroy no longer exists for
    // callers even while its object remains.
    const TArray<AgAgent*>& array = AgContextGet()->world[WORLD_ASYNC].agentArray;
    if (agentId >= array.Count()) return 0;
    const AgAgent* ptr = array[agentId];
    return ptr && !ptr->IsDestroying() ? 1 : 0;
}

void AgentGetPosition(MapPoint* position, uint32_t agentId) {
    const AgAgent* ptr = AgApiAsync(agentId);
    const MapPoint pos = ptr->ShownPositionAt(ptr->Now());
    const MathRect& worldDims = AgContextGet()->worldDims;
    // PositionAt clamps only moving agents, so these checks cover a standing agent whose point was
    // set directly.
    ASSERT(pos.x >= worldDims.x0);
    ASSERT(pos.y >= worldDims.y0);
    ASSERT(pos.x <= worldDims.x1);
    ASSERT(pos.y <= worldDims.y1);
    *position = pos;
}

void AgentGetPosition2d(float* x, float* y, uint32_t agentId) {
    MapPoint position;
    AgentGetPosition(&position, agentId);
    *x = position.x;
    *y = position.y;
}

void AgentGetDirection(float* x, float* y, uint32_t agentId) {
    const AgAgent* ptr = AgApiAsync(agentId);
    const MathVec2 direction = ptr->DirectionAt(ptr->Now());
    *x = direction.x;
    *y = direction.y;
}

void AgentGetVelocity(float* x, float* y, uint32_t agentId) {
    const AgAgent* ptr = AgApiAsync(agentId);
    const bool moving = ptr->IsMoving();
    *x = moving ? ptr->velocity.x : 0.0f;
    *y = moving ? ptr->velocity.y : 0.0f;
}

uint32_t AgentGetTeamToken(uint32_t agentId) {
    return AgApiAsync(agentId)->teamToken;
}

uint32_t AgentGetDefObject(uint32_t agentId, uint32_t* agentDef, void** object) {
    AgContext* context = AgContextGet();
    // Unlike AgentExists and AgentGetPosition this reads the sync world, whose agents register the
    // listeners. Both outputs are written even when the agent is missing.
    const TArray<AgAgent*>& array = context->world[WORLD_SYNC].agentArray;
    const AgAgent* ptr = agentId < array.Count() ? array[agentId] : nullptr;
    if (!ptr) {
        *agentDef = 0;
        *object = nullptr;
        return 0;
    }
    *agentDef = ptr->agentDef;
    *object = context->notifyQueue.listeners[agentId].object;
    return 1;
}

// ---- Commands ------------------------------------------------------------------------------------------

void AgentMove(uint32_t agentId, const MapPoint& targetPoint, float moveSpeed, uint32_t facing,
               uint32_t moveToken) {
    if (!AgentPointIsValid(targetPoint)) ASSERT_TEXT("targetPoint.position != AGENT_INVALID_POSITION");
    ASSERT(moveSpeed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(moveSpeed <= AGENT_MAX_MOVE_SPEED);
    const MathRect& worldDims = AgContextGet()->worldDims;
    ASSERT(targetPoint.x >= worldDims.x0);
    ASSERT(targetPoint.y >= worldDims.y0);
    ASSERT(targetPoint.x <= worldDims.x1);
    ASSERT(targetPoint.y <= worldDims.y1);
    AgAgent* ptr = AgApiAsync(agentId);
    AgTrackMarkControlled(AgContextGet(), agentId);
    const uint32_t rule = facing & AGENT_FACING_MASK;
    // Skipped when nothing changes. When it does run it sets the stale flag, which MoveTo below
    // clears.
    if (ptr->moveSpeed != moveSpeed || ptr->facingRule != rule) ptr->SetMoveSpeed(moveSpeed, rule);
    // Stored before MoveTo, which may stop at once when the speed is 0 and then reports this
    // token.
    ptr->moveToken = moveToken;
    ptr->MoveTo(targetPoint, 0, -1);
}

void AgentStop(uint32_t agentId, uint32_t moveToken) {
    AgAgent* ptr = AgApiAsync(agentId);
    // Replaces the token of any move in progress, so NOTIFY_STOPPED carries the stop's token and
    // not the move's.
    ptr->moveToken = moveToken;
    ptr->Stop();
}

void AgentRotate(uint32_t agentId, float targetAngle, float rotationRate, uint32_t rotateToken) {
    constexpr float PI = AG_PI;
    // Infinity asks for a turn without end, its sign giving the direction; a finite target must
    // lie in [-pi, pi].
    const bool infinity = std::isinf(targetAngle);
    ASSERT(infinity || (targetAngle >= -PI));
    ASSERT(infinity || (targetAngle <= PI));
    ASSERT(rotationRate > 0);
    AgAgent* ptr = AgApiAsync(agentId);
    ptr->rotateToken = rotateToken;
    const float rate = rotationRate < AGENT_MIN_ROTATION_RATE   ? AGENT_MIN_ROTATION_RATE
                       : rotationRate > AGENT_MAX_ROTATION_RATE ? AGENT_MAX_ROTATION_RATE
                                                                : rotationRate;
    ptr->Rotate(targetAngle, rate);
}

void AgentStopRotation(uint32_t agentId, uint32_t rotateToken) {
    AgAgent* ptr = AgApiAsync(agentId);
    ptr->rotateToken = rotateToken;
    ptr->EndRotation();
}

void AgentSetFacing(uint32_t agentId, float dirX, float dirY, uint32_t facing) {
    // The direction is expected to have unit length, since some rules copy it as it is. Rule 0
    // changes nothing in the facing but still marks the agent as controlled.
    ASSERT(!(facing & ~AGENT_FACING_MASK));
    AgAgent* ptr = AgApiAsync(agentId);
    AgTrackMarkControlled(AgContextGet(), agentId);
    ptr->ApplyFacingRule({dirX, dirY}, facing);
}

void AgentReleaseControl(uint32_t agentId) {
    // Called for its assertion that the agent exists; the result is not used.
    AgApiAsync(agentId);
    AgTrackRelease(AgContextGet(), agentId);
}

void AgentResyncAll() {
    AgResyncAll(AgContextGet());
}

void AgResyncAll(AgContext* context) {
    const TArray<AgAgent*>& array = context->world[WORLD_ASYNC].agentArray;
    for (uint32_t id = 1; id < array.Count(); ++id) {
        AgAgent* asyncPtr = array[id];
        if (!asyncPtr || asyncPtr->IsDestroying()) continue;
        const AgAgent* syncPtr = AgWorldAgent(context, WORLD_SYNC, id);
        ASSERT(syncPtr);
        // Done before Resync, which calls AgTrackMovement again through Place and MoveTo.
        AgTrackForget(context, id);
        // The controlled agent does not copy its twin's rotation; the others do.
        asyncPtr->Resync(*syncPtr, id != context->tracks.controlledAgent);
    }
}
