// TrnImport.h: the terrain payload of a map file: its stripped form brought to the bloated form, and the
// bloated form read into a terrain. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"

class MsProgress;
struct TrnTerrain;

constexpr uint32_t TERRAIN_IMPORT_MAGIC = 0x87821134;
constexpr uint32_t TERRAIN_IMPORT_VERSION = 17;

struct TrnImportContext {
    MathRect mapRect;
    uint32_t flags;
};

// Appends the bloated form of stripped terrain data to buffer: 1, or 0 with an Error line when the data is
// refused (bytes already appended stay). progress gets one sub-range per step.
unsigned TrnDataBloat(const TrnImportContext& context, unsigned stripDataLength, const void* stripData,
                      MsProgress* progress, TArray<uint8_t>* buffer);
// A terrain from bloated data, or null with "Terrain: Failed to import data." at severity Error. deps (may be
// null) holds zero-terminated texture paths ended by an empty one; with flags bit 0x8 the first names the
// shine texture, the others are the tile textures.
TrnTerrain* TrnImport(const TrnImportContext& context, uint32_t flags, unsigned bloatDataLength,
                      const void* bloatData, const TArray<wchar>* deps, MsProgress* progress);
