// TrnOverlay.cpp: copies of the ground under a circle or a convex quadrilateral for the map's overlays:
// built chunks give the triangles they draw, chunks without a record their cells; the result is a
// position-only geoset kept while the triangles under the shape stay the same.
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Mem.h"
#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrGeoset.h"

#include <cmath>

namespace {

// Gathers triangles into one shared scratch array and turns that array into a geoset. A query
// checks its shape, Collect visits the chunks under the shape's bounds, DrawnPath or CellPath adds
// triangles through Emit, and TrnGeoFinish compares the result with the caller's signature before
// it rebuilds anything. The caller keeps the geoset and signature between calls and must pass the
// same pair back. The visiting order is fixed, because the signature depends on the order of the
// vertices as well as their values.
constexpr float CELL_SPAN = (float)XY_DIST;
constexpr float CHUNK_SPAN = CELL_SPAN * CHUNK_SIZE;

// Holds the triangles of the latest query, three vertices each, and is emptied at the start of the
// next one, so a reference from TrnGeoVertices shows whichever query ran last.
TArray<MathVec3> s_geoVertices;

// Positive when b lies counter-clockwise from a, with y upwards. The containment tests below ask
// for a negative value on every side, so the quadrilateral's corners must run clockwise, as in (0,
// 0), (0, 10), (10, 10), (10, 0).
float PerpDot(MathVec2 a, MathVec2 b) {
    return a.x * b.y - a.y * b.x;
}

// The shape an overlay covers: a circle or a quadrilateral.
struct GeoShape {
    // Selects the member in use: c when true, q when false.
    bool circle;
    MathCircle c;
    MathVec2 q[4];
};

struct GeoBuild {
    TrnTerrain* terrain;
    GeoShape shape;
    // Once set, Emit adds nothing more and Collect stops visiting chunks.
    bool full; // the vertex cap was reached
};

// The rectangle x0..x1, y0..y1 against the shape.
bool BoxHits(const GeoShape& s, float x0, float y0, float x1, float y1) {
    if (s.circle) {
        const float r = s.c.radius;
        // Tests the square around the circle, not the circle, so a box near a corner of that
        // square passes; on the drawn path TriangleHits settles it later.
        return fminf(x1, s.c.x + r) > fmaxf(x0, s.c.x - r) && fminf(y1, s.c.y + r) > fmaxf(y0, s.c.y - r);
    }
    for (unsigned i = 0; i < 4; ++i) {
        // Parametric clipping of side i against the rectangle.
        const MathVec2 p = s.q[i], d = {s.q[(i + 1) % 4].x - p.x, s.q[(i + 1) % 4].y - p.y};
        float lo = 0, hi = 1;
        bool inside = true;
        const float starts[2] = {p.x, p.y}, deltas[2] = {d.x, d.y}, mins[2] = {x0, y0}, maxs[2] = {x1, y1};
        for (unsigned axis = 0; axis < 2 && inside; ++axis) {
            // A side parallel to this axis would divide by zero; it either lies within the
            // rectangle's range for its whole length or misses it.
            if (deltas[axis] == 0) {
                inside = starts[axis] >= mins[axis] && starts[axis] <= maxs[axis];
                continue;
            }
            float ta = (mins[axis] - starts[axis]) / deltas[axis],
                  tb = (maxs[axis] - starts[axis]) / deltas[axis];
            if (ta > tb) std::swap(ta, tb);
            // Keeps the part of the side that is inside on both axes. If x allows 0.2 to 0.6 and y
            // allows 0.7 to 0.9, lo becomes 0.7 and hi 0.6, so the side misses.
            lo = fmaxf(lo, ta), hi = fminf(hi, tb);
            inside = lo <= hi;
        }
        if (inside) return true;
    }
    // No side reaches into the rectangle: it is inside the quadrilateral or apart from it.
    for (unsigned i = 0; i < 4; ++i) {
        const MathVec2 a = s.q[i], b = s.q[(i + 1) % 4];
        // One corner is enough: with no side reaching the rectangle, all of it lies on the same
        // side of the outline. For the side (0, 0) to (0, 10) the point (5, 5) gives -50, which is
        // inside.
        if (!(PerpDot({b.x - a.x, b.y - a.y}, {x1 - a.x, y1 - a.y}) < 0)) return false;
    }
    return true;
}

// Point p strictly inside triangle t (either winding).
bool StrictlyInsideTriangle(const MathVec3 t[3], MathVec2 p) {
    float s[3];
    for (unsigned i = 0; i < 3; ++i) {
        const MathVec3& a = t[i];
        const MathVec3& b = t[(i + 1) % 3];
        s[i] = PerpDot({b.x - a.x, b.y - a.y}, {p.x - a.x, p.y - a.y});
    }
    return (s[0] < 0 && s[1] < 0 && s[2] < 0) || (s[0] > 0 && s[1] > 0 && s[2] > 0);
}

// Compares x and y only; heights play no part. Three cases cover every overlap: outlines that
// cross, the shape inside the triangle, and the triangle inside the shape.
bool TriangleHits(const GeoShape& s, const MathVec3 t[3]) {
    if (s.circle) {
        const float r2 = s.c.radius * s.c.radius;
        MathVec2 rel[3];
        for (unsigned i = 0; i < 3; ++i) {
            rel[i] = {t[i].x - s.c.x, t[i].y - s.c.y};
            if (rel[i].x * rel[i].x + rel[i].y * rel[i].y < r2) return true;
        }
        // Catches a circle so small that it holds no corner and reaches no edge.
        if (StrictlyInsideTriangle(t, {s.c.x, s.c.y})) return true;
        for (unsigned i = 0; i < 3; ++i) {
            const MathVec2 p = rel[i], d = {rel[(i + 1) % 3].x - p.x, rel[(i + 1) % 3].y - p.y};
            // Solves |p + t * d| = radius for the edge, relative to the centre. With p = (-10, 3),
            // d = (20, 0) and radius 5, a = 400, b = -400 and c = 84, so the roots are 0.3 and 0.7
            // and the edge cuts the circle.
            const float a = d.x * d.x + d.y * d.y, b = 2 * (p.x * d.x + p.y * d.y),
                        c = p.x * p.x + p.y * p.y - r2;
            const float disc = b * b - 4 * a * c;
            // No real root means the edge's line misses the circle; a zero a is an edge without
            // length, which would divide by zero.
            if (disc < 0 || a == 0) continue;
            const float root = sqrtf(disc), t1 = (-b - root) / (2 * a), t2 = (root - b) / (2 * a);
            if ((t1 >= 0 && t1 <= 1) || (t2 >= 0 && t2 <= 1)) return true;
        }
        return false;
    }
    for (unsigned i = 0; i < 4; ++i) {
        const MathVec2 p = s.q[i], pd = {s.q[(i + 1) % 4].x - p.x, s.q[(i + 1) % 4].y - p.y};
        for (unsigned k = 0; k < 3; ++k) {
            const MathVec2 a = {t[k].x, t[k].y}, ad = {t[(k + 1) % 3].x - a.x, t[(k + 1) % 3].y - a.y};
            if (MathSegmentsIntersect2d(p, pd, a, ad)) return true;
        }
    }
    // No outlines cross from here on, so one point of each shape decides whether either contains
    // the other.
    if (StrictlyInsideTriangle(t, s.q[0])) return true;
    for (unsigned i = 0; i < 4; ++i) {
        const MathVec2 a = s.q[i], b = s.q[(i + 1) % 4];
        if (!(PerpDot({b.x - a.x, b.y - a.y}, {t[0].x - a.x, t[0].y - a.y}) < 0)) return false;
    }
    return true;
}

void Emit(GeoBuild* g, const MathVec3& a, const MathVec3& b, const MathVec3& c) {
    if (g->full) return;
    // Room is checked for a whole triangle, so the array never ends in a partial one. The flag
    // also keeps the message to one per query.
    if (s_geoVertices.Count() + 3 > TRN_GEO_MAX_VERTICES) {
        g->full = true;
        LogMsg(LOG_ERROR, "TrnQueryGeo: the overlay reached %u vertices; the ground beyond is left out.",
               TRN_GEO_MAX_VERTICES);
        return;
    }
    s_geoVertices.Add(a);
    s_geoVertices.Add(b);
    s_geoVertices.Add(c);
}

// The world square of box (cells of chunk origin (X0, Y0), Y downwards by rows).
void BoxSquare(unsigned box, float X0, float Y0, float* x0, float* y0, float* x1, float* y1) {
    const TrnBoxTables& t = TrnTables();
    *x0 = X0 + CELL_SPAN * t.boxOrigin[box].x;
    *x1 = *x0 + CELL_SPAN * (float)t.boxSize[box];
    *y1 = Y0 - CELL_SPAN * t.boxOrigin[box].y;
    *y0 = *y1 - CELL_SPAN * (float)t.boxSize[box];
}

// Copies the triangles of a chunk that has a record. It first narrows the box tree to the unsplit
// boxes near the shape, then walks each box's triangle tree down to the leaves.
void DrawnPath(GeoBuild* g, const TrnChunk* chunk, float X0, float Y0) {
    const TrnBoxMap& boxes = *chunk->m_drawBoxes;
    uint16_t candidates[TRN_BOX_COUNT];
    unsigned count = 0;
    if (!TrnBoxMapIsSplit(boxes, 0)) {
        candidates[count++] = 0;
    } else {
        // Taking one box and pushing its four children adds three entries per level, so 32 entries
        // are enough for ten levels.
        uint16_t stack[4 * 8];
        unsigned top = 0;
        // Pushed from last to first so that they are taken in ascending order. The children of box
        // b are 4 * b + 1 to 4 * b + 4, and the root is box 0.
        for (unsigned b = 4; b >= 1; --b) stack[top++] = (uint16_t)b;
        while (top) {
            const unsigned box = stack[--top];
            float x0, y0, x1, y1;
            BoxSquare(box, X0, Y0, &x0, &y0, &x1, &y1);
            if (!BoxHits(g->shape, x0, y0, x1, y1)) continue;
            if (box < TRN_SPLIT_BOX_COUNT && TrnBoxMapIsSplit(boxes, box)) {
                for (unsigned k = 4; k >= 1; --k) stack[top++] = (uint16_t)(4 * box + k);
            } else {
                candidates[count++] = (uint16_t)box;
            }
        }
    }
    for (unsigned i = 0; i < count; ++i) {
        const unsigned box = candidates[i];
        const TrnTriMap tri(boxes, box);
        uint16_t stack[4 * CHUNK_SIZE_LOG2 + 4];
        unsigned top = 0;
        // Nodes 0 and 1 are the two triangles that make up the box. The children of node n are 2 *
        // n + 2 and 2 * n + 3, so 0 leads to 2 and 3, and 1 to 4 and 5.
        stack[top++] = 1;
        stack[top++] = 0;
        while (top) {
            const unsigned node = stack[--top];
            MathVec3 t[3];
            for (unsigned k = 0; k < 3; ++k)
                t[k] = TrnChunkGridPoint(g->terrain, chunk->coord, TrnTreeNodeCorner(box, node, k));
            // A triangle that misses the shape drops everything below it, so only the part of the
            // tree under the shape is visited.
            if (!TriangleHits(g->shape, t)) continue;
            if (TrnTreeNodeIsLeaf(tri, node)) {
                Emit(g, t[0], t[1], t[2]);
            } else {
                stack[top++] = (uint16_t)(2 * node + 3);
                stack[top++] = (uint16_t)(2 * node + 2);
            }
        }
    }
}

// Covers a chunk that has no record. It descends to boxes of one cell whatever the chunk's level
// of detail, and takes both triangles of each cell that passes BoxHits, without a test per
// triangle.
void CellPath(GeoBuild* g, TrnDims coord, float X0, float Y0) {
    uint16_t stack[4 * 8];
    unsigned top = 0;
    for (unsigned b = 4; b >= 1; --b) stack[top++] = (uint16_t)b;
    const TrnBoxTables& t = TrnTables();
    while (top) {
        const unsigned box = stack[--top];
        float x0, y0, x1, y1;
        BoxSquare(box, X0, Y0, &x0, &y0, &x1, &y1);
        if (!BoxHits(g->shape, x0, y0, x1, y1)) continue;
        if (t.boxSize[box] > 1) {
            for (unsigned k = 4; k >= 1; --k) stack[top++] = (uint16_t)(4 * box + k);
            continue;
        }
        const TrnPoint8 o = t.boxOrigin[box];
        const MathVec3 tl = TrnChunkGridPoint(g->terrain, coord, o);
        const MathVec3 tr = TrnChunkGridPoint(g->terrain, coord, {(uint8_t)(o.x + 1), o.y});
        const MathVec3 bl = TrnChunkGridPoint(g->terrain, coord, {o.x, (uint8_t)(o.y + 1)});
        const MathVec3 br = TrnChunkGridPoint(g->terrain, coord, {(uint8_t)(o.x + 1), (uint8_t)(o.y + 1)});
        // Both triangles share the edge from tr to bl, the same cut the full-resolution queries
        // use.
        Emit(g, tl, tr, bl);
        Emit(g, br, tr, bl);
    }
}

void Collect(GeoBuild* g, const MathRect& bounds) {
    s_geoVertices.Trim(0);
    TrnRect chunks;
    // Bounds that miss the map or the active chunks leave the array empty, which TrnGeoFinish
    // turns into no geoset.
    if (!TrnQueryChunkRange(g->terrain, bounds, &chunks)) return;
    for (unsigned y = chunks.y0; y < chunks.y1 && !g->full; ++y) {
        for (unsigned x = chunks.x0; x < chunks.x1 && !g->full; ++x) {
            const float X0 = g->terrain->mapRect.x0 + CHUNK_SPAN * (float)x;
            // The top edge of the chunk row: rows count downwards from the map's upper border.
            const float Y0 = g->terrain->mapRect.y1 - CHUNK_SPAN * (float)y;
            const TrnChunk* chunk = TrnQuerySyncedChunk(g->terrain, {x, y});
            if (chunk)
                DrawnPath(g, chunk, X0, Y0);
            else
                CellPath(g, {x, y}, X0, Y0);
        }
    }
}

bool Finite(float v) {
    // The limit also turns away finite values so large that their products would overflow a float;
    // squares stay at 1e18 or less.
    return std::isfinite(v) && fabsf(v) < 1e9f;
}

} // namespace

