// AgentStandIn.cpp: least bodies of the agent module until it is built: AgentUpdate counts the time steps
// (logging only the first, as the client asks every frame), AgentShutdown logs one Debug line, and
// AgSetGameConn keeps the game connection it was handed.
#include "Engine/Agent/AgentStandIn.h"
#include "Engine/Agent/Agent.h"

#include "Base/Rtl/Log.h"

#include <atomic>

static std::atomic<uint32_t> s_steps;
static std::atomic<MsgConn*> s_gameConn;

void AgentUpdate(uint32_t elapsedMs) {
    if (s_steps.fetch_add(1) == 0) LogMsg(LOG_DEBUG, "AgentUpdate(%u): the first time step", elapsedMs);
}

void AgentShutdown(uint32_t flag) {
    LogMsg(LOG_DEBUG, "AgentShutdown(%u): after %u time steps", flag, s_steps.load());
}

uint32_t AgentStandInSteps() {
    return s_steps.load();
}

void AgSetGameConn(MsgConn* conn) {
    s_gameConn = conn;
}

MsgConn* AgentStandInGameConn() {
    return s_gameConn.load();
}
