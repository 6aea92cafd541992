// MapFakeLayers.cpp: the scripted fake of the terrain, the path data and the path-finder holder.
#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Engine/Map/Map.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/PathEngine/Pe.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Services/Grid.h"

#include <cmath>
#include <cstdio>
#include <cstring>

// Test doubles for the Trn, Path and Pe functions that map code calls, with answers a test picks
// in advance. The test writes answers into the shared script, runs the map code, then reads back
// the ordered text log that many of the functions append to. Opaque objects here hold just a byte
// count, and one live counter tracks creations against frees. Heights and textures are real block
// grids, which must be filled before their iterators are begun. The state is file-static, so tests
// share it and have to reset it between runs.
struct TrnTerrain {
    unsigned bytes;
};
struct PathState {
    unsigned bytes;
};
struct PeHolder {
    unsigned bytes;
};

static MapFakeScript s_script;
static std::vector<std::string> s_calls;
// Objects handed out by Make and not yet given to Free, over all three object types. MapFakeReset
// leaves it alone: an object that outlives a reset is still freed later, and an unsigned count
// restarted at 0 would then wrap.
static unsigned s_live;

MapFakeScript& MapFakeGetScript() {
    return s_script;
}
// This is the live log, not a copy. Later calls append to it, so references to its elements and
// iterators may not survive them.
std::vector<std::string>& MapFakeGetCalls() {
    return s_calls;
}
unsigned MapFakeGetLive() {
    return s_live;
}
// The x0, y0 corner of each height iteration, in call order.
static std::vector<std::pair<unsigned, unsigned>> s_heightReads;
static std::vector<float> s_heightStore;
// The block pointers point into s_heightStore, so the two must be rebuilt together.
static GridBlocks s_heights = {0, {}};
static unsigned s_vertices[2];

static MapFakePathProps s_pathProps;

// Altitude queries are kept as circles here and leave no entry in s_calls.
static std::vector<MathCircle> s_altitudeQueries;
std::vector<MathCircle>& MapFakeGetAltitudeQueries() {
    return s_altitudeQueries;
}

// Clears the script, the log and the recorded queries, reads and path props. The height and
// texture grids, the preferences and the overlay handle carry over to the next test.
void MapFakeReset() {
    s_script = {};
    s_calls.clear();
    s_altitudeQueries.clear();
    s_heightReads.clear();
    s_pathProps = {};
}

MapFakePathProps& MapFakeGetPathProps() {
    return s_pathProps;
}

std::vector<std::pair<unsigned, unsigned>>& MapFakeGetHeightReads() {
    return s_heightReads;
}

// Fills the grid by calling height once per vertex, row by row. Storage is block by block, and
// block counts round up: with 4 cells to a block side, 5 vertices need (5 + 3) / 4 = 2 blocks.
void MapFakeSetHeights(unsigned verticesX, unsigned verticesY, FMapFakeHeight height) {
    const unsigned bx = (verticesX + GRID_BLOCK_CELLS - 1) / GRID_BLOCK_CELLS;
    const unsigned by = (verticesY + GRID_BLOCK_CELLS - 1) / GRID_BLOCK_CELLS;
    const unsigned blockCells = GRID_BLOCK_CELLS * GRID_BLOCK_CELLS;
    // Cells that pad the last blocks beyond the vertex counts stay 0.
    s_heightStore.assign((size_t)bx * by * blockCells, 0.0f);
    s_heights.blocksPerRow = bx;
    // assign may have moved the storage, so the old block pointers are dropped before new ones are
    // added.
    s_heights.blocks.Trim(0);
    // The offset is counted in floats and the cast to bytes comes last; casting first would shrink
    // the stride.
    for (unsigned b = 0; b < bx * by; ++b)
        s_heights.blocks.Add((uint8_t*)(s_heightStore.data() + (size_t)b * blockCells));
    for (unsigned y = 0; y < verticesY; ++y)
        for (unsigned x = 0; x < verticesX; ++x) {
            // With 4 cells to a block side and bx = 2, vertex (5, 6) is in block 1 + 1 * 2 = 3.
            // Its place inside is 2 * 4 + 1 = 9, so it lands at index 3 * 16 + 9 = 57.
            const unsigned block = x / GRID_BLOCK_CELLS + (y / GRID_BLOCK_CELLS) * bx;
            s_heightStore[(size_t)block * blockCells + (y % GRID_BLOCK_CELLS) * GRID_BLOCK_CELLS +
                          x % GRID_BLOCK_CELLS] = height(x, y);
        }
    s_vertices[0] = verticesX;
    s_vertices[1] = verticesY;
}

