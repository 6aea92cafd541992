// AvMap.cpp: the agent view's map context. Until the map context keeps its own state, the kind is the
// mission module's.
#include "Vq/AgentView/AvMap.h"

#include "Vq/AgentView/AvModules.h"

uint32_t AvMapGetKind() {
    return AvModMissionGetMap();
}
