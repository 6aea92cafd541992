// Agent.h: the agent module's calls that the client context makes each time step and at shut-down.
#pragma once

#include <cstdint>

struct MsgConn;

void AgentUpdate(uint32_t elapsedMs); // advances the agents by one time step; the game thread
void AgentShutdown(uint32_t flag);
// The game server's connection, which the agents' messages go out on; null when there is none. The game
// thread.
void AgSetGameConn(MsgConn* conn);
