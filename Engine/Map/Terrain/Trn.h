// Trn.h: the terrain calls the map makes: creation, import and freeing with the map, the per-frame controls
// and preferences, and reads of its grids. The terrain itself stays opaque here (TrnData.h has it), so that
// the map's tests can link a scripted fake instead. The game thread.
#pragma once

#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Services/Riff.h"
#include "Engine/Gr/Gr.h"

class MsProgress;
struct TrnTerrain;
struct GridBlockIter;

struct TrnDims {
    uint32_t x, y;
};

struct TrnRect { // cells or chunks: [x0, x1) x [y0, y1)
    unsigned x0, y0, x1, y1;
};

struct TrnImportContext {
    MathRect mapRect;
    uint32_t flags;
};

// A terrain with default contents: heights -100 inside, full default light, no shadows. Null (Error line)
// when no grid can cover the map rectangle (a side not finite, negative or over 4,096 cells).
TrnTerrain* TrnCreate(const MathRect& mapRect, uint32_t flags);
// Appends the bloated form of stripped terrain data to buffer: 1, or 0 with an Error line when the data is
// refused (bytes already appended stay). progress gets one sub-range per step.
unsigned TrnDataBloat(const TrnImportContext& context, unsigned stripDataLength, const void* stripData,
                      MsProgress* progress, TArray<uint8_t>* buffer);
// A terrain from bloated data, or null with "Terrain: Failed to import data." at severity Error. deps (may be
// null) holds zero-terminated texture paths ended by an empty one; with flags bit 0x8 the first names the
// shine texture, the others are the tile textures.
TrnTerrain* TrnImport(const TrnImportContext& context, uint32_t flags, unsigned bloatDataLength,
                      const void* bloatData, const TArray<wchar>* deps, MsProgress* progress);
// Runs the pending work, then frees the terrain and everything it owns.
void TrnFree(TrnTerrain* terrain);

constexpr unsigned MAP_TERRAIN_BUDGETS = 3;
// Level 0, 1, 2 (asserted): 3,000, 5,000, 5,000,000 thousand work units per update.
void TrnSetBudget(TrnTerrain* terrain, unsigned level);
void TrnEnableUpdates(TrnTerrain* terrain, unsigned enable);
// Process-wide preferences: 1 reflections (below 4), 2 texture quality (below 5), asserted; other prefs
// are ignored by the setter and an assertion for the getter.
void TrnPrefsSet(unsigned pref, unsigned value);
unsigned TrnPrefsGet(unsigned pref);
// Rebuilds the active chunks when the texture quality changed.
void TrnPrefsApply(TrnTerrain* terrain);
// The multiplier of the view radius (the map's high-detail mode sets 2); 0 means 1.
void TrnSetViewRangeScale(unsigned scale);
void TrnSetLodScale(TrnTerrain* terrain, float scale); // at least 0.1; terrain may be null

// Position iter at the first cell of a cell rectangle of the height grid (4-byte cells) or the tile-id grid
// (1-byte cells); the rectangle may reach dims + 1 (asserted). Stepped with GridBlockIterBegin and
// GridBlockIterBeginBytes.
void TrnMapHeightIterBegin(GridBlockIter* iter, const TrnTerrain* terrain, const TrnRect& rect);
void TrnMapTileIterBegin(GridBlockIter* iter, const TrnTerrain* terrain, const TrnRect& rect);
// The RGB 565 colour of each tile id (count entries), or null with count 0 while the terrain has no
// textures.
const uint16_t* TrnGetColorTable(const TrnTerrain* terrain, unsigned* count);

// Fills a terrain-texture container (type 7) from 256 x 256 pixels of 32-bit ARGB, rows from the top.
void TrnTexFileFill(HRiff riff, const uint32_t* pixels);

// ---- Per frame (the map's frame update and render) ----------------------------------------------------
struct TrnTexState;

// Creates the terrain's texture state (freed with the terrain); the map makes it when the terrain is made.
TrnTexState* TrnTexInit(TrnTerrain* terrain, unsigned quality);
// Moves the camera to point; with run non-zero an update with the configured budget follows at once.
void TrnSetCamera(TrnTerrain* terrain, const MathVec3& point, const MathVec3& view, unsigned run);
// Appends the models of the visible built chunks: rows holds 25 masks of 25 bits centred on the camera's
// chunk (bit x - cx + 12 of row y - cy + 12).
void TrnGetModels(TrnTerrain* terrain, const uint32_t rows[25], TArray<HGrModel>* models);
// Takes the texture state's refresh requests and queues the retexturing or relighting of the active chunks.
void TrnApplyTexRefresh(TrnTerrain* terrain);
// The environment's light, every frame: the sun's and the ambient colour bytes (B, G, R) and intensities,
// the sun's elevation (radians) and direction. The colours become the current device's light constants
// (a device must exist); an intensity or angle that differs from the texture state's requests a relight.
void TrnSetLight(TrnTerrain* terrain, const uint8_t sunBgr[3], float sunIntensity, const uint8_t ambientBgr[3],
                 float ambientIntensity, float sunAngle, const MathVec3& sunDirection);

// ---- Queries (heights are z, pointing down) ------------------------------------------------------------
// The highest terrain point inside the circle (radius raised to 1) and the mean normal there; 1 when the
// circle touches the terrain. altitude and normal may be null.
unsigned TrnQueryAltitude(TrnTerrain* terrain, const MathCircle& circle, float* altitude, MathVec3* normal);
// The mean unit normal over the circle (radius at least 0, asserted).
void TrnQueryNormalAverage(TrnTerrain* terrain, const MathCircle& circle, MathVec3* normal);
// 1 when the ray from origin along the unit direction meets the terrain within *distance (then shortened).
unsigned TrnQueryIntersect(TrnTerrain* terrain, const MathVec3& origin, const MathVec3& direction,
                           float* distance);
// The profile of the drawn terrain from start to end into lineVertices; 1 when the segment crosses it.
unsigned TrnQueryLine(TrnTerrain* terrain, MathVec2 start, MathVec2 end, TArray<MathVec3>* lineVertices);
// The tile under point (1 when there is one) and a tile's flags.
unsigned TrnGetTileAt(TrnTerrain* terrain, MathVec2 point, unsigned* tile);
uint32_t TrnGetTileFlags(TrnTerrain* terrain, unsigned tile);
// The flag word of each terrain texture (count entries).
const uint32_t* TrnGetTextureFlags(TrnTerrain* terrain, unsigned* count);
// A duplicate of the light map of the chunk holding vertex (inside the terrain), or null; level may be null.
HGrTexture TrnGetChunkLightMap(TrnTerrain* terrain, TrnDims vertex, unsigned* level);
// Geometry following the terrain under a circle or a quadrilateral (four corners), for overlays: *geoset is
// replaced when *changed is set (the previous one closed); signature tells the builder what it made last.
void TrnQueryGeoCircle(TrnTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, uint32_t* signature,
                       unsigned* changed);
void TrnQueryGeoQuad(TrnTerrain* terrain, const MathVec2 corners[4], HGrGeoset* geoset, uint32_t* signature,
                     unsigned* changed);
