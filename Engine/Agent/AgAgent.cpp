// AgAgent.cpp: one agent in one world: creation and final destruction, piecewise linear movement, facing
// and rotation, and the timer event that handles whatever falls due.
#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/MapQuery.h"

#include <cmath>

namespace {

// Into [-pi, pi], adding or subtracting one turn.
float AgAgentWrapAngle(float angle) {
    // One turn is enough because finite inputs are expected within [-2 pi, 2 pi]: a difference of
    // two wrapped angles, or an fmod result. 4.0 becomes -2.283. An infinite input stays infinite
    // and keeps its sign, which AngleAt uses as the turning direction.
    if (angle > AG_PI) return angle - AG_TWO_PI;
    if (angle < -AG_PI) return angle + AG_TWO_PI;
    return angle;
}

MathVec2 AgAgentUnit(MathVec2 v) {
    float scale = v.x * v.x + v.y * v.y;
    if (!(scale > 0)) return {0, 0};
    MathFastRecipSqrt(&scale);
    return {v.x * scale, v.y * scale};
}

// Whole milliseconds of a duration, or AG_TIME_FAR when it is beyond that (or not finite).
uint32_t AgAgentWholeMs(float ms) {
    // Negated so that NaN takes this exit too: converting NaN or an oversized float to uint32_t is
    // undefined. The cast drops the fraction, so 141.6 ms becomes 141.
    if (!(ms < (float)AG_TIME_FAR)) return AG_TIME_FAR;
    return (uint32_t)ms;
}

void AgAgentGrowPairMatrix(BitArray2d* matrix, uint32_t agent) {
    // Why: blocks of 16 ids; a row holds 2 bits for each id the matrix covers.
    const unsigned blocks = agent / 16 + 1;
    BitArray2dEnsureLevels(matrix, blocks - 1);
    BitArray2dEnsureWord(matrix, blocks * 16 - 1);
}

// An event time of 0 means that nothing is scheduled, which is why computed times pass through
// AgTimeNonZero before they are stored.
bool AgAgentDue(uint32_t eventTime, uint32_t time) {
    return eventTime && AgTimeNotBefore(time, eventTime);
}

} // namespace

// ---- Creation and destruction --------------------------------------------------------------------------

AgAgent* AgAgent::Create(uint32_t world, const AgAgentInit& init) {
    // Order matters: the object takes its slot, the sync world registers the listener and posts
    // the create notice, and only then does the agent enter the world. Without a valid position it
    // exists outside the world, and MoveTo asserts on it.
    AgContext* context = AgContextGet();
    AgAgent* ptr = new AgAgent();
    ptr->Take(world, init);
    TArray<AgAgent*>& array = context->world[world].agentArray;
    const unsigned count = array.Count();
    // Ids index the array directly. With 5 slots and id 8, slots 5 to 8 are added and cleared,
    // because loops over the array test for null.
    if (init.agent >= count) {
        array.SetCount(init.agent + 1);
        for (unsigned id = count; id <= init.agent; ++id) array[id] = nullptr;
    }
    ASSERT(!array[init.agent]);
    array[init.agent] = ptr;
    AgTrackOpen(context, init.agent);
    if (world == WORLD_SYNC) {
        const uint32_t agentDef = init.agentDef;
        ASSERT(agentDef < arrsize(context->def));
        ASSERT(context->def[agentDef].classFactoryFunc);
        FAgentNotify func = nullptr;
        void* object = nullptr;
        float visibilityRadius[3] = {0, 0, 0};
        uint32_t visibilityDefMask[3] = {0, 0, 0};
        context->def[agentDef].classFactoryFunc(init.agent, init.creationValue, 0, &func, &object,
                                                 visibilityRadius, visibilityDefMask);
        // Why: this client runs no visibility radii (a server's engine would).
        if (visibilityRadius[0]) ASSERT_TEXT("context->contextType.IsServer() || !visibilityRadius[0]");
        AgNotifyRegister(context, init.agent, func, object);
    }
    AgAgentGrowPairMatrix(&context->world[world].pairMatrix, init.agent);
    if (world == WORLD_SYNC) ptr->Post(NOTIFY_CREATE, nullptr, 0);
    if (AgentPointIsValid(init.position)) ptr->EnterWorld(init);
    return ptr;
}

