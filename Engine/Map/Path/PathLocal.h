// PathLocal.h: what the path module's own files share.
#pragma once

#include "Engine/Map/Path/PathData.h"

// A PathState without planes for the map id (four words).
PathState* PathStateNew(const uint32_t* mapId);
