// AvFlag.h: the flag markers the compass sets on the ground (AvFlagShow and AvFlagHide, AgentView.h): up to
// AV_FLAGS marker models standing at their map points while selection is enabled. The game thread.
#pragma once

#include "Engine/Map/Map.h"
#include "Vq/AgentView/AvGhost.h"

#include <cstdint>

constexpr unsigned AV_FLAGS = 8;

// The marker model file of a flag (below AV_FLAGS).
uint32_t AvFlagModelFile(unsigned flag);
// Frees the flag array (the ghosts themselves go with the ghosts' shut-down).
void AvFlagShutdown();
// The ghost standing for a flag, for tests; null when none.
Ghost* AvFlagGetGhost(unsigned flag);
