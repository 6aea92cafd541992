// AgMsg.cpp: the agent messages' handlers and the registration of their tables on the game channel.
#include "Engine/Agent/AgMsg.h"

#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Log.h"
#include "Engine/Map/Map.h"

#include <cmath>
#include <cstring>

// Why: the engine asserts on what a handler would hand it wrongly, and a server's message must not end the
// client; so each handler checks its message first and drops a bad one whole (one Error line, both worlds as
// they were). It still returns 1: a 0 would end the game connection.

namespace {

// Both limits are tested against lag, world 0's clock minus world 1's, so a negative value means
// that world 1 is ahead. A lag from -10000 to 1000, both ends included, triggers neither
// correction.
constexpr int32_t AG_MSG_LAG_AHEAD = -10000; // ms: world 1 this far ahead of the server jumps on
constexpr int32_t AG_MSG_LAG_BEHIND = 1000;  // ms: world 1 further behind catches up at once
// The largest value that stays positive as int32_t, so it still counts as a forward step where
// time differences are read as signed.
constexpr uint32_t AG_MSG_JUMP_MS = 0x7FFFFFFF;

// Both objects of a live agent.
struct AgMsgTwins {
    // After a failed AgMsgFindTwins this pair may be half filled, with sync set and async still
    // null. Use neither pointer until the fault is known to be null.
    AgAgent* sync = nullptr;
    AgAgent* async = nullptr;
};

// The cast copies nothing and checks nothing: T must be the record that the handler's table row
// describes, and the reference lives only as long as the message buffer.
template <typename T> const T& AgMsgRecord(const void* msg) {
    return *static_cast<const T*>(msg);
}

// The object of an id in a world, null past the array.
AgAgent* AgMsgAt(AgContext* context, uint32_t world, uint32_t agentId) {
    // An empty slot gives null just as an id past the end does, so callers need a single test.
    const TArray<AgAgent*>& array = context->world[world].agentArray;
    return agentId < array.Count() ? array[agentId] : nullptr;
}

// Any object in either world (moving only: any that moves).
bool AgMsgAnyAgent(AgContext* context, bool movingOnly) {
    // The scan starts at 1 because 0 is not an agent id. It covers both worlds, since an object
    // left or moving in one of them alone is enough to matter.
    for (const AgWorld& world : context->world)
        for (unsigned id = 1; id < world.agentArray.Count(); ++id)
            if (world.agentArray[id] && (!movingOnly || world.agentArray[id]->IsMoving())) return true;
    return false;
}

// Why: agent ids bound every table indexed by them; a larger one never reaches the engine.
bool AgMsgIdInRange(uint32_t agentId) {
    return agentId && agentId < AGENT_ID_LIMIT;
}

// What is wrong with the agent id, or null with both objects (in the world, not being destroyed) in *twins.
const char* AgMsgFindTwins(uint32_t agentId, AgMsgTwins* twins) {
    // The range test comes before any lookup. The agent must then pass in both worlds, so a
    // handler that gets null back can use both pointers without further tests.
    if (!AgMsgIdInRange(agentId)) return "the agent id is out of range";
    AgContext* context = AgContextGet();
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) {
        AgAgent* ptr = AgMsgAt(context, world, agentId);
        if (!ptr || !ptr->IsInWorld() || ptr->IsDestroying()) return "no such agent";
        (world == WORLD_SYNC ? twins->sync : twins->async) = ptr;
    }
    return nullptr;
}

// Why: moving, stopping and placing agents query the map, which answers nothing between maps.
const char* AgMsgMapFault() {
    // Like the other fault helpers this returns a text to log, or null when all is well, which
    // lets handlers chain the checks and keep the first fault.
    return MapIsCreated() ? nullptr : "no map is loaded";
}

bool AgMsgFinite(AgMsgPair pair) {
    return std::isfinite(pair.x) && std::isfinite(pair.y);
}

// Finite, inside the world rectangle and inside its cells.
bool AgMsgInWorld(AgMsgPair pair) {
    // The finite test runs first, so AgWorldContains never sees a NaN or an infinity.
    return AgMsgFinite(pair) && AgWorldContains(pair.x, pair.y);
}

