// Agent.h: the agent engine's interface: the client's time step and shut-down, the game connection, the
// agent definitions with their class factories, the world rectangle, the world clocks, and the queries and
// commands on the shown (client) world. Every call: the game thread, with the agents' property context
// current.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Engine/Map/Map.h"

#include <cmath>
#include <cstdint>

struct MsgConn;
class AgTimerObj;

// Agent definition kinds (indexes of the definition table; 0 is never registered).
constexpr unsigned AGENT_MAX_DEF_COUNT = 9;
enum : uint32_t {
    VQ_AGENTDEF_CHAR = 1,
    VQ_AGENTDEF_GADGET = 2,
    VQ_AGENTDEF_ITEM = 4,
};

// Agent ids are below this bound: it bounds the agent arrays, listeners, tracks and the pair matrices, so a
// message handler refuses a larger id before it calls the engine.
constexpr uint32_t AGENT_ID_LIMIT = 8192;

constexpr uint32_t AGENT_FLAG_INVISIBLE = 0x2; // occupies no cells and cannot be hit
constexpr uint32_t AGENT_FACING_MASK = 0xF;    // facing rules 0 to 15

constexpr float AGENT_MIN_MOVE_SPEED = 0.01f;
constexpr float AGENT_MAX_MOVE_SPEED = 1.0f;
constexpr float AGENT_MIN_ROTATION_RATE = 0.03141593f; // rad/s; AgentRotate clamps into this range
constexpr float AGENT_MAX_ROTATION_RATE = 62.831856f;

// A position whose x and y are both +infinity; a point is invalid only when both are.
constexpr MapPoint AGENT_INVALID_POSITION = {HUGE_VALF, HUGE_VALF, 0, 0};
inline bool AgentPointIsValid(const MapPoint& point) {
    return !(point.x == HUGE_VALF && point.y == HUGE_VALF);
}

// Notification codes.
enum : uint32_t {
    NOTIFY_CREATE = 0,
    NOTIFY_DESTROY = 1,
    NOTIFY_CONTROL = 2,        // value: the server's control word
    NOTIFY_TEAM = 3,           // value: the new team token
    NOTIFY_STOPPED = 4,        // stopped or blocked; value: the move token
    NOTIFY_ARRIVED = 5,        // other agent: the target agent when arrived by contact; value: the move token
    NOTIFY_ROTATION_ENDED = 6, // ended early; value: the rotation token
    NOTIFY_ROTATION_FINISHED = 7, // value: the rotation token
};

// What a listener receives: the agent the notification is about, the other agent (0 for none), each with its
// definition kind and listener object, and the code's value. Valid only during the call.
struct AgentNotification {
    uint32_t code;
    uint32_t agent;
    uint32_t agentDef;
    void* object;
    uint32_t otherAgent;
    uint32_t otherDef;
    void* otherObject;
    uint32_t value;
};
// A listener may call the agent API; what it causes is delivered in the same or the next delivery.
typedef void (*FAgentNotify)(const AgentNotification* notification);

// Called when the server creates an agent of the factory's definition kind: fills, all zeroed beforehand, the
// agent's listener procedure (required) and object, and visibility radii and masks (this client takes none:
// visibilityRadius[0] must stay 0).
typedef void (*FAgentClassFactory)(uint32_t agent, uint32_t creationValue, uint32_t param, FAgentNotify* func,
                                   void** object, float visibilityRadius[3], uint32_t visibilityDefMask[3]);

// ---- Module life ---------------------------------------------------------------------------------------

