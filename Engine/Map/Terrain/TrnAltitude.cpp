// TrnAltitude.cpp: the highest ground inside a circle, on the full-resolution cells or on the triangles the
// terrain draws, and the triangle-against-disc test both use.
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Terrain/TrnChunkMeshBuild.h"
#include "Engine/Map/Terrain/TrnQuery.h"
#include "Engine/Map/Terrain/TrnUpdate.h"

#include <cmath>

namespace {

// Finds the ground's smallest z under a circle; z falls as the ground rises, so the smallest z is
// the highest point. Both altitude queries check the circle, clip it to ranges of cells and
// chunks, and fold every triangle touched into one running minimum that starts at infinity.
// Triangles are shifted so that the circle's centre is the origin before they reach the disc test.
// One query walks full-resolution cells; the other syncs each chunk and walks its box and triangle
// trees, falling back on the cells where no built chunk exists. A shared last step applies the
// floor and turns an untouched minimum into 0.
constexpr float CELL = (float)XY_DIST;

// Coordinates are relative to the disc's centre and r2 is the squared radius. The test is strict,
// so a point exactly on the rim is outside.
bool InsideDisc(const MathVec3& p, float r2) {
    return p.x * p.x + p.y * p.y < r2;
}

// The z component of (b - a) x (p - a).
float Side(const MathVec3& a, const MathVec3& b, float px, float py) {
    // Positive when the point lies to the left of the line from a to b, zero when it lies on the
    // line.
    return (b.x - a.x) * (py - a.y) - (b.y - a.y) * (px - a.x);
}

// Point (px, py) inside triangle a, b, c, borders included, whichever way the corners turn.
bool InsideTriangle(const MathVec3& a, const MathVec3& b, const MathVec3& c, float px, float py) {
    const float s0 = Side(a, b, px, py), s1 = Side(b, c, px, py), s2 = Side(c, a, px, py);
    // Zero agrees with either sign, so a point on an edge shared by two triangles is inside both
    // and no gap opens between them.
    return (s0 <= 0 && s1 <= 0 && s2 <= 0) || (s0 >= 0 && s1 >= 0 && s2 >= 0);
}

// Edge p to p + d against the disc: lowers *m to the smallest z of the part inside. An end inside the disc
// counts with its own height, not only the point where the edge leaves the circle: the lowest point of the
// triangle inside the disc may be that corner.
bool EdgeDiscLowest(const MathVec3& p, const MathVec3& d, float r2, float* m) {
    const MathVec3 e = {p.x + d.x, p.y + d.y, p.z + d.z};
    const bool pIn = InsideDisc(p, r2), eIn = InsideDisc(e, r2);
    bool touched = false;
    if (pIn) *m = fminf(*m, p.z), touched = true;
    if (eIn) *m = fminf(*m, e.z), touched = true;
    // The disc is convex and z is linear along the edge, so with both ends inside no point between
    // them can be lower than the lower end.
    if (pIn && eIn) return true;
    // Solves |p + t * d|^2 = r2 for t. With p = (-5, 0, 0), d = (10, 0, 10) and r2 = 9, a is 100,
    // b is -100 and c is 16, so the roots are 0.2 and 0.8, and the smaller z is 2.
    const float a = d.x * d.x + d.y * d.y, b = 2 * (p.x * d.x + p.y * d.y), c = p.x * p.x + p.y * p.y - r2;
    const float disc = b * b - 4 * a * c;
    // An edge without length in plan has a and b zero, which makes disc zero as well, so a needs
    // its own test before the division.
    if (disc < 0 || a == 0) return touched;
    const float s = sqrtf(disc);
    const float roots[2] = {(-b - s) / (2 * a), (s - b) / (2 * a)};
    for (float t : roots) {
        // Roots outside 0 to 1 lie on the line but beyond the edge's ends. An edge with one end
        // inside crosses the rim once, so one of its roots is dropped here.
        if (t < 0 || t > 1) continue;
        *m = fminf(*m, p.z + t * d.z);
        touched = true;
    }
    return touched;
}

// The bounds are later converted to unsigned cell numbers, which is undefined for NaN or infinity,
// so such circles must be stopped before that.
bool CircleFinite(const MathCircle& circle) {
    return std::isfinite(circle.x) && std::isfinite(circle.y) && std::isfinite(circle.radius) &&
           circle.radius >= 0;
}

} // namespace