// Gives a half-open range of chunks, limited to the map, the active rectangle and the grid.
// Returns 0 when it is empty; *chunks stays untouched only when the rectangle misses the map.
unsigned TrnQueryChunkRange(const TrnTerrain* terrain, const MathRect& world, TrnRect* chunks) {
    const MathRect& m = terrain->mapRect;
    const float x0 = fmaxf(world.x0, m.x0), x1 = fminf(world.x1, m.x1);
    const float y0 = fmaxf(world.y0, m.y0), y1 = fminf(world.y1, m.y1);
    if (!(x0 < x1) || !(y0 < y1)) return 0;
    // Rounds outwards so that partly covered chunks count. A span from 1.5 to 3.2 chunks gives x0
    // = 1 and x1 = 4, that is columns 1, 2 and 3. The upper y border gives the first row.
    TrnRect r = {MathFloorUnsigned((x0 - m.x0) / CHUNK_SPAN), MathFloorUnsigned((m.y1 - y1) / CHUNK_SPAN),
                 MathCeilUnsigned((x1 - m.x0) / CHUNK_SPAN), MathCeilUnsigned((m.y1 - y0) / CHUNK_SPAN)};
    const TrnRect& a = terrain->update.activeRect;
    r.x0 = r.x0 > a.x0 ? r.x0 : a.x0;
    r.y0 = r.y0 > a.y0 ? r.y0 : a.y0;
    r.x1 = r.x1 < a.x1 ? r.x1 : a.x1;
    r.y1 = r.y1 < a.y1 ? r.y1 : a.y1;
    r.x1 = r.x1 < terrain->gridDims.x ? r.x1 : terrain->gridDims.x;
    r.y1 = r.y1 < terrain->gridDims.y ? r.y1 : terrain->gridDims.y;
    *chunks = r;
    return r.x0 < r.x1 && r.y0 < r.y1;
}