void AgAgent::Take(uint32_t world, const AgAgentInit& init) {
    ASSERT(init.teamRadius <= init.boundingRadius);
    m_order = init.agent;
    agent = init.agent;
    creationValue = init.creationValue;
    agentDef = init.agentDef;
    // Internal bits are stripped, so an init cannot claim to be in the world, on a detour or being
    // destroyed.
    m_flags = init.flags & ~INTERNAL_FLAG_MASK;
    m_world = world;
    maxSpeed = init.maxSpeed;
    moveSpeed = init.moveSpeed;
    facing = init.facing;
    facingRule = init.facingRule;
    m_boundingRadius = init.boundingRadius;
    teamToken = init.teamToken;
    m_teamRadius = init.teamRadius;
}

void AgAgent::EnterWorld(const AgAgentInit& init) {
    m_flags |= INTERNAL_FLAG_IN_WORLD;
    m_point = lastMapPoint = init.position;
    const uint32_t now = Now();
    if (init.stopTime) {
        // Why: a motion whose end already passed could never be fired; the message handler refuses it.
        ASSERT(AgTimeNotBefore(init.stopTime, now));
        detourCount = init.detourCount;
        velocity = init.velocity;
        m_segmentPoint = init.segmentPoint;
        m_targetPoint = init.targetPoint;
        goalAgent = init.targetAgent;
        m_timeStopMovement = init.stopTime;
        // A leg that ends elsewhere than the final target is a detour; FireStop then starts
        // another leg to m_targetPoint instead of reporting arrival.
        if (!AgSamePoint(m_segmentPoint, m_targetPoint)) m_flags |= INTERNAL_FLAG_DETOUR;
    }
    timeRotationEnd = init.rotationEndTime;
    pointTime = init.pointTime;
    const MapPoint p = ShownPositionAt(now);
    UpdateCells(now, p);
    timeObstacleEvent = m_timeRadiusEvent = AgTimeNonZero(now);
    PairContacts(now, p, true, false);
    Reschedule();
}

// Destroy must have run first, or the owner must have set the same flags by hand as
// AgContextDestroy does. The slot is emptied here, which lets Create use the id again.
AgAgent::~AgAgent() {
    ASSERT(m_flags & INTERNAL_FLAG_DESTROYING);
    ASSERT(!(m_flags & INTERNAL_FLAG_IN_WORLD));
    AgContext* context = AgContextGet();
    if (m_world == WORLD_SYNC) AgNotifyUnregister(context, agent);
    ASSERT(context->world[m_world].agentArray[agent] == this);
    context->world[m_world].agentArray[agent] = nullptr;
    AgTrackClose(context, agent);
}

// Takes the agent out of the world and marks it, but does not free it. A second call does nothing.
void AgAgent::Destroy() {
    if (IsDestroying()) return;
    const bool placed = AgentPointIsValid(m_point);
    const MapPoint p = placed ? ShownPositionAt(Now()) : m_point;
    // Cleared before Place, whose UpdateCells call then tells the cell map that the agent is no
    // longer in the world.
    m_flags &= ~INTERNAL_FLAG_IN_WORLD;
    if (placed) Place(p);
    if (m_world == WORLD_SYNC) Post(NOTIFY_DESTROY, nullptr, 0);
    m_flags |= INTERNAL_FLAG_DESTROYING;
}

void AgAgent::Post(uint32_t code, const AgAgent* other, uint32_t value) const {
    AgNotifyPost(AgContextGet(), code, this, other, value);
}

// ---- Where and which way -------------------------------------------------------------------------------

uint32_t AgAgent::Now() const {
    return AgContextGet()->world[m_world].timerQueue.GetTime();
}

