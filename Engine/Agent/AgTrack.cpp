// AgTrack.cpp: the position tracks and the client clock: the shown world's clock rate, the recorded history
// of every agent's movements, the shown agents following the server's history, and the check of the client's
// prediction for the agent the player controls.
#include "Engine/Agent/AgLocal.h"

#include "Engine/Agent/AgMsg.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/MapQuery.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

constexpr uint32_t RATE_DENOM = 32;
constexpr int32_t TOLERANCE_TIME = 250;      // ms
constexpr float AG_TRACK_MATCH_DIST = 25.0f; // units
constexpr float AG_TRACK_MATCH_DIST_SQ = 625.0f;
constexpr uint32_t AG_TRACK_SILENT_MS = 1250;  // message 12 from here
constexpr uint32_t AG_TRACK_STOPPED_MS = 3250; // the shown clock stands from here
constexpr int32_t AG_TRACK_REFRESH_MS = 3333;  // a history this old is recorded again
constexpr int32_t AG_TRACK_MERGE_MS = 2500;    // a record this recent may extend the newest node
constexpr int32_t AG_TRACK_BLOCK_REUSE_MS = 5000;
constexpr float AG_TRACK_CONTROL_TOLERANCE = 100.0f; // units off a recorded segment that still fit
constexpr float AG_TRACK_RESYNC_REACH = 300.0f;      // units between the worlds that may still fit
constexpr unsigned AG_TRACK_TRACE_POINTS = 16;
constexpr uint32_t AG_TRACK_FACING_FREE = 9; // a facing rule whose server moves always fit

AgTrackState& AgTrackStateOf(AgContext* context, uint32_t agent) {
    return context->tracks.states[agent];
}

// Positive when a is later than b.
int32_t AgTrackAge(uint32_t a, uint32_t b) {
    return (int32_t)(a - b);
}

float AgTrackDistSq(const MapPoint& a, const MapPoint& b) {
    const float dx = a.x - b.x, dy = a.y - b.y;
    return dx * dx + dy * dy;
}

bool AgTrackStanding(const AgHistoryNode& node) {
    return node.velocity.x == 0 && node.velocity.y == 0;
}

// ---- The clock -----------------------------------------------------------------------------------------

// The shown clock's rate in 32nds of the frame time.
uint32_t AgTrackRate(uint32_t silence, int32_t lag) {
    if (silence >= AG_TRACK_STOPPED_MS) return 0;
    if (silence < AG_TRACK_SILENT_MS)
        return lag > 250 ? RATE_DENOM + 1 : lag < -50 ? RATE_DENOM - 1 : RATE_DENOM;
    // Falls from 32 at 1,250 ms toward 1 just below 3,250 ms.
    return RATE_DENOM - (silence * RATE_DENOM - 40000) / 2000;
}

void AgTrackSend(AgContext* context, uint32_t msgId) {
    if (!context->tracks.conn) return;
    const AgMsgClient record = {msgId};
    MsgConnSendStruct(context->tracks.conn, sizeof(record), &record);
}

// ---- History storage -----------------------------------------------------------------------------------

bool AgTrackInBlock(const AgHistoryBlock* block, const AgHistoryNode* node) {
    // Why: compared as addresses, since node may lie in another block or be null.
    const uintptr_t at = (uintptr_t)node, first = (uintptr_t)block->nodes;
    return at >= first && at < first + sizeof(block->nodes);
}

// Empties block for reuse: no node or state keeps pointing into it.
void AgTrackEmptyBlock(AgTrackSet& tracks, AgHistoryBlock* block) {
    for (AgHistoryBlock* other = tracks.blocks.Head(); other; other = tracks.blocks.Next(other))
        for (unsigned i = 0; i < other->count; ++i)
            if (AgTrackInBlock(block, other->nodes[i].older)) other->nodes[i].older = nullptr;
    for (unsigned id = 0; id < tracks.states.Count(); ++id)
        if (AgTrackInBlock(block, tracks.states[id].history)) tracks.states[id].history = nullptr;
    block->count = 0;
}