MathVec3 TrnTriangleNormal(const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    MathVec3 cb, ab, n;
    MathVec3Sub(&cb, c, b);
    MathVec3Sub(&ab, a, b);
    MathVec3Cross(&n, cb, ab);
    // Three corners on one line give a zero cross product, which has no direction; the zero vector
    // adds nothing to a sum of normals.
    if (MathVec3LengthSq(n) == 0) return {0, 0, 0};
    MathVec3 unit;
    MathVec3Normalize(&unit, n);
    return unit;
}

unsigned TrnTriangleDiscQuery(const MathVec3& a, const MathVec3& b, const MathVec3& c, float radius,
                              unsigned flags, float* minZ, MathVec3* normalSum) {
    // The corners must already be relative to the disc's centre. With flags 0 this is a plain
    // overlap test that depends on x and y alone, and minZ may then be null.
    const float r2 = radius * radius;
    float m = INFINITY;
    const MathVec3 ab = {b.x - a.x, b.y - a.y, b.z - a.z}, bc = {c.x - b.x, c.y - b.y, c.z - b.z},
                   ca = {a.x - c.x, a.y - c.y, a.z - c.z};
    bool edge = EdgeDiscLowest(a, ab, r2, &m);
    // The call stands before the || so that it runs even when an earlier edge was touched; the
    // other way round, its heights would be missing from m.
    edge = EdgeDiscLowest(b, bc, r2, &m) || edge;
    edge = EdgeDiscLowest(c, ca, r2, &m) || edge;
    bool planeWanted = true;
    if (!edge) {
        if (InsideDisc(a, r2) || InsideDisc(b, r2) || InsideDisc(c, r2)) {
            // Cannot happen (an inside corner touches its edges) but keeps the case of the whole triangle.
            if (flags & TRN_DISC_ALTITUDE) m = fminf(fminf(a.z, b.z), c.z);
            planeWanted = false;
        } else if (!InsideTriangle(a, b, c, 0, 0)) {
            // No edge meets the disc and its centre is outside the triangle, so they are apart. If
            // the centre were inside, the whole disc would lie within the triangle, which is still
            // a hit.
            return 0;
        }
    }
    if (flags & TRN_DISC_ALTITUDE) {
        if (planeWanted) {
            MathVec3 cb, abv, n;
            MathVec3Sub(&cb, c, b);
            MathVec3Sub(&abv, a, b);
            MathVec3Cross(&n, cb, abv);
            const float len = sqrtf(MathVec3LengthSq(n));
            // A triangle standing upright has n.z == 0 and no single height per point, so its
            // plane cannot be solved for z; the edges have already supplied its lowest part.
            if (len > 0 && n.z != 0) {
                n = {n.x / len, n.y / len, n.z / len};
                const float d = -(n.x * a.x + n.y * a.y + n.z * a.z);
                if (n.x != 0 || n.y != 0) {
                    // The lowest point of the plane over the disc lies on its rim, along the steepest slope.
                    const float t = radius / sqrtf(n.x * n.x + n.y * n.y);
                    float bestZ = INFINITY, bestX = 0, bestY = 0;
                    // The two candidates are opposite rim points. For n = (0.6, 0, -0.8), d = 0
                    // and radius 5, t is 8.33, x is 5 or -5 and z is 3.75 or -3.75, so the point
                    // at x = -5 wins.
                    for (float sign : {1.0f, -1.0f}) {
                        const float x = sign * t * n.x, y = sign * t * n.y;
                        const float z = -(n.x * x + n.y * y + d) / n.z;
                        if (z < bestZ) bestZ = z, bestX = x, bestY = y;
                    }
                    // When an edge crosses the disc, the rim point may belong to the plane but not
                    // to the triangle, so it must be checked. With no edge touched the whole disc
                    // is inside and the point surely counts.
                    if (!edge || InsideTriangle(a, b, c, bestX, bestY)) m = fminf(m, bestZ);
                } else {
                    // A level plane has the same z everywhere, so one corner's height is enough.
                    m = fminf(m, a.z);
                }
            }
        }
        *minZ = fminf(*minZ, m);
    }
    // Unit normals are added, so a triangle barely touched weighs as much as one fully covered.
    if ((flags & TRN_DISC_NORMAL) && normalSum) {
        const MathVec3 n = TrnTriangleNormal(a, b, c);
        normalSum->x += n.x, normalSum->y += n.y, normalSum->z += n.z;
    }
    return 1;
}