// Numbers the vertices in order, since no triangle shares one. The caller owns the block;
// TrnGeoFinish hands it to the geoset. An empty list is not allowed.
uint16_t* TrnGeoBuildIndices(unsigned count) {
    ASSERT(count);
    ASSERT(count < 16 * 1024);
    // Rounds up to an even number: 9 indices take 10 slots, and the spare one is set to 0 so that
    // no uninitialized value is left in the block.
    const unsigned slots = (count + 1) / 2 * 2;
    uint16_t* indices = (uint16_t*)MEM_ALLOC(slots * (unsigned)sizeof(uint16_t));
    for (unsigned i = 0; i < count; ++i) indices[i] = (uint16_t)i;
    if (slots > count) indices[count] = 0;
    return indices;
}

// *geoset and *signature carry the state from the previous call. They are replaced together, and
// *changed tells the caller whether the handle it held has been given up.
void TrnGeoFinish(const MathVec3* vertices, unsigned count, HGrGeoset* geoset, uint32_t* signature,
                  unsigned* changed) {
    // An empty result closes the old geoset and reports a change, even when there was none before.
    if (!count) {
        *signature = 0;
        HandleCloseIfValid(*geoset);
        *geoset = nullptr;
        *changed = 1;
        return;
    }
    uint32_t h = HASH_DATA_SEED;
    const uint8_t* bytes = (const uint8_t*)vertices;
    // Hashes the raw bytes of the positions, so a change of height under the shape rebuilds the
    // geoset just as a move of the shape does.
    for (unsigned i = 0; i < count * (unsigned)sizeof(MathVec3); ++i) h = HashStep(h, bytes[i]);
    const uint32_t next = h ^ count;
    // A matching signature alone is not enough: without a geoset there is nothing to keep, so one
    // is built.
    if (next == *signature && *geoset) {
        *changed = 0;
        return;
    }
    *signature = next;
    HandleCloseIfValid(*geoset);
    *geoset = GrGeosetCreate(count, GR_FVF_POSITION, vertices, count, TrnGeoBuildIndices(count),
                             GR_GEOSET_ADOPT_INDICES);
    *changed = 1;
}

