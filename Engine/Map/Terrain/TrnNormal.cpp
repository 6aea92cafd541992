// TrnNormal.cpp: exact queries on the full-resolution ground (every cell cut from its top-right to its
// bottom-left corner): the normal under a point, the weighted average normal over a circle, and the first
// crossing of a segment with the ground.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/TrnQuery.h"

#include <cmath>
#include <utility>

namespace {

// Works straight from the grid of corner heights and the map rectangle, which it only reads, and
// keeps nothing between calls. Normals point towards negative z, so level ground gives (0, 0, -1),
// and the crossing tests use that sign to drop ground met from behind. A segment passes from
// TrnSegmentIntersect, which visits the chunks under it in order, to TrnChunkSegmentIntersect,
// which clips it to one chunk and walks the cells, and then to TrnSegmentPlaneIntersect for each
// triangle's plane. The walks go from the segment's start towards its end, so the first hit ends
// the search.
constexpr float CELL_SIDE = (float)XY_DIST;

float Dot(const MathVec3& a, const MathVec3& b) {
    return a.x * b.x + a.y * b.y + a.z * b.z;
}

// Cell index of a grid coordinate, clamped to [0, count - 1]; NaN reads as 0.
unsigned ClampCell(float value, unsigned count) {
    if (!(value >= 0)) return 0;
    // Compared as floats before the cast, because converting a float too large for unsigned is
    // undefined.
    if (value >= (float)(count - 1)) return count - 1;
    return (unsigned)value;
}

// The plane through p, q and r with normal (r - q) x (p - q), not made unit length: the crossing tests only
// compare signs and take ratios.
void PlaneThrough(MathPlane* plane, const MathVec3& p, const MathVec3& q, const MathVec3& r) {
    // The order of the corners sets the side the normal points to. For tl, tr, bl and for tr, br,
    // bl the z part comes out as -CELL_SIDE * CELL_SIDE; swapping p and r would flip it, and
    // TrnSegmentPlaneIntersect would then reject the opposite set of segments.
    const MathVec3 a = {r.x - q.x, r.y - q.y, r.z - q.z}, b = {p.x - q.x, p.y - q.y, p.z - q.z};
    plane->nx = a.y * b.z - a.z * b.y;
    plane->ny = a.z * b.x - a.x * b.z;
    plane->nz = a.x * b.y - a.y * b.x;
    plane->d = -(plane->nx * q.x + plane->ny * q.y + plane->nz * q.z);
}

} // namespace

// Picks the cell under the point, then the triangle of that cell, and takes the normal from two
// height differences along the triangle's straight edges. Every path writes *normal, also the
// refused one.
void TrnQueryNormal(const TrnTerrain* terrain, MathVec2 point, MathVec3* normal) {
    ASSERT(terrain && terrain->type == TERRAIN_TYPE_CLIENT);
    if (!std::isfinite(point.x) || !std::isfinite(point.y)) {
        LogMsg(LOG_ERROR, "TrnQueryNormal: point (%g, %g) refused.", (double)point.x, (double)point.y);
        *normal = {0, 0, -1};
        return;
    }
    const MathRect& m = terrain->mapRect;
    // Why: points on or past the right or bottom border, or off the map, read the nearest edge cell.
    const unsigned c = ClampCell(floorf((point.x - m.x0) / CELL_SIDE), terrain->dims.x);
    // Rows count downwards from the top border y1 while y grows upwards, hence the reversed
    // subtraction here and in fy.
    const unsigned r = ClampCell(floorf((m.y1 - point.y) / CELL_SIDE), terrain->dims.y);
    // Offsets from the cell's top-left corner, held within the cell so that a point off the map
    // takes the slope of the border cell.
    const float fx = fminf(fmaxf(point.x - (m.x0 + CELL_SIDE * (float)c), 0), CELL_SIDE);
    const float fy = fminf(fmaxf((m.y1 - CELL_SIDE * (float)r) - point.y, 0), CELL_SIDE);
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const float tl = h.At(c, r), tr = h.At(c + 1, r), bl = h.At(c, r + 1), br = h.At(c + 1, r + 1);
    // A ground z = gx * x + gy * y has the normal (gx, gy, -1), here multiplied by the cell area
    // to avoid divisions. If tr is one CELL_SIDE above tl in value and bl equals tl, gx is 1 and
    // the result is (1, 0, -1) before normalizing. Points on the diagonal itself go to the
    // top-left triangle.
    const MathVec3 n = fx + fy <= CELL_SIDE
                           ? MathVec3{CELL_SIDE * (tr - tl), CELL_SIDE * (tl - bl), -CELL_SIDE * CELL_SIDE}
                           : MathVec3{CELL_SIDE * (br - bl), CELL_SIDE * (tr - br), -CELL_SIDE * CELL_SIDE};
    MathVec3Normalize(normal, n);
}