// Needs MapFakeSetHeights first. The upper bounds may equal the vertex counts but not pass them.
// The iterator keeps a pointer to s_heights, so the heights must not be set again while it is in
// use.
void TrnMapHeightIterBegin(GridBlockIter* iter, const TrnTerrain*, const TrnRect& rect) {
    const unsigned x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    ASSERT(s_heights.blocks.Count());
    ASSERT(x0 <= x1 && y0 <= y1 && x1 <= s_vertices[0] && y1 <= s_vertices[1]);
    s_heightReads.push_back({x0, y0});
    iter->grid = &s_heights;
    iter->x0 = x0;
    iter->y0 = y0;
    iter->x1 = x1;
    iter->y1 = y1;
    // Only the start cell is passed here, so the grid and the bounds have to be in the iterator
    // already.
    GridBlockIterBegin(iter, x0, y0);
}

static std::vector<uint8_t> s_textureStore;
static GridBlocks s_textures = {0, {}};
static unsigned s_textureCells[2];
static std::vector<uint16_t> s_colors;

// Same block layout as the heights, with one byte per cell. The colour table is replaced in the
// same call, which ends the life of a pointer got earlier from TrnGetColorTable.
void MapFakeSetTextures(unsigned cellsX, unsigned cellsY, FMapFakeTexture texture,
                        std::vector<uint16_t> colors) {
    const unsigned bx = (cellsX + GRID_BLOCK_CELLS - 1) / GRID_BLOCK_CELLS;
    const unsigned by = (cellsY + GRID_BLOCK_CELLS - 1) / GRID_BLOCK_CELLS;
    const unsigned blockCells = GRID_BLOCK_CELLS * GRID_BLOCK_CELLS;
    s_textureStore.assign((size_t)bx * by * blockCells, 0);
    s_textures.blocksPerRow = bx;
    s_textures.blocks.Trim(0);
    for (unsigned b = 0; b < bx * by; ++b)
        s_textures.blocks.Add(s_textureStore.data() + (size_t)b * blockCells);
    for (unsigned y = 0; y < cellsY; ++y)
        for (unsigned x = 0; x < cellsX; ++x) {
            const unsigned block = x / GRID_BLOCK_CELLS + (y / GRID_BLOCK_CELLS) * bx;
            s_textureStore[(size_t)block * blockCells + (y % GRID_BLOCK_CELLS) * GRID_BLOCK_CELLS +
                           x % GRID_BLOCK_CELLS] = texture(x, y);
        }
    s_textureCells[0] = cellsX;
    s_textureCells[1] = cellsY;
    s_colors = std::move(colors);
}

void TrnMapTileIterBegin(GridBlockIter* iter, const TrnTerrain*, const TrnRect& rect) {
    const unsigned x0 = rect.x0, y0 = rect.y0, x1 = rect.x1, y1 = rect.y1;
    ASSERT(s_textures.blocks.Count());
    ASSERT(x0 <= x1 && y0 <= y1 && x1 <= s_textureCells[0] && y1 <= s_textureCells[1]);
    iter->grid = &s_textures;
    iter->x0 = x0;
    iter->y0 = y0;
    iter->x1 = x1;
    iter->y1 = y1;
    // The byte variant, because texture cells are one byte wide where heights are floats.
    GridBlockIterBeginBytes(iter, x0, y0);
}

const uint16_t* TrnGetColorTable(const TrnTerrain*, unsigned* count) {
    *count = (unsigned)s_colors.size();
    // An empty table gives null together with a count of 0.
    return s_colors.empty() ? nullptr : s_colors.data();
}

