// AgLocal.h: the agent engine's own state: the context in property slot 2 with its two worlds, the agent
// object, the notification queue, and the operations the contacts (AgContact.cpp) and the position tracks
// (AgTrack.cpp) provide to the rest of the engine.
#pragma once

#include "Engine/Agent/AgMap.h"
#include "Engine/Agent/AgTimer.h"
#include "Engine/Agent/Agent.h"

#include "Base/Rtl/Array.h"
#include "Base/Rtl/List.h"
#include "Engine/Services/BitArray2d.h"

#include <cstddef>
#include <cstdint>

enum : uint32_t {
    WORLD_SYNC = 0,  // the server-synchronised world
    WORLD_ASYNC = 1, // the shown world, on the client's clock
    AG_WORLD_COUNT = 2,
};

// Server flag bits with a meaning to the engine (bits 0 to 7 come from the server).
enum : uint32_t {
    AGENT_FLAG_CONTACTS = 0x1,      // takes part in agent contacts and meets map obstacles
    AGENT_FLAG_TURN_MOVING = 0x4,   // may rotate while it moves
    AGENT_FLAG_OBSTACLE_GOAL = 0x8, // not stopped when its target lies inside a map obstacle
};
// Internal flag bits (16 to 21), kept by set flags.
enum : uint32_t {
    INTERNAL_FLAG_DESTROYING = 0x10000,
    INTERNAL_FLAG_IN_WORLD = 0x20000,
    INTERNAL_FLAG_DETOUR = 0x40000,         // the segment leads to a detour point, not to the target
    INTERNAL_FLAG_MOVEMENT_STALE = 0x80000, // speed or facing changed since the last move
    INTERNAL_FLAG_MASK = 0x3F0000,
};

constexpr float AGENT_SPACING = 56.0f;      // a registered definition's spacing
constexpr float AG_WORLD_PAD = 1024.0f;     // the map rectangle's padding on every side
constexpr uint32_t AG_TIME_FAR = 536870911; // the longest delay a timer or a motion is given, ms
constexpr float AG_PI = 3.1415927f;
constexpr float AG_TWO_PI = 6.2831855f;

// A computed time of 0 means "none", so it is stored as 1.
inline uint32_t AgTimeNonZero(uint32_t time) {
    return time ? time : 1;
}
// a is not earlier than b.
inline bool AgTimeNotBefore(uint32_t a, uint32_t b) {
    return (int32_t)(a - b) >= 0;
}
inline bool AgSamePoint(const MapPoint& a, const MapPoint& b) {
    return a.x == b.x && a.y == b.y && a.plane == b.plane;
}

// ---- The agent object ----------------------------------------------------------------------------------

// What a creation (message 32) hands in; times are already on the creating world's clock.
struct AgAgentInit {
    uint32_t agent;
    uint32_t agentDef;
    uint32_t creationValue;
    uint32_t flags;
    MapPoint position; // invalid: the agent stays out of the world
    MathVec2 facing;
    uint32_t facingRule;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;         // at most boundingRadius
    uint32_t stopTime;        // 0: standing; else not before the world's time
    uint32_t rotationEndTime; // 0: not rotating
    uint32_t pointTime;
    uint32_t detourCount;
    MathVec2 velocity;
    MapPoint targetPoint;
    uint32_t targetAgent;
    MapPoint segmentPoint;
};

// One agent in one world: a timer object that fires at its next event (segment end, rotation end, cell,
// obstacle or contact event). Both worlds hold one per live agent id; both are freed when the destroy
// notification is delivered.
class AgAgent : public AgTimerObj {
public:
    // Builds the object into world (its id's entry must be free); world 0 calls the definition's class
    // factory and posts notification 0.
    static AgAgent* Create(uint32_t world, const AgAgentInit& init);
    ~AgAgent() override; // the final destruction: destroy must have run
    void Fire() override;

    bool IsInWorld() const { return (m_flags & INTERNAL_FLAG_IN_WORLD) != 0; }
    bool IsDestroying() const { return (m_flags & INTERNAL_FLAG_DESTROYING) != 0; }
    bool IsMoving() const { return m_timeStopMovement != 0; }
    bool IsRotating() const { return timeRotationEnd != 0; }
    uint32_t Now() const; // the world's time