bool AgMsgMoveSpeedValid(float speed) {
    // Both ends are allowed. NaN fails the comparisons and is refused without a test of its own.
    return speed >= AGENT_MIN_MOVE_SPEED && speed <= AGENT_MAX_MOVE_SPEED;
}

bool AgMsgNonNegative(float value) {
    // NaN and negative values fail the first comparison; isfinite is there for +infinity. Zero
    // passes.
    return value >= 0 && std::isfinite(value);
}

MapPoint AgMsgPoint(AgMsgPair pair, uint32_t plane) {
    return {pair.x, pair.y, plane, 0};
}

uint32_t AgMsgBits(float value) {
    uint32_t bits;
    // Copies the bit pattern rather than converting the number: 1.0f gives 0x3F800000. A pointer
    // cast would break the aliasing rules. Note that 0.0f and -0.0f give different words.
    memcpy(&bits, &value, sizeof(bits));
    return bits;
}

int AgMsgDrop(const char* handler, const char* fault) {
    // Returns the handler's own result, so a caller can log the fault and leave in one statement.
    LogMsg(LOG_ERROR, "%s: %s; message dropped", handler, fault);
    return 1;
}

int AgMsgDropAgent(const char* handler, uint32_t agentId, const char* fault) {
    LogMsg(LOG_ERROR, "%s: agent %u: %s; message dropped", handler, agentId, fault);
    return 1;
}

int AgMsgDone(AgContext* context) {
    // Handlers call this last, once they have finished with both worlds, so that delivery does not
    // run in the middle of an update.
    AgNotifyDeliver(context);
    return 1;
}

// A server time on a world's clock: 0 stays none, a computed 0 becomes 1.
uint32_t AgMsgWorldTime(AgContext* context, uint32_t world, uint32_t serverTime) {
    if (!serverTime) return 0;
    // Server times count on world 0's clock, so the shift is 0 for world 0 and the clocks'
    // difference for world 1. With the clocks at 5000 and 5300, a server time of 6000 stays 6000
    // in world 0 and becomes 6300 in world 1. Unsigned arithmetic keeps this right when world 1 is
    // behind or a clock wraps.
    const uint32_t shift =
        context->world[world].timerQueue.GetTime() - context->world[WORLD_SYNC].timerQueue.GetTime();
    return AgTimeNonZero(serverTime + shift);
}

// Call this only with a nonzero stopTime: AgMsgWorldTime passes 0 through as no time, which would
// make the comparison below meaningless.
const char* AgMsgMotionFault(AgContext* context, const AgMsgAgentCreate& m) {
    for (uint32_t world : {WORLD_SYNC, WORLD_ASYNC}) {
        // Why: a motion whose end already passed could never end.
        const uint32_t now = context->world[world].timerQueue.GetTime();
        // The end is converted to each world's clock before it is compared with that clock. With
        // clocks at 5000 and 5300, a server end of 4900 becomes 4900 and 5200, too early in both.
        if (!AgTimeNotBefore(AgMsgWorldTime(context, world, m.stopTime), now))
            return "its motion ends before the world's time";
    }
    if (!AgMsgFinite(m.velocity)) return "a velocity that is not finite";
    if (!AgMsgInWorld(m.targetPoint) || !AgMsgInWorld(m.segmentPoint))
        return "its motion leads outside the world";
    // Zero passes, since it stands for no target agent; a plain move hands in 0 as well.
    if (m.targetAgentId >= AGENT_ID_LIMIT) return "the target agent id is out of range";
    return nullptr;
}

