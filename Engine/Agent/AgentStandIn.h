// AgentStandIn.h: what the stand-in records for tests while the agent module is not built.
#pragma once

#include <cstdint>

uint32_t AgentStandInSteps(); // the time steps AgentUpdate was given so far
