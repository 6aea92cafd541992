// AgMsg.h: the agent messages of the game protocol on channel 0: the wire descriptions of the 18 the game
// server sends (30 to 47) and the 2 the engine sends (12, 13), the records the message layer decodes them
// into, their handlers and their registration.
#pragma once

#include "Net/Msg/Msg.h"

#include <cstdint>

// ---- Message ids ----

enum : uint32_t {
    AG_CLI_SERVER_SILENT = 12, // the server clock has not been heard for a while
    AG_CLI_SERVER_HEARD = 13,  // it is heard again

    AG_SRV_TIME_ELAPSED = 30,
    AG_SRV_TIME_SET = 31,
    AG_SRV_AGENT_CREATE = 32,
    AG_SRV_AGENT_DESTROY = 33,
    AG_SRV_AGENT_CONTROL = 34,
    AG_SRV_POSITION_CHECK = 35,
    AG_SRV_CREATION_VALUE = 36,
    AG_SRV_FACING = 37,
    AG_SRV_FLAGS = 38,
    AG_SRV_MAX_SPEED = 39,
    AG_SRV_STOP = 40,
    AG_SRV_MOVE_TO = 41,
    AG_SRV_MOVE_TO_AGENT = 42,
    AG_SRV_MOVE_SPEED = 43,
    AG_SRV_TELEPORT = 44,
    AG_SRV_ROTATE_END = 45,
    AG_SRV_ROTATE = 46,
    AG_SRV_TEAM_TOKEN = 47,
};
constexpr unsigned AG_SRV_MSG_FIRST = AG_SRV_TIME_ELAPSED;
constexpr unsigned AG_SRV_MSG_COUNT = 18;
constexpr unsigned AG_CLI_MSG_COUNT = 2;

// ---- Field commands ----

// Floats travel as their 32-bit patterns. Types 1 and 2 read their words whatever the shift says; the
// protocol uses the shifted forms for some fields and the plain ones for others, and both go on the wire.
constexpr uint32_t AG_FIELD_U8 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 1);
constexpr uint32_t AG_FIELD_U16 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 2);
constexpr uint32_t AG_FIELD_U32 = MsgFieldMake(MSG_FIELD_TYPE_INT, 0, 4);
constexpr uint32_t AG_FIELD_FLOAT = MsgFieldMake(MSG_FIELD_TYPE_DWORD1, 0, 0);         // move speed
constexpr uint32_t AG_FIELD_FLOAT_SHIFTED = MsgFieldMake(MSG_FIELD_TYPE_DWORD1, 2, 0); // maximum speed
constexpr uint32_t AG_FIELD_VECTOR = MsgFieldMake(MSG_FIELD_TYPE_DWORD2, 0, 0);        // facing, velocity
constexpr uint32_t AG_FIELD_POINT = MsgFieldMake(MSG_FIELD_TYPE_DWORD2, 1, 0);         // positions, targets
static_assert(AG_FIELD_U8 == 0x104 && AG_FIELD_U16 == 0x204 && AG_FIELD_U32 == 0x404, "integer fields");
static_assert(AG_FIELD_FLOAT == 0x1 && AG_FIELD_FLOAT_SHIFTED == 0x21, "float fields");
static_assert(AG_FIELD_VECTOR == 0x2 && AG_FIELD_POINT == 0x12, "pair fields");

// ---- Descriptions ----