// Runs before either world is touched, so a refused message leaves no half-created agent. The
// checks are ordered so that an index is tested before it is used.
const char* AgMsgCreateFault(AgContext* context, const AgMsgAgentCreate& m) {
    if (!AgMsgIdInRange(m.agentId)) return "the agent id is out of range";
    // One object in either world is enough to refuse the id, even if the other world has none.
    if (AgMsgAt(context, WORLD_SYNC, m.agentId) || AgMsgAt(context, WORLD_ASYNC, m.agentId))
        return "the id is in use";
    if (const char* fault = AgMsgMapFault()) return fault;
    // The bound must be tested first, because the second half of the condition indexes def with
    // the same value.
    if (m.definitionKind >= AGENT_MAX_DEF_COUNT || !context->def[m.definitionKind].classFactoryFunc)
        return "no class factory for its definition kind";
    if (!AgMsgInWorld(m.position)) return "the position lies outside the world";
    if (!AgMsgFinite(m.facing) || m.facingRule > AGENT_FACING_MASK) return "a bad facing";
    if (!AgMsgNonNegative(m.maxSpeed) || !AgMsgMoveSpeedValid(m.moveSpeed)) return "a speed out of range";
    // boundingRadius is proved finite and not negative first, so the range test on teamRadius also
    // keeps out infinities, and NaN fails its comparisons.
    if (!AgMsgNonNegative(m.boundingRadius) || !(m.teamRadius >= 0 && m.teamRadius <= m.boundingRadius))
        return "a radius out of range";
    // A stopTime of 0 means that the agent is created standing, so the motion fields are checked
    // only when it is nonzero.
    return m.stopTime ? AgMsgMotionFault(context, m) : nullptr;
}

// Builds the creation record for one world and expects a message that AgMsgCreateFault has passed.
// Starting from {} leaves any field not assigned below at zero.
AgAgentInit AgMsgInit(AgContext* context, uint32_t world, const AgMsgAgentCreate& m) {
    AgAgentInit init = {};
    init.agent = m.agentId;
    init.agentDef = m.definitionKind;
    init.creationValue = m.creationValue;
    init.flags = m.flags;
    init.position = AgMsgPoint(m.position, m.plane);
    init.facing = {m.facing.x, m.facing.y};
    init.facingRule = m.facingRule;
    init.maxSpeed = m.maxSpeed;
    init.moveSpeed = m.moveSpeed;
    init.boundingRadius = m.boundingRadius;
    init.teamToken = m.teamToken;
    init.teamRadius = m.teamRadius;
    // Only this time and rotationEndTime are converted to the world's clock. The rest, pointTime
    // included, is copied as sent, so the records of the two worlds can differ in these two fields
    // alone.
    init.stopTime = AgMsgWorldTime(context, world, m.stopTime);
    init.rotationEndTime = AgMsgWorldTime(context, world, m.rotationEndTime);
    init.pointTime = m.pointTime;
    init.detourCount = m.detourCount;
    init.velocity = {m.velocity.x, m.velocity.y};
    init.targetPoint = AgMsgPoint(m.targetPoint, m.targetPlane);
    init.targetAgent = m.targetAgentId;
    init.segmentPoint = AgMsgPoint(m.segmentPoint, m.segmentPlane);
    return init;
}

// Tests each world's object on its own, since one may still be moving while the other already
// stands.
const char* AgMsgFlagsFault(const AgMsgTwins& twins, uint32_t flags) {
    for (const AgAgent* agent : {twins.sync, twins.async}) {
        // The XOR leaves a bit set where old and new flags differ, and the mask keeps the
        // invisibility bit. Other flags may therefore change during a motion and without a map.
        if (!((agent->m_flags ^ flags) & AGENT_FLAG_INVISIBLE)) continue;
        // Why: an invisibility change places the agent again, which only a standing agent takes.
        if (agent->IsMoving()) return "its invisibility changes while it moves";
        if (const char* fault = AgMsgMapFault()) return fault;
    }
    return nullptr;
}

// Messages 41 and 42: world 0 moves; world 1 follows through the position tracks.
int AgMsgMove(const char* handler, uint32_t agentId, AgMsgPair target, uint32_t targetPlane, uint32_t plane,
              uint32_t targetAgent) {
    // Each check runs only while no fault is set, so the first one found is the one logged. The
    // world 1 object is looked up to prove that it exists, but it is not moved here.
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(agentId, &twins);
    if (!fault) fault = AgMsgMapFault();
    if (!fault && !AgMsgInWorld(target)) fault = "the target lies outside the world";
    if (!fault && targetAgent >= AGENT_ID_LIMIT) fault = "the target agent id is out of range";
    if (fault) return AgMsgDropAgent(handler, agentId, fault);
    twins.sync->MoveTo(AgMsgPoint(target, targetPlane), targetAgent, (int32_t)plane);
    return AgMsgDone(AgContextGet());
}

} // namespace