// Logs the call name and the byte count, such as "PeLoad 12". The entry is made before the failure
// check, so a refused creation still shows in the log but adds nothing to s_live.
template <typename T> static T* Make(const char* call, unsigned bytes, bool fails) {
    s_calls.push_back(std::string(call) + " " + std::to_string(bytes));
    if (fails) return nullptr;
    ++s_live;
    return new T{bytes};
}

// The object must come from Make with the same type, since the count drops without a look at the
// pointer.
template <typename T> static void Free(const char* call, T* object) {
    s_calls.push_back(call);
    --s_live;
    delete object;
}

// Appends the first 4 bytes of mark and then the input unchanged, so 10 input bytes add 14 to out.
// Null data adds the mark alone, and a scripted failure leaves out as it was.
static unsigned Bloat(const char* call, const char* mark, bool fails, unsigned bytes, const void* data,
                      TArray<uint8_t>* out) {
    s_calls.push_back(call);
    if (fails) return 0;
    out->Add((const uint8_t*)mark, 4);
    if (data) out->Add((const uint8_t*)data, bytes);
    return 1;
}

TrnTerrain* TrnCreate(const MathRect&, uint32_t) {
    return Make<TrnTerrain>("TrnCreate", 0, s_script.terrainCreateFails);
}
TrnTerrain* TrnImport(const TrnImportContext&, uint32_t, unsigned bytes, const void*, const TArray<wchar>*,
                      MsProgress*) {
    return Make<TrnTerrain>("TrnImport", bytes, s_script.terrainImportFails);
}
unsigned TrnDataBloat(const TrnImportContext&, unsigned bytes, const void* data, MsProgress*,
                      TArray<uint8_t>* out) {
    return Bloat("TrnDataBloat", MAP_FAKE_TERRAIN_BLOATED, s_script.terrainBloatFails, bytes, data, out);
}
void TrnFree(TrnTerrain* terrain) {
    Free("TrnFree", terrain);
}

PathState* PathCreate(const uint32_t*, unsigned, const PathPlaneEntry*) {
    return Make<PathState>("PathCreate", 0, false);
}
PathState* PathCreateFromData(const uint32_t*, unsigned bytes, const void*, MsProgress*) {
    return Make<PathState>("PathCreateFromData", bytes, s_script.pathImportFails);
}
unsigned PathBloat(uint8_t, MapBloatState* state, uint32_t, unsigned bytes, const void* data,
                   const TArray<wchar>*, MsProgress*, TArray<uint8_t>* out) {
    // Cleared on each call, so the recorded props belong to the latest PathBloat, even one that
    // had none.
    s_pathProps = {};
    if (state->props) {
        TArray<PropCollisionPoint> points;
        TArray<MathVec2> portals;
        PrGetCollisionPoints(state->props, &points, &portals);
        unsigned owners = 0;
        const uint16_t* owner = PrGetLayerOwners(state->props, &owners);
        // The props are recorded before the scripted failure is looked at, so a failing bloat
        // still shows what it was given. points and portals are locals that end with this block.
        s_pathProps = {
            true, {points.Ptr(), points.Term()}, {owner, owner + owners}, {portals.Ptr(), portals.Term()}};
    }
    return Bloat("PathBloat", MAP_FAKE_PATH_BLOATED, s_script.pathBloatFails, bytes, data, out);
}
void PathDestroy(PathState* path) {
    Free("PathDestroy", path);
}

PeHolder* PeCreate() {
    return Make<PeHolder>("PeCreate", 0, false);
}
PeHolder* PeLoad(unsigned bytes, const void*) {
    return Make<PeHolder>("PeLoad", bytes, s_script.peLoadFails);
}
void PeDestroy(PeHolder* holder) {
    Free("PeDestroy", holder);
}

// Indexed by preference number. Only entries 1 and 2 can be set or read, and they start at 2 and
// 3.
static unsigned s_prefs[3] = {0, 2, 3};