// Why: the descriptions live in the header so that the test game server encodes with exactly the client's
// tables without linking the engine.
inline constexpr uint32_t AG_CMDS_TIME_ELAPSED[] = {AG_SRV_TIME_ELAPSED, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_TIME_SET[] = {AG_SRV_TIME_SET, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_AGENT_CREATE[] = {
    AG_SRV_AGENT_CREATE,
    AG_FIELD_U32,           // agent id
    AG_FIELD_U32,           // creation value
    AG_FIELD_U8,            // definition kind
    AG_FIELD_U8,            // flags
    AG_FIELD_POINT,         // position
    AG_FIELD_U16,           // position plane
    AG_FIELD_VECTOR,        // facing
    AG_FIELD_U8,            // facing rule
    AG_FIELD_FLOAT_SHIFTED, // maximum speed
    AG_FIELD_FLOAT,         // move speed
    AG_FIELD_U32,           // bounding radius
    AG_FIELD_U32,           // team token
    AG_FIELD_U32,           // team radius
    AG_FIELD_U32,           // stop time
    AG_FIELD_U32,           // rotation end time
    AG_FIELD_U32,           // point time
    AG_FIELD_U32,           // detour count
    AG_FIELD_VECTOR,        // velocity
    AG_FIELD_POINT,         // target point
    AG_FIELD_U16,           // target plane
    AG_FIELD_U32,           // target agent id
    AG_FIELD_POINT,         // segment point
    AG_FIELD_U16,           // segment plane
};
inline constexpr uint32_t AG_CMDS_AGENT_DESTROY[] = {AG_SRV_AGENT_DESTROY, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_AGENT_CONTROL[] = {AG_SRV_AGENT_CONTROL, AG_FIELD_U32, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_POSITION_CHECK[] = {AG_SRV_POSITION_CHECK, AG_FIELD_U32, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_CREATION_VALUE[] = {AG_SRV_CREATION_VALUE, AG_FIELD_U32, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_FACING[] = {AG_SRV_FACING, AG_FIELD_U32, AG_FIELD_VECTOR, AG_FIELD_U8};
inline constexpr uint32_t AG_CMDS_FLAGS[] = {AG_SRV_FLAGS, AG_FIELD_U32, AG_FIELD_U8};
inline constexpr uint32_t AG_CMDS_MAX_SPEED[] = {AG_SRV_MAX_SPEED, AG_FIELD_U32, AG_FIELD_FLOAT_SHIFTED};
inline constexpr uint32_t AG_CMDS_STOP[] = {AG_SRV_STOP, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_MOVE_TO[] = {AG_SRV_MOVE_TO, AG_FIELD_U32, AG_FIELD_POINT, AG_FIELD_U16,
                                               AG_FIELD_U16};
inline constexpr uint32_t AG_CMDS_MOVE_TO_AGENT[] = {AG_SRV_MOVE_TO_AGENT, AG_FIELD_U32, AG_FIELD_POINT,
                                                     AG_FIELD_U16,         AG_FIELD_U16, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_MOVE_SPEED[] = {AG_SRV_MOVE_SPEED, AG_FIELD_U32, AG_FIELD_FLOAT,
                                                  AG_FIELD_U8};
inline constexpr uint32_t AG_CMDS_TELEPORT[] = {AG_SRV_TELEPORT, AG_FIELD_U32, AG_FIELD_POINT, AG_FIELD_U16};
inline constexpr uint32_t AG_CMDS_ROTATE_END[] = {AG_SRV_ROTATE_END, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_ROTATE[] = {AG_SRV_ROTATE, AG_FIELD_U32, AG_FIELD_U32, AG_FIELD_U32};
inline constexpr uint32_t AG_CMDS_TEAM_TOKEN[] = {AG_SRV_TEAM_TOKEN, AG_FIELD_U32, AG_FIELD_U32};

inline constexpr uint32_t AG_CMDS_SERVER_SILENT[] = {AG_CLI_SERVER_SILENT};
inline constexpr uint32_t AG_CMDS_SERVER_HEARD[] = {AG_CLI_SERVER_HEARD};

#define AG_MSG_DESC(cmds)                                                                                    \
    { cmds, sizeof(cmds) / sizeof(*cmds) }
// The server's messages in send form, by id from AG_SRV_MSG_FIRST.
inline constexpr MsgSendDesc AG_SRV_MSGS[AG_SRV_MSG_COUNT] = {
    AG_MSG_DESC(AG_CMDS_TIME_ELAPSED),   AG_MSG_DESC(AG_CMDS_TIME_SET),
    AG_MSG_DESC(AG_CMDS_AGENT_CREATE),   AG_MSG_DESC(AG_CMDS_AGENT_DESTROY),
    AG_MSG_DESC(AG_CMDS_AGENT_CONTROL),  AG_MSG_DESC(AG_CMDS_POSITION_CHECK),
    AG_MSG_DESC(AG_CMDS_CREATION_VALUE), AG_MSG_DESC(AG_CMDS_FACING),
    AG_MSG_DESC(AG_CMDS_FLAGS),          AG_MSG_DESC(AG_CMDS_MAX_SPEED),
    AG_MSG_DESC(AG_CMDS_STOP),           AG_MSG_DESC(AG_CMDS_MOVE_TO),
    AG_MSG_DESC(AG_CMDS_MOVE_TO_AGENT),  AG_MSG_DESC(AG_CMDS_MOVE_SPEED),
    AG_MSG_DESC(AG_CMDS_TELEPORT),       AG_MSG_DESC(AG_CMDS_ROTATE_END),
    AG_MSG_DESC(AG_CMDS_ROTATE),         AG_MSG_DESC(AG_CMDS_TEAM_TOKEN),
};
// The engine's own messages: ids only.
inline constexpr MsgSendDesc AG_CLI_MSGS[AG_CLI_MSG_COUNT] = {AG_MSG_DESC(AG_CMDS_SERVER_SILENT),
                                                              AG_MSG_DESC(AG_CMDS_SERVER_HEARD)};
#undef AG_MSG_DESC

// ---- Decoded records ----

// The message layer's decoded form: the 32-bit id, then every field widened to 32 bits, in wire order.
struct AgMsgPair {
    float x;
    float y;
};

struct AgMsgTimeElapsed {
    uint32_t msgId;
    uint32_t elapsedMs; // of the server clock
};
struct AgMsgTimeSet {
    uint32_t msgId;
    uint32_t time; // server clock
};
struct AgMsgAgentCreate {
    uint32_t msgId;
    uint32_t agentId;
    uint32_t creationValue;
    uint32_t definitionKind;
    uint32_t flags;
    AgMsgPair position;
    uint32_t plane;
    AgMsgPair facing;
    uint32_t facingRule;
    float maxSpeed;
    float moveSpeed;
    float boundingRadius;
    uint32_t teamToken;
    float teamRadius;
    uint32_t stopTime;        // server clock; 0 none
    uint32_t rotationEndTime; // server clock; 0 none
    uint32_t pointTime;
    uint32_t detourCount;
    AgMsgPair velocity;
    AgMsgPair targetPoint;
    uint32_t targetPlane;
    uint32_t targetAgentId;
    AgMsgPair segmentPoint;
    uint32_t segmentPlane;
};
struct AgMsgAgent { // 33 destroy, 40 stop, 45 rotation end
    uint32_t msgId;
    uint32_t agentId;
};
// 34 control (value), 35 position check (word), 36 creation value, 38 flags, 47 team token.
struct AgMsgAgentValue {
    uint32_t msgId;
    uint32_t agentId;
    uint32_t value;
};
struct AgMsgFacing {
    uint32_t msgId;
    uint32_t agentId;
    AgMsgPair vector;
    uint32_t facingRule;
};
struct AgMsgMaxSpeed {
    uint32_t msgId;
    uint32_t agentId;
    float maxSpeed;
};
struct AgMsgMoveTo {
    uint32_t msgId;
    uint32_t agentId;
    AgMsgPair target;
    uint32_t targetPlane;
    uint32_t plane; // of the agent
};
struct AgMsgMoveToAgent {
    uint32_t msgId;
    uint32_t agentId;
    AgMsgPair target;
    uint32_t targetPlane;
    uint32_t plane;
    uint32_t targetAgentId;
};
struct AgMsgMoveSpeed {
    uint32_t msgId;
    uint32_t agentId;
    float moveSpeed;
    uint32_t facingRule;
};
struct AgMsgTeleport {
    uint32_t msgId;
    uint32_t agentId;
    AgMsgPair position;
    uint32_t plane;
};
struct AgMsgRotate {
    uint32_t msgId;
    uint32_t agentId;
    float targetAngle;
    float rate;
};
// The engine's own messages: the id alone.
struct AgMsgClient {
    uint32_t msgId;
};

static_assert(sizeof(AgMsgPair) == 8, "two words");
static_assert(sizeof(AgMsgAgentCreate) == 29 * 4, "message 32 decodes to 29 words");
static_assert(sizeof(AgMsgFacing) == 5 * 4 && sizeof(AgMsgMoveToAgent) == 7 * 4, "no padding");

// ---- Handlers ----

// The receive handlers, one per message: msg is the decoded record of its message, param the game
// connection's. Game thread. Each returns 1: a 0 would end the game connection.
int AgMsgRecvTimeElapsed(const void* msg, void* param);
int AgMsgRecvTimeSet(const void* msg, void* param);
int AgMsgRecvAgentCreate(const void* msg, void* param);
int AgMsgRecvAgentDestroy(const void* msg, void* param);
int AgMsgRecvAgentControl(const void* msg, void* param);
int AgMsgRecvPositionCheck(const void* msg, void* param);
int AgMsgRecvCreationValue(const void* msg, void* param);
int AgMsgRecvFacing(const void* msg, void* param);
int AgMsgRecvFlags(const void* msg, void* param);
int AgMsgRecvMaxSpeed(const void* msg, void* param);
int AgMsgRecvStop(const void* msg, void* param);
int AgMsgRecvMoveTo(const void* msg, void* param);
int AgMsgRecvMoveToAgent(const void* msg, void* param);
int AgMsgRecvMoveSpeed(const void* msg, void* param);
int AgMsgRecvTeleport(const void* msg, void* param);
int AgMsgRecvRotateEnd(const void* msg, void* param);
int AgMsgRecvRotate(const void* msg, void* param);
int AgMsgRecvTeamToken(const void* msg, void* param);

// Adds the 2 send and 18 receive descriptions to channel 0 (no owner). At the client start, before the
// channel's first connection; the channel's unregistration drops them with the other rows, and a second
// registration while they are there is fatal (the message layer's duplicate-id check).
void AgMsgRegister();