// Extrapolates from m_point, the position at pointTime, along the constant velocity. The time must
// not lie past the stop; callers that cannot promise this use ShownPositionAt.
MapPoint AgAgent::PositionAt(uint32_t time) const {
    if (!AgentPointIsValid(m_point)) ASSERT_TEXT("m_point.position != AGENT_INVALID_POSITION");
    if (!IsMoving()) return m_point;
    ASSERT(!m_timeStopMovement || ((int)(m_timeStopMovement - time) >= 0));
    // The signed difference survives a wrap of the millisecond clock: from 0xFFFFFFF0 to 0x10 is
    // 32 ms, or 0.032 s, and at 300 units per second 9.6 units.
    const float seconds = (float)(int32_t)(time - pointTime) * 0.001f;
    const MathRect& dims = AgContextGet()->worldDims;
    const float x = m_point.x + velocity.x * seconds;
    const float y = m_point.y + velocity.y * seconds;
    return {x < dims.x0 ? dims.x0 : x > dims.x1 ? dims.x1 : x, y < dims.y0 ? dims.y0 : y > dims.y1 ? dims.y1 : y,
            m_point.plane, 0};
}

MapPoint AgAgent::ShownPositionAt(uint32_t time) const {
    // From the stop time on, the exact end of the leg is returned, so the fraction of a
    // millisecond cut off the stop time leaves no gap.
    if (IsMoving() && AgTimeNotBefore(time, m_timeStopMovement)) return m_segmentPoint;
    return PositionAt(time);
}

float AgAgent::AngleAt(uint32_t time) const {
    // HUGE_VALF marks facingAngle as not yet worked out; the vector in facing then holds the
    // truth.
    const float start = facingAngle == HUGE_VALF ? std::atan2(facing.y, facing.x) : facingAngle;
    if (!IsRotating()) return start;
    const float delta = AgAgentWrapAngle(targetAngle - start);
    const float rate = delta < 0 ? -rotationRate : rotationRate;
    const float angle = start + rate * (float)(int32_t)(time - pointTime) * 0.001f;
    // An endless turn can pass several full turns, so fmod first brings the angle within reach of
    // the single-turn wrap: 3.0 + 2.0 * 5 s = 13.0 leaves 0.434.
    return AgAgentWrapAngle(std::fmod(angle, AG_TWO_PI));
}

MathVec2 AgAgent::DirectionAt(uint32_t time) const {
    if (!IsRotating()) return facing;
    const uint32_t until = AgTimeNotBefore(time, timeRotationEnd) ? timeRotationEnd : time;
    const float angle = AngleAt(until);
    return {std::cos(angle), std::sin(angle)};
}

// For p = (1, 0), r is (0, -1) and l is (0, 1); rule 2 gives about (0.894, -0.447), some 27
// degrees off p, and rule 5 is 135 degrees off. p should have unit length, because rules 1, 4, 7
// and 8 do not normalise.
void AgAgent::ApplyFacingRule(MathVec2 p, uint32_t rule) {
    const MathVec2 r = {p.y, -p.x};
    const MathVec2 l = {-p.y, p.x};
    MathVec2 result;
    switch (rule) {
    case 1: result = p; break;
    case 2: result = AgAgentUnit({2 * p.x + r.x, 2 * p.y + r.y}); break;
    case 3: result = AgAgentUnit({2 * p.x + l.x, 2 * p.y + l.y}); break;
    case 4: result = {-p.x, -p.y}; break;
    case 5: result = AgAgentUnit({r.x - p.x, r.y - p.y}); break;
    case 6: result = AgAgentUnit({l.x - p.x, l.y - p.y}); break;
    case 7: result = r; break;
    case 8: result = l; break;
    default: return; // rules 0 and 9 to 15 keep the facing
    }
    facingAngle = HUGE_VALF;
    facing = result;
}

// ---- Motion --------------------------------------------------------------------------------------------

void AgAgent::BringUpToNow() {
    // m_point and the facing share one pointTime, so both are brought forward together before a
    // velocity or turning rate changes. Otherwise the new rate would be applied to time already
    // spent under the old one.
    const uint32_t now = Now();
    if (IsMoving()) {
        m_point = PositionAt(now);
        AgContextGet()->world[m_world].cellMap.CheckPoint(m_point);
    }
    if (IsRotating()) {
        facingAngle = AngleAt(now);
        facing = {std::cos(facingAngle), std::sin(facingAngle)};
    }
    pointTime = now;
}