// World 0 advances by exactly the time the server reports. World 1 is corrected here only when it
// has drifted beyond the limits; otherwise the difference is just stored in context->lag.
int AgMsgRecvTimeElapsed(const void* msg, void*) {
    const AgMsgTimeElapsed& m = AgMsgRecord<AgMsgTimeElapsed>(msg);
    AgContext* context = AgContextGet();
    // Values from 0x80000000 up read as negative and are refused, so a clock is never asked to
    // step backwards.
    if ((int32_t)m.elapsedMs < 0) return AgMsgDrop(__func__, "a negative elapsed time");
    // With no agents in either world the clocks may run without a map; with any agent, advancing
    // time could lead to map queries.
    if (AgMsgAnyAgent(context, false))
        if (const char* fault = AgMsgMapFault()) return AgMsgDrop(__func__, fault);
    AgTimerQueue& sync = context->world[WORLD_SYNC].timerQueue;
    AgTimerQueue& async = context->world[WORLD_ASYNC].timerQueue;
    sync.Advance(m.elapsedMs);
    // Taken after world 0 has advanced, so it includes this step. The unsigned subtraction read as
    // signed survives a wrap: 5 minus 0xFFFFFFFB gives 10.
    int32_t lag = (int32_t)(sync.GetTime() - async.GetTime());
    context->silence = 0;
    if (lag < AG_MSG_LAG_AHEAD) {
        async.Advance(AG_MSG_JUMP_MS);
        lag = 0;
    } else if (lag > AG_MSG_LAG_BEHIND) {
        // Advancing by the lag brings world 1 level with world 0: at 8000 against 6500 the lag is
        // 1500 and world 1 steps to 8000. A lag of exactly 1000 does not come here.
        async.Advance((uint32_t)lag);
        lag = 0;
    }
    context->lag = lag;
    return AgMsgDone(context);
}

// Sets both clocks outright instead of advancing them, so it is refused while notifications wait
// or any agent moves in either world.
int AgMsgRecvTimeSet(const void* msg, void*) {
    const AgMsgTimeSet& m = AgMsgRecord<AgMsgTimeSet>(msg);
    AgContext* context = AgContextGet();
    if (!context->notifyQueue.IsEmpty()) return AgMsgDrop(__func__, "notifications are still queued");
    // Why: a motion holds times of its world's clock; moving the clock under it could put its end behind.
    if (AgMsgAnyAgent(context, true)) return AgMsgDrop(__func__, "agents are moving");
    // Both clocks get the same value below, so a stored lag of 0 matches them.
    context->lag = 0;
    context->silence = 0;
    context->world[WORLD_ASYNC].timerQueue.SetTime(m.time);
    context->world[WORLD_SYNC].timerQueue.SetTime(m.time);
    return 1;
}

int AgMsgRecvAgentCreate(const void* msg, void*) {
    const AgMsgAgentCreate& m = AgMsgRecord<AgMsgAgentCreate>(msg);
    AgContext* context = AgContextGet();
    if (const char* fault = AgMsgCreateFault(context, m)) return AgMsgDropAgent(__func__, m.agentId, fault);
    // Why: both records first, so that world 1's times convert against the clocks as they were.
    const AgAgentInit sync = AgMsgInit(context, WORLD_SYNC, m);
    const AgAgentInit async = AgMsgInit(context, WORLD_ASYNC, m);
    // Nothing can refuse the message from here on: all checks are done and both records are built,
    // so the two creations follow each other directly.
    AgAgent::Create(WORLD_SYNC, sync);
    AgAgent::Create(WORLD_ASYNC, async);
    return AgMsgDone(context);
}

