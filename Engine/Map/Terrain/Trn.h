// Trn.h: the terrain layer's calls that the map's chunk handlers make. The terrain itself is built with the
// path-finding layers; until then programs link a stand-in (Engine/Map's EngineMapStandIns) and tests a
// scripted fake. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Services/Riff.h"

struct MapParams;
class MsProgress;
struct TrnTerrain;
struct MapBloatState;
struct GridBlockIter;

// An empty client terrain over the map rectangle.
TrnTerrain* TrnCreate(const MapParams* params, uint32_t flags);
// A terrain from a bloated "Terrain" payload, or null when the payload is refused. filenames may be null.
TrnTerrain* TrnImport(const MapParams* params, uint32_t flags, unsigned bytes, const void* data,
                      const TArray<wchar>* filenames, MsProgress* progress);
// 1 after appending the bloated payload made from a stripped one to out; 0 when the source is refused.
unsigned TrnBloat(MapBloatState* state, unsigned bytes, const void* data, MsProgress* progress,
                  TArray<uint8_t>* out);
void TrnDestroy(TrnTerrain* terrain);

constexpr unsigned MAP_TERRAIN_BUDGETS = 3; // work units per update: 3000, 5000, 5000000
// The terrain preferences, process-wide: pref 1 reflections (below 4, asserted), 2 texture quality (below
// 5, asserted); other prefs are ignored by the setter, and an assertion for the getter.
void TrnPrefSet(unsigned pref, unsigned value);
unsigned TrnPrefGet(unsigned pref);
void TrnApplyTexQuality(TrnTerrain* terrain); // rebuilds the textures when the quality changed
void TrnSetBudget(TrnTerrain* terrain, unsigned level);
void TrnSetSuspended(TrnTerrain* terrain, unsigned active); // active 0 suspends, nonzero resumes
void TrnSetDetailLevel(unsigned level);                     // 0 becomes 1
void TrnSetLodScale(TrnTerrain* terrain, float scale);      // at least 0.1; terrain may be null

// Sets iter over the terrain's corner heights (floats in blocks of 32 x 32) for the vertex rectangle x0, y0
// to x1, y1 (exclusive; within the terrain's vertices, asserted) and positions it at (x0, y0); the caller
// steps through the rectangle run by run with GridBlockIterBegin.
void TrnHeightIter(GridBlockIter* iter, const TrnTerrain* terrain, unsigned x0, unsigned y0, unsigned x1,
                   unsigned y1);

// Sets iter over the terrain's per-cell texture bytes (1-byte cells in blocks of 32 x 32) for the cell
// rectangle x0, y0 to x1, y1 (exclusive; within the terrain's vertices, asserted) and positions it at
// (x0, y0); stepped with GridBlockIterBeginBytes.
void TrnTextureIter(GridBlockIter* iter, const TrnTerrain* terrain, unsigned x0, unsigned y0, unsigned x1,
                    unsigned y1);
// The RGB 565 colour of each texture byte (count entries), or null with count 0 while the terrain has no
// textures.
const uint16_t* TrnGetColorTable(const TrnTerrain* terrain, unsigned* count);

// Fills a terrain-texture container (type 7) from 256 x 256 pixels of 32-bit ARGB, rows from the top.
void TrnTexFileFill(HRiff riff, const uint32_t* pixels);