void AgAgent::EndRotationSilently() {
    rotationRate = 0;
    targetAngle = 0;
    timeRotationEnd = 0;
}

void AgAgent::StartSegment(const MapPoint& segmentPoint, bool detour, bool faceAlong) {
    if (!AgentPointIsValid(segmentPoint)) ASSERT_TEXT("segmentPoint.position != AGENT_INVALID_POSITION");
    if (!AgentPointIsValid(m_point)) ASSERT_TEXT("m_point.position != AGENT_INVALID_POSITION");
    AgContextGet()->world[m_world].cellMap.CheckPoint(segmentPoint);
    BringUpToNow();
    const uint32_t t = pointTime;
    if (MapIsPointOnPath(m_point)) lastMapPoint = m_point;
    if (!(m_flags & AGENT_FLAG_TURN_MOVING)) EndRotationSilently();
    if (detour) {
        m_flags |= INTERNAL_FLAG_DETOUR;
    } else {
        m_flags &= ~INTERNAL_FLAG_DETOUR;
        detourCount = 0;
    }
    const MathVec2 delta = {segmentPoint.x - m_point.x, segmentPoint.y - m_point.y};
    const float distSq = delta.x * delta.x + delta.y * delta.y;
    // At one unit or less the agent snaps to the point, and the stop is set one millisecond ahead
    // so that arrival still goes through Fire.
    if (distSq <= 1.0f) {
        m_point = m_segmentPoint = segmentPoint;
        velocity = {0, 0};
        m_timeStopMovement = AgTimeNonZero(t + 1); // arrives on the next millisecond
        return;
    }
    const float dist = std::sqrt(distSq);
    const float speed = maxSpeed * moveSpeed;
    // 500 units at maxSpeed 300 and moveSpeed 0.5 take 500 * 1000 / 150 = 3333.3 ms, stored as
    // 3333. Speed 0 gives infinity, which the negated test below catches.
    const float ms = dist * 1000.0f / speed;
    // Why: at speed 0 (or one so slow that the time is beyond every timer) the segment would never end:
    // the agent stays where it is, as if stopped.
    if (!(ms < (float)AG_TIME_FAR)) {
        Stop();
        return;
    }
    m_segmentPoint = segmentPoint;
    m_timeStopMovement = AgTimeNonZero(t + (uint32_t)ms);
    velocity = {delta.x / dist * speed, delta.y / dist * speed};
    if (faceAlong) ApplyFacingRule({delta.x / dist, delta.y / dist}, facingRule);
    AgTrackMovement(AgContextGet(), this);
}

// Replaces any move in progress, then recomputes cells, obstacles, contacts and pairs from the new
// velocity. Reschedule comes last because it picks the earliest of the event times these steps may
// have changed.
void AgAgent::MoveTo(const MapPoint& point, uint32_t targetAgent, int32_t plane) {
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    m_flags &= ~INTERNAL_FLAG_MOVEMENT_STALE;
    if (plane != -1) m_point.plane = (uint32_t)plane;
    m_segmentPoint = m_targetPoint = point;
    goalAgent = targetAgent;
    StartSegment(point, false, true);
    const uint32_t t = pointTime;
    UpdateCells(t, m_point);
    ObstacleEvents(t, m_point);
    ContactEvents(t, m_point, true, false);
    PairContacts(t, m_point, true, false);
    Reschedule();
}

// Posts nothing and does not reschedule, so each path that calls it must end in Reschedule.
void AgAgent::StopAt(const MapPoint& point) {
    if (!AgentPointIsValid(point)) ASSERT_TEXT("point.position != AGENT_INVALID_POSITION");
    BringUpToNow();
    velocity = {0, 0};
    m_point = point;
    m_segmentPoint = m_targetPoint = AGENT_INVALID_POSITION;
    goalAgent = 0;
    if (MapIsPointOnPath(point)) lastMapPoint = point;
    timeCellEvent = timeObstacleEvent = m_timeStopMovement = 0;
    AgTrackMovement(AgContextGet(), this);
}