unsigned TrnQueryCircleRange(const TrnTerrain* terrain, const MathCircle& circle, TrnRect* vertexRange,
                             TrnRect* chunkRange) {
    const MathRect& m = terrain->mapRect;
    // Clipping to the map first keeps the later subtractions from going negative before the
    // conversion to unsigned. A circle wholly off the map leaves an empty interval.
    const float xmin = fmaxf(circle.x - circle.radius, m.x0), xmax = fminf(circle.x + circle.radius, m.x1);
    const float ymin = fmaxf(circle.y - circle.radius, m.y0), ymax = fminf(circle.y + circle.radius, m.y1);
    if (!(xmin < xmax) || !(ymin < ymax)) return 0;
    // Rows count downwards from the map's y1, so the largest y gives the first row. Ends are
    // exclusive: a span from 1.5 to 3.2 cells becomes 1 to 4.
    TrnRect v = {(unsigned)floorf((xmin - m.x0) / CELL), (unsigned)floorf((m.y1 - ymax) / CELL),
                 (unsigned)ceilf((xmax - m.x0) / CELL), (unsigned)ceilf((m.y1 - ymin) / CELL)};
    v.x1 = v.x1 < terrain->dims.x ? v.x1 : terrain->dims.x;
    v.y1 = v.y1 < terrain->dims.y ? v.y1 : terrain->dims.y;
    if (v.x0 >= v.x1 || v.y0 >= v.y1) return 0;
    *vertexRange = v;
    *chunkRange = {v.x0 >> CHUNK_SIZE_LOG2, v.y0 >> CHUNK_SIZE_LOG2, (v.x1 + 31) >> CHUNK_SIZE_LOG2,
                   (v.y1 + 31) >> CHUNK_SIZE_LOG2};
    return 1;
}

unsigned TrnChunkDiscQuery(const TrnTerrain* terrain, TrnDims chunk, const TrnRect& vertexRange,
                           const MathCircle& circle, unsigned flags, float* minZ, MathVec3* normalSum) {
    const unsigned cx0 = chunk.x * CHUNK_SIZE, cy0 = chunk.y * CHUNK_SIZE;
    // Only the cells common to the chunk and the circle's range are visited. If they do not meet,
    // the loops run zero times and the result is 0.
    const unsigned x0 = vertexRange.x0 > cx0 ? vertexRange.x0 : cx0;
    const unsigned y0 = vertexRange.y0 > cy0 ? vertexRange.y0 : cy0;
    const unsigned x1 = vertexRange.x1 < cx0 + CHUNK_SIZE ? vertexRange.x1 : cx0 + CHUNK_SIZE;
    const unsigned y1 = vertexRange.y1 < cy0 + CHUNK_SIZE ? vertexRange.y1 : cy0 + CHUNK_SIZE;
    const TBlockGrid<float>& h = terrain->mapMgr.heights;
    const MathRect& m = terrain->mapRect;
    unsigned found = 0;
    for (unsigned r = y0; r < y1; ++r) {
        const float top = m.y1 - CELL * (float)r - circle.y;
        for (unsigned c = x0; c < x1; ++c) {
            const float left = m.x0 + CELL * (float)c - circle.x;
            // Cell (c, r) reads heights up to column c + 1 and row r + 1, one vertex beyond the
            // last cell of the range.
            const MathVec3 p00 = {left, top, h.At(c, r)}, p10 = {left + CELL, top, h.At(c + 1, r)};
            const MathVec3 p01 = {left, top - CELL, h.At(c, r + 1)};
            const MathVec3 p11 = {left + CELL, top - CELL, h.At(c + 1, r + 1)};
            // Both triangles share the diagonal from p10 to p01 and list their corners in the same
            // turning direction, so their normals point to the same side.
            found |= TrnTriangleDiscQuery(p00, p10, p01, circle.radius, flags, minZ, normalSum);
            found |= TrnTriangleDiscQuery(p10, p11, p01, circle.radius, flags, minZ, normalSum);
        }
    }
    return found;
}