int AgMsgRecvAgentDestroy(const void* msg, void*) {
    const AgMsgAgent& m = AgMsgRecord<AgMsgAgent>(msg);
    AgMsgTwins twins;
    // An object already being destroyed counts as missing, so a repeated destroy message is
    // dropped instead of calling Destroy twice.
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    if (!fault) fault = AgMsgMapFault();
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    twins.sync->Destroy();
    twins.async->Destroy();
    return AgMsgDone(AgContextGet());
}

// Id 0 addresses all agents and clears them. Any other id only posts a notification with the
// value; an id that has no object in world 0 is passed over without an error line.
int AgMsgRecvAgentControl(const void* msg, void*) {
    const AgMsgAgentValue& m = AgMsgRecord<AgMsgAgentValue>(msg);
    AgContext* context = AgContextGet();
    if (!m.agentId) {
        if (AgMsgAnyAgent(context, false))
            if (const char* fault = AgMsgMapFault()) return AgMsgDrop(__func__, fault);
        AgentClearAll(0);
    } else if (const AgAgent* sync = AgMsgAt(context, WORLD_SYNC, m.agentId)) {
        AgNotifyPost(context, NOTIFY_CONTROL, sync, sync, m.value);
    }
    return AgMsgDone(context);
}

// Compares a checksum of world 0's state with the server's. It changes neither world: a mismatch
// is logged, unless the check is disabled, and not corrected.
int AgMsgRecvPositionCheck(const void* msg, void*) {
    const AgMsgAgentValue& m = AgMsgRecord<AgMsgAgentValue>(msg);
    AgMsgTwins twins;
    if (const char* fault = AgMsgFindTwins(m.agentId, &twins))
        return AgMsgDropAgent(__func__, m.agentId, fault);
    const AgAgent& sync = *twins.sync;
    // XORs five 32-bit words, so the match must be exact to the bit. An agent standing at (1.0,
    // 2.0) on plane 0 with zero velocity gives 0x3F800000 ^ 0x40000000 = 0x7F800000.
    const uint32_t word = AgMsgBits(sync.m_point.x) ^ AgMsgBits(sync.m_point.y) ^ sync.m_point.plane ^
                          AgMsgBits(sync.velocity.x) ^ AgMsgBits(sync.velocity.y);
    if (word != m.value && !AgSyncCheckDisabled())
        LogMsg(LOG_ERROR, "Agent %u position out of sync with server", m.agentId);
    return 1;
}

int AgMsgRecvCreationValue(const void* msg, void*) {
    const AgMsgAgentValue& m = AgMsgRecord<AgMsgAgentValue>(msg);
    AgMsgTwins twins;
    if (const char* fault = AgMsgFindTwins(m.agentId, &twins))
        return AgMsgDropAgent(__func__, m.agentId, fault);
    twins.sync->SetCreationValue(m.value);
    twins.async->SetCreationValue(m.value);
    return AgMsgDone(AgContextGet());
}

int AgMsgRecvFacing(const void* msg, void*) {
    const AgMsgFacing& m = AgMsgRecord<AgMsgFacing>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    if (!fault && (!AgMsgFinite(m.vector) || m.facingRule > AGENT_FACING_MASK)) fault = "a bad facing";
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    AgContext* context = AgContextGet();
    twins.sync->ApplyFacingRule({m.vector.x, m.vector.y}, m.facingRule);
    // World 0 follows the server in any case. When the client owns this agent's track, its world 1
    // object keeps the facing it has; the two rotation handlers keep the same rule.
    if (!AgTrackIsClientOwned(context, m.agentId))
        twins.async->ApplyFacingRule({m.vector.x, m.vector.y}, m.facingRule);
    return AgMsgDone(context);
}

int AgMsgRecvFlags(const void* msg, void*) {
    const AgMsgAgentValue& m = AgMsgRecord<AgMsgAgentValue>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    // Reads both objects, so it may run only when AgMsgFindTwins reported no fault. Both worlds
    // are checked before either is changed, which keeps their flags from parting.
    if (!fault) fault = AgMsgFlagsFault(twins, m.value);
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    twins.sync->SetFlags(m.value);
    twins.async->SetFlags(m.value);
    return AgMsgDone(AgContextGet());
}

