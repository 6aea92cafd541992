// AgTestAgent.h: an agent made for a test as the server's creation message makes one: its creation record
// with the tests' defaults, and both worlds' objects made from it with the notifications delivered.
#pragma once

#include "Engine/Agent/AgLocal.h"

#include <cstdint>

// A character agent standing at (x, y) facing +x, body radius 20, team radius 10, moving at half of 200
// units a second when it walks.
inline AgAgentInit AgTestAgentInit(uint32_t agent, float x, float y) {
    AgAgentInit init = {};
    init.agent = agent;
    init.agentDef = VQ_AGENTDEF_CHAR;
    init.position = {x, y, 0, 0};
    init.facing = {1, 0};
    init.maxSpeed = 200;
    init.moveSpeed = 0.5f;
    init.boundingRadius = 20;
    init.teamRadius = 10;
    init.targetPoint = AGENT_INVALID_POSITION;
    init.segmentPoint = AGENT_INVALID_POSITION;
    return init;
}

// Both worlds' objects; deliver: then the notifications the creation queued.
inline void AgTestAgentCreate(const AgAgentInit& init, bool deliver = true) {
    AgAgent::Create(WORLD_SYNC, init);
    AgAgent::Create(WORLD_ASYNC, init);
    if (deliver) AgNotifyDeliver(AgContextGet());
}
