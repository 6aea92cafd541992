// TrnLodErrors.cpp: per-box errors: how far a box's heights depart from the two triangles of its corners.
#include "Engine/Map/Terrain/TrnLod.h"

#include "Base/Rtl/Assert.h"

unsigned TrnNodeError(const TrnTerrain* terrain, unsigned x, unsigned y, unsigned c, float f) {
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const MathVec3 p00 = {0, 0, h.At(x, y)}, p10 = {f, 0, h.At(x + c, y)};
    const MathVec3 p01 = {0, -f, h.At(x, y + c)}, p11 = {f, -f, h.At(x + c, y + c)};
    // The same cut as the drawn mesh: from the top-right to the bottom-left corner.
    MathPlane upper, lower;
    MathPlaneFromPoints(&upper, p00, p10, p01);
    MathPlaneFromPoints(&lower, p01, p10, p11);
    float sum = 0;
    for (unsigned j = 0; j <= c; ++j) {
        for (unsigned i = 0; i <= c; ++i) {
            const MathPlane& p = i + j <= c ? upper : lower;
            const float e = p.nx * (float)(96 * i) - p.ny * (float)(96 * j) + p.nz * h.At(x + i, y + j) + p.d;
            sum += e * e;
        }
    }
    if (sum == 0) return 0;
    float root = sum, scale = (float)((c + 1) * (c + 1));
    MathFastSqrt(&root);
    MathFastRecip(&scale);
    const float error = 4 * root * scale;
    // Extreme heights can overflow the sums; such a box is as rough as it gets.
    return error < 255 ? MathRoundUnsigned(error) : 255;
}

void TrnComputeNodeErrors(TrnTerrain* terrain, TrnDims chunk) {
    TrnChunk* record = TrnChunkGet(terrain, chunk);
    ASSERT(record);
    const TrnBoxTables& t = TrnTables();
    const unsigned x0 = chunk.x * CHUNK_SIZE, y0 = chunk.y * CHUNK_SIZE;
    for (unsigned b = 0; b < TRN_SPLIT_BOX_COUNT; ++b) {
        const unsigned c = t.boxSize[b];
        record->m_errorField[b] = (uint8_t)TrnNodeError(terrain, x0 + t.boxOrigin[b].x, y0 + t.boxOrigin[b].y,
                                                        c, (float)(XY_DIST * c));
    }
}
