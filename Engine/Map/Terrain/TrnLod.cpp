// TrnLod.cpp: the camera metric and the per-chunk box selection.
#include "Engine/Map/Terrain/TrnLod.h"

#include "Base/Rtl/Assert.h"

namespace {

float s_lodValue = 1.0f; // 1 / max(factor, 0.1)

// Coarsening stops where a child's error departs from its parent's by more than this.
constexpr uint32_t ERROR_STEP = 6;
// A box rougher than this is split even where the distance would keep it whole.
constexpr unsigned ERROR_SPLIT = 40;

unsigned BoxError(const TrnChunk* chunk, unsigned box) {
    return box < TRN_SPLIT_BOX_COUNT ? chunk->m_errorField[box] : 0;
}

void Queue(TrnChunk* chunk, TArray<TrnDims>* triangulate) {
    chunk->flags |= CHUNK_FLAG_AWAITING_TRIANGULATION;
    triangulate->Add(chunk->coord);
}

// The side wanted for box b, from the metric at its origin and the errors below it.
unsigned WantedSide(const TrnChunk* chunk, unsigned b, float mb) {
    const TrnBoxTables& t = TrnTables();
    const unsigned s = t.boxSize[b];
    // Far beyond the coarsest side the metric only keeps boxes whole; this also keeps an overflowing
    // fourth power out of the integer conversion.
    if (!(mb < 1.0e6f)) mb = 1.0e6f;
    const unsigned d = MathFloorUnsigned(mb * 0.6666667f);
    unsigned f = 1u << MathHighBitPos(2 * d + 1);
    if (f >= s) {
        f = s;
    } else {
        unsigned o = b;
        while (t.boxSize[o] != f) o = 4 * o + 1;
        while (f < s) {
            const unsigned p = (o - 1) / 4;
            const unsigned e = BoxError(chunk, p);
            bool flat = true;
            for (unsigned k = 0; k < 4; ++k)
                if ((uint32_t)(e - BoxError(chunk, o + k)) > ERROR_STEP) flat = false;
            if (!flat) break;
            f *= 2;
            o = p;
        }
    }
    if (f == s && chunk->m_errorField[b] > ERROR_SPLIT) f = s / 2;
    return f;
}

} // namespace

void TrnSetLodFactor(TrnTerrain* terrain, float factor) {
    if (terrain) ASSERT(terrain->type == TERRAIN_TYPE_CLIENT);
    s_lodValue = 1.0f / (factor > 0.1f ? factor : 0.1f);
}

void TrnSetLodScale(TrnTerrain* terrain, float scale) {
    TrnSetLodFactor(terrain, scale);
}

float TrnLodMetric(const MathVec3& camera, const MathVec3& point) {
    const float dx = point.x - camera.x, dy = point.y - camera.y, dz = point.z - camera.z;
    float d = dx * dx + dy * dy + dz * dz;
    MathFastSqrt(&d);
    float scale = 5000.0f;
    MathFastRecip(&scale);
    const float d2 = d * d;
    return (d + 1.0e-13f * d2 * d2) * s_lodValue * scale;
}

void TrnChunkSelectBoxes(TrnChunk* chunk, const MathVec3& camera, uint32_t* edgeMask, bool* changed) {
    const TrnBoxTables& t = TrnTables();
    const float x = chunk->corner.x, y = chunk->corner.y, size = (float)(XY_DIST * CHUNK_SIZE);
    const float* z = chunk->cornerHeights;
    const float m0 = TrnLodMetric(camera, {x, y, z[0]});
    const float m1 = TrnLodMetric(camera, {x + size, y, z[1]});
    const float m2 = TrnLodMetric(camera, {x + size, y - size, z[3]});
    const float m3 = TrnLodMetric(camera, {x, y - size, z[2]});
    TrnBoxMap& boxes = chunk->m_boxes;
    TrnBoxMapReset(&boxes);
    *edgeMask = 0;
    uint16_t stack[TRN_SPLIT_BOX_COUNT];
    unsigned top = 0;
    stack[top++] = 0;
    while (top) {
        const unsigned b = stack[--top];
        if (TrnBoxMapIsSplit(boxes, b)) continue;
        const unsigned s = t.boxSize[b];
        ASSERT(s >= 2);
        const float u = (float)t.boxOrigin[b].x / 32, v = (float)t.boxOrigin[b].y / 32;
        const float upper = m0 + u * (m1 - m0), lower = m3 + u * (m2 - m3);
        const float mb = upper + v * (lower - upper);
        const bool wasSplit = TrnBoxMapIsSplit(chunk->m_prevBoxes, b);
        if (WantedSide(chunk, b, mb) < s) {
            TrnBoxMapSplit(&boxes, b);
            if (!wasSplit) *edgeMask |= t.boxEdgeMask[b];
            if (s > 2)
                for (unsigned k = 4; k > 0; --k) stack[top++] = (uint16_t)(4 * b + k);
        } else if (wasSplit) {
            *edgeMask |= t.boxEdgeMask[b];
        }
    }
    const TrnBoxMap& prev = chunk->m_prevBoxes;
    *changed = !(boxes.leafCount == prev.leafCount && boxes.hash == prev.hash);
}

void TrnChunkPredecimate(TrnChunk* chunk, const MathVec3& camera, TArray<TrnDims>* triangulate) {
    TrnBoxMapCopy(&chunk->m_prevBoxes, &chunk->m_boxes);
    uint32_t edgeMask = 0;
    bool changed = false;
    if (chunk->FlagTest(CHUNK_FLAG_NEAR)) {
        const uint32_t hash = chunk->m_boxes.hash;
        TrnBoxMapSplitAll(&chunk->m_boxes);
        changed = hash != chunk->m_boxes.hash;
        edgeMask = changed ? 15 : 0;
    } else {
        TrnChunkSelectBoxes(chunk, camera, &edgeMask, &changed);
    }
    ASSERT(!chunk->m_splitsToBeSent);
    if (chunk->FlagTest(CHUNK_FLAG_HAS_GEOSET)) {
        // A new geoset needs fresh indices.
        chunk->flags &= ~CHUNK_FLAG_HAS_GEOSET;
        changed = true;
    }
    if (chunk->FlagTest(CHUNK_FLAG_UNREFINED)) edgeMask = 15;
    if (changed) {
        // The drawn mesh stays the old selection's until the chunk is triangulated again.
        chunk->m_drawBoxes = &chunk->m_prevBoxes;
        if (!chunk->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION)) Queue(chunk, triangulate);
    } else {
        TrnBoxMapTakeLeaves(&chunk->m_boxes, &chunk->m_prevBoxes);
    }
    for (unsigned d = 0; d < DIRECTIONS; ++d) {
        TrnChunk* n = chunk->m_neighbours[d];
        if (!(edgeMask & (1u << d)) || !n) continue;
        if (n->FlagTest(CHUNK_FLAG_BUILT) && !n->FlagTest(CHUNK_FLAG_AWAITING_TRIANGULATION))
            Queue(n, triangulate);
    }
}