// Sums unit normals at the grid points inside the circle, weighted by their distance from its
// centre, and normalizes the sum. Small circles, and circles that leave no inner grid point to
// sample, fall back to the exact normal at the centre.
void TrnQueryNormalAverage(const TrnTerrain* terrain, const MathCircle& circle, MathVec3* normal) {
    ASSERT(terrain && terrain->type == TERRAIN_TYPE_CLIENT);
    if (!std::isfinite(circle.x) || !std::isfinite(circle.y) || !std::isfinite(circle.radius) ||
        circle.radius < 0) {
        LogMsg(LOG_ERROR, "TrnQueryNormalAverage: circle (%g, %g) radius %g refused.", (double)circle.x,
               (double)circle.y, (double)circle.radius);
        *normal = {0, 0, -1};
        return;
    }
    // A circle narrower than this can miss every grid point, so there might be nothing to average.
    if (circle.radius < CELL_SIDE) return TrnQueryNormal(terrain, {circle.x, circle.y}, normal);
    const MathRect& m = terrain->mapRect;
    const float bx0 = fmaxf(circle.x - circle.radius, m.x0), bx1 = fminf(circle.x + circle.radius, m.x1);
    const float by0 = fmaxf(circle.y - circle.radius, m.y0), by1 = fminf(circle.y + circle.radius, m.y1);
    if (!(bx0 < bx1) || !(by0 < by1)) {
        // Why: a circle that misses the map has no ground under it; it reads as flat.
        *normal = {0, 0, -1};
        return;
    }
    // Half-open ranges of grid points. A span from 2.5 to 6.2 cells gives c0 = 2 and c1 = 7, so
    // columns 2 to 6 are tried, and the weight drops those outside the circle.
    unsigned c0 = (unsigned)floorf((bx0 - m.x0) / CELL_SIDE), c1 = (unsigned)ceilf((bx1 - m.x0) / CELL_SIDE);
    unsigned r0 = (unsigned)floorf((m.y1 - by1) / CELL_SIDE), r1 = (unsigned)ceilf((m.y1 - by0) / CELL_SIDE);
    // Each sample reads its neighbours on both sides, so the outermost rows and columns are left
    // out.
    c0 = c0 ? c0 : 1;
    r0 = r0 ? r0 : 1;
    if (c1 >= terrain->dims.x) c1 = terrain->dims.x - 1;
    if (r1 >= terrain->dims.y) r1 = terrain->dims.y - 1;
    if (c0 >= c1 || r0 >= r1) return TrnQueryNormal(terrain, {circle.x, circle.y}, normal);
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const float inv = 1.0f / (circle.radius * circle.radius);
    MathVec3 sum = {0, 0, 0};
    for (unsigned r = r0; r < r1; ++r) {
        const float dy = m.y1 - CELL_SIDE * (float)r - circle.y;
        for (unsigned c = c0; c < c1; ++c) {
            const float dx = m.x0 + CELL_SIDE * (float)c - circle.x;
            // The weight is 1 at the centre, 0.75 at half the radius and 0 on the rim; beyond the
            // rim it is negative and the point is skipped.
            const float w = 1 - (dx * dx + dy * dy) * inv;
            if (w < 0) continue;
            const MathVec3 n = {2 * CELL_SIDE * (h.At(c + 1, r) - h.At(c - 1, r)),
                                2 * CELL_SIDE * (h.At(c, r - 1) - h.At(c, r + 1)),
                                -4 * CELL_SIDE * CELL_SIDE};
            // Each normal is scaled to unit length before it is weighted, otherwise steep ground
            // would count for more than level ground.
            float scale = MathVec3LengthSq(n);
            MathFastRecipSqrt(&scale);
            sum.x += w * scale * n.x, sum.y += w * scale * n.y, sum.z += w * scale * n.z;
        }
    }
    float len = MathVec3LengthSq(sum);
    // Every sample has a negative z, so weighted normals cannot cancel out. The sum is zero only
    // when no point had a positive weight, and the caller then gets a zero vector, not a unit one.
    if (len == 0) {
        *normal = {0, 0, 0};
        return;
    }
    MathFastRecipSqrt(&len);
    *normal = {sum.x * len, sum.y * len, sum.z * len};
}

