// TrnLight.cpp: vertex intensity from the normals of the four triangles around each vertex.
#include "Engine/Map/Terrain/TrnLight.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Map/Terrain/TrnData.h"

#include <vector>

namespace {

float RecipSqrt(float v) {
    MathFastRecipSqrt(&v);
    return v;
}

MathVec3 Sub(const MathVec3& a, const MathVec3& b) {
    return {a.x - b.x, a.y - b.y, a.z - b.z};
}

MathVec3 CrossProduct(const MathVec3& a, const MathVec3& b) {
    return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}

float LengthSq(const MathVec3& v) {
    return v.x * v.x + v.y * v.y + v.z * v.z;
}

MathVec3 Scale(const MathVec3& v, float s) {
    return {v.x * s, v.y * s, v.z * s};
}

// The unit normal (C - B) x (A - B).
MathVec3 TriangleNormal(const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    const MathVec3 n = CrossProduct(Sub(c, b), Sub(a, b));
    return Scale(n, RecipSqrt(LengthSq(n)));
}

// Puts the vertex at the origin of a small local frame with its neighbours 96 units away, sums the
// unit normals of the triangles between them and lights the renormalised sum. Level ground gives
// the normal (0, 0, 1), so its light is lightDir.z alone.
uint8_t VertexIntensity(float up, float left, float h, float right, float down, const MathVec3& light) {
    const float d96 = (float)96;
    const MathVec3 p[5] = {{0, -d96, up}, {-d96, 0, left}, {0, 0, h}, {d96, 0, right}, {0, d96, down}};
    // The corner order matters: with TriangleNormal's cross product each of these triangles has z
    // = 96 * 96 before scaling. The normals therefore point up and their length is never zero,
    // whatever the heights.
    static const unsigned kTriangles[4][3] = {{0, 2, 1}, {0, 3, 2}, {1, 2, 4}, {2, 3, 4}};
    MathVec3 sum = {0, 0, 0};
    for (const auto& t : kTriangles) {
        const MathVec3 n = TriangleNormal(p[t[0]], p[t[1]], p[t[2]]);
        const MathVec3 w = Scale(n, RecipSqrt(LengthSq(n)));
        sum = {sum.x + w.x, sum.y + w.y, sum.z + w.z};
    }
    sum = Scale(sum, RecipSqrt(LengthSq(sum)));
    // The y product is left out, which is why both callers assert that lightDir.y is 0.
    float d = sum.x * light.x + sum.z * light.z;
    d = d < 0 ? 0 : d > 1 ? 1 : d;
    const float dark = 1 - d;
    // The fourth power keeps partly lit slopes bright: d = 0.5 leaves 0.0625 of darkness and
    // stores 239, while d = 0 stores 0.
    return (uint8_t)MathRoundUnsigned(255 * (1 - dark * dark * dark * dark));
}

} // namespace

void TrnComputeIntensity(unsigned w, unsigned h, const MathVec3& lightDir, const float* heights,
                         TArray<uint8_t>* out) {
    ASSERT(lightDir.y == 0);
    ASSERT(w % 32 == 0 && h % 32 == 0);
    const unsigned nbx = w / 32;
    // Row order makes the neighbours of a vertex easy to reach.
    std::vector<float> rows((size_t)w * h);
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t block = i / 1024, cell = i % 1024;
        // With w = 64, i = 1057 is cell 33 of block 1: row 1, column 33, so it lands at 1 * 64 +
        // 33 = 97.
        rows[((block / nbx) * 32 + cell / 32) * w + (block % nbx) * 32 + cell % 32] = heights[i];
    }
    const unsigned base = out->Count();
    out->SetCount(base + w * h);
    uint8_t* dest = out->Ptr() + base;
    for (size_t i = 0; i < rows.size(); ++i) {
        const size_t block = i / 1024, cell = i % 1024;
        const size_t x = (block % nbx) * 32 + cell % 32, y = (block / nbx) * 32 + cell / 32;
        const size_t at = y * w + x;
        const float v = rows[at];
        // A neighbour beyond the map takes the vertex's own height, so the ground counts as level
        // across the edge.
        const float up = y ? rows[at - w] : v, down = y + 1 < h ? rows[at + w] : v;
        const float left = x ? rows[at - 1] : v, right = x + 1 < w ? rows[at + 1] : v;
        dest[i] = VertexIntensity(up, left, v, right, down, lightDir);
    }
}

void TrnIntensityUpdateRect(TrnTerrain* terrain, const TrnRect& vertices, const MathVec3& lightDir) {
    ASSERT(lightDir.y == 0);
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const unsigned w = terrain->dims.x, hh = terrain->dims.y;
    // dims counts cells, so the grid has one more vertex each way and w + 1 is the exclusive
    // limit. A vertex's light depends on its four neighbours, so after a height change the rect
    // must also cover the vertices next to it.
    const unsigned x1 = vertices.x1 < w + 1 ? vertices.x1 : w + 1,
                   y1 = vertices.y1 < hh + 1 ? vertices.y1 : hh + 1;
    for (unsigned y = vertices.y0; y < y1; ++y) {
        for (unsigned x = vertices.x0; x < x1; ++x) {
            const float v = h.At(x, y);
            const float up = y ? h.At(x, y - 1) : v, down = y < hh ? h.At(x, y + 1) : v;
            const float left = x ? h.At(x - 1, y) : v, right = x < w ? h.At(x + 1, y) : v;
            terrain->mapMgr.intensity.At(x, y) = VertexIntensity(up, left, v, right, down, lightDir);
        }
    }
}