namespace {

// The floor rule and the answer for nothing found.
unsigned FinishAltitude(const TrnTerrain* terrain, unsigned found, float* altitude, MathVec3* normal) {
    // The floor is compared with the altitude, so a call that asks for the normal alone keeps the
    // ground's own normal.
    if (!altitude) return found;
    // This must come before the test of found: an untouched altitude is still infinity, which is
    // above 0, so with this flag a circle that met no triangle reports the floor as found.
    if ((terrain->flags & 0x1) && *altitude > 0) {
        *altitude = 0;
        if (normal) *normal = {0, 0, -1};
        return 1;
    }
    if (!found) *altitude = 0;
    return found;
}

// Refuses circles that are not finite or of negative radius; otherwise the radius raised to 1.
bool PrepareCircle(const char* function, const MathCircle& in, MathCircle* out) {
    if (!CircleFinite(in)) {
        LogMsg(LOG_ERROR, "%s: circle (%g, %g) radius %g refused.", function, (double)in.x, (double)in.y,
               (double)in.radius);
        return false;
    }
    *out = in;
    // InsideDisc is strict, so with radius 0 no corner could ever be inside; a minimum of 1 lets a
    // caller ask about a single point.
    if (out->radius < 1) out->radius = 1;
    return true;
}

} // namespace

unsigned TrnQueryAltitude(TrnTerrain* terrain, const MathCircle& circleIn, float* altitude,
                          MathVec3* normal) {
    ASSERT(terrain);
    unsigned flags = 0;
    if (altitude) *altitude = INFINITY, flags |= TRN_DISC_ALTITUDE;
    if (normal) *normal = {0, 0, 0}, flags |= TRN_DISC_NORMAL;
    MathCircle circle;
    TrnRect vertices, chunks;
    // A refused circle or one off the map ends here without the floor rule: altitude 0, a zero
    // normal and result 0.
    if (!PrepareCircle("TrnQueryAltitude", circleIn, &circle) ||
        !TrnQueryCircleRange(terrain, circle, &vertices, &chunks)) {
        if (altitude) *altitude = 0;
        return 0;
    }
    float minZ = INFINITY;
    MathVec3 sum = {0, 0, 0};
    unsigned found = 0;
    for (unsigned y = chunks.y0; y < chunks.y1; ++y)
        for (unsigned x = chunks.x0; x < chunks.x1; ++x)
            found |= TrnChunkDiscQuery(terrain, {x, y}, vertices, circle, flags, &minZ, &sum);
    // The sum is normalized once, after all chunks, so the order in which they are visited carries
    // no weight of its own.
    if (normal && found) MathNormalize(normal, sum);
    if (altitude) *altitude = minZ;
    return FinishAltitude(terrain, found, altitude, normal);
}

bool TrnTreeNodeIsLeaf(const TrnTriMap& tri, unsigned node) {
    // A unit node is a leaf whatever the other two tests would say; a node that does not exist is
    // not a leaf.
    return tri.IsUnit(node) || (tri.Exists(node) && !tri.IsTriSplit(node));
}

TrnPoint8 TrnTreeNodeCorner(unsigned box, unsigned node, unsigned k) {
    const TrnBoxTables& t = TrnTables();
    // The corner table is laid out for a box as large as the chunk. For a chunk of 32 and a box of
    // 8 the shift is 2, so a table x of 16 lands 4 cells past the box's origin.
    const unsigned shift = CHUNK_SIZE_LOG2 - MathHighBitPos(t.boxSize[box]);
    const TrnPoint8 p = t.vertPos[t.triVerts[node][k]];
    return {(uint8_t)(t.boxOrigin[box].x + (p.x >> shift)), (uint8_t)(t.boxOrigin[box].y + (p.y >> shift))};
}

