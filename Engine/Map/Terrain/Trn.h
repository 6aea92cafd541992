// Trn.h: the terrain layer's calls that the map's chunk handlers make. The terrain itself is built with the
// path-finding layers; until then programs link a stand-in (Engine/Map's EngineMapStandIns) and tests a
// scripted fake. The game thread.
#pragma once

#include "Base/Rtl/Array.h"

struct MapParams;
class MsProgress;
struct TrnTerrain;
struct MapBloatState;

// An empty client terrain over the map rectangle.
TrnTerrain* TrnCreate(const MapParams* params, uint32_t flags);
// A terrain from a bloated "Terrain" payload, or null when the payload is refused. filenames may be null.
TrnTerrain* TrnImport(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                      const TArray<wchar>* filenames, MsProgress* progress);
// 1 after appending the bloated payload made from a stripped one to out; 0 when the source is refused.
unsigned TrnBloat(MapBloatState* state, unsigned bytes, const void* data, MsProgress* progress,
                  TArray<uint8_t>* out);
void TrnDestroy(TrnTerrain* terrain);
