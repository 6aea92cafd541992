// TrnQuery.cpp: the terrain's small queries: the drawn profile along a line, ray and segment crossings, the
// size of its elements, conversions between world and vertex coordinates, the light map's full alpha at a
// point.
#include "Engine/Map/Terrain/TrnQuery.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Map/Terrain/TrnLight.h"

#include <cmath>

namespace {

// The walk and the queries convert between world units and cells with these. A cell is 96 world
// units and a chunk is 32 cells, so a chunk spans 3072 units each way.
constexpr float CELL_WORLD = (float)XY_DIST;
constexpr float CHUNK_WORLD = CELL_WORLD * CHUNK_SIZE;
// Longest reach of a ray in TrnQueryIntersect, counted in lengths of its direction vector; a
// longer or infinite request is cut to it.
constexpr float TRN_INTERSECT_LIMIT = 40000.0f;
// Upper bound on the LineStep calls spent in one chunk, so the walk ends even if rounding keeps it
// from getting through the triangles.
constexpr unsigned TRN_LINE_STEPS = 1000;

// Shared by the line queries of every terrain and refilled by each successful walk, so two line
// queries must not overlap.
TArray<MathVec3> s_linePoints;

// Where the walk stands inside a chunk: grid coordinates (cells) within the chunk.
struct LineSpot {
    // box indexes the chunk's quadtree, where 0 is the whole chunk and the children of b are 4b +
    // 1 to 4b + 4. node indexes the binary triangle tree of that box, whose roots are 0 and 1 and
    // where n splits into 2n + 2 and 2n + 3.
    unsigned box, node;
};

float Cross(float ax, float ay, float bx, float by) {
    return ax * by - ay * bx;
}

// (u, v) in cells from the chunk's top-left corner inside the triangle of grid points a, b, c (borders
// included, with a small allowance for rounding).
bool InsideTri(TrnPoint8 a, TrnPoint8 b, TrnPoint8 c, float u, float v) {
    constexpr float EPS = 1e-4f;
    // Each cross product tells on which side of one edge the point lies. Equal signs mean inside,
    // and accepting both signs makes the winding irrelevant. For (0,0), (32,0), (0,32) and the
    // point (8,8) the three values are 256, 512 and 256, so it is inside.
    const float s0 = Cross((float)(b.x - a.x), (float)(b.y - a.y), u - a.x, v - a.y);
    const float s1 = Cross((float)(c.x - b.x), (float)(c.y - b.y), u - b.x, v - b.y);
    const float s2 = Cross((float)(a.x - c.x), (float)(a.y - c.y), u - c.x, v - c.y);
    return (s0 <= EPS && s1 <= EPS && s2 <= EPS) || (s0 >= -EPS && s1 >= -EPS && s2 >= -EPS);
}

bool InsideNode(unsigned box, unsigned node, float u, float v) {
    return InsideTri(TrnTreeNodeCorner(box, node, 0), TrnTreeNodeCorner(box, node, 1),
                     TrnTreeNodeCorner(box, node, 2), u, v);
}

// The drawn leaf box and triangle holding (u, v) (cells, each clamped to 0..32).
LineSpot LineLocate(const TrnBoxMap& boxes, float u, float v) {
    const TrnBoxTables& t = TrnTables();
    // The clamp guarantees a leaf for a point that rounding puts just outside the chunk, since the
    // root box then always contains it.
    u = fminf(fmaxf(u, 0), (float)CHUNK_SIZE);
    v = fminf(fmaxf(v, 0), (float)CHUNK_SIZE);
    unsigned box = 0;
    while (box < TRN_SPLIT_BOX_COUNT && TrnBoxMapIsSplit(boxes, box)) {
        // The first child is the fallback should rounding leave the point in none of the four. The
        // tests include the borders, so a point on a shared border goes to the lowest-numbered
        // child that touches it.
        unsigned next = 4 * box + 1;
        for (unsigned k = 1; k <= 4; ++k) {
            const unsigned child = 4 * box + k;
            const float ox = t.boxOrigin[child].x, oy = t.boxOrigin[child].y, s = t.boxSize[child];
            if (u >= ox && u <= ox + s && v >= oy && v <= oy + s) {
                next = child;
                break;
            }
        }
        box = next;
    }
    const TrnTriMap tri(boxes, box);
    // Only one half is tested at each level, and a miss means the other half. The descent
    // therefore always reaches a leaf, even for a point on or slightly past a border.
    unsigned node = InsideNode(box, 0, u, v) ? 0 : 1;
    while (!TrnTreeNodeIsLeaf(tri, node))
        node = InsideNode(box, 2 * node + 2, u, v) ? 2 * node + 2 : 2 * node + 3;
    return {box, node};
}

// Segment pos + t r against the edge start + s e: 1 with both parameters in [0, 1]. An edge the segment
// runs along counts where the segment leaves it.
bool LineEdgeIntersect(MathVec2 pos, MathVec2 r, MathVec2 start, MathVec2 e, float* s, float* t) {
    const MathVec2 w = {start.x - pos.x, start.y - pos.y};
    // Zero means that the two are parallel or that r has no length. Otherwise both parameters
    // follow from Cramer's rule, and s and t are written even when the crossing lies outside the
    // range.
    const float den = Cross(r.x, r.y, e.x, e.y);
    if (den != 0) {
        *t = Cross(w.x, w.y, e.x, e.y) / den;
        *s = Cross(w.x, w.y, r.x, r.y) / den;
        return *t >= 0 && *t <= 1 && *s >= 0 && *s <= 1;
    }
    // The edge is measured along its longer axis, so the divisions below never use its smaller
    // component. Only an edge without length would fail the assert.
    const bool alongX = fabsf(e.x) >= fabsf(e.y);
    const float eMain = alongX ? e.x : e.y;
    ASSERT(eMain != 0);
    // On the edge's line: the other axis agrees within a small distance.
    const float off = alongX ? pos.y - (start.y + e.y * ((pos.x - start.x) / e.x))
                             : pos.x - (start.x + e.x * ((pos.y - start.y) / e.y));
    if (fabsf(off) > 1e-4f) return false;
    const float rMain = alongX ? r.x : r.y;
    // s0 and s1 place the segment's two ends on the edge. With an edge 96 long, a start at 24 and
    // r of 96, they are 0.25 and 1.25; the overlap ends at s = 1, which gives t = (1 - 0.25) / 1 =
    // 0.75.
    const float s0 = ((alongX ? pos.x - start.x : pos.y - start.y)) / eMain;
    const float s1 = s0 + rMain / eMain;
    const float lo = fmaxf(fminf(s0, s1), 0), hi = fminf(fmaxf(s0, s1), 1);
    if (lo > hi) return false;
    // The segment's last point on the edge.
    *s = s1 >= s0 ? hi : lo;
    *t = s1 == s0 ? 0 : fminf(fmaxf((*s - s0) / (s1 - s0), 0), 1);
    return true;
}

struct LineWalkState {
    // pos is a world position and rem the vector still to go from it, not an end point; LineStep
    // changes both together so that pos + rem stays the segment's end. left and top are the
    // chunk's top-left corner in world units.
    const TrnTerrain* terrain;
    const TrnChunk* chunk;
    float left, top;
    MathVec2 pos, rem;
    LineSpot spot;
};

// One step in the current triangle; true when the walk in this chunk is over.
bool LineStep(LineWalkState* w, TArray<MathVec3>* points) {
    const TrnBoxMap& boxes = *w->chunk->m_drawBoxes;
    MathVec3 corner[3];
    for (unsigned k = 0; k < 3; ++k)
        corner[k] =
            TrnChunkGridPoint(w->terrain, w->chunk->coord, TrnTreeNodeCorner(w->spot.box, w->spot.node, k));
    // Parameters of the first and last edge crossings. A start on an edge or a path through a
    // corner meets several edges, so the two can differ; the point recorded is the first, while
    // the walk moves on from the last.
    float tMin = INFINITY, tMax = -INFINITY;
    MathVec3 first = {};
    for (unsigned k = 0; k < 3; ++k) {
        const MathVec3& a = corner[k];
        const MathVec3& b = corner[(k + 1) % 3];
        const MathVec3 e = {b.x - a.x, b.y - a.y, b.z - a.z};
        float s, t;
        if (!LineEdgeIntersect(w->pos, w->rem, {a.x, a.y}, {e.x, e.y}, &s, &t)) continue;
        if (t < tMin) tMin = t, first = {a.x + s * e.x, a.y + s * e.y, a.z + s * e.z};
        if (t > tMax) tMax = t;
    }
    // Crossings have t of at least 0, so a negative tMax means that no edge was met.
    if (tMax < 0) {
        // The segment ends in this triangle: its end on the triangle's plane.
        MathPlane plane;
        MathPlaneFromPoints(&plane, corner[0], corner[1], corner[2]);
        const float x = w->pos.x + w->rem.x, y = w->pos.y + w->rem.y;
        // Solves the plane equation for z at the end point. A vertical plane has no single height
        // there, so the first corner's height is used.
        const float z = plane.nz != 0 ? -(plane.nx * x + plane.ny * y + plane.d) / plane.nz : corner[0].z;
        points->Add({x, y, z});
        w->pos = {x, y};
        w->rem = {0, 0};
        return true;
    }
    points->Add(first);
    // With rem (200, 0) and tMax 0.25, pos moves 50 units and rem becomes 150; the extra unit
    // below makes that 51 and 149.
    w->pos = {w->pos.x + tMax * w->rem.x, w->pos.y + tMax * w->rem.y};
    w->rem = {w->rem.x * (1 - tMax), w->rem.y * (1 - tMax)};
    // One unit further, so that the next step starts inside the next triangle.
    float lenSq = w->rem.x * w->rem.x + w->rem.y * w->rem.y;
    if (lenSq > 0) {
        // The step never exceeds what is left, so it cannot carry the walk past the segment's end.
        const float len = sqrtf(lenSq), step = fminf(1.0f, len);
        const MathVec2 unit = {w->rem.x / len, w->rem.y / len};
        w->pos = {w->pos.x + unit.x * step, w->pos.y + unit.y * step};
        w->rem = {w->rem.x - unit.x * step, w->rem.y - unit.y * step};
    }
    // World y grows upward while v counts cells down from the chunk's top, hence top minus y.
    const float u = (w->pos.x - w->left) / CELL_WORLD, v = (w->top - w->pos.y) / CELL_WORLD;
    // This must come before LineLocate, which clamps: a point already in the next chunk would be
    // taken for a border triangle of this one.
    if (u < 0 || u > (float)CHUNK_SIZE || v < 0 || v > (float)CHUNK_SIZE) return true;
    const LineSpot next = LineLocate(boxes, u, v);
    if (tMin >= 0 && (next.box != w->spot.box || next.node != w->spot.node)) {
        w->spot = next;
        return false;
    }
    // No new triangle was found, so repeating the step would gain nothing. The jump to the end
    // with an empty rem makes LineWalk leave this chunk.
    w->pos = {w->pos.x + w->rem.x, w->pos.y + w->rem.y};
    w->rem = {0, 0};
    return false;
}

unsigned LineWalk(TrnTerrain* terrain, MathVec2 start, MathVec2 end, TArray<MathVec3>* points) {
    GridRayWalker walker;
    GridRayWalkerInit(&walker, terrain->mapRect, terrain->gridDims.x, terrain->gridDims.y);
    // On failure points keeps what an earlier query left there, so the caller may read it only
    // when the result is 1.
    if (!GridRayWalkerBeginSegment(&walker, start, end)) return 0;
    points->Trim(0);
    float z;
    TrnQueryAltitudeDrawn(terrain, {walker.position.x, walker.position.y, 1}, &z);
    points->Add({walker.position.x, walker.position.y, z});
    const MathVec2 dir = walker.direction;
    do {
        const TrnDims coord = {walker.cellX, walker.cellY};
        ASSERT(coord.x < terrain->gridDims.x && coord.y < terrain->gridDims.y);
        const TrnChunk* chunk = TrnQuerySyncedChunk(terrain, coord);
        // In a do-while loop, continue still evaluates the condition, so the walker does advance.
        if (!chunk) continue; // no drawn ground here: the walk goes on in the next chunk
        // The state is rebuilt from the walker for each chunk; nothing of LineStep's position
        // carries over, and the walker alone decides which chunk follows.
        LineWalkState w = {terrain,
                           chunk,
                           terrain->mapRect.x0 + CHUNK_WORLD * (float)coord.x,
                           terrain->mapRect.y1 - CHUNK_WORLD * (float)coord.y,
                           walker.position,
                           {dir.x * walker.remaining, dir.y * walker.remaining},
                           {}};
        w.spot =
            LineLocate(*chunk->m_drawBoxes, (w.pos.x - w.left) / CELL_WORLD, (w.top - w.pos.y) / CELL_WORLD);
        for (unsigned loop = 0; loop < TRN_LINE_STEPS; ++loop) {
            // A remainder shorter than about 3.2 units (squared length below 10) is dropped rather
            // than walked.
            if (LineStep(&w, points) || w.rem.x * w.rem.x + w.rem.y * w.rem.y < 10) break;
        }
    } while (GridRayWalkerNext(&walker));
    return 1;
}

bool Finite3(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

// 1 when the point lies on the map and the alpha of its chunk's light map there is 255, sampled at 64 texels
// a chunk or the finest level the chunk has; 0 without a light map.
unsigned LightMapAlphaFull(TrnTerrain* terrain, MathVec2 point) {
    const MathRect& m = terrain->mapRect;
    // Written as a negated test so that a NaN coordinate, which fails every comparison, is turned
    // away before the conversion to unsigned.
    if (!(point.x >= m.x0 && point.x < m.x1 && point.y >= m.y0 && point.y < m.y1)) return 0;
    const float fx = (point.x - m.x0) / CHUNK_WORLD, fy = (m.y1 - point.y) / CHUNK_WORLD;
    unsigned cx = (unsigned)floorf(fx), cy = (unsigned)floorf(fy);
    // The bottom border y0 passes the test above but can give a row equal to gridDims.y; the clamp
    // puts it in the last row.
    cx = cx < terrain->gridDims.x ? cx : terrain->gridDims.x - 1;
    cy = cy < terrain->gridDims.y ? cy : terrain->gridDims.y - 1;
    unsigned level = 0;
    HGrTexture lightMap = TrnGetChunkLightMap(terrain, {cx * CHUNK_SIZE, cy * CHUNK_SIZE}, &level);
    if (!lightMap) return 0;
    const GrUv uv = {fx - floorf(fx), fy - floorf(fy)};
    // The mip level makes up for the light map's own level so that the two add up to 2: level 0
    // samples mip 2, level 1 samples mip 1, and coarser maps sample mip 0.
    const unsigned alpha = GrTextureSampleAlpha(lightMap, &uv, level < 2 ? 2 - level : 0);
    // The handle from TrnGetChunkLightMap is owned here and must be closed on each path that
    // received one.
    HandleClose(lightMap);
    return alpha == 255;
}

} // namespace

// Whatever the result, lineVertices ends with at least two points, so a caller can draw it without
// checking.
unsigned TrnQueryLine(TrnTerrain* terrain, MathVec2 start, MathVec2 end, TArray<MathVec3>* lineVertices) {
    ASSERT(terrain && terrain->type == TERRAIN_TYPE_CLIENT);
    ASSERT(lineVertices);
    unsigned result = 0;
    lineVertices->Clear();
    if (!std::isfinite(start.x) || !std::isfinite(start.y) || !std::isfinite(end.x) ||
        !std::isfinite(end.y)) {
        LogMsg(LOG_ERROR, "TrnQueryLine: a line that is not finite refused.");
    } else {
        result = LineWalk(terrain, start, end, &s_linePoints);
    }
    if (result) {
        const unsigned count = s_linePoints.Count();
        for (unsigned i = 0; i < count; ++i) {
            const MathVec3& p = s_linePoints[i];
            // A point within 0.1 of its successor on all three axes is dropped, so a run of close
            // points shrinks to its last one: x = 0, 0.05, 50 leaves 0.05 and 50. The final point
            // always stays, and a list of just two is not thinned.
            if (count > 2 && i + 1 < count) {
                const MathVec3& q = s_linePoints[i + 1];
                if (fabsf(p.x - q.x) <= 0.1f && fabsf(p.y - q.y) <= 0.1f && fabsf(p.z - q.z) <= 0.1f)
                    continue;
            }
            lineVertices->Add(p);
        }
    }
    // Falls back to the straight line at height 0. This also happens after a walk that gave one
    // point, in which case the result is still 1.
    if (lineVertices->Count() < 2) {
        lineVertices->Clear();
        lineVertices->Add({start.x, start.y, 0});
        lineVertices->Add({end.x, end.y, 0});
    }
    return result;
}

// distance holds the farthest reach on entry and the hit's distance on return; a miss leaves it
// unchanged. Both count in lengths of direction, so they are world units only for a unit vector.
unsigned TrnQueryIntersect(const TrnTerrain* terrain, const MathVec3& origin, const MathVec3& direction,
                           float* distance) {
    ASSERT(terrain && distance);
    if (!Finite3(origin) || !Finite3(direction) || std::isnan(*distance)) {
        LogMsg(LOG_ERROR, "TrnQueryIntersect: a ray that is not finite refused.");
        return 0;
    }
    // fminf would turn a NaN into the limit, which is why NaN is refused above, while infinity is
    // accepted and cut. An input of 50000 becomes 40000, and a hit at fraction 0.25 then returns
    // 10000.
    const float limit = fminf(*distance, TRN_INTERSECT_LIMIT);
    const MathVec3 end = {origin.x + limit * direction.x, origin.y + limit * direction.y,
                          origin.z + limit * direction.z};
    float fraction;
    if (!TrnSegmentIntersect(terrain, origin, end, 0, &fraction)) return 0;
    *distance = fraction * limit;
    return 1;
}

// Applies no reach limit, and the answer stays a fraction of the way from start to end, not a
// distance.
unsigned TrnQuerySegment(const TrnTerrain* terrain, const MathVec3& start, const MathVec3& end,
                         float* fraction) {
    return TrnSegmentIntersect(terrain, start, end, 0, fraction);
}

MathVec2 TrnQueryElementSize(unsigned element) {
    switch (element) {
    case 0:
        return {CHUNK_WORLD, CHUNK_WORLD};
    case 1:
        return {CELL_WORLD, CELL_WORLD};
    default:
        ASSERT_NO_CASE(element);
        return {0, 0};
    }
}

namespace {

// round(value / 96) of a value not below -48 (clipped into the map beforehand).
unsigned RoundCells(float value) {
    // An offset of 150 is 1.56 cells and gives 2.
    return MathRoundUnsigned(fmaxf(value / CELL_WORLD, -0.5f));
}

} // namespace

// Moves the rectangle so that its centre lies on the nearest vertex, keeping its size, then clips
// it to the map and returns the vertex range with exclusive ends. dims and centre are optional;
// they are filled even when the rectangle misses the map, but not when it is refused.
unsigned TrnQueryRect(const TrnTerrain* terrain, const MathRect& worldRect, unsigned alignment,
                      TrnRect* vertexRect, TrnDims* centre, TrnDims* dims) {
    ASSERT(terrain);
    ASSERT(vertexRect);
    // The masks below round correctly only for a power of two.
    ASSERT(alignment && (alignment & (alignment - 1)) == 0);
    // The 1e9 bound keeps the rounded cell numbers, about ten million at most, well within 32
    // bits.
    if (!std::isfinite(worldRect.x0) || !std::isfinite(worldRect.y0) || !std::isfinite(worldRect.x1) ||
        !std::isfinite(worldRect.y1) || worldRect.x1 < worldRect.x0 || worldRect.y1 < worldRect.y0 ||
        fabsf(worldRect.x0) > 1e9f || fabsf(worldRect.y0) > 1e9f || fabsf(worldRect.x1) > 1e9f ||
        fabsf(worldRect.y1) > 1e9f) {
        LogMsg(LOG_ERROR, "TrnQueryRect: rectangle (%g, %g, %g, %g) refused.", (double)worldRect.x0,
               (double)worldRect.y0, (double)worldRect.x1, (double)worldRect.y1);
        *vertexRect = {0, 0, 0, 0};
        return 0;
    }
    const MathRect& m = terrain->mapRect;
    const float hx = (worldRect.x1 - worldRect.x0) / 2, hy = (worldRect.y1 - worldRect.y0) / 2;
    // For x from 4 to 196 the centre 100 snaps to 96 and hx is 96, so the range is 0 to 192 and
    // dims.x is 2 - 0 + 1 = 3 vertices. dims describes the size before clipping.
    const float u = CELL_WORLD * MathRoundF((worldRect.x0 + hx) / CELL_WORLD),
                w = CELL_WORLD * MathRoundF((worldRect.y0 + hy) / CELL_WORLD);
    if (dims)
        *dims = {(unsigned)(MathRound((u + hx) / CELL_WORLD) - MathRound((u - hx) / CELL_WORLD) + 1),
                 (unsigned)(MathRound((w + hy) / CELL_WORLD) - MathRound((w - hy) / CELL_WORLD) + 1)};
    if (centre) {
        const float cx = fminf(fmaxf(u, m.x0), m.x1), cy = fminf(fmaxf(w, m.y0), m.y1);
        *centre = {RoundCells(cx - m.x0), RoundCells(m.y1 - cy)};
    }
    const float left = fmaxf(u - hx, m.x0), right = fminf(u + hx, m.x1);
    const float bottom = fmaxf(w - hy, m.y0), top = fminf(w + hy, m.y1);
    if (left > right || bottom > top) {
        *vertexRect = {0, 0, 0, 0};
        return 0;
    }
    // Rows count down from y1, so the top edge gives the first row and the bottom edge the last.
    // The + 1 makes the ends exclusive.
    TrnRect r = {RoundCells(left - m.x0), RoundCells(m.y1 - top), RoundCells(right - m.x0) + 1,
                 RoundCells(m.y1 - bottom) + 1};
    if (alignment > 1) {
        const unsigned mask = alignment - 1;
        // Starts round down and ends round up, so with alignment 4 the range 3..9 becomes 0..12.
        // The cut to the terrain's dims comes last and may leave an end that is not a multiple.
        r.x0 &= ~mask, r.y0 &= ~mask;
        r.x1 = (r.x1 + mask) & ~mask, r.y1 = (r.y1 + mask) & ~mask;
        if (r.x1 > terrain->dims.x) r.x1 = terrain->dims.x;
        if (r.y1 > terrain->dims.y) r.y1 = terrain->dims.y;
    }
    *vertexRect = r;
    // The cut can empty the range: with 64 cells and alignment 4, a rectangle on the right border
    // alone starts at 64 and its end of 68 is cut to 64.
    return r.x0 < r.x1 && r.y0 < r.y1;
}

unsigned TrnQueryVertexAt(const TrnTerrain* terrain, MathVec2 point, TrnDims* coord) {
    ASSERT(terrain);
    ASSERT(coord);
    const float dx = point.x - terrain->mapRect.x0, dy = terrain->mapRect.y1 - point.y;
    const float half = CELL_WORLD / 2;
    // Each vertex owns the half cell around it, so points up to 48 units outside the map still
    // find a border vertex. The negated form also rejects NaN, and coord is left alone on failure.
    if (!(dx >= -half && dx < (float)terrain->dims.x * CELL_WORLD + half && dy >= -half &&
          dy < (float)terrain->dims.y * CELL_WORLD + half))
        return 0;
    *coord = {RoundCells(dx), RoundCells(dy)};
    return 1;
}

unsigned TrnGetTileAt(const TrnTerrain* terrain, MathVec2 point, unsigned* tile) {
    ASSERT(terrain);
    ASSERT(tile);
    const MathRect& m = terrain->mapRect;
    // The top border is included and the bottom one excluded because rows start at y1; x is the
    // other way round, from the left.
    if (!(point.x >= m.x0 && point.x < m.x1 && point.y > m.y0 && point.y <= m.y1)) return 0;
    // Truncates where the vertex lookup rounds: an offset of 150 lies in tile 1 but is nearest to
    // vertex 2.
    const unsigned x = (unsigned)((point.x - m.x0) / CELL_WORLD),
                   y = (unsigned)((m.y1 - point.y) / CELL_WORLD);
    // Just inside the far border, rounding in the division can reach dims, which would index past
    // the tile ids.
    if (x >= terrain->dims.x || y >= terrain->dims.y) return 0;
    *tile = terrain->mapMgr.tileIds.At(x, y);
    return 1;
}

uint32_t TrnGetTileFlags(const TrnTerrain* terrain, unsigned tile) {
    ASSERT(terrain);
    // Why: tile ids come from map data; one past the tables has no flags rather than ending the process.
    return tile < terrain->mapMgr.GetTileCount() ? terrain->mapMgr.tileTypes[tile] : 0;
}

const uint32_t* TrnGetTextureFlags(const TrnTerrain* terrain, unsigned* count) {
    ASSERT(terrain);
    ASSERT(count);
    return TrnMapGetTileTypes(terrain, count);
}

TrnRect TrnQueryVertexRectAll(TrnDims dims) {
    // A row of n cells has n + 1 vertices, and the ends are exclusive: 64 cells give 0..65.
    return {0, 0, dims.x + 1, dims.y + 1};
}

unsigned TrnQueryPointShadowed(TrnTerrain* terrain, MathVec2 point) {
    ASSERT(terrain);
    return LightMapAlphaFull(terrain, point);
}

unsigned TrnQueryFullLight(TrnTerrain* terrain, MathVec2 point) {
    ASSERT(terrain);
    return LightMapAlphaFull(terrain, point);
}

void TrnToggleOutlines(TrnTerrain* terrain) {
    ASSERT(terrain);
    terrain->showOutlines ^= 1;
}

void TrnQueryScratchRelease() {
    // Nothing is lost by this between queries, since LineWalk refills the array before it is read.
    s_linePoints.Clear();
    TrnGeoScratchRelease();
}