void TrnPrefsSet(unsigned pref, unsigned value) {
    s_calls.push_back("TrnPrefsSet " + std::to_string(pref) + " " + std::to_string(value));
    // Other preference numbers are logged but not stored, and TrnPrefsGet asserts on them.
    if (pref == 1 || pref == 2) s_prefs[pref] = value;
}
unsigned TrnPrefsGet(unsigned pref) {
    ASSERT(pref == 1 || pref == 2);
    return s_prefs[pref];
}
void TrnPrefsApply(TrnTerrain*) {
    s_calls.push_back("TrnPrefsApply");
}
void TrnSetBudget(TrnTerrain*, unsigned level) {
    s_calls.push_back("TrnSetBudget " + std::to_string(level));
}
void TrnEnableUpdates(TrnTerrain*, unsigned enable) {
    s_calls.push_back("TrnEnableUpdates " + std::to_string(enable));
}
void TrnSetViewRangeScale(unsigned scale) {
    s_calls.push_back("TrnSetViewRangeScale " + std::to_string(scale));
}
// The scale is logged in tenths and cut toward zero: 1.5 gives 15 and 0.75 gives 7. The " map"
// suffix tells a call with a terrain from one with null.
void TrnSetLodScale(TrnTerrain* terrain, float scale) {
    s_calls.push_back(std::string("TrnSetLodScale ") + std::to_string((int)(scale * 10)) +
                      (terrain ? " map" : ""));
}

// One chunk (id 1) holding the first and the last pixel, so a test sees which pixels it was given.
void TrnTexFileFill(HRiff riff, const uint32_t* pixels) {
    s_calls.push_back("TrnTexFileFill");
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, 1);
    chunk->Add((const uint8_t*)pixels, 4);
    // The buffer must hold 256 by 256 pixels, as this reads index 65535.
    chunk->Add((const uint8_t*)(pixels + 256 * 256 - 1), 4);
    RiffChunkWriteUnlock(riff, 1);
}
void TrnSetCubeMapSource(FTrnCubeMapSource) {} // not a call the map's tests follow

// ---- Per frame ----

static std::string Vec(const MathVec3& v) {
    char text[64];
    // %g drops trailing zeros, so 1.0 is logged as "1"; expected strings must be written that way.
    // A float takes at most 12 characters, as in -1.17549e-38, so three of them with spaces fit.
    snprintf(text, sizeof(text), "%g %g %g", v.x, v.y, v.z);
    return text;
}

void TrnSetCamera(TrnTerrain*, const MathVec3& point, const MathVec3&, unsigned run) {
    s_calls.push_back("TrnSetCamera " + Vec(point) + " " + std::to_string(run));
}
void TrnGetModels(TrnTerrain*, const uint32_t rows[25], TArray<HGrModel>*) {
    unsigned bits = 0;
    // Just the total of set bits is logged, not which ones: rows starting 3, 1 and otherwise 0 log
    // "TrnGetModels 3". The model array is left untouched.
    for (unsigned i = 0; i < 25; ++i) bits += __builtin_popcount(rows[i]);
    s_calls.push_back("TrnGetModels " + std::to_string(bits));
}
void TrnApplyTexRefresh(TrnTerrain*) {
    s_calls.push_back("TrnApplyTexRefresh");
}
void TrnSetLight(TrnTerrain*, const uint8_t*, float, const uint8_t*, float, float, const MathVec3&) {
    s_calls.push_back("TrnSetLight");
}

// ---- Queries ----

