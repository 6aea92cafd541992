// TrnQueryTerrain.h: generated terrains for the query tests, brought up by the real update around a camera,
// and independent readings of their ground: the cell surface and the triangles the chunks draw.
#pragma once

#include "Engine/Map/Terrain/TrnChunkModel.h"
#include "Engine/Map/Terrain/TrnData.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <functional>
#include <vector>

constexpr float TQ_CELL = 96.0f;
constexpr float TQ_CHUNK = 3072.0f;

typedef std::array<MathVec3, 3> TqTriangle;

// A map of chunksX x chunksY chunks, its top-left corner at the origin, with height(x, y) at every grid
// point; no chunk records until Settle.
struct TqTerrain {
    TrnTerrain* t = nullptr;

    TqTerrain(unsigned chunksX, unsigned chunksY, const std::function<float(unsigned, unsigned)>& height,
              uint32_t flags = 0) {
        t = TrnCreate({0, -TQ_CHUNK * (float)chunksY, TQ_CHUNK * (float)chunksX, 0}, flags);
        for (unsigned y = 0; y <= t->dims.y; ++y)
            for (unsigned x = 0; x <= t->dims.x; ++x) t->mapMgr.heights.At(x, y) = height(x, y);
        TrnMapCalcHeightRanges(t);
    }
    ~TqTerrain() { TrnFree(t); }
    TqTerrain(const TqTerrain&) = delete;
    TqTerrain& operator=(const TqTerrain&) = delete;

    // The update builds and triangulates the chunks around the camera until no work is left.
    void Settle(const MathVec3& camera) {
        TrnSetCamera(t, camera, {0, 1, 0}, 0);
        for (unsigned i = 0; i < 200 && (i == 0 || t->taskMgr.count); ++i) TrnUpdate(t, 5000000);
        ASSERT_EQ(t->taskMgr.count, 0u);
    }

    float H(unsigned x, unsigned y) const { return t->mapMgr.heights.At(x, y); }

    // The height of the cell surface (cells cut from top-right to bottom-left) at a world point on the map.
    float CellHeight(float X, float Y) const {
        const float gx = X / TQ_CELL, gy = -Y / TQ_CELL;
        unsigned c = (unsigned)std::floor(gx), r = (unsigned)std::floor(gy);
        c = c < t->dims.x ? c : t->dims.x - 1;
        r = r < t->dims.y ? r : t->dims.y - 1;
        const float fx = gx - (float)c, fy = gy - (float)r;
        if (fx + fy <= 1) return H(c, r) + fx * (H(c + 1, r) - H(c, r)) + fy * (H(c, r + 1) - H(c, r));
        return H(c + 1, r + 1) + (1 - fx) * (H(c, r + 1) - H(c + 1, r + 1)) +
               (1 - fy) * (H(c + 1, r) - H(c + 1, r + 1));
    }

    // The triangles chunk (cx, cy) draws, in world points.
    std::vector<TqTriangle> Drawn(unsigned cx, unsigned cy) const {
        std::vector<TqTriangle> out;
        TrnChunk* c = TrnChunkGet(t, {cx, cy});
        if (!c) return out;
        EXPECT_EQ(c->m_drawBoxes, &c->m_boxes);
        const TrnBoxTables& tables = TrnTables();
        uint16_t leaves[1024], indices[TRN_MAX_CHUNK_INDICES];
        const unsigned leafCount = TrnChainRead(c->m_boxes.leaves, leaves);
        unsigned count = 0;
        for (unsigned i = 0; i < leafCount; ++i) count += TrnBoxEmitTriangles(c, leaves[i], indices + count);
        for (unsigned i = 0; i < count; i += 3) {
            TqTriangle tri;
            for (unsigned k = 0; k < 3; ++k) {
                const TrnPoint8 p = tables.vertPos[indices[i + k]];
                const unsigned gx = cx * 32 + p.x, gy = cy * 32 + p.y;
                tri[k] = {TQ_CELL * (float)gx, -TQ_CELL * (float)gy, H(gx, gy)};
            }
            out.push_back(tri);
        }
        return out;
    }
};

// The height of triangle tri at (X, Y) when the point lies in it (borders within tolerance), else NaN.
inline float TqHeightIn(const TqTriangle& tri, float X, float Y, float tolerance = 1e-3f) {
    const MathVec3 &a = tri[0], &b = tri[1], &c = tri[2];
    const float det = (b.x - a.x) * (c.y - a.y) - (c.x - a.x) * (b.y - a.y);
    if (det == 0) return NAN;
    const float u = ((X - a.x) * (c.y - a.y) - (c.x - a.x) * (Y - a.y)) / det;
    const float v = ((b.x - a.x) * (Y - a.y) - (X - a.x) * (b.y - a.y)) / det;
    if (u < -tolerance || v < -tolerance || u + v > 1 + tolerance) return NAN;
    return a.z + u * (b.z - a.z) + v * (c.z - a.z);
}
