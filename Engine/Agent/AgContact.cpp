// AgContact.cpp: agent contacts, map obstacles and detours: when a moving agent next touches another agent or
// an obstacle, and what it does then (arrives at its target agent, steps aside, or stops blocked).
#include "Engine/Agent/AgLocal.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/MapQuery.h"

#include <cmath>

namespace {

constexpr float AG_CONTACT_LOOKAHEAD_MS = 60000.0f;
constexpr uint32_t AG_CONTACT_MAX_DETOURS = 6;       // per move; the seventh attempt is refused
constexpr float AG_CONTACT_DETOUR_CLEARANCE = 10.0f; // beyond the combined radius
constexpr float AG_CONTACT_CONE_COS = 0.5f;          // 60 degrees either side of the heading
constexpr float AG_CONTACT_OBSTACLE_FAR_S = 536870.94f;
constexpr float AG_CONTACT_WAY_CLEAR_S = 0.0005f;
constexpr unsigned AG_CONTACT_PATH_POINTS = 4;
constexpr uint32_t AG_CONTACT_PAIR_BLOCK = 16; // ids per level of the pair matrix

// Walks an agent-id bit set in ascending id order.
struct AgContactIds {
    const TArray<uint32_t>* set;
    unsigned word = 0;
    uint32_t bits = 0;