// A node from the newest block; a full one is followed by the oldest block when that is empty or its
// newest node is more than 5 s old, else by a new block. Nodes are never freed one by one.
AgHistoryNode* AgTrackNewNode(AgTrackSet& tracks, uint32_t now) {
    AgHistoryBlock* block = tracks.blocks.Tail();
    if (!block || block->count == AG_HISTORY_BLOCK_NODES) {
        AgHistoryBlock* oldest = tracks.blocks.Head();
        const bool reuse =
            oldest && (!oldest->count ||
                       AgTrackAge(now, oldest->nodes[oldest->count - 1].time) > AG_TRACK_BLOCK_REUSE_MS);
        if (reuse) {
            AgTrackEmptyBlock(tracks, oldest);
            tracks.blocks.LinkTail(oldest);
            block = oldest;
        } else {
            block = tracks.blocks.New();
            block->count = 0;
        }
    }
    return &block->nodes[block->count++];
}

// Records the agent's current movement in state: the newest node is extended while nothing but the end
// time of a standing agent changed within 2.5 s, else a new node starts.
void AgTrackRecord(AgContext* context, AgTrackState& state, const AgAgent& a) {
    if (!AgentPointIsValid(a.m_point)) return;
    const uint32_t now = a.Now();
    const MapPoint p = a.ShownPositionAt(now);
    const bool moving = a.IsMoving();
    const MapPoint end = moving ? a.m_segmentPoint : p;
    const uint32_t endTime = moving ? a.m_timeStopMovement : now;
    const AgHistoryNode* newest = state.history;
    const bool same = newest && AgTrackAge(now, newest->time) <= AG_TRACK_MERGE_MS &&
                      AgSamePoint(state.endPoint, end) && newest->velocity.x == a.velocity.x &&
                      newest->velocity.y == a.velocity.y && newest->maxSpeed == a.maxSpeed &&
                      newest->moveSpeed == a.moveSpeed && newest->facingRule == a.facingRule;
    if (same && moving) return;
    state.endPoint = end;
    state.endTime = endTime;
    if (same) return;
    // Why: taking a node may recycle the block the state's history lies in, which clears it; read it after.
    AgHistoryNode* node = AgTrackNewNode(context->tracks, now);
    *node = {now, state.history, p, a.velocity, a.maxSpeed, a.moveSpeed, a.facingRule};
    state.history = node;
}

// ---- History lookup ------------------------------------------------------------------------------------

struct AgTrackLookup {
    const AgHistoryNode* node; // null: none
    MapPoint point;            // where the recorded agent was
    MapPoint segTarget;        // where it was heading, or invalid
};

// The node's position at time (within the node's span, which ends at nextTime and nextPoint).
MapPoint AgTrackPointAt(const AgHistoryNode& node, uint32_t time, uint32_t nextTime,
                        const MapPoint& nextPoint) {
    if (time == nextTime) return nextPoint;
    if (!(AgTrackAge(time, node.time) >= 0)) ASSERT_TEXT("(int)(time - history.time) >= 0");
    if (nextTime && AgTrackAge(nextTime, time) < 0) ASSERT_TEXT("!nextTime || ((int)(nextTime - time) >= 0)");
    const float seconds = (float)AgTrackAge(time, node.time) * 0.001f;
    return {node.point.x + node.velocity.x * seconds, node.point.y + node.velocity.y * seconds,
            node.point.plane, 0};
}

// t moved into [from, to].
uint32_t AgTrackClampTime(uint32_t t, uint32_t from, uint32_t to) {
    if (AgTrackAge(t, from) < 0) return from;
    if (AgTrackAge(t, to) > 0) return to;
    return t;
}

// The time, within 250 ms of now, at which the moving node passes nearest to cur.
uint32_t AgTrackNearestTime(const AgHistoryNode& node, uint32_t nextTime, const MapPoint& nextPoint,
                            const MapPoint& cur, uint32_t now) {
    const float sx = nextPoint.x - node.point.x, sy = nextPoint.y - node.point.y;
    const float lengthSq = sx * sx + sy * sy;
    float f = 0;
    if (lengthSq >= 1.0f) {
        f = ((cur.x - node.point.x) * sx + (cur.y - node.point.y) * sy) / lengthSq;
        f = f < 0 ? 0 : f > 1 ? 1 : f;
    }
    const uint32_t t = node.time + (uint32_t)(int32_t)std::lround(f * (float)AgTrackAge(nextTime, node.time));
    return AgTrackClampTime(t, now - TOLERANCE_TIME, now + TOLERANCE_TIME);
}

