// TrnChunkMeshBuild.cpp: chunk vertex buffers, vertex normals and box peaks.
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Terrain/TrnBlend.h"
#include "Engine/Map/Terrain/TrnTexture.h"
#include "Engine/Map/Terrain/TrnTexturing.h"

#include <cmath>
#include <cstring>

namespace {

// Turns a chunk's heights into vertices for the two mesh forms and into the per-box peaks and
// height range. The decimated grid and the detailed quads take positions and normals from the same
// helpers, so both forms lie on the same ground; z falls as the ground rises. The decimated buffer
// is numbered through gridVertex, the numbering the peaks use too, and is kept until another chunk
// is asked for.
float Height(const TrnTerrain* terrain, unsigned x, unsigned y) {
    return terrain->mapMgr.heights.At(x, y);
}

// Row y counts downwards from the map's upper edge y1, so map y falls as the row grows.
MathVec3 GridPosition(const TrnTerrain* terrain, unsigned x, unsigned y) {
    return {terrain->mapRect.x0 + (float)(XY_DIST * x), terrain->mapRect.y1 - (float)(XY_DIST * y),
            Height(terrain, x, y)};
}

} // namespace

float TrnChunkTexCoord(unsigned i) {
    struct Table {
        float t[TRN_GRID_SIDE];
        Table() {
            const float first = 1.0f / 2048, last = 2047.0f / 2048;
            for (unsigned k = 0; k < TRN_GRID_SIDE; ++k) t[k] = first + (float)k / 32 * (last - first);
        }
    };
    static const Table s_table;
    ASSERT(i < TRN_GRID_SIDE);
    return s_table.t[i];
}

void TrnCalcVertexNormal(const TrnTerrain* terrain, unsigned x, unsigned y, MathVec3* normal) {
    const TrnDims dims = terrain->dims;
    ASSERT(x <= dims.x && y <= dims.y);
    const float h = Height(terrain, x, y);
    // The differences span two cells, which the z of -2 matches. At the map edge the vertex stands
    // in for the missing neighbour, so the slope reads half as steep.
    const float left = x ? Height(terrain, x - 1, y) : h, right = x < dims.x ? Height(terrain, x + 1, y) : h;
    const float up = y ? Height(terrain, x, y - 1) : h, down = y < dims.y ? Height(terrain, x, y + 1) : h;
    *normal = {(right - left) / (float)XY_DIST, (up - down) / (float)XY_DIST, -2.0f};
}

void TrnBuildVertexGrid(TrnGeometryState* state, const TrnTerrain* terrain, TrnDims chunk) {
    // The key is the chunk alone: after a change of heights the caller has to reset builtX or
    // builtY, or the old vertices stay.
    if (state->builtX == (int32_t)chunk.x && state->builtY == (int32_t)chunk.y) return;
    const TrnBoxTables& t = TrnTables();
    for (unsigned r = 0; r < TRN_GRID_SIDE; ++r) {
        for (unsigned c = 0; c < TRN_GRID_SIDE; ++c) {
            const unsigned x = chunk.x * CHUNK_SIZE + c, y = chunk.y * CHUNK_SIZE + r;
            TrnDecimatedVertex& v = state->decimated[t.gridVertex[r * TRN_GRID_SIDE + c]];
            v.position = GridPosition(terrain, x, y);
            TrnCalcVertexNormal(terrain, x, y, &v.normal);
            v.u = TrnChunkTexCoord(c);
            v.v = TrnChunkTexCoord(r);
        }
    }
    state->builtX = (int32_t)chunk.x;
    state->builtY = (int32_t)chunk.y;
}

