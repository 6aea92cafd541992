// Trn.h: the terrain calls the map makes: creation, import and freeing with the map, the per-frame controls
// and preferences, and reads of its grids. The terrain itself stays opaque here (TrnData.h has it), so that
// the map's tests can link a scripted fake instead. The game thread.
#pragma once

#include "Engine/Gr/Gr.h"
#include "Base/Rtl/Array.h"
#include "Base/Rtl/RtlMath.h"
#include "Base/Services/Riff.h"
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
// Where chunks find the cube map their shine reflects: a reference on the cube texture nearest point (the
// chunk's left, top corner at its largest height), or null. Set by the map; null (the start) gives no chunk
// a shine.
typedef HGrTexture (*FTrnCubeMapSource)(const MathVec3& point);
void TrnSetCubeMapSource(FTrnCubeMapSource source);

// The tile under point: 1 and its id when the point lies on the map.
unsigned TrnGetTileAt(const TrnTerrain* terrain, MathVec2 point, unsigned* tile);
// A tile's flag word (its tile type; the map masks 0x3c for the surface kind); 0 for an id past the tables.
uint32_t TrnGetTileFlags(const TrnTerrain* terrain, unsigned tile);
// The flag word of each terrain texture: count entries.
const uint32_t* TrnGetTextureFlags(const TrnTerrain* terrain, unsigned* count);

// ---- Queries ----------------------------------------------------------------------------------------------
// Heights are z values with up being negative z. Circles and points in world units. Arguments that are not
// finite (or a negative radius) answer as "nothing found" with an Error line.

#include "Engine/Gr/Gr.h"

// The highest ground point (smallest z) inside the circle (radius at least 1) and, when normal is given,
// the unit average normal of the cell triangles it touches. 1 when the circle touches the terrain; with
// terrain flag 0x1 the plane z = 0 is a floor (altitude 0, normal (0, 0, -1), result 1). Nothing found:
// altitude 0, normal (0, 0, 0).
unsigned TrnQueryAltitude(TrnTerrain* terrain, const MathCircle& circle, float* altitude, MathVec3* normal);
// The same against the triangles the terrain draws (chunks without a record: the cells), without normal.
unsigned TrnQueryAltitudeDrawn(TrnTerrain* terrain, const MathCircle& circle, float* altitude);
// The unit normal of the cell triangle under point; points on or past the border read the nearest cell.
void TrnQueryNormal(const TrnTerrain* terrain, MathVec2 point, MathVec3* normal);
// The weighted average vertex normal inside the circle; (0, 0, -1) when the circle misses the map.
void TrnQueryNormalAverage(const TrnTerrain* terrain, const MathCircle& circle, MathVec3* normal);
// The first crossing of the segment p0-p1 with the upward faces of the ground (and the floor plane with
// terrain flag 0x1) at a fraction of at least minFraction: 1 and *fraction; 0 when none.
unsigned TrnSegmentIntersect(const TrnTerrain* terrain, const MathVec3& p0, const MathVec3& p1,
                             float minFraction, float* fraction);
// The profile of the drawn ground along start-end: 1 when the segment crosses the terrain. lineVertices
// always gets at least two points (the flat ends (x, y, 0) when the walk gives fewer).
unsigned TrnQueryLine(TrnTerrain* terrain, MathVec2 start, MathVec2 end, TArray<MathVec3>* lineVertices);
// A ray of unit direction: *distance (at most 40,000 searched) becomes the hit distance on a hit.
unsigned TrnQueryIntersect(const TrnTerrain* terrain, const MathVec3& origin, const MathVec3& direction,
                           float* distance);
unsigned TrnQuerySegment(const TrnTerrain* terrain, const MathVec3& start, const MathVec3& end, float* fraction);
// Element 0 a chunk (3,072 units), 1 a tile (96 units); others assert.
constexpr unsigned MAP_ELEMENTS = 2;
MathVec2 TrnQueryElementSize(unsigned element);
// The vertex rectangle of worldRect (centre snapped to a vertex, clipped to the map, widened to multiples of
// alignment, a power of two): 1 when it is not empty. centre and dims may be null.
unsigned TrnQueryRect(const TrnTerrain* terrain, const MathRect& worldRect, unsigned alignment,
                      TrnRect* vertexRect, TrnDims* centre, TrnDims* dims);
// The vertex nearest to point when it lies within half a cell of the vertex grid.
unsigned TrnQueryVertexAt(const TrnTerrain* terrain, MathVec2 point, TrnDims* coord);
TrnRect TrnQueryVertexRectAll(TrnDims dims); // {0, 0, dims.x + 1, dims.y + 1}
// 1 when the point's light-map texel is fully dark.
unsigned TrnQueryPointShadowed(TrnTerrain* terrain, MathVec2 point);
// 1 when the point lies on the map and its chunk's light-map alpha there is 255; 0 otherwise, also when the
// chunk has no light map. The zones' population asks it for small props (their full-light variant).
unsigned TrnQueryFullLight(TrnTerrain* terrain, MathVec2 point);
void TrnToggleOutlines(TrnTerrain* terrain);
// The ground under a circle or a convex quadrilateral (corners clockwise) as a position-only geoset of at
// most 16,383 vertices. *geoset and *signature carry the previous result; *changed is 0 when it still holds.
// An empty result closes the geoset (null) with changed 1.
void TrnQueryGeoCircle(TrnTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, uint32_t* signature,
                       unsigned* changed);
void TrnQueryGeoQuad(TrnTerrain* terrain, const MathVec2 points[4], HGrGeoset* geoset, uint32_t* signature,
                     unsigned* changed);
