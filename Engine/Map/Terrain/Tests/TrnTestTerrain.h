// TrnTestTerrain.h: small hand-made terrains for the level-of-detail and mesh tests: a map of whole chunks
// whose chunk records all exist, know their neighbours and corner heights, and count as built.
#pragma once

#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnLod.h"
#include "Engine/Map/Terrain/TrnTexture.h"

#include <functional>

struct TrnTestTerrain {
    TrnTerrain* terrain = nullptr;

    // chunksX x chunksY chunks; height(x, y) for every grid point of the map (the far edge included).
    TrnTestTerrain(unsigned chunksX, unsigned chunksY,
                   const std::function<float(unsigned, unsigned)>& height) {
        const float w = (float)(XY_DIST * CHUNK_SIZE * chunksX), h = (float)(XY_DIST * CHUNK_SIZE * chunksY);
        terrain = TrnCreate(MathRect{0, -h, w, 0}, 0);
        for (unsigned y = 0; y <= terrain->dims.y; ++y)
            for (unsigned x = 0; x <= terrain->dims.x; ++x) terrain->mapMgr.heights.At(x, y) = height(x, y);
        TrnMapCalcHeightRanges(terrain);
        for (unsigned cy = 0; cy < chunksY; ++cy)
            for (unsigned cx = 0; cx < chunksX; ++cx)
                TrnChunkSetCoord(terrain, TrnChunkGetOrCreate(terrain, {cx, cy}), {cx, cy});
        for (unsigned cy = 0; cy < chunksY; ++cy) {
            for (unsigned cx = 0; cx < chunksX; ++cx) {
                TrnChunk* c = Chunk(cx, cy);
                c->m_neighbours[0] = cx ? Chunk(cx - 1, cy) : nullptr;
                c->m_neighbours[1] = cx + 1 < chunksX ? Chunk(cx + 1, cy) : nullptr;
                c->m_neighbours[2] = cy ? Chunk(cx, cy - 1) : nullptr;
                c->m_neighbours[3] = cy + 1 < chunksY ? Chunk(cx, cy + 1) : nullptr;
                const TBlockGrid<float>& g = terrain->mapMgr.heights;
                const unsigned x0 = cx * CHUNK_SIZE, y0 = cy * CHUNK_SIZE;
                TrnChunkSetCornerHeights(c, g.At(x0, y0), g.At(x0 + 32, y0), g.At(x0, y0 + 32),
                                         g.At(x0 + 32, y0 + 32));
                TrnComputeNodeErrors(terrain, {cx, cy});
                c->flags |= CHUNK_FLAG_BUILT;
            }
        }
    }
    ~TrnTestTerrain() { TrnFree(terrain); }
    TrnTestTerrain(const TrnTestTerrain&) = delete;
    TrnTestTerrain& operator=(const TrnTestTerrain&) = delete;

    TrnChunk* Chunk(unsigned x, unsigned y) { return TrnChunkGet(terrain, {x, y}); }
    // World point of grid point (x, y) of the map at height z.
    MathVec3 World(float x, float y, float z) const { return {x * (float)XY_DIST, -y * (float)XY_DIST, z}; }
};

// A terrain's texture state made anew (creation made one), for tests of the state's own defaults.
inline TrnTexState* TrnTexRestart(TrnTerrain* terrain, unsigned quality) {
    TrnTexDestroy(terrain);
    return TrnTexInit(terrain, quality);
}