void TrnQueryGeoCircle(TrnTerrain* terrain, const MathCircle& circle, HGrGeoset* geoset, uint32_t* signature,
                       unsigned* changed) {
    ASSERT(terrain && terrain->type == TERRAIN_TYPE_CLIENT);
    GeoBuild g = {terrain, {true, circle, {}}, false};
    // Emptied here as well as in Collect, because a refused circle or one of radius 0 never
    // reaches Collect and would otherwise show the previous query's triangles.
    s_geoVertices.Trim(0);
    if (!Finite(circle.x) || !Finite(circle.y) || !Finite(circle.radius) || circle.radius < 0) {
        LogMsg(LOG_ERROR, "TrnQueryGeoCircle: circle (%g, %g) radius %g refused.", (double)circle.x,
               (double)circle.y, (double)circle.radius);
    } else if (circle.radius > 0) {
        Collect(&g, {circle.x - circle.radius, circle.y - circle.radius, circle.x + circle.radius,
                     circle.y + circle.radius});
    }
    TrnGeoFinish(s_geoVertices.Ptr(), s_geoVertices.Count(), geoset, signature, changed);
}

void TrnQueryGeoQuad(TrnTerrain* terrain, const MathVec2 points[4], HGrGeoset* geoset, uint32_t* signature,
                     unsigned* changed) {
    ASSERT(terrain && terrain->type == TERRAIN_TYPE_CLIENT);
    GeoBuild g = {terrain, {false, {}, {points[0], points[1], points[2], points[3]}}, false};
    s_geoVertices.Trim(0);
    bool finite = true;
    // Starts inside out, so the first corner sets all four bounds.
    MathRect box = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (unsigned i = 0; i < 4; ++i) {
        finite = finite && Finite(points[i].x) && Finite(points[i].y);
        box = {fminf(box.x0, points[i].x), fminf(box.y0, points[i].y), fmaxf(box.x1, points[i].x),
               fmaxf(box.y1, points[i].y)};
    }
    if (!finite)
        LogMsg(LOG_ERROR, "TrnQueryGeoQuad: a quadrilateral that is not finite refused.");
    else
        Collect(&g, box);
    // Also runs after a refusal: the empty array then removes the caller's old geoset.
    TrnGeoFinish(s_geoVertices.Ptr(), s_geoVertices.Count(), geoset, signature, changed);
}

const TArray<MathVec3>& TrnGeoVertices() {
    return s_geoVertices;
}

// The array lasts beyond each query, so its contents are given up here. References from
// TrnGeoVertices must not be relied on for their vertices afterwards.
void TrnGeoScratchRelease() {
    s_geoVertices.Clear();
}