    explicit AgContactIds(const TArray<uint32_t>* ids) : set(ids), bits(ids->Count() ? (*ids)[0] : 0) {}
    bool Next(uint32_t* id) {
        while (!bits) {
            if (++word >= set->Count()) return false;
            bits = (*set)[word];
        }
        *id = word * 32 + MathLowBitPos(bits);
        bits &= bits - 1;
        return true;
    }
};

float AgContactDot(MathVec2 a, MathVec2 b) {
    return a.x * b.x + a.y * b.y;
}

MathVec2 AgContactUnit(MathVec2 v) {
    MathVec2 unit;
    MathNormalize(&unit, v);
    return unit;
}

// Seconds until two circles R apart (R^2 = rSq) first touch: d is the separation (distSq = |d|^2), w the
// relative velocity (wSq = |w|^2, dot = d.w); +infinity when they never do.
float AgContactTimeToContact(float distSq, float wSq, float dot, float rSq) {
    if (wSq == 0) return INFINITY;
    const float c = distSq - rSq;
    ASSERT(c >= 0);
    const float discriminant = dot * dot - wSq * c;
    if (discriminant <= 0) return INFINITY;
    const float time = (-dot - std::sqrt(discriminant)) / wSq;
    return time < 0 ? INFINITY : time;
}

// A contact event's delay: the time capped at the look-ahead, rounded up to a whole millisecond, at least 1.
uint32_t AgContactDelayMs(float seconds) {
    const float ms = std::fmin(seconds * 1000.0f, AG_CONTACT_LOOKAHEAD_MS);
    const uint32_t delay = MathCeilUnsigned(ms);
    return delay ? delay : 1;
}

// The other agent of a candidate walk: it must exist and, in a layer-0 walk, be visible.
AgAgent* AgContactCandidate(AgContext* context, uint32_t world, uint32_t id, bool mustBeVisible) {
    AgAgent* checkPtr = AgWorldAgent(context, world, id);
    if (!checkPtr) ASSERT_TEXT("checkPtr");
    if (mustBeVisible && (checkPtr->m_flags & AGENT_FLAG_INVISIBLE))
        ASSERT_TEXT("!(checkPtr->m_flags & AGENT_FLAG_INVISIBLE)");
    return checkPtr;
}

// The pair's state counts the visibility radii that separate the two; this client has none, so it is 0.
void AgContactCheckPair(AgContext* context, uint32_t world, uint32_t a, uint32_t b) {
    TArray<uint32_t>* level =
        BitArray2dGetLevel(&context->world[world].pairMatrix, a / AG_CONTACT_PAIR_BLOCK);
    const unsigned rowWords = level->Count() / AG_CONTACT_PAIR_BLOCK;
    const unsigned bit = b * 2;
    const uint32_t radius = ((*level)[(a % AG_CONTACT_PAIR_BLOCK) * rowWords + bit / 32] >> (bit % 32)) & 3;
    if (radius) ASSERT_TEXT("!radius");
}

bool AgContactBothTakePart(const AgAgent& a, const AgAgent& b) {
    return (a.m_flags & AGENT_FLAG_CONTACTS) && (b.m_flags & AGENT_FLAG_CONTACTS);
}

// Seconds until the agent's body, leaving point along vector (units per second), touches a map obstacle
// inside its layer-0 cells: the obstacle in *centre and *radius; +infinity for none.
float AgContactObstacleTime(const AgAgent& a, const MapPoint& point, MathVec2 vector, MathVec2* centre,
                            float* radius) {
    const MathRect limit = {a.cellRect.x0 * AG_CELL_SIZE, a.cellRect.y0 * AG_CELL_SIZE,
                            a.cellRect.x1 * AG_CELL_SIZE, a.cellRect.y1 * AG_CELL_SIZE};
    // Why: the map counts in units of the vector's length, so a velocity in units per second gives seconds.
    const float timeToEvent =
        MapFindObstacle({point.x, point.y}, vector, a.m_boundingRadius, limit, centre, radius);
    ASSERT(timeToEvent >= 0);
    if (timeToEvent != (float)HUGE_VAL && a.m_point.x == centre->x && a.m_point.y == centre->y)
        ASSERT_TEXT("(timeToEvent == (float)HUGE_VAL) || (m_point.position != obstacleCenter)");
    return timeToEvent;
}

// The move ends here: world 1 tells the listener (code 4 blocked, 5 arrived at other) with the move token.
void AgContactEndMove(AgAgent& a, const MapPoint& point, uint32_t code, const AgAgent* other) {
    if (a.m_world == WORLD_ASYNC) {
        AgNotifyPost(AgContextGet(), code, &a, other, a.moveToken);
        a.moveToken = 0;
    }
    a.StopAt(point);
}

// a touches o (combined radius squared rSq) at point: it arrives when o is its target agent, else steps
// aside while detours remain and one is found, else stops blocked.
void AgContactTouch(AgAgent& a, uint32_t time, const MapPoint& point, const AgAgent& o, MathVec2 q,
                    float rSq) {
    if (o.agent == a.goalAgent) {
        AgContactEndMove(a, point, NOTIFY_ARRIVED, &o);
        return;
    }
    // Why: x and y, not the plane: a target at the point itself leaves no line to step aside from.
    const bool targetElsewhere = a.m_targetPoint.x != point.x || a.m_targetPoint.y != point.y;
    if (targetElsewhere && a.detourCount++ < AG_CONTACT_MAX_DETOURS) {
        const MapPoint detour = a.DetourPoint(point, q, rSq);
        if (AgentPointIsValid(detour)) {
            a.StartSegment(detour, true, false);
            a.ObstacleEvents(time, point);
            a.UpdateCells(time, point);
            return;
        }
    }
    AgContactEndMove(a, point, NOTIFY_STOPPED, nullptr);
}

// One walk over the agents of the layer-0 cells of a's view rectangle. Returns true when a touch changed a's
// motion (the walk must start again); otherwise *best (seconds) and *delay (ms, 0 none) hold the first
// contact ahead.
bool AgContactWalk(AgAgent& a, uint32_t time, const MapPoint& point, bool teleport, float* best,
                   uint32_t* delay) {
    AgContext* context = AgContextGet();
    AgContactIds ids(context->world[a.m_world].cellMap.Collect(&context->scratchB, 0, a.viewCellRect));
    uint32_t id;
    while (ids.Next(&id)) {
        if (id == a.agent) continue;
        const AgAgent& o = *AgContactCandidate(context, a.m_world, id, true);
        const MapPoint q = o.PositionAt(time);
        const MathVec2 d = {q.x - point.x, q.y - point.y};
        const MathVec2 w = {o.velocity.x - a.velocity.x, o.velocity.y - a.velocity.y};
        const float dot = AgContactDot(w, d);
        if (dot > 0 && !teleport) continue; // they separate
        if (!a.IsMoving() || !AgContactBothTakePart(a, o) || (d.x == 0 && d.y == 0)) continue;
        if (!(AgContactDot(AgContactUnit(a.velocity), AgContactUnit(d)) > AG_CONTACT_CONE_COS)) continue;
        AgContactCheckPair(context, a.m_world, a.agent, id);
        const float rSq = a.CombinedRadiusSq(o);
        const float distSq = AgContactDot(d, d);
        if (rSq >= distSq) {
            AgContactTouch(a, time, point, o, {q.x, q.y}, rSq);
            return true;
        }
        const float contact = AgContactTimeToContact(distSq, AgContactDot(w, w), dot, rSq);
        if (contact < *best) {
            *best = contact;
            *delay = AgContactDelayMs(contact);
        }
    }
    return false;
}

} // namespace

