// TrnChunkMeshBuild.h: a chunk's vertices in its two forms (1,089 shared grid points for the decimated
// mesh, four vertices per cell for the detailed one), their normals, and the per-box peaks and height range.
// The game thread only.
#pragma once

#include "Engine/Gr/GrFvf.h"
#include "Engine/Map/Terrain/TrnData.h"

constexpr uint32_t TRN_DECIMATED_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(1); // 0x105
constexpr uint32_t TRN_DETAILED_FVF = GR_FVF_POSITION | GR_FVF_NORMAL | GR_FVF_TEXCOORDS(4);  // 0xF05
constexpr unsigned TRN_DETAILED_VERTICES = CHUNK_SIZE * CHUNK_SIZE * 4;

struct TrnDecimatedVertex {
    MathVec3 position, normal;
    float u, v;
};

struct TrnDetailedVertex {
    MathVec3 position, normal;
    float tex[4][2]; // sets 0 to 2 belong to the tile blending; set 3 is the chunk-relative corner
};

// The vertex buffers the build reuses from chunk to chunk.
struct TrnGeometryState {
    TrnDecimatedVertex decimated[TRN_VERTEX_COUNT]; // in vertex-number order
    int32_t builtX = -1, builtY = -1;               // the chunk the decimated buffer holds
    TrnDetailedVertex* detailed = nullptr;          // until the build hands it to the chunk's geoset

    ~TrnGeometryState() { delete[] detailed; }
};

// The texture coordinate of grid line i (0..32) of a chunk: half a texel of a 1,024-texel texture inside.
float TrnChunkTexCoord(unsigned i);
// The vertex normal at map vertex (x, y), not normalised: flat ground gives (0, 0, -2). Neighbours outside
// the map read as the vertex itself.
void TrnCalcVertexNormal(const TrnTerrain* terrain, unsigned x, unsigned y, MathVec3* normal);
// Fills the decimated buffer for the chunk, unless it already holds it.
void TrnBuildVertexGrid(TrnGeometryState* state, const TrnTerrain* terrain, TrnDims chunk);
// Fills a fresh detailed buffer for the chunk (the previous one is freed).
void TrnBuildDetailedGeometry(TrnGeometryState* state, const TrnTerrain* terrain, TrnDims chunk);
// Stores every splittable box's highest vertex (smallest z; the first in row order on ties) in the chunk's
// peak table and its height range in heightMin and heightMax.
void TrnChunkCalcPeaks(TrnTerrain* terrain, TrnDims chunk);
// The peak vertex number of box (below 341).
uint16_t TrnChunkGetPeak(const TrnChunk* chunk, unsigned box);