// a and b may come in either order, lo and hi may not. Ranges that only touch overlap: 5 and 2
// against 0 to 2 gives 1.
unsigned TrnRangesOverlap(float a, float b, float lo, float hi) {
    return fminf(a, b) <= hi && fmaxf(a, b) >= lo;
}

// Gives the crossing as a fraction of p0 to p1. *fraction is written only on a hit, and the plane
// is unbounded, so the caller must check that the point lies in its triangle.
unsigned TrnSegmentPlaneIntersect(const MathPlane& plane, const MathVec3& p0, const MathVec3& p1,
                                  const MathVec3& unitDir, float minFraction, float* fraction) {
    const MathVec3 n = {plane.nx, plane.ny, plane.nz};
    // A segment running along the normal comes from behind the ground and does not count; one
    // parallel to the plane goes on.
    if (Dot(n, unitDir) > 0) return 0;
    const float f0 = Dot(n, p0) + plane.d, f1 = Dot(n, p1) + plane.d;
    if ((f0 > 0 && f1 > 0) || (f0 < 0 && f1 < 0)) return 0;
    // With f0 = 3 and f1 = -1 the crossing is at 3 / 4 = 0.75. Equal values that pass the sign
    // test are both zero: the segment lies in the plane and meets it at its start.
    const float t = f0 == f1 ? 0 : f0 / (f0 - f1);
    if (!(t >= minFraction)) return 0;
    *fraction = t;
    return 1;
}