bool AgAgent::ObstacleEvents(uint32_t time, const MapPoint& point) {
    if ((velocity.x == 0 && velocity.y == 0) || !(m_flags & AGENT_FLAG_CONTACTS)) {
        timeObstacleEvent = 0;
        return false;
    }
    bool changed = false;
    for (;;) {
        MathVec2 centre;
        float obstacleRadius;
        const float timeToEvent = AgContactObstacleTime(*this, point, velocity, &centre, &obstacleRadius);
        if (timeToEvent > AG_CONTACT_OBSTACLE_FAR_S) {
            timeObstacleEvent = 0;
            return changed;
        }
        const uint32_t ms = MathRoundUnsigned(timeToEvent * 1000.0f);
        if (ms) {
            timeObstacleEvent = AgTimeNonZero(time + ms);
            return changed;
        }
        changed = true;
        const float reach = m_boundingRadius + obstacleRadius;
        const MathVec2 toTarget = {m_targetPoint.x - centre.x, m_targetPoint.y - centre.y};
        if (!(m_flags & AGENT_FLAG_OBSTACLE_GOAL) && AgContactDot(toTarget, toTarget) < reach * reach) {
            AgContactEndMove(*this, point, NOTIFY_STOPPED, nullptr);
            timeObstacleEvent = 0; // it stands, so no obstacle lies ahead
            return true;
        }
        const MapPoint detour = detourCount++ >= AG_CONTACT_MAX_DETOURS
                                    ? AGENT_INVALID_POSITION
                                    : DetourPoint(point, centre, reach * reach);
        if (!AgentPointIsValid(detour)) {
            // It keeps going: an obstacle is not a wall the move may end at.
            timeObstacleEvent = 0;
            return changed;
        }
        StartSegment(detour, true, false);
        UpdateCells(time, point);
    }
}

bool AgAgent::ContactEvents(uint32_t time, const MapPoint& point, bool recalcAll, bool teleport) {
    ASSERT(recalcAll || !m_timeRadiusEvent || ((int)(m_timeRadiusEvent - time) > 0));
    uint32_t delay = !recalcAll && m_timeRadiusEvent ? m_timeRadiusEvent - time : 0;
    float best = delay ? (float)delay * 0.001f : INFINITY;
    bool changed = false;
    // Why: a touch changes this agent's motion, which makes every earlier prediction stale; the walk starts
    // again from the first id with nothing predicted.
    while (AgContactWalk(*this, time, point, teleport, &best, &delay)) {
        changed = true;
        best = INFINITY;
        delay = 0;
    }
    m_timeRadiusEvent = delay ? AgTimeNonZero(time + delay) : 0;
    return changed;
}

void AgAgent::PairContacts(uint32_t time, const MapPoint& point, bool, bool teleport) {
    AgContext* context = AgContextGet();
    AgContactIds ids(context->world[m_world].cellMap.Collect(&context->scratchB, 1, cellRect));
    uint32_t id;
    while (ids.Next(&id)) {
        if (id == agent) continue;
        AgAgent& g = *AgContactCandidate(context, m_world, id, false);
        const MapPoint q = g.PositionAt(time);
        const MathVec2 d = {point.x - q.x, point.y - q.y};
        const MathVec2 w = {velocity.x - g.velocity.x, velocity.y - g.velocity.y};
        const float dot = AgContactDot(d, w);
        if (dot > 0 && !teleport) continue;
        if (!g.IsMoving() || !AgContactBothTakePart(*this, g) || (d.x == 0 && d.y == 0)) continue;
        AgContactCheckPair(context, m_world, id, agent);
        const float rSq = CombinedRadiusSq(g);
        const float distSq = AgContactDot(d, d);
        const float contact =
            rSq >= distSq ? 0.0f : AgContactTimeToContact(distSq, AgContactDot(w, w), dot, rSq);
        const int32_t remaining = (int32_t)(g.m_timeRadiusEvent - time);
        const bool sooner = g.m_timeRadiusEvent ? contact < (float)remaining * 0.001f : contact < INFINITY;
        if (!sooner) continue;
        g.m_timeRadiusEvent = time + AgContactDelayMs(contact);
        g.Reschedule();
    }
}