    MapPoint PositionAt(uint32_t time) const;      // along the segment, clamped into the world rectangle
    MapPoint ShownPositionAt(uint32_t time) const; // the segment's end once reached
    float AngleAt(uint32_t time) const;            // radians in [-pi, pi]
    MathVec2 DirectionAt(uint32_t time) const;     // unit facing vector

    // plane: the agent's new plane, or -1 to keep it.
    void MoveTo(const MapPoint& point, uint32_t targetAgent, int32_t plane);
    void Stop();                                   // where it is; world 1 posts notification 4
    void StopAt(const MapPoint& p);                // the common end of every movement (no notification)
    void Place(const MapPoint& p);                 // teleport
    void SetMoveSpeed(float speed, uint32_t rule); // used by the next move
    void SetMaxSpeed(float speed);
    void SetFlags(uint32_t flags); // server bits; an invisibility change requires a standing agent
    void Rotate(float angle, float rate);
    void EndRotation(); // world 1 posts notification 6
    void SetTeam(uint32_t token);
    void SetCreationValue(uint32_t value) { creationValue = value; }
    void ApplyFacingRule(MathVec2 vector, uint32_t rule);
    // This world-1 object takes the state of its world-0 twin.
    void Resync(const AgAgent& twin, bool copyRotation);
    void Destroy(); // out of the world; freed when the destroy notification is delivered

    // The steps of motion the contacts use.
    void BringUpToNow();
    void StartSegment(const MapPoint& segmentPoint, bool detour, bool faceAlong);
    void Reschedule();
    bool UpdateCells(uint32_t time, const MapPoint& point); // true when a registration changed

    // ---- Contacts, obstacles and detours (AgContact.cpp) ----
    // Sets timeObstacleEvent to when the moving agent (flag 0x1) next touches a map obstacle inside cellRect
    // (none: 0); at a touch now, stops with notification 4 when the target lies within reach of the obstacle
    // (unless flag 0x8), else takes a detour (at most 6 per move; beyond, the event is cleared and the agent
    // keeps moving). True when the motion changed.
    bool ObstacleEvents(uint32_t time, const MapPoint& point);
    // Sets m_timeRadiusEvent to the first contact (at most 60,000 ms ahead, rounded up, 0 -> 1) with an agent
    // of the layer-0 cells of viewCellRect that lies within 60 degrees ahead and does not separate (or any,
    // with teleport); at a touch: the target agent ends the move (notification 5 naming it), else a detour
    // (below 6 taken) or a stop (notification 4); the walk restarts after each. Unless recalcAll a set event
    // must lie after time. True when the motion changed.
    bool ContactEvents(uint32_t time, const MapPoint& point, bool recalcAll, bool teleport);
    // Brings forward the contact events of the agents in the layer-1 cells of cellRect that head for this
    // one.
    void PairContacts(uint32_t time, const MapPoint& point, bool recalcAll, bool teleport);
    // Different kinds: (sum of bounding radii)^2; same kind sharing a non-zero team token, neither the
    // other's target: (2 x smaller team radius)^2; else (sum + the definition's spacing)^2.
    float CombinedRadiusSq(const AgAgent& other) const;
    // A side step around centre, 10 units beyond the combined radius, away from centre's side of the line
    // to the target; AGENT_INVALID_POSITION when the target lies within reach of centre or the path map, the
    // way or a straight path query refuses it.
    MapPoint DetourPoint(const MapPoint& point, MathVec2 centre, float combinedRadiusSq) const;
    // No visible agent of the layer-0 cells within 60 degrees toward candidate inside the combined radius,
    // and no map obstacle within 0.0005 s.
    bool WayClear(const MapPoint& point, const MapPoint& candidate) const;