// Where the recorded agent of state was at now (world 1's clock), preferring the recorded position nearest
// to the shown position cur; velocityZero: the shown agent stands.
AgTrackLookup AgTrackFind(const AgTrackState& state, uint32_t now, const MapPoint& cur, bool velocityZero) {
    if (!state.history) ASSERT_TEXT("historyState->history");
    if (AgTrackAge(now, state.endTime) > TOLERANCE_TIME)
        return {nullptr, AgentPointIsValid(state.endPoint) ? state.endPoint : state.history->point,
                AGENT_INVALID_POSITION};
    const AgHistoryNode* node = state.history;
    uint32_t nextTime = state.endTime;
    MapPoint nextPoint = state.endPoint;
    while (AgTrackAge(node->time, now) > TOLERANCE_TIME) {
        if (!node->older) return {node, node->point, AGENT_INVALID_POSITION};
        nextTime = node->time;
        nextPoint = node->point;
        node = node->older;
    }
    AgTrackLookup found = {nullptr, AGENT_INVALID_POSITION, AGENT_INVALID_POSITION};
    float best = AG_TRACK_MATCH_DIST_SQ;
    for (; node; nextTime = node->time, nextPoint = node->point, node = node->older) {
        const uint32_t compareTime = AgTrackClampTime(now, node->time, nextTime);
        if (!(std::abs(AgTrackAge(now, compareTime)) <= TOLERANCE_TIME))
            ASSERT_TEXT("MathAbs((int)(nearestTime - compareTime)) <= TOLERANCE_TIME");
        const bool standing = AgTrackStanding(*node);
        if (best == AG_TRACK_MATCH_DIST_SQ && (!found.node || AgTrackAge(compareTime, now) >= 0))
            found = {node, AgTrackPointAt(*node, compareTime, nextTime, nextPoint),
                     standing ? AGENT_INVALID_POSITION : nextPoint};
        if (standing) {
            const float distSq = AgTrackDistSq(node->point, cur);
            if (distSq < best) {
                found = {node, node->point, AGENT_INVALID_POSITION};
                best = distSq;
            }
        } else {
            const uint32_t t = AgTrackNearestTime(*node, nextTime, nextPoint, cur, now);
            if (AgTrackAge(t, node->time) >= 0 && AgTrackAge(nextTime, t) >= 0) {
                const MapPoint q = AgTrackPointAt(*node, t, nextTime, nextPoint);
                const float distSq = AgTrackDistSq(q, cur);
                if (distSq <= best) {
                    found = {node, q, nextPoint};
                    best = distSq;
                }
            }
        }
        if ((velocityZero && best < AG_TRACK_MATCH_DIST_SQ) || AgTrackAge(now, node->time) > TOLERANCE_TIME)
            break;
    }
    if (!found.node) ASSERT_TEXT("returnedSegment");
    return found;
}

// ---- Following the server ------------------------------------------------------------------------------

void AgTrackSendOn(AgAgent* a, const AgHistoryNode& node, const MapPoint& target) {
    a->SetMoveSpeed(node.moveSpeed, node.facingRule);
    a->MoveTo(target, 0, -1);
}

// The shown agent a, not controlled, follows its recorded server history.
void AgTrackFollow(const AgTrackState& state, AgAgent* a) {
    const uint32_t now = a->Now();
    const MapPoint cur = a->ShownPositionAt(now);
    const bool still = !a->IsMoving() || (a->velocity.x == 0 && a->velocity.y == 0);
    const AgTrackLookup found = AgTrackFind(state, now, cur, still);
    if (!AgentPointIsValid(found.point)) ASSERT_TEXT("historyPoint.position != AGENT_INVALID_POSITION");
    const bool heading = AgentPointIsValid(found.segTarget);
    if (MapGetTravelDistance(found.point, cur, AG_TRACK_MATCH_DIST, 0) >= AG_TRACK_MATCH_DIST) {
        a->Place(found.point);
        if (heading && !AgSamePoint(found.segTarget, found.point))
            AgTrackSendOn(a, *found.node, found.segTarget);
    } else if (heading && !AgSamePoint(found.segTarget, cur) &&
               !AgSamePoint(found.segTarget, a->m_targetPoint)) {
        AgTrackSendOn(a, *found.node, found.segTarget);
    }
}