float AgAgent::CombinedRadiusSq(const AgAgent& other) const {
    float reach = m_boundingRadius + other.m_boundingRadius;
    if (agentDef == other.agentDef) {
        const bool teammates =
            teamToken && teamToken == other.teamToken && goalAgent != other.agent && other.goalAgent != agent;
        reach = teammates ? 2.0f * std::fmin(m_teamRadius, other.m_teamRadius)
                          : reach + AgContextGet()->def[agentDef].spacing;
    }
    return reach * reach;
}

MapPoint AgAgent::DetourPoint(const MapPoint& point, MathVec2 centre, float combinedRadiusSq) const {
    const MapPoint& target = m_targetPoint;
    if (!AgentPointIsValid(target)) ASSERT_TEXT("m_targetPoint.position != AGENT_INVALID_POSITION");
    if (target.x == point.x && target.y == point.y) ASSERT_TEXT("m_targetPoint.position != point.position");
    const MathVec2 targetOff = {target.x - centre.x, target.y - centre.y};
    if (AgContactDot(targetOff, targetOff) < combinedRadiusSq) return AGENT_INVALID_POSITION;
    const MathVec2 line = {target.x - point.x, target.y - point.y};
    const float distFromLine =
        (line.y * (centre.x - point.x) - line.x * (centre.y - point.y)) / std::sqrt(AgContactDot(line, line));
    const float reach = std::sqrt(combinedRadiusSq);
    if (!(reach + 1.0f >= distFromLine)) ASSERT_TEXT("MathSqrt(combinedRadiusSq) + 1.0f >= distFromLine");
    const float offset = reach + AG_CONTACT_DETOUR_CLEARANCE - std::fabs(distFromLine);
    // The side away from the centre's side of the line.
    const MathVec2 side =
        distFromLine >= 0 ? MathVec2{-velocity.y, velocity.x} : MathVec2{velocity.y, -velocity.x};
    float scale = AgContactDot(side, side);
    MathFastRecipSqrt(&scale);
    const MapPoint candidate = {point.x + side.x * scale * offset, point.y + side.y * scale * offset,
                                point.plane, 0};
    // Why: the segment toward it must stay inside the world rectangle and its cells.
    if (!AgWorldContains(candidate.x, candidate.y)) return AGENT_INVALID_POSITION;
    if (!MapIsPointOnPath(candidate) || !WayClear(point, candidate)) return AGENT_INVALID_POSITION;
    MapPoint path[AG_CONTACT_PATH_POINTS];
    unsigned count = 0;
    MapFindPath(point, {candidate.x - point.x, candidate.y - point.y}, 1, AG_CONTACT_PATH_POINTS, &count,
                path);
    for (unsigned i = 0; i < count; ++i)
        if (path[i].plane != point.plane) return AGENT_INVALID_POSITION;
    return candidate;
}

bool AgAgent::WayClear(const MapPoint& point, const MapPoint& candidate) const {
    AgContext* context = AgContextGet();
    const uint32_t now = Now();
    const MathVec2 way = AgContactUnit({candidate.x - point.x, candidate.y - point.y});
    AgContactIds ids(context->world[m_world].cellMap.Collect(&context->scratchA, 0, cellRect));
    uint32_t id;
    while (ids.Next(&id)) {
        if (id == agent) continue;
        const AgAgent& o = *AgContactCandidate(context, m_world, id, true);
        const MapPoint q = o.PositionAt(now);
        const MathVec2 toOther = {q.x - point.x, q.y - point.y};
        if (AgContactDot(way, AgContactUnit(toOther)) > AG_CONTACT_CONE_COS &&
            CombinedRadiusSq(o) >= AgContactDot(toOther, toOther))
            return false;
    }
    const float speed = maxSpeed * moveSpeed;
    MathVec2 centre;
    float obstacleRadius;
    return AgContactObstacleTime(*this, point, {way.x * speed, way.y * speed}, &centre, &obstacleRadius) >=
           AG_CONTACT_WAY_CLEAR_S;
}