MathVec3 TrnChunkGridPoint(const TrnTerrain* terrain, TrnDims chunk, TrnPoint8 p) {
    // The result is in world coordinates; callers subtract the circle's centre themselves.
    const unsigned gx = chunk.x * CHUNK_SIZE + p.x, gy = chunk.y * CHUNK_SIZE + p.y;
    return {terrain->mapRect.x0 + CELL * (float)gx, terrain->mapRect.y1 - CELL * (float)gy,
            terrain->mapMgr.heights.At(gx, gy)};
}

TrnChunk* TrnQuerySyncedChunk(TrnTerrain* terrain, TrnDims coord) {
    TrnChunk* chunk = TrnChunkGet(terrain, coord);
    // Null is an ordinary answer here: the drawn query then uses the full-resolution cells of that
    // chunk.
    if (!chunk) return nullptr;
    TrnSyncChunk(terrain, chunk, 3);
    // Why: the updates the sync runs may have destroyed the chunk or left it unbuilt.
    chunk = TrnChunkGet(terrain, coord);
    return chunk && chunk->FlagTest(CHUNK_FLAG_BUILT) && chunk->m_drawBoxes ? chunk : nullptr;
}

namespace {

// One chunk's drawn triangles under the circle (the centre at circle.x, circle.y).
unsigned DrawnChunkQuery(const TrnTerrain* terrain, const TrnChunk* chunk, const MathCircle& circle,
                         float* minZ) {
    const TrnBoxTables& t = TrnTables();
    const TrnBoxMap& boxes = *chunk->m_drawBoxes;
    const TrnDims coord = chunk->coord;
    const float r2 = circle.radius * circle.radius;
    const float X0 = terrain->mapRect.x0 + CELL * CHUNK_SIZE * (float)coord.x - circle.x;
    const float Y0 = terrain->mapRect.y1 - CELL * CHUNK_SIZE * (float)coord.y - circle.y;
    auto rel = [&](TrnPoint8 p) {
        MathVec3 w = TrnChunkGridPoint(terrain, coord, p);
        return MathVec3{w.x - circle.x, w.y - circle.y, w.z};
    };
    unsigned found = 0;
    // Each split box is popped before its four children are pushed, so the stack grows by at most
    // three entries per level.
    uint16_t boxStack[4 * 8];
    unsigned top = 0;
    if (TrnBoxMapIsSplit(boxes, 0)) {
        for (unsigned b = 4; b >= 1; --b) boxStack[top++] = (uint16_t)b;
    } else {
        boxStack[top++] = 0;
    }
    while (top) {
        const unsigned box = boxStack[--top];
        const unsigned s = t.boxSize[box];
        const float x0 = X0 + CELL * t.boxOrigin[box].x, x1 = x0 + CELL * (float)s;
        const float y1 = Y0 - CELL * t.boxOrigin[box].y, y0 = y1 - CELL * (float)s;
        const bool in[4] = {x0 * x0 + y1 * y1 < r2, x1 * x1 + y1 * y1 < r2, x0 * x0 + y0 * y0 < r2,
                            x1 * x1 + y0 * y0 < r2};
        // A disc holding all four corners holds the whole box, so its triangles need no visit.
        if (in[0] && in[1] && in[2] && in[3]) {
            // Covered: the box's highest vertex (for a cell, its highest corner) is the answer inside it.
            float z;
            if (box < TRN_SPLIT_BOX_COUNT) {
                const TrnPoint8 p = t.vertPos[TrnChunkGetPeak(chunk, box)];
                z = rel(p).z;
            } else {
                const TrnPoint8 o = t.boxOrigin[box];
                z = fminf(
                    fminf(rel(o).z, rel({(uint8_t)(o.x + 1), o.y}).z),
                    fminf(rel({o.x, (uint8_t)(o.y + 1)}).z, rel({(uint8_t)(o.x + 1), (uint8_t)(o.y + 1)}).z));
            }
            *minZ = fminf(*minZ, z);
            found = 1;
            continue;
        }
        // The second half compares bounding squares and can pass a box the disc misses: with
        // radius 5, a box starting at (4, 4) passes though its corner is 5.66 away. That costs
        // only time, as the triangles are tested exactly.
        const bool touches =
            in[0] || in[1] || in[2] || in[3] ||
            (x0 < circle.radius && x1 > -circle.radius && y0 < circle.radius && y1 > -circle.radius);
        if (!touches) continue;
        // The count is checked first because box numbers from TRN_SPLIT_BOX_COUNT up are single
        // cells and are not asked for a split state.
        if (box < TRN_SPLIT_BOX_COUNT && TrnBoxMapIsSplit(boxes, box)) {
            for (unsigned k = 4; k >= 1; --k) boxStack[top++] = (uint16_t)(4 * box + k);
            continue;
        }
        const TrnTriMap tri(boxes, box);
        uint16_t triStack[4 * CHUNK_SIZE_LOG2 + 4];
        unsigned triTop = 0;
        // Nodes 0 and 1 are the roots of the box's two triangles. Node n has children 2n + 2 and
        // 2n + 3, so 0 leads to 2 and 3, and 1 to 4 and 5.
        triStack[triTop++] = 1;
        triStack[triTop++] = 0;
        while (triTop) {
            const unsigned node = triStack[--triTop];
            const MathVec3 a = rel(TrnTreeNodeCorner(box, node, 0)), b = rel(TrnTreeNodeCorner(box, node, 1)),
                           c = rel(TrnTreeNodeCorner(box, node, 2));
            if (TrnTreeNodeIsLeaf(tri, node)) {
                found |= TrnTriangleDiscQuery(a, b, c, circle.radius, TRN_DISC_ALTITUDE, minZ, nullptr);
            } else if (TrnTriangleDiscQuery(a, b, c, circle.radius, 0, nullptr, nullptr)) {
                // Only a parent that overlaps the disc is opened. This relies on the children
                // lying within the parent in plan; their heights may differ, which is why an inner
                // node never adds its own to the minimum.
                triStack[triTop++] = (uint16_t)(2 * node + 3);
                triStack[triTop++] = (uint16_t)(2 * node + 2);
            }
        }
    }
    return found;
}

} // namespace