void AgAgent::Stop() {
    if (!IsInWorld()) return;
    // The notice is posted even for a standing agent, so every AgentStop on an agent in the world
    // gets its token back. Clearing the token keeps it from being reported twice.
    if (m_world == WORLD_ASYNC) {
        Post(NOTIFY_STOPPED, nullptr, moveToken);
        moveToken = 0;
    }
    BringUpToNow();
    StopAt(m_point);
    const uint32_t time = pointTime;
    ASSERT(time == AgContextGet()->world[m_world].timerQueue.GetTime());
    PairContacts(time, m_point, true, false);
    Reschedule();
}

void AgAgent::Place(const MapPoint& point) {
    if (IsMoving()) {
        StopAt(point);
    } else {
        m_point = point;
        if (MapIsPointOnPath(point)) lastMapPoint = point;
        AgTrackMovement(AgContextGet(), this);
    }
    const uint32_t now = Now();
    UpdateCells(now, m_point);
    timeObstacleEvent = 0;
    ContactEvents(now, m_point, true, true);
    PairContacts(now, m_point, true, true);
    Reschedule();
}

void AgAgent::SetMoveSpeed(float speed, uint32_t rule) {
    ASSERT(speed >= AGENT_MIN_MOVE_SPEED);
    ASSERT(speed <= AGENT_MAX_MOVE_SPEED);
    ASSERT(rule <= AGENT_FACING_MASK);
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    // Only records the values: a leg in progress keeps its velocity until MoveTo takes them up and
    // clears the stale flag.
    moveSpeed = speed;
    facingRule = rule;
    m_flags |= INTERNAL_FLAG_MOVEMENT_STALE;
}

void AgAgent::SetMaxSpeed(float speed) {
    ASSERT(speed >= 0);
    BringUpToNow();
    maxSpeed = speed;
    if (IsInWorld() && AgentPointIsValid(m_targetPoint)) MoveTo(m_targetPoint, goalAgent, -1);
}

void AgAgent::SetFlags(uint32_t flags) {
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    const uint32_t old = m_flags;
    m_flags = (m_flags & INTERNAL_FLAG_MASK) | (flags & ~INTERNAL_FLAG_MASK);
    if ((old ^ m_flags) & AGENT_FLAG_INVISIBLE) {
        // Place would end a move, and m_point is current only while the agent stands.
        ASSERT(!IsMoving());
        Place(m_point);
    }
}

void AgAgent::SetTeam(uint32_t token) {
    teamToken = token;
    if (m_world == WORLD_ASYNC) Post(NOTIFY_TEAM, nullptr, token);
}

// ---- Rotation ------------------------------------------------------------------------------------------

void AgAgent::Rotate(float angle, float rate) {
    ASSERT(m_flags & INTERNAL_FLAG_IN_WORLD);
    if (IsMoving() && !(m_flags & AGENT_FLAG_TURN_MOVING)) return;
    // Why: a rotation already running is brought up to now with its own target and rate first.
    BringUpToNow();
    targetAngle = angle;
    rotationRate = rate;
    if (std::isinf(angle)) {
        // An infinite angle turns without end, its sign giving the direction; the end is only put
        // AG_TIME_FAR ahead.
        timeRotationEnd = AgTimeNonZero(pointTime + AG_TIME_FAR);
    } else {
        const float current = facingAngle == HUGE_VALF ? std::atan2(facing.y, facing.x) : facingAngle;
        // From 3.0 to -3.0 the raw difference of -6.0 wraps to 0.283, the short way across pi; at
        // 2 radians per second that takes 141 ms.
        const float delta = AgAgentWrapAngle(angle - current);
        timeRotationEnd = AgTimeNonZero(pointTime + AgAgentWholeMs(std::fabs(delta) * 1000.0f / rate));
    }
    Reschedule();
}