void TrnBuildDetailedGeometry(TrnGeometryState* state, const TrnTerrain* terrain, TrnDims chunk) {
    delete[] state->detailed;
    // The parentheses zero the buffer, so texture sets 0 to 2 are zero when there is no texState.
    state->detailed = new TrnDetailedVertex[TRN_DETAILED_VERTICES]();
    // Normals once per grid point, copied to the up to four vertices that share it.
    static MathVec3 s_normals[TRN_VERTEX_COUNT];
    const unsigned x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (unsigned r = 0; r < TRN_GRID_SIDE; ++r)
        for (unsigned c = 0; c < TRN_GRID_SIDE; ++c)
            TrnCalcVertexNormal(terrain, x0 + c, y0 + r, &s_normals[r * TRN_GRID_SIDE + c]);
    TrnDetailedVertex* v = state->detailed;
    for (unsigned r = 0; r < CHUNK_SIZE; ++r) {
        for (unsigned c = 0; c < CHUNK_SIZE; ++c) {
            for (unsigned k = 0; k < 4; ++k, ++v) {
                // k runs top left, top right, bottom left, bottom right; in the last cell k 3
                // gives column and row 32, the chunk's far corner.
                const unsigned cc = c + (k & 1), rr = r + (k >> 1);
                v->position = GridPosition(terrain, x0 + cc, y0 + rr);
                v->normal = s_normals[rr * TRN_GRID_SIDE + cc];
                v->tex[3][0] = (float)cc / 32;
                v->tex[3][1] = (float)rr / 32;
            }
        }
    }
    if (TrnTexState* tex = terrain->texState) {
        // The tile layers into the atlas, with the same variant choices as the chunk's blended texture.
        uint8_t codes[CHUNK_SIZE * CHUNK_SIZE];
        TrnTexComputeCornerCodes(terrain, chunk, codes);
        // One generator, seeded by the chunk, is passed through the tiles in row order; another
        // loop order could change the choices.
        TrnTexSeedRandom(&tex->random, chunk);
        v = state->detailed;
        for (unsigned r = 0; r < CHUNK_SIZE; ++r) {
            for (unsigned c = 0; c < CHUNK_SIZE; ++c, v += 4) {
                uint8_t corners[4];
                unsigned stored;
                TrnTileCorners(terrain, x0 + c, y0 + r, corners, &stored);
                TrnTileLayers layers;
                TrnTileSelectLayers(terrain, corners, codes[r * CHUNK_SIZE + c], stored, &tex->random, &layers);
                TrnTexBlendTileHi(&tex->tiles, layers, &v->tex[0][0], sizeof(TrnDetailedVertex) / sizeof(float));
            }
        }
    }
}

void TrnChunkCalcPeaks(TrnTerrain* terrain, TrnDims chunk) {
    TrnChunk* record = TrnChunkGet(terrain, chunk);
    ASSERT(record);
    const TrnBoxTables& t = TrnTables();
    uint16_t peak[TRN_SPLIT_BOX_COUNT];
    float low[TRN_SPLIT_BOX_COUNT];
    float highest = -INFINITY, lowest = INFINITY;
    const unsigned x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    // Side-2 boxes scan their 3 x 3 grid points; a later point wins only when strictly higher (smaller z).
    for (unsigned b = 85; b < TRN_SPLIT_BOX_COUNT; ++b) {
        low[b] = INFINITY;
        peak[b] = 0;
        for (unsigned j = 0; j <= 2; ++j) {
            for (unsigned i = 0; i <= 2; ++i) {
                const unsigned c = t.boxOrigin[b].x + i, r = t.boxOrigin[b].y + j;
                const float z = Height(terrain, x0 + c, y0 + r);
                if (z > highest) highest = z;
                if (z < lowest) lowest = z;
                // The first point is taken even when its z does not compare below INFINITY, so the
                // peak is a vertex of the box.
                if (z < low[b] || (i == 0 && j == 0)) {
                    low[b] = z;
                    peak[b] = t.gridVertex[r * TRN_GRID_SIDE + c];
                }
            }
        }
    }
    // Going down, the four children 4 b + 1 to 4 b + 4 are ready before b: 84 reads 337 to 340,
    // which are side-2 boxes. On ties the lowest-numbered child wins.
    for (unsigned b = 85; b-- > 0;) {
        unsigned best = 4 * b + 1;
        for (unsigned k = 4 * b + 2; k <= 4 * b + 4; ++k)
            if (low[k] < low[best]) best = k;
        low[b] = low[best];
        peak[b] = peak[best];
    }
    memcpy(record->m_peakField, peak, sizeof(peak));
    // These are extremes of z, so heightMax belongs to the lowest ground.
    record->heightMax = highest;
    record->heightMin = lowest;
}

uint16_t TrnChunkGetPeak(const TrnChunk* chunk, unsigned box) {
    ASSERT(box < TRN_SPLIT_BOX_COUNT);
    uint16_t v;
    // The table is addressed in bytes, two per box; copying needs no alignment.
    memcpy(&v, chunk->m_peakField + 2 * box, sizeof(v));
    return v;
}