unsigned TrnQueryAltitude(TrnTerrain*, const MathCircle& circle, float* altitude, MathVec3* normal) {
    s_altitudeQueries.push_back(circle);
    // Both outputs are optional. A miss still writes them, with altitude 0 and the usual normal.
    if (altitude) *altitude = s_script.altitudeFound ? s_script.altitude : 0;
    // Unit length, as 0.36 + 0.64 = 1, and tilted so that it differs from a straight up or down
    // normal.
    if (normal) *normal = {0, 0.6f, -0.8f};
    return s_script.altitudeFound;
}
void TrnQueryNormalAverage(const TrnTerrain*, const MathCircle&, MathVec3* normal) {
    s_calls.push_back("TrnQueryNormalAverage");
    *normal = {0, 0.6f, -0.8f};
}
unsigned TrnQueryIntersect(const TrnTerrain*, const MathVec3&, const MathVec3&, float* distance) {
    s_calls.push_back("TrnQueryIntersect");
    // distance is also an input, the limit a hit must beat. With 5 scripted, an incoming 10
    // becomes 5 and returns 1, while an incoming 5 is a miss and stays as it is. A negative
    // scripted value means no hit.
    if (s_script.terrainHitDistance < 0 || s_script.terrainHitDistance >= *distance) return 0;
    *distance = s_script.terrainHitDistance;
    return 1;
}
unsigned TrnQueryLine(TrnTerrain*, MathVec2, MathVec2, TArray<MathVec3>* lineVertices) {
    s_calls.push_back("TrnQueryLine");
    if (!s_script.terrainLineFound) return 0;
    // Points are appended; what the array already held stays.
    for (const MathVec3& point : s_script.terrainLine) lineVertices->Add(point);
    return 1;
}
unsigned TrnGetTileAt(const TrnTerrain*, MathVec2, unsigned* tile) {
    // A negative scripted tile means there is none, and the output is then not written.
    if (s_script.tile < 0) return 0;
    *tile = (unsigned)s_script.tile;
    return 1;
}
uint32_t TrnGetTileFlags(const TrnTerrain*, unsigned) {
    return s_script.tileFlags;
}
const uint32_t* TrnGetTextureFlags(const TrnTerrain*, unsigned* count) {
    s_calls.push_back("TrnGetTextureFlags");
    // Static, because the caller gets a pointer to it that must outlive the call.
    static const uint32_t flags[2] = {4, 8};
    *count = 2;
    return flags;
}
HGrTexture TrnGetChunkLightMap(TrnTerrain*, TrnDims vertex, unsigned*) {
    s_calls.push_back("TrnGetChunkLightMap " + std::to_string(vertex.x) + " " + std::to_string(vertex.y));
    return nullptr;
}
unsigned TrnQueryFullLight(TrnTerrain*, MathVec2) {
    return 0; // no light maps here
}
// Shared ending of both geometry queries. When the script says nothing changed, the caller's
// handle is left alone. Otherwise the old handle is closed and replaced by a duplicate, so the
// caller owns its own and the script keeps the one it holds; with no scripted geoset the caller
// gets null.
static void HandOver(HGrGeoset* geoset, unsigned* changed) {
    *changed = s_script.geoChanged;
    if (!*changed) return;
    HandleCloseIfValid(*geoset);
    *geoset = s_script.geoset ? HandleCast<HGrGeoset>(HandleDuplicate(s_script.geoset)) : nullptr;
}
void TrnQueryGeoCircle(TrnTerrain*, const MathCircle& circle, HGrGeoset* geoset, uint32_t*, unsigned* changed) {
    char text[64];
    snprintf(text, sizeof(text), "TrnQueryGeoCircle %g %g %g", circle.x, circle.y, circle.radius);
    s_calls.push_back(text);
    HandOver(geoset, changed);
}
void TrnQueryGeoQuad(TrnTerrain*, const MathVec2 corners[4], HGrGeoset* geoset, uint32_t*, unsigned* changed) {
    char text[128];
    // Only corners 0 and 2 reach the log, so a wrong corner 1 or 3 would not show there.
    snprintf(text, sizeof(text), "TrnQueryGeoQuad %g %g %g %g", corners[0].x, corners[0].y, corners[2].x,
             corners[2].y);
    s_calls.push_back(text);
    HandOver(geoset, changed);
}