int AgMsgRecvMaxSpeed(const void* msg, void*) {
    const AgMsgMaxSpeed& m = AgMsgRecord<AgMsgMaxSpeed>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    // Zero is a valid maximum speed; negative, infinite and NaN values are not.
    if (!fault && !AgMsgNonNegative(m.maxSpeed)) fault = "a speed out of range";
    if (!fault) fault = AgMsgMapFault();
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    twins.sync->SetMaxSpeed(m.maxSpeed);
    twins.async->SetMaxSpeed(m.maxSpeed);
    return AgMsgDone(AgContextGet());
}

int AgMsgRecvStop(const void* msg, void*) {
    const AgMsgAgent& m = AgMsgRecord<AgMsgAgent>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    if (!fault) fault = AgMsgMapFault();
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    twins.sync->Stop();
    // Unlike a move, a stop is applied to world 1 directly and does not ask who owns the track.
    twins.async->Stop();
    return AgMsgDone(AgContextGet());
}

int AgMsgRecvMoveTo(const void* msg, void*) {
    const AgMsgMoveTo& m = AgMsgRecord<AgMsgMoveTo>(msg);
    // The final 0 means no target agent; apart from that and the record type, this is the same
    // path as AgMsgRecvMoveToAgent.
    return AgMsgMove(__func__, m.agentId, m.target, m.targetPlane, m.plane, 0);
}

int AgMsgRecvMoveToAgent(const void* msg, void*) {
    const AgMsgMoveToAgent& m = AgMsgRecord<AgMsgMoveToAgent>(msg);
    // The target point must lie inside the world even though an agent is named. The target agent's
    // id is only checked for range, not for an existing object.
    return AgMsgMove(__func__, m.agentId, m.target, m.targetPlane, m.plane, m.targetAgentId);
}

int AgMsgRecvMoveSpeed(const void* msg, void*) {
    const AgMsgMoveSpeed& m = AgMsgRecord<AgMsgMoveSpeed>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    if (!fault && !AgMsgMoveSpeedValid(m.moveSpeed)) fault = "a speed out of range";
    if (!fault && m.facingRule > AGENT_FACING_MASK) fault = "a bad facing";
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    // Only world 0 takes the new speed; as with a move, world 1 is not touched here.
    twins.sync->SetMoveSpeed(m.moveSpeed, m.facingRule);
    return AgMsgDone(AgContextGet());
}

int AgMsgRecvTeleport(const void* msg, void*) {
    const AgMsgTeleport& m = AgMsgRecord<AgMsgTeleport>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    if (!fault) fault = AgMsgMapFault();
    if (!fault && !AgMsgInWorld(m.position)) fault = "the position lies outside the world";
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    AgContext* context = AgContextGet();
    // The track is released before either object is placed. World 1 is then placed too, whoever
    // owned the track, so both worlds end at the same point.
    AgTrackRelease(context, m.agentId);
    twins.sync->Place(AgMsgPoint(m.position, m.plane));
    twins.async->Place(AgMsgPoint(m.position, m.plane));
    return AgMsgDone(context);
}

int AgMsgRecvRotateEnd(const void* msg, void*) {
    const AgMsgAgent& m = AgMsgRecord<AgMsgAgent>(msg);
    AgMsgTwins twins;
    if (const char* fault = AgMsgFindTwins(m.agentId, &twins))
        return AgMsgDropAgent(__func__, m.agentId, fault);
    AgContext* context = AgContextGet();
    twins.sync->EndRotation();
    if (!AgTrackIsClientOwned(context, m.agentId)) twins.async->EndRotation();
    return AgMsgDone(context);
}