// The client world's time step: the clock-rate control (which may send messages 12 and 13), the position
// tracks, then world 1's timers and the queued notifications. Returns -1; elapsedMs read as negative asserts.
int32_t AgentUpdate(uint32_t elapsedMs);
// The client's shut-down of the agents: logs "AgentShutdown(flag)" and clears every agent (flushing first
// when flag is set).
void AgentShutdown(uint32_t flag);
// Destroys every agent of both worlds. flushFirst: delivers before and after, so every object is freed on
// return; 0: the destroy notifications stay queued for the next delivery (the update queue must be empty).
void AgentClearAll(uint32_t flushFirst);
// The game connection that messages 12 and 13 go out on; null when there is none. AgGetGameConn reads it.
void AgSetGameConn(MsgConn* conn);
MsgConn* AgGetGameConn();
// Stores the definition's class factory (spacing 56); agentDef 0 or from AGENT_MAX_DEF_COUNT on asserts.
void AgentRegisterDef(uint32_t agentDef, FAgentClassFactory classFactoryFunc);
// The loaded map's world rectangle: padded by 1,024 units it bounds every position; both worlds' cell maps
// cover it (clamped to signed-byte cells with an Error line when larger).
void AgentSetWorldRect(const MathRect& rect);
void AgentDisableSyncCheck(); // message 35's mismatches are no longer logged
// The loaded map's path data does not match the game server's (the mission module learns it from message
// 366): a flag of the agent context, kept for the context's life.
void AgentSetPathOutOfSync();
uint32_t AgentIsPathOutOfSync(); // 0/1

// ---- World clocks --------------------------------------------------------------------------------------

uint32_t AgentTimerGetTime();      // world 0's clock (the server's), ms
uint32_t AgentTimerGetAsyncTime(); // world 1's clock (the shown world's), ms
// Sets the timer's target and (re)places it in world 0's / world 1's queue.
void AgentTimerScheduleSync(AgTimerObj* timer, uint32_t targetMs);
void AgentTimerScheduleAsync(AgTimerObj* timer, uint32_t targetMs);

// ---- Queries on world 1 at its current time ------------------------------------------------------------
// An id beyond the agent array asserts "index < m_count", an id without an object "ptr".

uint32_t AgentExists(uint32_t agentId); // 1 for a live agent; 0 (no assertion) otherwise
void AgentGetPosition(MapPoint* position, uint32_t agentId);
void AgentGetPosition2d(float* x, float* y, uint32_t agentId);
void AgentGetDirection(float* x, float* y, uint32_t agentId); // the unit facing vector
void AgentGetVelocity(float* x, float* y, uint32_t agentId);  // units per second; 0, 0 when standing
uint32_t AgentGetTeamToken(uint32_t agentId);
// 1 when world 0 holds the agent: its definition kind and listener object; else 0 with both outputs 0.
uint32_t AgentGetDefObject(uint32_t agentId, uint32_t* agentDef, void** object);

// ---- Commands on world 1 (the client's prediction) -----------------------------------------------------

// Moves toward target (valid, inside the world rectangle) at moveSpeed (AGENT_MIN_MOVE_SPEED to
// AGENT_MAX_MOVE_SPEED) with the facing rule in facing's low 4 bits; the agent becomes client-controlled.
void AgentMove(uint32_t agentId, const MapPoint& target, float moveSpeed, uint32_t facing,
               uint32_t moveToken);
void AgentStop(uint32_t agentId, uint32_t moveToken); // notification 4 answers with the token
// Turns toward targetAngle (in [-pi, pi], or +-infinity for no end) at rotationRate (> 0, clamped into
// AGENT_MIN_ROTATION_RATE to AGENT_MAX_ROTATION_RATE).
void AgentRotate(uint32_t agentId, float targetAngle, float rotationRate, uint32_t rotateToken);
void AgentStopRotation(uint32_t agentId, uint32_t rotateToken); // notification 6 answers with the token
// Applies the facing rule (within AGENT_FACING_MASK) to direction; the agent becomes client-controlled.
void AgentSetFacing(uint32_t agentId, float dirX, float dirY, uint32_t facing);
void AgentReleaseControl(uint32_t agentId);
// Resets every live world-1 agent from its world-0 twin, dropping the client's control and history.
void AgentResyncAll();