// delta must be p1 - p0 and unitDir its unit vector. Fractions are measured from p0 throughout,
// not from the chunk's edge, so results from different chunks compare directly.
unsigned TrnChunkSegmentIntersect(const TrnTerrain* terrain, TrnDims chunk, const MathVec3& p0,
                                  const MathVec3& p1, const MathVec3& delta, const MathVec3& unitDir,
                                  float minFraction, float* fraction) {
    float box[6];
    TrnMapGetChunkBounds(terrain, chunk, box);
    if (!TrnRangesOverlap(p0.x, p1.x, box[0], box[2]) || !TrnRangesOverlap(p0.y, p1.y, box[1], box[3]) ||
        !TrnRangesOverlap(p0.z, p1.z, box[4], box[5]))
        return 0;
    // Why: a long segment spans every height; only its part over this chunk can meet the chunk's ground.
    float lo = 0, hi = 1;
    const float starts[2] = {p0.x, p0.y}, deltas[2] = {delta.x, delta.y};
    for (unsigned axis = 0; axis < 2; ++axis) {
        const float mn = box[axis], mx = box[axis + 2];
        if (deltas[axis] == 0) continue; // the overlap test above holds the start inside
        // The fractions at which the segment meets the two borders on this axis. From 0 with delta
        // 10, borders at 2 and 4 give 0.2 and 0.4; a negative delta gives them in reverse, hence
        // the swap.
        float ta = (mn - starts[axis]) / deltas[axis], tb = (mx - starts[axis]) / deltas[axis];
        if (ta > tb) std::swap(ta, tb);
        lo = fmaxf(lo, ta), hi = fminf(hi, tb);
    }
    // The small slack keeps a segment that just grazes a chunk corner from being lost to rounding.
    if (lo > hi + 1e-6f) return 0;
    const float za = p0.z + lo * delta.z, zb = p0.z + hi * delta.z;
    if (!TrnRangesOverlap(za, zb, box[4] - 1, box[5] + 1)) return 0;
    // Walk the cells the segment crosses, in order, from where it enters the chunk: the next column and
    // row boundaries as fractions of the segment.
    const float cell = CELL_SIDE;
    const float ex = p0.x + lo * delta.x, ey = p0.y + lo * delta.y;
    auto clampCell = [](float v) {
        return v > 0 ? (v < (float)(CHUNK_SIZE - 1) ? (int)v : (int)CHUNK_SIZE - 1) : 0;
    };
    // The entry point often lies exactly on a border, where rounding can give an index one outside
    // the chunk, so it is clamped.
    int col = clampCell(floorf((ex - box[0]) / cell)), row = clampCell(floorf((box[3] - ey) / cell));
    const int stepCol = delta.x > 0 ? 1 : -1, stepRow = delta.y > 0 ? -1 : 1;
    // The fraction spent crossing one cell. An axis without movement gets infinity, so its
    // boundary is never the nearest one.
    const float tDeltaX = delta.x != 0 ? cell / fabsf(delta.x) : INFINITY;
    const float tDeltaY = delta.y != 0 ? cell / fabsf(delta.y) : INFINITY;
    // Moving right, the next boundary is the right edge of the column; moving left, it is the left
    // edge. For rows, growing y leads to the top edge, since rows run downwards.
    float tMaxX = delta.x > 0   ? (box[0] + cell * (float)(col + 1) - p0.x) / delta.x
                  : delta.x < 0 ? (box[0] + cell * (float)col - p0.x) / delta.x
                                : INFINITY;
    float tMaxY = delta.y > 0   ? (box[3] - cell * (float)row - p0.y) / delta.y
                  : delta.y < 0 ? (box[3] - cell * (float)(row + 1) - p0.y) / delta.y
                                : INFINITY;
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    float tEnter = lo;
    for (;;) {
        const float tExit = fminf(fminf(tMaxX, tMaxY), hi);
        const unsigned c = chunk.x * CHUNK_SIZE + (unsigned)col, r = chunk.y * CHUNK_SIZE + (unsigned)row;
        const float left = terrain->mapRect.x0 + CELL_SIDE * (float)c,
                    top = terrain->mapRect.y1 - CELL_SIDE * (float)r;
        const MathVec3 tl = {left, top, h.At(c, r)}, tr = {left + CELL_SIDE, top, h.At(c + 1, r)};
        const MathVec3 bl = {left, top - CELL_SIDE, h.At(c, r + 1)},
                       br = {left + CELL_SIDE, top - CELL_SIDE, h.At(c + 1, r + 1)};
        // The segment's heights over this cell against the cell's corners.
        const float zlo = fminf(fminf(tl.z, tr.z), fminf(bl.z, br.z)),
                    zhi = fmaxf(fmaxf(tl.z, tr.z), fmaxf(bl.z, br.z));
        // Skips both plane tests where the segment passes clear of the cell's four heights, with
        // one unit of slack on either side.
        if (TrnRangesOverlap(p0.z + tEnter * delta.z, p0.z + tExit * delta.z, zlo - 1, zhi + 1)) {
            MathPlane plane;
            float t;
            PlaneThrough(&plane, tl, tr, bl);
            if (TrnSegmentPlaneIntersect(plane, p0, p1, unitDir, minFraction, &t)) {
                const float qx = p0.x + t * delta.x, qy = p0.y + t * delta.y;
                const float fx = qx - tl.x, fy = tl.y - qy;
                // The plane reaches beyond the triangle, so the point must lie right of and below
                // tl and not past the diagonal. The other half accepts the diagonal too, which
                // leaves no gap between them.
                if (qx >= tl.x && qy <= tl.y && fx + fy <= CELL_SIDE) {
                    *fraction = t;
                    return 1;
                }
            }
            PlaneThrough(&plane, tr, br, bl);
            if (TrnSegmentPlaneIntersect(plane, p0, p1, unitDir, minFraction, &t)) {
                const float qx = p0.x + t * delta.x, qy = p0.y + t * delta.y;
                const float fx = qx - tl.x, fy = tl.y - qy;
                if (qx <= tr.x && qy >= br.y && fx + fy >= CELL_SIDE) {
                    *fraction = t;
                    return 1;
                }
            }
        }
        // hi is where the segment ends or leaves the chunk, so no later cell can matter.
        if (tExit >= hi) break;
        tEnter = tExit;
        // Crosses whichever boundary comes first; on a tie the row moves first and the column
        // follows in a later step.
        if (tMaxX < tMaxY) {
            col += stepCol, tMaxX += tDeltaX;
            if (col < 0 || col >= (int)CHUNK_SIZE) break;
        } else {
            row += stepRow, tMaxY += tDeltaY;
            if (row < 0 || row >= (int)CHUNK_SIZE) break;
        }
    }
    return 0;
}