// Records the movement of the world the state follows again, so that a standing agent's record stays fresh.
void AgTrackRefresh(AgContext* context, uint32_t id, AgTrackState& state) {
    const AgAgent* asyncPtr = AgWorldAgent(context, WORLD_ASYNC, id);
    const AgAgent* syncPtr = AgWorldAgent(context, WORLD_SYNC, id);
    if (state.clientControlled && !asyncPtr) ASSERT_TEXT("asyncPtr");
    if (!state.clientControlled && !syncPtr) ASSERT_TEXT("syncPtr");
    const AgAgent* source = state.clientControlled ? asyncPtr : syncPtr;
    if (AgTrackAge(source->Now(), state.history->time) > AG_TRACK_REFRESH_MS)
        AgTrackRecord(context, state, *source);
}

// ---- The controlled agent ------------------------------------------------------------------------------

// p lies within r of the segment [a, b], measured along the map near the segment's nearest point.
bool AgTrackNear(const MapPoint& p, const MapPoint& a, const MapPoint& b, float r) {
    const float rSq = r * r;
    if (a.x == b.x && a.y == b.y) return AgTrackDistSq(p, a) < rSq;
    const float sx = b.x - a.x, sy = b.y - a.y;
    float f = ((p.x - a.x) * sx + (p.y - a.y) * sy) / (sx * sx + sy * sy);
    f = f < 0 ? 0 : f > 1 ? 1 : f;
    const MapPoint onSegment = {a.x + f * sx, a.y + f * sy, a.plane, 0};
    if (!(AgTrackDistSq(p, onSegment) < rSq)) return false;
    return MapGetTravelDistance(p, f >= 0.99f ? b : onSegment, r, 0) < r;
}

// The world-0 agent a's shown position is within reach of the shown world's and the way there is open.
bool AgTrackWorldsAgree(AgContext* context, const AgAgent& a) {
    const AgAgent* asyncPtr = AgWorldAgent(context, WORLD_ASYNC, a.agent);
    if (!asyncPtr) ASSERT_TEXT("asyncPtr");
    if (!AgentPointIsValid(asyncPtr->m_point)) return false;
    const MapPoint sp = a.ShownPositionAt(a.Now());
    const MapPoint ap = asyncPtr->ShownPositionAt(asyncPtr->Now());
    if (!(MapGetTravelDistance(sp, ap, AG_TRACK_RESYNC_REACH, 1) <= AG_TRACK_RESYNC_REACH)) return false;
    MapPoint points[AG_TRACK_TRACE_POINTS];
    unsigned count = 0;
    // A straight trace that stops at the first wall: the point the server's agent could reach toward ours.
    MapFindPath(sp, {ap.x - sp.x, ap.y - sp.y}, 1, AG_TRACK_TRACE_POINTS, &count, points);
    return count && a.WayClear(sp, points[count - 1]);
}

// The server's movement of the controlled agent fits what the client recorded: the older history beyond
// the fitting segment is forgotten.
bool AgTrackFits(AgContext* context, AgTrackState& state, const AgAgent& a) {
    if (!state.clientControlled) ASSERT_TEXT("state->clientControlled");
    if (a.m_world != WORLD_SYNC) ASSERT_TEXT("source.GetWorld() == WORLD_SYNC");
    if (a.IsMoving() && a.facingRule == AG_TRACK_FACING_FREE) return true;
    const MapPoint p = a.m_point;
    if (!AgentPointIsValid(p)) return true;
    AgHistoryNode* remembered = nullptr;
    MapPoint newer = state.endPoint;
    for (AgHistoryNode* node = state.history; node; node = node->older) {
        if (AgentPointIsValid(newer) && AgTrackNear(p, node->point, newer, AG_TRACK_CONTROL_TOLERANCE))
            remembered = node;
        newer = node->point;
    }
    if (remembered) {
        remembered->older = nullptr;
        return true;
    }
    return AgTrackWorldsAgree(context, a);
}

} // namespace