int AgMsgRecvRotate(const void* msg, void*) {
    const AgMsgRotate& m = AgMsgRecord<AgMsgRotate>(msg);
    AgMsgTwins twins;
    const char* fault = AgMsgFindTwins(m.agentId, &twins);
    // Why: +-infinity turns without end; a finite angle lies in [-pi, pi].
    const bool angleValid = std::isinf(m.targetAngle) || (m.targetAngle >= -AG_PI && m.targetAngle <= AG_PI);
    // NaN is neither infinite nor inside the range, so it is refused here along with finite angles
    // beyond pi.
    if (!fault && !angleValid) fault = "an angle out of range";
    // The rate must be above zero, as a rate of 0 would never reach the angle; NaN fails the
    // comparison and +infinity the finite test.
    if (!fault && !(m.rate > 0 && std::isfinite(m.rate))) fault = "a rotation rate out of range";
    if (fault) return AgMsgDropAgent(__func__, m.agentId, fault);
    AgContext* context = AgContextGet();
    twins.sync->Rotate(m.targetAngle, m.rate);
    if (!AgTrackIsClientOwned(context, m.agentId)) twins.async->Rotate(m.targetAngle, m.rate);
    return AgMsgDone(context);
}

int AgMsgRecvTeamToken(const void* msg, void*) {
    const AgMsgAgentValue& m = AgMsgRecord<AgMsgAgentValue>(msg);
    AgMsgTwins twins;
    if (const char* fault = AgMsgFindTwins(m.agentId, &twins))
        return AgMsgDropAgent(__func__, m.agentId, fault);
    twins.sync->SetTeam(m.value);
    twins.async->SetTeam(m.value);
    return AgMsgDone(AgContextGet());
}

namespace {

// The count comes from sizeof, so cmds must be a true array; a pointer would compile and give a
// wrong count.
#define AG_MSG_RECV(cmds, handler)                                                                           \
    { cmds, sizeof(cmds) / sizeof(*cmds), handler }
// Each row ties a command array to the handler that casts the message to its own record type. The
// two must describe the same layout, since the cast in AgMsgRecord cannot notice a mismatch.
const MsgRecvDesc s_agMsgRecv[] = {
    AG_MSG_RECV(AG_CMDS_TIME_ELAPSED, AgMsgRecvTimeElapsed),
    AG_MSG_RECV(AG_CMDS_TIME_SET, AgMsgRecvTimeSet),
    AG_MSG_RECV(AG_CMDS_AGENT_CREATE, AgMsgRecvAgentCreate),
    AG_MSG_RECV(AG_CMDS_AGENT_DESTROY, AgMsgRecvAgentDestroy),
    AG_MSG_RECV(AG_CMDS_AGENT_CONTROL, AgMsgRecvAgentControl),
    AG_MSG_RECV(AG_CMDS_POSITION_CHECK, AgMsgRecvPositionCheck),
    AG_MSG_RECV(AG_CMDS_CREATION_VALUE, AgMsgRecvCreationValue),
    AG_MSG_RECV(AG_CMDS_FACING, AgMsgRecvFacing),
    AG_MSG_RECV(AG_CMDS_FLAGS, AgMsgRecvFlags),
    AG_MSG_RECV(AG_CMDS_MAX_SPEED, AgMsgRecvMaxSpeed),
    AG_MSG_RECV(AG_CMDS_STOP, AgMsgRecvStop),
    AG_MSG_RECV(AG_CMDS_MOVE_TO, AgMsgRecvMoveTo),
    AG_MSG_RECV(AG_CMDS_MOVE_TO_AGENT, AgMsgRecvMoveToAgent),
    AG_MSG_RECV(AG_CMDS_MOVE_SPEED, AgMsgRecvMoveSpeed),
    AG_MSG_RECV(AG_CMDS_TELEPORT, AgMsgRecvTeleport),
    AG_MSG_RECV(AG_CMDS_ROTATE_END, AgMsgRecvRotateEnd),
    AG_MSG_RECV(AG_CMDS_ROTATE, AgMsgRecvRotate),
    AG_MSG_RECV(AG_CMDS_TEAM_TOKEN, AgMsgRecvTeamToken),
};
#undef AG_MSG_RECV
// This catches a missing or extra row, but not two rows swapped or one entered twice.
static_assert(sizeof(s_agMsgRecv) / sizeof(*s_agMsgRecv) == AG_SRV_MSG_COUNT, "one row per server message");

} // namespace

// The receive table has static storage, so the pointer handed over here stays valid until the
// program ends.
void AgMsgRegister() {
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, AG_CLI_MSGS, AG_CLI_MSG_COUNT, s_agMsgRecv,
                       AG_SRV_MSG_COUNT);
}