unsigned TrnQueryAltitudeDrawn(TrnTerrain* terrain, const MathCircle& circleIn, float* altitude) {
    // The altitude is required here, unlike in TrnQueryAltitude, and the terrain is not const
    // because syncing may change its chunks.
    ASSERT(terrain && terrain->type == TERRAIN_TYPE_CLIENT);
    ASSERT(altitude);
    MathCircle circle;
    TrnRect vertices, chunks;
    if (!PrepareCircle("TrnQueryAltitudeDrawn", circleIn, &circle) ||
        !TrnQueryCircleRange(terrain, circle, &vertices, &chunks)) {
        *altitude = 0;
        return 0;
    }
    float minZ = INFINITY;
    unsigned found = 0;
    for (unsigned y = chunks.y0; y < chunks.y1; ++y) {
        for (unsigned x = chunks.x0; x < chunks.x1; ++x) {
            ASSERT(x < terrain->chunkMgr.m_gridDims.x && y < terrain->chunkMgr.m_gridDims.y);
            const TrnChunk* chunk = TrnQuerySyncedChunk(terrain, {x, y});
            // Both branches lower the same minZ, so drawn and full-resolution chunks can be mixed
            // under one circle.
            found |= chunk ? DrawnChunkQuery(terrain, chunk, circle, &minZ)
                           : TrnChunkDiscQuery(terrain, {x, y}, vertices, circle, TRN_DISC_ALTITUDE, &minZ,
                                               nullptr);
        }
    }
    *altitude = minZ;
    return FinishAltitude(terrain, found, altitude, nullptr);
}
