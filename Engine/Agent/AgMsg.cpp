// AgMsg.cpp: the agent messages' handlers and the registration of their tables on the game channel.
#include "Engine/Agent/AgMsg.h"

// The handlers take their messages and leave both worlds as they are until the engine acts on them.

int AgMsgRecvTimeElapsed(const void*, void*) {
    return 1;
}

int AgMsgRecvTimeSet(const void*, void*) {
    return 1;
}

int AgMsgRecvAgentCreate(const void*, void*) {
    return 1;
}

int AgMsgRecvAgentDestroy(const void*, void*) {
    return 1;
}

int AgMsgRecvAgentControl(const void*, void*) {
    return 1;
}

int AgMsgRecvPositionCheck(const void*, void*) {
    return 1;
}

int AgMsgRecvCreationValue(const void*, void*) {
    return 1;
}

int AgMsgRecvFacing(const void*, void*) {
    return 1;
}

int AgMsgRecvFlags(const void*, void*) {
    return 1;
}

int AgMsgRecvMaxSpeed(const void*, void*) {
    return 1;
}

int AgMsgRecvStop(const void*, void*) {
    return 1;
}

int AgMsgRecvMoveTo(const void*, void*) {
    return 1;
}

int AgMsgRecvMoveToAgent(const void*, void*) {
    return 1;
}

int AgMsgRecvMoveSpeed(const void*, void*) {
    return 1;
}

int AgMsgRecvTeleport(const void*, void*) {
    return 1;
}

int AgMsgRecvRotateEnd(const void*, void*) {
    return 1;
}

int AgMsgRecvRotate(const void*, void*) {
    return 1;
}

int AgMsgRecvTeamToken(const void*, void*) {
    return 1;
}

namespace {

#define AG_MSG_RECV(cmds, handler)                                                                           \
    { cmds, sizeof(cmds) / sizeof(*cmds), handler }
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
static_assert(sizeof(s_agMsgRecv) / sizeof(*s_agMsgRecv) == AG_SRV_MSG_COUNT, "one row per server message");

} // namespace

void AgMsgRegister() {
    MsgChannelRegister(MSG_CHANNEL_GAME, nullptr, AG_CLI_MSGS, AG_CLI_MSG_COUNT, s_agMsgRecv,
                       AG_SRV_MSG_COUNT);
}