void AgAgent::EndRotation() {
    if (!IsInWorld()) return;
    if (m_world == WORLD_ASYNC) {
        Post(NOTIFY_ROTATION_ENDED, nullptr, rotateToken);
        rotateToken = 0;
    }
    BringUpToNow();
    EndRotationSilently();
    Reschedule();
}

// ---- Resynchronisation ---------------------------------------------------------------------------------

void AgAgent::Resync(const AgAgent& twin, bool copyRotation) {
    // Puts this agent where its twin would be at this agent's own clock, then carries on the
    // twin's move.
    const uint32_t ta = Now();
    const uint32_t ts = twin.Now();
    // Place would end the move silently; Stop first reports the pending move token.
    if (IsMoving()) Stop();
    if (!AgentPointIsValid(twin.m_point)) ASSERT_TEXT("syncPoint.position != AGENT_INVALID_POSITION");
    Place(twin.ShownPositionAt(ta));
    // The clocks of the two worlds can differ. With ts 1000, ta 1050 and a stop at 1400 the move
    // goes on; with ta 1500 the agent just stands at the end of the leg.
    const bool twinGoesOn =
        twin.IsMoving() && AgTimeNotBefore(ta, ts) && AgTimeNotBefore(twin.m_timeStopMovement, ta);
    if (twinGoesOn) {
        SetMoveSpeed(twin.moveSpeed, twin.facingRule);
        MoveTo(twin.m_targetPoint, twin.goalAgent, -1);
    }
    if (!copyRotation) return;
    if (IsRotating() && IsInWorld()) {
        Post(NOTIFY_ROTATION_ENDED, nullptr, rotateToken);
        rotateToken = 0;
        BringUpToNow();
        EndRotationSilently();
    }
    const bool twinRotating = twin.IsRotating();
    const uint32_t at = twinRotating && AgTimeNotBefore(ta, twin.timeRotationEnd) ? twin.timeRotationEnd : ta;
    facingAngle = twin.AngleAt(at);
    facing = {std::cos(facingAngle), std::sin(facingAngle)};
    // The rotation goes on only where the movement does: a standing twin's rotation is not continued.
    if (twinRotating && twinGoesOn) Rotate(twin.targetAngle, twin.rotationRate);
    Reschedule();
}

// ---- Events --------------------------------------------------------------------------------------------

bool AgAgent::UpdateCells(uint32_t time, const MapPoint& point) {
    AgContext* context = AgContextGet();
    const float body = context->def[agentDef].spacing * 0.5f + m_boundingRadius;
    AgCellUpdateIn in;
    in.point = point;
    in.velocity[0] = IsMoving() ? velocity.x : 0.0f;
    in.velocity[1] = IsMoving() ? velocity.y : 0.0f;
    in.bodyRadius = body;
    in.viewRadius = m_visibilityRadiusCount ? m_visibilityRadius[0] : body;
    in.time = time;
    in.inWorld = IsInWorld();
    in.invisible = (m_flags & AGENT_FLAG_INVISIBLE) != 0;
    return AgCellMapUpdateAgent(&context->world[m_world].cellMap, agent, in, &cellRect, &viewCellRect,
                                &timeCellEvent);
}

void AgAgent::Reschedule() {
    const uint32_t now = Now();
    bool any = false;
    uint32_t delay = AG_TIME_FAR;
    // Stop and rotation ends keep their exact millisecond, because Fire recognises them by
    // equality with its own time.
    if (m_timeStopMovement) {
        any = true;
        if (m_timeStopMovement - now < delay) delay = m_timeStopMovement - now;
    }
    if (timeRotationEnd) {
        any = true;
        if (timeRotationEnd - now < delay) delay = timeRotationEnd - now;
    }
    // Why: these three events fall on the last millisecond of their 64-ms slot, so nearby events share one
    // firing.
    for (uint32_t event : {timeCellEvent, timeObstacleEvent, m_timeRadiusEvent}) {
        if (!event) continue;
        any = true;
        // Events at 970 and 1000 both become 1023, so with now at 960 either gives a delay of 63
        // ms.
        const uint32_t candidate = (event | 63) - now;
        if (candidate < delay) delay = candidate;
    }
    if (!any) {
        if (IsLinked()) Queue()->Remove(HeapIndex());
        return;
    }
    if (m_world == WORLD_SYNC)
        AgentTimerScheduleSync(this, now + delay);
    else
        AgentTimerScheduleAsync(this, now + delay);
}