// Walks the chunks from p0 on and returns at the first that reports a hit. A refused, zero-length
// or off-grid segment returns 0 and leaves *fraction untouched, while a plain miss sets it to 0.
unsigned TrnSegmentIntersect(const TrnTerrain* terrain, const MathVec3& p0, const MathVec3& p1,
                             float minFraction, float* fraction) {
    ASSERT(terrain && fraction);
    const MathVec3 d = {p1.x - p0.x, p1.y - p0.y, p1.z - p0.z};
    // The squared length is also the check on p1: it stops being finite when p1 is not, or when
    // the segment is too long to square.
    float scale = MathVec3LengthSq(d);
    if (!std::isfinite(scale) || !std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p0.z)) {
        LogMsg(LOG_ERROR, "TrnSegmentIntersect: a segment that is not finite refused.");
        return 0;
    }
    if (scale == 0) return 0; // no direction: nothing to cross
    GridRayWalker walker;
    GridRayWalkerInit(&walker, terrain->mapRect, terrain->gridDims.x, terrain->gridDims.y);
    if (!GridRayWalkerBeginSegment(&walker, {p0.x, p0.y}, {p1.x, p1.y})) return 0;
    MathFastRecipSqrt(&scale);
    const MathVec3 u = {d.x * scale, d.y * scale, d.z * scale};
    float floorT = 0;
    unsigned floorHit = 0;
    if (terrain->flags & 0x1) {
        const MathRect& m = terrain->mapRect;
        // With flag 0x1 the plane z = 0 also stops the segment, within the map rectangle only.
        // Going from z = -30 to z = 10, f0 is 30 and f1 is -10, so floorT is 0.75.
        if (TrnSegmentPlaneIntersect({0, 0, -1, 0}, p0, p1, u, minFraction, &floorT)) {
            const float x = p0.x + floorT * d.x, y = p0.y + floorT * d.y;
            floorHit = x >= m.x0 && x < m.x1 && y >= m.y0 && y < m.y1;
        }
    }
    do {
        float t;
        if (TrnChunkSegmentIntersect(terrain, {walker.cellX, walker.cellY}, p0, p1, d, u, minFraction, &t)) {
            *fraction = floorHit ? fminf(t, floorT) : t;
            return 1;
        }
    } while (GridRayWalkerNext(&walker));
    *fraction = floorHit ? floorT : 0;
    return floorHit;
}
