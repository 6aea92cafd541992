// MapFakeLayers.cpp: the scripted fake of the terrain, the path data and the path-finder holder.
#include "Engine/Map/Tests/MapFakeLayers.h"

#include "Engine/Map/Map.h"
#include "Engine/Map/MapProp.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/PathEngine/Pe.h"
#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Services/Grid.h"

#include <cstring>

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
static unsigned s_live;

MapFakeScript& MapFakeGetScript() {
    return s_script;
}
std::vector<std::string>& MapFakeGetCalls() {
    return s_calls;
}
unsigned MapFakeGetLive() {
    return s_live;
}
static std::vector<std::pair<unsigned, unsigned>> s_heightReads;
static std::vector<float> s_heightStore;
static GridBlocks s_heights = {0, {}};
static unsigned s_vertices[2];

static MapFakePathProps s_pathProps;

void MapFakeReset() {
    s_script = {};
    s_calls.clear();
    s_heightReads.clear();
    s_pathProps = {};
}

MapFakePathProps& MapFakeGetPathProps() {
    return s_pathProps;
}

std::vector<std::pair<unsigned, unsigned>>& MapFakeGetHeightReads() {
    return s_heightReads;
}

void MapFakeSetHeights(unsigned verticesX, unsigned verticesY, FMapFakeHeight height) {
    const unsigned bx = (verticesX + GRID_BLOCK_CELLS - 1) / GRID_BLOCK_CELLS;
    const unsigned by = (verticesY + GRID_BLOCK_CELLS - 1) / GRID_BLOCK_CELLS;
    const unsigned blockCells = GRID_BLOCK_CELLS * GRID_BLOCK_CELLS;
    s_heightStore.assign((size_t)bx * by * blockCells, 0.0f);
    s_heights.blocksPerRow = bx;
    s_heights.blocks.Trim(0);
    for (unsigned b = 0; b < bx * by; ++b)
        s_heights.blocks.Add((uint8_t*)(s_heightStore.data() + (size_t)b * blockCells));
    for (unsigned y = 0; y < verticesY; ++y)
        for (unsigned x = 0; x < verticesX; ++x) {
            const unsigned block = x / GRID_BLOCK_CELLS + (y / GRID_BLOCK_CELLS) * bx;
            s_heightStore[(size_t)block * blockCells + (y % GRID_BLOCK_CELLS) * GRID_BLOCK_CELLS +
                          x % GRID_BLOCK_CELLS] = height(x, y);
        }
    s_vertices[0] = verticesX;
    s_vertices[1] = verticesY;
}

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
    GridBlockIterBegin(iter, x0, y0);
}

static std::vector<uint8_t> s_textureStore;
static GridBlocks s_textures = {0, {}};
static unsigned s_textureCells[2];
static std::vector<uint16_t> s_colors;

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
    GridBlockIterBeginBytes(iter, x0, y0);
}

const uint16_t* TrnGetColorTable(const TrnTerrain*, unsigned* count) {
    *count = (unsigned)s_colors.size();
    return s_colors.empty() ? nullptr : s_colors.data();
}

template <typename T> static T* Make(const char* call, unsigned bytes, bool fails) {
    s_calls.push_back(std::string(call) + " " + std::to_string(bytes));
    if (fails) return nullptr;
    ++s_live;
    return new T{bytes};
}

template <typename T> static void Free(const char* call, T* object) {
    s_calls.push_back(call);
    --s_live;
    delete object;
}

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
    s_pathProps = {};
    if (state->props) {
        TArray<PropCollisionPoint> points;
        TArray<MathVec2> portals;
        PrGetCollisionPoints(state->props, &points, &portals);
        unsigned owners = 0;
        const uint16_t* owner = PrGetLayerOwners(state->props, &owners);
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

static unsigned s_prefs[3] = {0, 2, 3};

void TrnPrefsSet(unsigned pref, unsigned value) {
    s_calls.push_back("TrnPrefsSet " + std::to_string(pref) + " " + std::to_string(value));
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
void TrnSetLodScale(TrnTerrain* terrain, float scale) {
    s_calls.push_back(std::string("TrnSetLodScale ") + std::to_string((int)(scale * 10)) +
                      (terrain ? " map" : ""));
}

// One chunk (id 1) holding the first and the last pixel, so a test sees which pixels it was given.
void TrnTexFileFill(HRiff riff, const uint32_t* pixels) {
    s_calls.push_back("TrnTexFileFill");
    TArray<uint8_t>* chunk = RiffChunkWriteLock(riff, 1);
    chunk->Add((const uint8_t*)pixels, 4);
    chunk->Add((const uint8_t*)(pixels + 256 * 256 - 1), 4);
    RiffChunkWriteUnlock(riff, 1);
}
