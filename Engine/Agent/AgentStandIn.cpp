// AgentStandIn.cpp: least bodies of the agent module until it is built: each call logs one Debug line.
#include "Engine/Agent/Agent.h"

#include "Base/Rtl/Log.h"

void AgentUpdate(uint32_t elapsedMs) {
    LogMsg(LOG_DEBUG, "AgentUpdate(%u)", elapsedMs);
}

void AgentShutdown(uint32_t flag) {
    LogMsg(LOG_DEBUG, "AgentShutdown(%u)", flag);
}
