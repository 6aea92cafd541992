// TrnChunkModel.cpp: chunk index buffers.
#include "Engine/Map/Terrain/TrnChunkModel.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Mem.h"

unsigned TrnBoxEmitTriangles(const TrnChunk* chunk, unsigned box, uint16_t* out) {
    const TrnBoxTables& t = TrnTables();
    const TrnTriMap tri(chunk->m_boxes, box);
    const unsigned shift = CHUNK_SIZE_LOG2 - MathHighBitPos(t.boxSize[box]);
    const unsigned ox = t.boxOrigin[box].x, oy = t.boxOrigin[box].y;
    uint16_t stack[2 * CHUNK_SIZE_LOG2 * 2 + 4];
    unsigned top = 0, written = 0;
    stack[top++] = 1;
    stack[top++] = 0;
    while (top) {
        const unsigned node = stack[--top];
        if (tri.IsUnit(node) || (tri.Exists(node) && !tri.IsTriSplit(node))) {
            for (unsigned k = 0; k < 3; ++k) {
                const TrnPoint8 p = t.vertPos[t.triVerts[node][k]];
                out[written++] = t.gridVertex[(oy + (p.y >> shift)) * TRN_GRID_SIDE + ox + (p.x >> shift)];
            }
            continue;
        }
        stack[top++] = (uint16_t)(2 * node + 3);
        stack[top++] = (uint16_t)(2 * node + 2);
    }
    return written;
}

void TrnChunkBuildIndices(TrnChunk* chunk) {
    ASSERT(chunk->FlagTest(CHUNK_FLAG_AWAITING_MODELING));
    ASSERT(!chunk->m_indexBuffer.indices);
    chunk->flags &= ~CHUNK_FLAG_AWAITING_MODELING;
    if (chunk->FlagTest(CHUNK_FLAG_DETAILED)) {
        // The detailed form draws its own quads.
        chunk->m_indexBuffer.count = 4096;
        return;
    }
    static uint16_t s_indices[TRN_MAX_CHUNK_INDICES];
    uint16_t leaves[1024];
    const unsigned leafCount = TrnChainRead(chunk->m_boxes.leaves, leaves);
    unsigned count = 0;
    for (unsigned i = 0; i < leafCount; ++i) count += TrnBoxEmitTriangles(chunk, leaves[i], s_indices + count);
    ASSERT(count <= TRN_MAX_CHUNK_INDICES);
    unsigned highest = 0;
    for (unsigned i = 0; i < count; ++i) highest = s_indices[i] > highest ? s_indices[i] : highest;
    // A MemAlloc block, so that the geoset can take it over at install.
    uint16_t* indices = (uint16_t*)MEM_ALLOC(count * (unsigned)sizeof(uint16_t));
    if (count) MemCopy(indices, s_indices, count * (unsigned)sizeof(uint16_t));
    chunk->m_indexBuffer = {count, highest + 1, indices};
}