void AgTrackOpen(AgContext* context, uint32_t agent) {
    AgTrackSet& tracks = context->tracks;
    const unsigned count = tracks.states.Count();
    if (agent >= count) {
        tracks.states.SetCount(agent + 1);
        for (unsigned id = count; id <= agent; ++id)
            tracks.states[id] = {0, nullptr, AGENT_INVALID_POSITION, 0};
    }
    ++tracks.m_agentCount;
    if (tracks.controlledAgent == agent) tracks.controlledAgent = 0;
}

void AgTrackClose(AgContext* context, uint32_t agent) {
    AgTrackSet& tracks = context->tracks;
    AgTrackStateOf(context, agent) = {0, nullptr, AGENT_INVALID_POSITION, 0};
    ASSERT(tracks.m_agentCount);
    if (--tracks.m_agentCount) return;
    tracks.rateRemainder = 0;
    tracks.controlledAgent = 0;
    tracks.previousSilence = 0;
    tracks.blocks.DeleteAll();
    tracks.states.Clear();
}

void AgTrackMarkControlled(AgContext* context, uint32_t agent) {
    AgTrackState& state = AgTrackStateOf(context, agent);
    if (state.clientControlled) return;
    context->tracks.controlledAgent = agent;
    state.clientControlled = 1;
    state.history = nullptr;
}

void AgTrackRelease(AgContext* context, uint32_t agent) {
    AgTrackState& state = AgTrackStateOf(context, agent);
    if (state.clientControlled) AgTrackForget(context, agent);
}

void AgTrackForget(AgContext* context, uint32_t agent) {
    AgTrackState& state = AgTrackStateOf(context, agent);
    state.clientControlled = 0;
    state.history = nullptr;
}

bool AgTrackIsClientOwned(AgContext* context, uint32_t agent) {
    return AgTrackStateOf(context, agent).clientControlled || context->tracks.controlledAgent == agent;
}

void AgTrackClockStep(AgContext* context, uint32_t* elapsedMs) {
    AgTrackSet& tracks = context->tracks;
    // Why: a silence of 49 days must not wrap around into "heard again".
    const uint32_t silence =
        context->silence + *elapsedMs < context->silence ? UINT32_MAX : context->silence + *elapsedMs;
    context->silence = silence;
    const uint32_t rate = AgTrackRate(silence, context->lag);
    if (!(rate <= RATE_DENOM + 1)) ASSERT_TEXT("rate <= RATE_DENOM + 1");
    const uint64_t x = (uint64_t)*elapsedMs * rate + tracks.rateRemainder;
    *elapsedMs = (uint32_t)(x / RATE_DENOM);
    tracks.rateRemainder = (uint32_t)(x % RATE_DENOM);
    const uint32_t previous = tracks.previousSilence;
    if (previous < AG_TRACK_SILENT_MS && silence >= AG_TRACK_SILENT_MS)
        AgTrackSend(context, AG_CLI_SERVER_SILENT);
    if (previous >= AG_TRACK_SILENT_MS && silence < AG_TRACK_SILENT_MS)
        AgTrackSend(context, AG_CLI_SERVER_HEARD);
    tracks.previousSilence = silence;
}

void AgTrackRun(AgContext* context) {
    TArray<AgTrackState>& states = context->tracks.states;
    for (uint32_t id = 1; id < states.Count(); ++id) {
        AgTrackState& state = states[id];
        if (!state.history) continue;
        AgAgent* a = AgWorldAgent(context, WORLD_ASYNC, id);
        // Why: an agent outside the world cannot be placed or moved; it waits for its server creation.
        if (!state.clientControlled && a && a->IsInWorld()) AgTrackFollow(state, a);
        if (state.history) AgTrackRefresh(context, id, state);
    }
}

void AgTrackMovement(AgContext* context, const AgAgent* agent) {
    AgTrackState& state = AgTrackStateOf(context, agent->agent);
    const bool sync = agent->m_world == WORLD_SYNC;
    if (!state.clientControlled) {
        if (sync) AgTrackRecord(context, state, *agent);
        return;
    }
    if (!sync) {
        AgTrackRecord(context, state, *agent);
        return;
    }
    if (AgTrackFits(context, state, *agent)) return;
    AgTrackRelease(context, agent->agent);
    AgTrackRecord(context, state, *agent);
    AgResyncAll(context);
}