    uint32_t agent = 0;
    uint32_t creationValue = 0;
    uint32_t agentDef = 0;
    uint32_t m_flags = 0;
    uint32_t m_world = 0;
    uint32_t timeCellEvent = 0; // times: 0 = none
    uint32_t timeObstacleEvent = 0;
    uint32_t m_timeRadiusEvent = 0;
    uint32_t m_timeStopMovement = 0; // 0 = standing
    uint32_t timeRotationEnd = 0;    // 0 = not rotating
    uint32_t moveToken = 0;
    uint32_t rotateToken = 0;
    uint32_t pointTime = 0; // when m_point holds
    float maxSpeed = 0;     // units per second
    float moveSpeed = AGENT_MAX_MOVE_SPEED;
    uint32_t detourCount = 0;
    MapPoint lastMapPoint = AGENT_INVALID_POSITION; // the last position the path map accepted
    MapPoint m_point = AGENT_INVALID_POSITION;
    MapPoint m_segmentPoint = AGENT_INVALID_POSITION;
    uint32_t goalAgent = 0;
    MapPoint m_targetPoint = AGENT_INVALID_POSITION;
    MathVec2 velocity = {0, 0};
    float facingAngle = HUGE_VALF; // +infinity: not computed yet
    MathVec2 facing = {1, 0};
    uint32_t facingRule = 0;
    float rotationRate = 0;
    float targetAngle = 0; // +-infinity: no end
    float m_boundingRadius = 0;
    uint32_t m_visibilityDefMask[2] = {0, 0}; // visibility radii: none in this client
    float m_visibilityRadius[2] = {0, 0};
    uint32_t m_visibilityRadiusCount = 0;
    uint32_t teamToken = 0;
    float m_teamRadius = 0;
    AgCellRect cellRect = {0, 0, 0, 0};     // layer 0
    AgCellRect viewCellRect = {0, 0, 0, 0}; // layer 1

private:
    AgAgent() = default;
    void Take(uint32_t world, const AgAgentInit& init);
    void EnterWorld(const AgAgentInit& init);
    void EndRotationSilently();
    void Post(uint32_t code, const AgAgent* other, uint32_t value) const;
    void FireStop(MapPoint* point);
    void FireRotationEnd(uint32_t time);
};

// ---- Notifications (AgNotify.cpp) ----------------------------------------------------------------------

struct AgListener {
    FAgentNotify func; // null: none
    void* object;
};
struct AgNotifyRecord {
    FAgentNotify func;
    AgentNotification n;
};
struct AgNotifyQueue {
    uint32_t current = 0;         // the queue that takes new notifications
    TArray<AgListener> listeners; // by agent id
    TArray<AgNotifyRecord> queue[2];
    bool IsEmpty() const { return !queue[0].Count() && !queue[1].Count(); }
};

// ---- Deferred updates (nothing in this client appends one) ---------------------------------------------

struct AgUpdateQueue {
    uint32_t m_dispatchedOffset = 0;
    uint32_t count = 0;
    TArray<uint8_t> m_updateArray;
    bool IsEmpty() const { return !count; }
};

// ---- Position tracks (AgTrack.cpp) ---------------------------------------------------------------------

constexpr unsigned AG_HISTORY_BLOCK_NODES = 256;

// The motion from point at velocity from time until the newer node's time (the newest: the state's end time).
struct AgHistoryNode {
    uint32_t time;
    AgHistoryNode* older; // null: none
    MapPoint point;
    MathVec2 velocity;
    float maxSpeed;
    float moveSpeed;
    uint32_t facingRule;
};
struct AgHistoryBlock {
    uint32_t count;
    AgHistoryNode nodes[AG_HISTORY_BLOCK_NODES];
    TLink<AgHistoryBlock> link;
};
struct AgTrackState {
    uint32_t clientControlled;
    AgHistoryNode* history; // the newest node, or null
    MapPoint endPoint;      // where the recorded movement ends
    uint32_t endTime;
};
struct AgTrackSet {
    uint32_t m_agentCount = 0;                 // agent objects with an open state
    uint32_t rateRemainder = 0;                // 1/32 ms carried between time steps
    LIST_DECLARE(AgHistoryBlock, link) blocks; // oldest first
    uint32_t controlledAgent = 0;              // the id last marked client-controlled, 0 = none
    uint32_t previousSilence = 0;              // ms
    MsgConn* conn = nullptr;                   // messages 12 and 13 go out on it
    TArray<AgTrackState> states;               // by agent id
};

// ---- The context ---------------------------------------------------------------------------------------

struct AgDef {
    FAgentClassFactory classFactoryFunc; // null until registered
    float spacing;
};

struct AgWorld {
    TArray<AgAgent*> agentArray; // by agent id; null = free
    BitArray2d pairMatrix;       // 2 bits per ordered pair of ids, blocks of 16 ids
    AgCellMap cellMap;
    AgTimerQueue timerQueue;
};

