// TrnImport.h: the terrain payload of a map file: its stripped form brought to the bloated form, and the
// bloated form read into a terrain. The game thread.
#pragma once

#include "Engine/Map/Terrain/Trn.h"

constexpr uint32_t TERRAIN_IMPORT_MAGIC = 0x87821134;
constexpr uint32_t TERRAIN_IMPORT_VERSION = 17;

// TrnDataBloat and TrnImport are declared in Trn.h.