unsigned PathIsValid(const PathState*) {
    s_calls.push_back("PathIsValid");
    return 1;
}
unsigned PathGetMapIndex(const PathState*, unsigned prop, unsigned layer) {
    s_calls.push_back("PathGetMapIndex " + std::to_string(prop) + " " + std::to_string(layer));
    return 3;
}
void PathGetProp(const PathState*, unsigned, int* propIndex, int* propLayer) {
    *propIndex = s_script.propOfPlane;
    *propLayer = s_script.layerOfPlane;
}
void PathBlockMap(PathState*, unsigned plane) {
    s_calls.push_back("PathBlockMap " + std::to_string(plane));
}
void PathUnblockMap(PathState*, unsigned plane) {
    s_calls.push_back("PathUnblockMap " + std::to_string(plane));
}
// The path layer's answer over the scripted circles: a circle level with one or moving away from it is not
// stopped by it; an overlap met head-on is 0; else the first touch, in units of |direction|.
static float MapFakeFirstObstacle(MathVec2 start, MathVec2 direction, float radius, MathVec2* center,
                                  float* obstacleRadius) {
    // Infinity is both the start value and the answer when nothing is hit; the centre is then
    // infinite too and the obstacle radius 0.
    float best = INFINITY;
    *center = {INFINITY, INFINITY};
    *obstacleRadius = 0;
    const float a = direction.x * direction.x + direction.y * direction.y;
    // Without movement there is no first touch, and the division by a below would be by zero.
    if (a == 0) return best;
    for (const MathCircle& c : s_script.obstacles) {
        const MathVec2 e = {start.x - c.x, start.y - c.y};
        const float b = e.x * direction.x + e.y * direction.y;
        if (b >= 0) continue;
        // Adding the mover's radius to the circle's lets the mover be treated as a point.
        const float reach = c.radius + radius;
        const float gap = e.x * e.x + e.y * e.y - reach * reach;
        // Touching means a * t * t + 2 * b * t + gap = 0, and q is a quarter of its discriminant.
        // Start (0, 0), direction (2, 0), radius 1 and a circle of radius 1 at (10, 0) give a = 4,
        // b = -20, gap = 96 and q = 16. Then t = (20 - 4) / 4 = 4, which is x = 8, two units from
        // the centre.
        const float q = b * b - a * gap;
        // With q at 0 the path merely grazes the circle, which counts as a miss.
        if (gap >= 0 && q <= 0) continue;
        const float t = gap < 0 ? 0.0f : (-b - std::sqrt(q)) / a;
        // On equal t the circle listed first is kept.
        if (!(t < best)) continue;
        best = t;
        *center = {c.x, c.y};
        *obstacleRadius = c.radius;
    }
    return best;
}
float PathFindObstacle(const PathState*, const MathRect&, MathVec2 start, MathVec2 direction, float radius,
                       const MathRect&, MathVec2* center, float* obstacleRadius) {
    s_calls.push_back("PathFindObstacle");
    // Unless obstacles are scripted, the answer is a fixed 7, and center and obstacleRadius are
    // not written.
    if (!s_script.obstaclesScripted) return 7.0f;
    return MapFakeFirstObstacle(start, direction, radius, center, obstacleRadius);
}
void PathToggleDebugModel(PathState*, uint32_t colour) {
    s_calls.push_back("PathToggleDebugModel " + std::to_string(colour));
}
void PathGetDebugModels(const PathState*, TArray<HGrModel>*) {
    s_calls.push_back("PathGetDebugModels");
}
unsigned PathLocatePoint(const PathState*, const MapPoint& point, MapPoint* located) {
    s_calls.push_back("PathLocatePoint");
    // The point is handed back unchanged, even when the script says it was not located.
    if (located) *located = point;
    return s_script.locates;
}
// Copies at most maxCount points and drops the rest without a sign; count ends as the number
// written, so 5 scripted points with room for 3 give 3.
static void Copy(const std::vector<MapPoint>& from, unsigned maxCount, unsigned* count, MapPoint* points) {
    *count = 0;
    for (const MapPoint& p : from)
        if (*count < maxCount) points[(*count)++] = p;
}
void PathWalk(const PathState*, const MapPoint&, MathVec2 direction, float length, uint32_t flags,
              unsigned maxCount, unsigned* count, MapPoint* points) {
    char text[96];
    snprintf(text, sizeof(text), "PathWalk %g %g %g %u", direction.x, direction.y, length, flags);
    s_calls.push_back(text);
    Copy(s_script.walk, maxCount, count, points);
}
void PathFind(const PathState*, const MapPoint&, const MapPoint&, float maxLength, unsigned maxCount,
              unsigned* count, MapPoint* points) {
    // The length loses its fraction in the log: 12.9 is logged as 12.
    s_calls.push_back("PathFind " + std::to_string((int)maxLength) + " " + std::to_string(maxCount));
    Copy(s_script.path, maxCount, count, points);
}
unsigned PathIsObstructed(const PathState*, const MathRect&, MathVec2) {
    return s_script.obstructed;
}