struct AgContext {
    TArray<uint32_t> scratchA; // agent-id bit set of the way-clear test
    uint32_t apiClearing = 0;  // raised while AgentClearAll runs
    AgDef def[AGENT_MAX_DEF_COUNT] = {};
    TArray<uint32_t> scratchB; // agent-id bit set of the contact searches
    AgNotifyQueue notifyQueue;
    AgUpdateQueue updateQueue;
    AgWorld world[AG_WORLD_COUNT];
    MathRect worldDims = {0, 0, 0, 0};
    int32_t lag = 0;      // ms: server-world time minus client-world time at the last time message
    uint32_t silence = 0; // ms of client time since the last server time message
    uint32_t syncCheckDisabled = 0;
    uint32_t pathOutOfSync = 0; // AgentSetPathOutOfSync
    AgTrackSet tracks;
};

// The current property context's agent context (made on first use in the default context).
AgContext* AgContextGet();
AgContext* AgContextCreate();
void AgContextDestroy(AgContext* context);

// The object of id in world: asserts "index < m_count" beyond the array; null for a free id.
AgAgent* AgWorldAgent(AgContext* context, uint32_t world, uint32_t agentId);
// Whether a position lies in the world rectangle and inside the cell maps: what a message handler checks
// before it hands a position in.
bool AgWorldContains(float x, float y);
bool AgSyncCheckDisabled();
// Resets every live world-1 agent (ascending id) from its world-0 twin, forgetting each one's client control
// and history; the rotation is copied except for the last client-controlled agent.
void AgResyncAll(AgContext* context);

void AgNotifyRegister(AgContext* context, uint32_t agent, FAgentNotify func, void* object);
void AgNotifyUnregister(AgContext* context, uint32_t agent);
// Queues for the agent's listener, unless the world-0 object of the agent or of other is being destroyed.
void AgNotifyPost(AgContext* context, uint32_t code, const AgAgent* target, const AgAgent* other,
                  uint32_t value);
// Delivers in two passes: what the previous delivery's second pass posted, then what was posted since; a
// delivered destroy notification frees both objects of its agent.
void AgNotifyDeliver(AgContext* context);

// Position tracks and the client clock. open: on each object's creation (the states grow to the id;
// m_agentCount + 1; the id stops being the controlled agent). close: on each object's final destruction (the
// state zeroed; m_agentCount must be non-zero and drops; at 0 the remainder, controlled agent and previous
// silence reset and every history block and the states are freed).
void AgTrackOpen(AgContext* context, uint32_t agent);
void AgTrackClose(AgContext* context, uint32_t agent);
// mark controlled (AgentMove, AgentSetFacing): unless controlled, the agent becomes the controlled agent with
// a controlled state and no history. release (AgentReleaseControl, message 44): when controlled, the state
// becomes {not controlled, no history}. forget: {not controlled, no history} whatever it was.
void AgTrackMarkControlled(AgContext* context, uint32_t agent);
void AgTrackRelease(AgContext* context, uint32_t agent);
void AgTrackForget(AgContext* context, uint32_t agent);
// Client-owned: the state is controlled or the agent is the last one marked controlled.
bool AgTrackIsClientOwned(AgContext* context, uint32_t agent);
// The clock step of AgentUpdate: silence grows by *elapsedMs; the rate in 32nds (33 when lag > 250, 31 when
// lag < -50, falling from 32 at 1,250 ms of silence to 0 at 3,250 ms) scales *elapsedMs with the carried
// remainder; crossing 1,250 ms up sends message 12, falling back below sends 13 (with a connection only).
void AgTrackClockStep(AgContext* context, uint32_t* elapsedMs);
// The world-1 agents the client does not control follow their recorded server history, placed back when 25
// units or more off; histories older than 3,333 ms are recorded again.
void AgTrackRun(AgContext* context);
// Called when an agent starts a segment, stops or is placed: records its motion in its history (world 0, or
// world 1 while client-controlled); a server move of the controlled agent that fits no recorded segment
// (within 100 units) nor the shown position (300 units) releases it and resyncs every world-1 agent.
void AgTrackMovement(AgContext* context, const AgAgent* agent);

// ---- Consistency (AgCheck.cpp) -------------------------------------------------------------------------

// Whether both worlds are consistent: every object at its own id with a twin, timer links inside their own
// world's queue and not before its time, a listener per world-0 object, a track state per object, and cell
// bits exactly where the objects' stored cells say. false with an Error line naming the first fault.
bool AgCheckInvariants(const AgContext* context);