// Ends a leg. After a detour the same move goes on to the final target and nothing is reported;
// otherwise the agent has arrived. Either way the caller's point is updated, as Fire goes on to
// use it.
void AgAgent::FireStop(MapPoint* point) {
    if (!AgentPointIsValid(*point)) ASSERT_TEXT("point.position != AGENT_INVALID_POSITION");
    if (!AgentPointIsValid(m_segmentPoint)) ASSERT_TEXT("m_segmentPoint.position != AGENT_INVALID_POSITION");
    if (!AgentPointIsValid(m_targetPoint)) ASSERT_TEXT("m_targetPoint.position != AGENT_INVALID_POSITION");
    if (m_flags & INTERNAL_FLAG_DETOUR) {
        StartSegment(m_targetPoint, false, false);
    } else {
        const float dx = m_targetPoint.x - point->x, dy = m_targetPoint.y - point->y;
        if (dx * dx + dy * dy > 1.0f)
            ASSERT_TEXT("MathMagnitudeSq(m_targetPoint.position - point.position) <= SQ(1.0f)");
        if (m_world == WORLD_ASYNC) {
            Post(NOTIFY_ARRIVED, nullptr, moveToken);
            moveToken = 0;
        }
        StopAt(m_targetPoint);
    }
    *point = m_point;
}

void AgAgent::FireRotationEnd(uint32_t time) {
    // Taken while the rotation is still running; with timeRotationEnd cleared next, BringUpToNow
    // moves only the position. A finite target is used exactly, which removes the rounding of the
    // end time.
    const float finalAngle = std::isinf(targetAngle) ? AngleAt(time) : targetAngle;
    timeRotationEnd = 0;
    BringUpToNow();
    facingAngle = finalAngle;
    facing = {std::cos(finalAngle), std::sin(finalAngle)};
    rotationRate = 0;
    targetAngle = 0;
    if (m_world == WORLD_ASYNC) {
        Post(NOTIFY_ROTATION_FINISHED, nullptr, rotateToken);
        rotateToken = 0;
    }
}

void AgAgent::Fire() {
    // Why: a speed change from the server without a move after it leaves the current segment as it is; the
    // next move takes the new speed, so this is reported rather than fatal.
    if (m_flags & INTERNAL_FLAG_MOVEMENT_STALE)
        LOG_ONCE(LOG_ERROR, "AgAgent::Fire: agent %u fires with a speed change that no move took up", agent);
    ASSERT(IsLinked());
    const uint32_t time = GetTargetMs();
    ASSERT(time);
    const bool atStop = IsMoving() && time == m_timeStopMovement;
    MapPoint p = ShownPositionAt(time);
    if (atStop) FireStop(&p);
    // Tested after the stop, since a new leg may just have ended the rotation.
    if (IsRotating() && time == timeRotationEnd) FireRotationEnd(time);
    // From here each step that finds a change forces the next: cells lead to obstacles, obstacles
    // to contacts, contacts to pairs. A stop forces the cell and obstacle steps and the pairs
    // whatever their own events say.
    const bool cells = (AgAgentDue(timeCellEvent, time) || atStop) && UpdateCells(time, p);
    const bool obstacle = (AgAgentDue(timeObstacleEvent, time) || atStop || cells) && ObstacleEvents(time, p);
    const bool radiusDue = AgAgentDue(m_timeRadiusEvent, time);
    const bool contact = (radiusDue || atStop || cells || obstacle) &&
                         ContactEvents(time, p, radiusDue || atStop || obstacle, false);
    if (atStop || cells || obstacle || contact) PairContacts(time, p, atStop || obstacle || contact, false);
    Reschedule();
}
