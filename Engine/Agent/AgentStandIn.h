// AgentStandIn.h: what the stand-in records for tests while the agent module is not built.
#pragma once

#include <cstdint>

struct MsgConn;

uint32_t AgentStandInSteps();    // the time steps AgentUpdate was given so far
MsgConn* AgentStandInGameConn(); // the connection AgSetGameConn was given last
