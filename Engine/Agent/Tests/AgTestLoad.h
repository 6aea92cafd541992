// AgTestLoad.h: the agent engine's world over the map fake, shared by the engine's tests and the tools that
// play into it: the default map over the scripted map layers loaded, the world rectangle set from it, and one
// class factory registered for every kind. Needs the EngineMapFakes objects linked in.
#pragma once

#include "Engine/Agent/AgLocal.h"
#include "Engine/Map/Tests/MapFakeLayers.h"

#include <cstdint>

inline void AgTestLoadWorld(FAgentClassFactory factory) {
    MapFakeReset();
    MapLoad(u"(null)", 0, nullptr, nullptr);
    MathRect rect;
    MapGetRect(&rect);
    AgentSetWorldRect(rect);
    for (uint32_t def : {VQ_AGENTDEF_CHAR, VQ_AGENTDEF_GADGET, VQ_AGENTDEF_ITEM})
        AgentRegisterDef(def, factory);
}