unsigned PeIsLoaded(const PeHolder*) {
    return s_script.peLoaded;
}
unsigned PeQueryAltitude(const PeHolder*, const MapPoint&, float* altitude) {
    // The altitude is a fixed 55, independent of the script, so a script with another terrain
    // altitude lets a test tell which source answered.
    s_calls.push_back("PeQueryAltitude");
    *altitude = 55;
    return 1;
}
void PeWalk(const PeHolder*, const MapPoint&, const MathVec2&, uint32_t, unsigned, unsigned* count, MapPoint*) {
    s_calls.push_back("PeWalk");
    *count = 0;
}
void PeFindPath(const PeHolder*, const MapPoint&, const MapPoint&, float, unsigned, unsigned* count, MapPoint*) {
    s_calls.push_back("PeFindPath");
    *count = 0;
}

// ---- Debug displays ----

static HGrTexture s_overlay;

HGrTexture MapFakeGetOverlay() {
    return s_overlay;
}
void MapFakeReleaseOverlay() {
    if (s_overlay) HandleClose(s_overlay);
    // Cleared so that a second release does not close the same handle again.
    s_overlay = nullptr;
}
unsigned TrnSetDisplayMode(TrnTerrain*, unsigned mode) {
    s_calls.push_back("TrnSetDisplayMode " + std::to_string(mode));
    return 1;
}
void TrnSetOverlayTexture(TrnTerrain*, HGrTexture texture) {
    s_calls.push_back(texture ? "TrnSetOverlayTexture" : "TrnSetOverlayTexture null");
    MapFakeReleaseOverlay();
    // Duplicated so that the caller can close its own handle while tests still look at the
    // overlay.
    if (texture) s_overlay = HandleCast<HGrTexture>(HandleDuplicate(texture));
}
void TrnToggleOutlines(TrnTerrain*) {
    s_calls.push_back("TrnToggleOutlines");
}
unsigned TrnQueryRect(const TrnTerrain*, const MathRect& worldRect, unsigned alignment, TrnRect* vertexRect,
                      TrnDims* centre, TrnDims* dims) {
    char text[96];
    snprintf(text, sizeof(text), "TrnQueryRect %g %g %g %g %u", worldRect.x0, worldRect.y0, worldRect.x1,
             worldRect.y1, alignment);
    s_calls.push_back(text);
    *vertexRect = {1, 2, 3, 4};
    // Centre and size agree with the rectangle above read as x0, y0, x1, y1: the middle of 1 to 3
    // and 2 to 4 is (2, 3), and each side is 2. They are written even when the script reports no
    // rectangle.
    if (centre) *centre = {2, 3};
    if (dims) *dims = {2, 2};
    return s_script.vertexRectFound;
}
// Replaces the contents of tileMap. The dimensions and the tiles are separate script fields and
// are not checked against each other, so a test has to keep them in step.
void PathGetTileMap(const PathState*, const MathRect&, uint32_t tileDims[2], TArray<uint8_t>* tileMap) {
    s_calls.push_back("PathGetTileMap");
    tileDims[0] = s_script.tileDims[0];
    tileDims[1] = s_script.tileDims[1];
    tileMap->Clear();
    if (!s_script.tileMap.empty()) tileMap->Add(s_script.tileMap.data(), (unsigned)s_script.tileMap.size());
}
unsigned TrnQuerySegment(const TrnTerrain*, const MathVec3&, const MathVec3&, float* fraction) {
    s_calls.push_back("TrnQuerySegment");
    // A negative fraction means no hit. Unlike TrnQueryIntersect, the incoming value is not used
    // as a limit.
    if (s_script.terrainSegmentFraction < 0) return 0;
    *fraction = s_script.terrainSegmentFraction;
    return 1;
}
PathMapHooks g_pathMapHooks = {};
