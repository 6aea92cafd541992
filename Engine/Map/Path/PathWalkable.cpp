// PathWalkable.cpp: slope classes, the flood, the border trace and its simplification, the shuffle.
#include "Engine/Map/Path/PathWalkable.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Random.h"
#include "Engine/Services/Grid.h"

#include <cmath>
#include <cstring>
#include <unordered_map>
#include <vector>

namespace {

// Heights grow downwards here, so a larger positive value lies deeper below the zero level.
constexpr float HIGH_GROUND = 40.0f;      // all corners further below the zero level than this: blocked
// Used twice: as the squared distance limit from a dropped point to its chord, and as the squared
// leg length in the corner pass of PathSimplifyLoop. A cell's diagonal is 96 * sqrt(2), about
// 135.8, and so just fits.
constexpr float CHORD_DIST_SQ = 18496.0f; // 136 units
constexpr float CHORD_DIST_SUM = 300.0f;
// Misses in a row; a good chord sets the count back to zero.
constexpr unsigned CHORD_MISSES = 7;

// Angles in radians between a triangle's normal and the vertical. Above steep a triangle is
// entered on condition, above blocked not at all; step is the angle difference the flood must stay
// below to enter a steep one.
struct Thresholds {
    float steep, blocked, step;
};

// In degrees: 30, 35 and 15 for modes 0 and 1; 40, 45 and 10 for the rest.
Thresholds ThresholdsOf(unsigned slopeMode) {
    if (slopeMode < 2) return {0.5235988f, 0.6108653f, 0.2617994f};
    return {0.69813174f, 0.7853982f, 0.17453294f};
}

// The normal need not have unit length: nz over the length is the cosine of the slope.
// MathFastRecipSqrt replaces r in place.
float SlopeAngle(float nx, float ny, float nz) {
    float r = nx * nx + ny * ny + nz * nz;
    MathFastRecipSqrt(&r);
    // Why: the approximate reciprocal can put a flat triangle's cosine a little above 1.
    return acosf(fminf(nz * r, 1.0f));
}

// The order of the tests matters. With flood set, a first corner at or below the zero level makes
// the triangle walkable before depth or slope is looked at. The first corner is NW for the
// north-west triangle and NE for the south-east one.
uint32_t ClassOf(const Thresholds& t, unsigned flood, float angle, float h0, float h1, float h2) {
    if (flood && h0 >= 0) return PATH_TRI_WALKABLE;
    // One corner at 40 or less is enough to leave the decision to the slope. An angle equal to a
    // threshold falls into the milder class.
    if ((h0 > HIGH_GROUND && h1 > HIGH_GROUND && h2 > HIGH_GROUND) || angle > t.blocked)
        return PATH_TRI_BLOCKED;
    if (angle > t.steep) return PATH_TRI_STEEP;
    return PATH_TRI_WALKABLE;
}

// Rows count southwards while y grows to the north, so the rectangle's low y comes from the last
// row.
MathRect GridRect(const PathFloodGrid& grid) {
    return {grid.west, grid.north - PATH_CELL * (float)grid.rows, grid.west + PATH_CELL * (float)grid.cols,
            grid.north};
}

unsigned ClampCell(float distance, unsigned count) {
    // Written as a negation so that NaN lands in cell 0 along with zero and negative distances.
    if (!(distance > 0)) return 0;
    const float cell = floorf(distance / PATH_CELL);
    // The comparison is done in float, before the cast, because a huge or infinite distance has no
    // unsigned value. With 96-unit cells, 200 gives cell 2. count must be at least 1.
    return cell >= (float)(count - 1) ? count - 1 : (unsigned)cell;
}

// The cell and the cells within two of it get PATH_TRI_NEAR; the cell itself becomes a walkable seed cell.
void MarkCell(PathFloodGrid* grid, unsigned col, unsigned row) {
    // The indices are unsigned, so the lower bound is tested before subtracting: column 1 gives 0,
    // not a wrapped value.
    const unsigned c0 = col >= 2 ? col - 2 : 0, r0 = row >= 2 ? row - 2 : 0;
    const unsigned c1 = col + 2 < grid->cols ? col + 2 : grid->cols - 1;
    const unsigned r1 = row + 2 < grid->rows ? row + 2 : grid->rows - 1;
    for (unsigned r = r0; r <= r1; ++r)
        for (unsigned c = c0; c <= c1; ++c) {
            grid->At(c, r, 0).flags |= PATH_TRI_NEAR;
            grid->At(c, r, 1).flags |= PATH_TRI_NEAR;
        }
    // An assignment, not an OR: it drops the slope class the cell had. The angle stays and still
    // counts when the flood steps from here to a steep neighbour. A later MarkCell nearby adds its
    // near flag and leaves the seed flag in place.
    grid->At(col, row, 0).flags = PATH_TRI_SEED | PATH_TRI_NEAR;
    grid->At(col, row, 1).flags = PATH_TRI_SEED | PATH_TRI_NEAR;
}

bool Finite(MathVec2 p) {
    return std::isfinite(p.x) && std::isfinite(p.y);
}

// Calls visit(col, row) for every cell the segment from a to b passes through.
template <typename F> void WalkCells(const PathFloodGrid& grid, MathVec2 a, MathVec2 b, F&& visit) {
    GridRayWalker walker;
    GridRayWalkerInit(&walker, GridRect(grid), grid.cols, grid.rows);
    // A segment of zero length is handled without the walker: it visits the one cell holding the
    // point, or none when the point is outside the rectangle.
    if (a.x == b.x && a.y == b.y) {
        const MathRect rect = GridRect(grid);
        if (a.x >= rect.x0 && a.x < rect.x1 && a.y >= rect.y0 && a.y < rect.y1)
            visit(ClampCell(a.x - grid.west, grid.cols), ClampCell(grid.north - a.y, grid.rows));
        return;
    }
    if (!GridRayWalkerBeginSegment(&walker, a, b)) return;
    do {
        // Cells outside the grid are skipped and the walk goes on; it stops early when visit
        // returns false.
        if (walker.cellX < grid.cols && walker.cellY < grid.rows && !visit(walker.cellX, walker.cellY))
            return;
    } while (GridRayWalkerNext(&walker));
}

// ---- Trace ----

// Edge types: east, west, north, south, north-east, south-west; steps in vertices, y to the south.
constexpr int EDGE_DX[6] = {1, -1, 0, 0, 1, -1};
constexpr int EDGE_DY[6] = {0, 0, -1, 1, -1, 1};
// For each edge type, the five ways on from its end, from the sharpest right turn to the sharpest
// left turn, without the way straight back. An edge to the east (0) tries south-west, south, east,
// north-east, north. The order must match the triangle order in Offset.
constexpr uint8_t NEXT_TYPES[6][5] = {{5, 3, 0, 4, 2}, {4, 2, 1, 5, 3}, {0, 4, 2, 1, 5},
                                      {1, 5, 3, 0, 4}, {3, 0, 4, 2, 1}, {2, 1, 5, 3, 0}};

// Ends are vertex indices, not positions. The edge runs so that its owner, a flooded triangle,
// lies on its right.
struct TraceEdge {
    uint32_t x0, y0, x1, y1;
    uint8_t type;
    bool removed;
    uint32_t owner; // triangle index
};

// The order of the ends counts: an edge and its reverse get different keys.
uint64_t EdgeKey(uint32_t x0, uint32_t y0, uint32_t x1, uint32_t y1) {
    return (uint64_t)x0 | (uint64_t)y0 << 16 | (uint64_t)x1 << 32 | (uint64_t)y1 << 48;
}

// Turns the flooded triangles of a grid into closed border loops. Collect must run once before
// Link, and Link uses the edges up by marking them removed, so each trace needs a new Tracer. The
// grid is held by reference and must outlive it.
class Tracer {
public:
    explicit Tracer(const PathFloodGrid& grid) : m_grid(grid), m_a((int64_t)grid.cols * 2) {}

    void Collect() {
        const unsigned cols = m_grid.cols, rows = m_grid.rows;
        // The outer ring is left out, which keeps the neighbour indices below inside the grid.
        for (unsigned r = 1; r + 1 < rows; ++r)
            for (unsigned c = 1; c + 1 < cols; ++c) {
                const uint32_t nw = (r * cols + c) * 2, se = nw + 1;
                if (Reached(nw)) {
                    // The neighbour here is the south-east triangle of the cell above. With 10
                    // columns (m_a = 20), cell (3, 2) has nw = 46, and 46 - 20 + 1 = 27 is the
                    // south-east triangle of cell (3, 1).
                    if (!Reached(nw - (uint32_t)m_a + 1)) Add(c, r, 0, nw);
                    if (!Reached(se)) Add(c + 1, r, 5, nw);
                    if (!Reached(nw - 1)) Add(c, r + 1, 2, nw);
                }
                if (Reached(se)) {
                    // The neighbour is the north-west triangle of the cell below: in the same
                    // grid, 47 + 20 - 1 = 66, the first triangle of cell (3, 3).
                    if (!Reached(se + (uint32_t)m_a - 1)) Add(c + 1, r + 1, 1, se);
                    if (!Reached(se + 1)) Add(c + 1, r, 3, se);
                    if (!Reached(nw)) Add(c, r + 1, 4, se);
                }
            }
    }

    // Links the edges into loops in insertion order of their first edge.
    bool Link(const PathFloodGrid& grid, TArray<PathLoopPoint>* out) {
        TArray<PathLoopPoint> loop;
        for (unsigned first = 0; first < m_edges.size(); ++first) {
            if (m_edges[first].removed) continue;
            loop.Clear();
            TraceEdge* edge = Remove(first);
            // Each point carries the flags of the triangle that owns its edge; GoodChord reads the
            // near flag from them.
            loop.Add({Position(edge->x0, edge->y0), m_grid.tris[edge->owner].flags});
            for (;;) {
                loop.Add({Position(edge->x1, edge->y1), m_grid.tris[edge->owner].flags});
                int chosen = -1;
                // Turns around the end vertex through the triangles that meet there, starting at
                // the owner, and takes the edge before the first one that is not flooded. Where
                // two flooded areas touch at one vertex, this keeps the trace on its own area.
                for (unsigned i = 0; i < 5 && chosen < 0; ++i) {
                    const int64_t test = (int64_t)edge->owner + Offset(edge->type, i + 1);
                    if (test < 0 || test >= (int64_t)m_grid.tris.Count() || !Reached((uint32_t)test)) {
                        chosen = NEXT_TYPES[edge->type][i];
                    }
                }
                if (chosen < 0) {
                    LogMsg(LOG_ERROR, "PathFloodTerrain: No adjacent edge at vertex (%u, %u)", edge->x1,
                           edge->y1);
                    return false;
                }
                const uint32_t x0 = edge->x1, y0 = edge->y1;
                const uint32_t x1 = (uint32_t)((int64_t)x0 + EDGE_DX[chosen]);
                const uint32_t y1 = (uint32_t)((int64_t)y0 + EDGE_DY[chosen]);
                const TraceEdge& start = m_edges[first];
                // Compares the whole edge, not just the vertex, since a loop may pass its start
                // vertex more than once. The end point added last repeats the first point, so the
                // loop is stored closed.
                if (x0 == start.x0 && y0 == start.y0 && x1 == start.x1 && y1 == start.y1) break;
                const auto found = m_table.find(EdgeKey(x0, y0, x1, y1));
                if (found == m_table.end() || m_edges[found->second].removed) {
                    LogMsg(LOG_ERROR, "PathFloodTerrain: no traced edge from (%u, %u) to (%u, %u)", x0, y0,
                           x1, y1);
                    return false;
                }
                edge = Remove(found->second);
            }
            // Simplifies in place. A triangle takes four points with the closing one, hence the
            // minimum of 4.
            const unsigned kept = PathSimplifyLoop(grid, loop.Ptr(), loop.Count());
            if (kept >= 4) {
                out->Add(loop.Ptr(), kept);
                // The marker keeps PathLoopsToSegments from joining the end of one loop to the
                // start of the next.
                out->Add({{0, 0}, PATH_LOOP_END});
            }
        }
        return true;
    }

private:
    // The triangle offsets from the current owner: candidate i's edge belongs to the triangle at entry i
    // and is taken when the triangle at entry i + 1 is not flooded.
    int64_t Offset(unsigned type, unsigned i) const {
        // The six triangles around the edge's end vertex, in turning order. For an edge to the
        // east with owner 46 and a = 20 they are 46, 47, 48, 29, 28 and 27; the last lies across
        // the edge itself.
        const int64_t a = m_a;
        switch (type) {
        case 0: {
            const int64_t o[6] = {0, 1, 2, 3 - a, 2 - a, 1 - a};
            return o[i];
        }
        case 1: {
            const int64_t o[6] = {0, -1, -2, a - 3, a - 2, a - 1};
            return o[i];
        }
        case 2: {
            const int64_t o[6] = {0, 1 - a, -a, -a - 1, -2, -1};
            return o[i];
        }
        case 3: {
            const int64_t o[6] = {0, a - 1, a, a + 1, 2, 1};
            return o[i];
        }
        case 4: {
            const int64_t o[6] = {0, 1, 2 - a, 1 - a, -a, -1};
            return o[i];
        }
        default: {
            const int64_t o[6] = {0, -1, a - 2, a - 1, a, 1};
            return o[i];
        }
        }
    }
    bool Reached(uint32_t tri) const { return (m_grid.tris[tri].flags & PATH_TRI_REACHED) != 0; }
    void Add(unsigned x0, unsigned y0, uint8_t type, uint32_t owner) {
        const uint32_t x1 = (uint32_t)((int)x0 + EDGE_DX[type]), y1 = (uint32_t)((int)y0 + EDGE_DY[type]);
        m_table.emplace(EdgeKey(x0, y0, x1, y1), (uint32_t)m_edges.size());
        m_edges.push_back({x0, y0, x1, y1, type, false, owner});
    }
    TraceEdge* Remove(unsigned index) {
        m_edges[index].removed = true;
        // The edge is flagged, not erased, so the indices in m_table stay valid. The pointer holds
        // as long as no edge is added, and Link adds none.
        return &m_edges[index];
    }
    MathVec2 Position(uint32_t x, uint32_t y) const {
        return {(float)x * PATH_CELL + m_grid.west, m_grid.north - (float)y * PATH_CELL};
    }

    const PathFloodGrid& m_grid;
    const int64_t m_a;              // triangles per row
    std::vector<TraceEdge> m_edges; // in insertion order
    // Edge key to index in m_edges.
    std::unordered_map<uint64_t, uint32_t> m_table;
};

// ---- Simplification ----

float SegmentCross(MathVec2 r, MathVec2 s, MathVec2 p) {
    // Positive when p lies to the left of the line from r to s, zero when it is on it.
    return (p.y - r.y) * (s.x - r.x) - (p.x - r.x) * (s.y - r.y);
}

bool CrossesSeedCell(const PathFloodGrid& grid, MathVec2 a, MathVec2 b) {
    bool crosses = false;
    WalkCells(grid, a, b, [&](unsigned col, unsigned row) {
        // One seed triangle in the cell is enough, and returning false then ends the walk.
        crosses = ((grid.At(col, row, 0).flags | grid.At(col, row, 1).flags) & PATH_TRI_SEED) != 0;
        return !crosses;
    });
    return crosses;
}

// Tells whether the points between r and s can be replaced by the straight line from r to s.
bool GoodChord(const PathFloodGrid& grid, const PathLoopPoint* points, unsigned r, unsigned s) {
    const MathVec2 a = points[r].pos, b = points[s].pos;
    const MathVec2 d = {b.x - a.x, b.y - a.y};
    float recip = d.x * d.x + d.y * d.y;
    // When both ends coincide, as when a chord spans a whole closed loop, recip stays 0 and
    // distances are measured to a.
    if (recip > 0) MathFastRecip(&recip);
    float sum = 0;
    bool nearSeed = false;
    for (unsigned i = r + 1; i < s; ++i) {
        const MathVec2 p = points[i].pos;
        // Flooded ground is on the right of the loop, so dropped points must lie left of the chord
        // or on it. The shortcut then cuts into the flooded side and does not reach out over
        // ground the flood was refused.
        if (SegmentCross(a, b, p) < 0) return false;
        float t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) * recip;
        // Clamping measures to the segment, not to the endless line through it.
        t = t < 0 ? 0 : (t > 1 ? 1 : t);
        const float ex = p.x - (a.x + t * d.x), ey = p.y - (a.y + t * d.y);
        const float distSq = ex * ex + ey * ey;
        if (distSq > CHORD_DIST_SQ) return false;
        sum += sqrtf(distSq);
        // Limits the total as well: three points 110 units off each pass the single limit, but
        // their sum of 330 fails.
        if (sum > CHORD_DIST_SUM) return false;
        nearSeed |= (points[i].flags & PATH_TRI_NEAR) != 0;
    }
    // The cell walk is needed just when a dropped point was near a seed cell; a chord through a
    // seed cell would cut into the ground around a seed or portal.
    return !nearSeed || !CrossesSeedCell(grid, a, b);
}

bool Same(MathVec2 a, MathVec2 b) {
    return a.x == b.x && a.y == b.y;
}

} // namespace

unsigned PathFloodGridBuild(const PathFloodInput& input, PathFloodGrid* grid) {
    const unsigned X = input.samplesX, Y = input.samplesY;
    if (X < 2 || Y < 2 || !input.heights || X > 0x10000 || Y > 0x10000 || !Finite(input.corner)) {
        LogMsg(LOG_ERROR, "PathFloodGridBuild: no usable height grid (%u x %u samples)", X, Y);
        return 0;
    }
    const Thresholds t = ThresholdsOf(input.slopeMode);
    // X samples span X - 1 cells. One more column repeats the last cell and the blocked ring adds
    // one on each side: 3 samples give cells 1 and 2, the copy in 3, the ring in 0 and 4.
    grid->cols = X + 2;
    grid->rows = Y + 2;
    // Moved out by one cell so that cell (1, 1) starts at the input corner.
    grid->west = input.corner.x - PATH_CELL;
    grid->north = input.corner.y + PATH_CELL;
    grid->steepStep = t.step;
    grid->tris.Clear();
    grid->tris.SetCount(grid->cols * grid->rows * 2);
    memset(grid->tris.Ptr(), 0, grid->tris.Bytes());

    const float* h = input.heights;
    for (unsigned r = 1; r < Y; ++r)
        for (unsigned c = 1; c < X; ++c) {
            const float hNW = h[(r - 1) * X + c - 1], hNE = h[(r - 1) * X + c];
            const float hSW = h[r * X + c - 1], hSE = h[r * X + c];
            // Corners 96 apart, y to the north: NW (0, 0), NE (96, 0), SW (0, -96), SE (96, -96).
            // North-west triangle: (SW - NW) x (NE - NW); south-east: (SW - NE) x (SE - NE).
            const float a0 =
                SlopeAngle(-PATH_CELL * (hNE - hNW), PATH_CELL * (hSW - hNW), PATH_CELL * PATH_CELL);
            const float a1 = SlopeAngle(PATH_CELL * (hSW - hNE) - PATH_CELL * (hSE - hNE),
                                        PATH_CELL * (hSE - hNE), PATH_CELL * PATH_CELL);
            // Example: NE 60 units off the other two corners gives a slope of about 32 degrees,
            // which is steep in slope mode 0 and walkable in mode 2, unless the depth or flood
            // test decides first.
            grid->At(c, r, 0) = {a0, ClassOf(t, input.flood, a0, hNW, hNE, hSW)};
            grid->At(c, r, 1) = {a1, ClassOf(t, input.flood, a1, hNE, hSE, hSW)};
        }
    // Columns are copied before rows, so the row copy also fills the corner cell (X, Y).
    for (unsigned r = 1; r < Y; ++r)
        for (unsigned se = 0; se < 2; ++se) grid->At(X, r, se) = grid->At(X - 1, r, se);
    for (unsigned c = 0; c < grid->cols; ++c)
        for (unsigned se = 0; se < 2; ++se) grid->At(c, Y, se) = grid->At(c, Y - 1, se);

    unsigned pointCount = input.portalPointCount;
    if (pointCount % 2) {
        LogMsg(LOG_ERROR, "PathFloodGridBuild: odd count of portal points (%u): the last is dropped",
               pointCount);
        --pointCount;
    }
    for (unsigned i = 0; i < pointCount; i += 2) {
        const MathVec2 a = input.portalPoints[i], b = input.portalPoints[i + 1];
        if (!Finite(a) || !Finite(b)) {
            LogMsg(LOG_ERROR, "PathFloodGridBuild: portal line %u is not finite", i / 2);
            continue;
        }
        WalkCells(*grid, a, b, [&](unsigned col, unsigned row) {
            MarkCell(grid, col, row);
            return true;
        });
    }
    for (unsigned i = 0; i < input.seedCount; ++i) {
        const MathVec2 s = input.seeds[i];
        // A seed outside the grid is clamped to an edge cell, which the border below blocks again.
        MarkCell(grid, ClampCell(s.x - grid->west, grid->cols), ClampCell(grid->north - s.y, grid->rows));
    }

    // The ring is written last so that it overrides the copies and the marks of portals and seeds.
    // The flood and the trace rely on it to stay within the grid.
    const PathFloodTri border = {(float)M_PI_2, PATH_TRI_BLOCKED};
    for (unsigned c = 0; c < grid->cols; ++c)
        for (unsigned se = 0; se < 2; ++se) grid->At(c, 0, se) = grid->At(c, grid->rows - 1, se) = border;
    for (unsigned r = 0; r < grid->rows; ++r)
        for (unsigned se = 0; se < 2; ++se) grid->At(0, r, se) = grid->At(grid->cols - 1, r, se) = border;
    return 1;
}

// Breadth-first flood over triangles sharing an edge. Reached flags from earlier calls on the same
// grid stay, so a seed in an already flooded triangle changes nothing.
void PathFloodFrom(PathFloodGrid* grid, MathVec2 seed) {
    ASSERT(grid->cols >= 2 && grid->rows >= 2);
    const float dx = seed.x - grid->west, dy = grid->north - seed.y;
    const unsigned col = ClampCell(dx, grid->cols), row = ClampCell(dy, grid->rows);
    float fx = dx / PATH_CELL - (float)col, fy = dy / PATH_CELL - (float)row;
    if (!std::isfinite(fx)) fx = 0;
    if (!std::isfinite(fy)) fy = 0;
    // The cell is split from its north-east to its south-west corner, where fx + fy is 1. With fy
    // counted southwards, (0.7, 0.6) is in the south-east triangle; a point on the diagonal goes
    // to the north-west one.
    const uint32_t start = (row * grid->cols + col) * 2 + (fx + fy > 1 ? 1 : 0);
    if ((grid->tris[start].flags & PATH_TRI_CLASS) == PATH_TRI_BLOCKED) return;

    const int64_t a = (int64_t)grid->cols * 2;
    std::vector<uint32_t> queue = {start};
    // Walks by index because push_back can move the queue's storage.
    for (size_t head = 0; head < queue.size(); ++head) {
        const uint32_t tri = queue[head];
        PathFloodTri& cur = grid->tris[tri];
        // A triangle can be queued by several neighbours before its turn comes.
        if (cur.flags & PATH_TRI_REACHED) continue;
        cur.flags |= PATH_TRI_REACHED;
        // Why: walkable triangles never lie on the blocked border ring, so their neighbours are in the grid.
        const int64_t next[3] = {tri & 1 ? tri - 1 : tri + 1, tri & 1 ? tri + 1 : tri - 1,
                                 tri & 1 ? tri + a - 1 : tri - a + 1};
        for (int64_t n : next) {
            ASSERT(n >= 0 && n < (int64_t)grid->tris.Count());
            const PathFloodTri& other = grid->tris[(uint32_t)n];
            const uint32_t cls = other.flags & PATH_TRI_CLASS;
            if (cls == PATH_TRI_BLOCKED || (other.flags & PATH_TRI_REACHED)) continue;
            // The angle is compared with the triangle the flood comes from, so a steep one refused
            // from one side may be entered from another. In mode 0, going from 28 to 34 degrees
            // passes and from 5 to 33 does not.
            if (cls == PATH_TRI_STEEP && !(fabsf(other.angle - cur.angle) < grid->steepStep)) continue;
            queue.push_back((uint32_t)n);
        }
    }
}

// Appends to loops. On failure the loops finished before the error are still in it.
unsigned PathFloodTrace(const PathFloodGrid& grid, TArray<PathLoopPoint>* loops) {
    Tracer tracer(grid);
    tracer.Collect();
    return tracer.Link(grid, loops) ? 1 : 0;
}

// Expects a closed loop whose last point repeats the first. It first replaces runs of points by
// long chords, then flattens sharp corners, and writes the result back over points. Returns the
// new count, closing point included, or 0 when too little is left.
unsigned PathSimplifyLoop(const PathFloodGrid& grid, PathLoopPoint* points, unsigned count) {
    if (count < 3) return 0;
    std::vector<PathLoopPoint> kept = {points[0]};
    unsigned r = 0;
    while (r + 1 < count) {
        // The next point is the fallback, so each round moves forward by at least one point.
        unsigned next = r + 1, misses = 0;
        // Goes on past failed chords, as a farther one may fit again; the farthest good one before
        // seven misses in a row wins.
        for (unsigned s = r + 2; s < count && misses < CHORD_MISSES; ++s) {
            if (GoodChord(grid, points, r, s)) {
                next = s;
                misses = 0;
            } else {
                ++misses;
            }
        }
        const PathLoopPoint& p = points[next];
        r = next;
        if (Same(p.pos, kept.back().pos)) continue;
        if (kept.size() >= 2) {
            const MathVec2 a = kept[kept.size() - 2].pos, b = kept.back().pos;
            // Zero means the last two kept points and p are in line, so the middle one is
            // replaced.
            if ((b.x - a.x) * (p.pos.y - a.y) - (b.y - a.y) * (p.pos.x - a.x) == 0) {
                kept.back() = p;
                // A point folding back onto the one before: both go.
                if (Same(p.pos, a)) kept.pop_back();
                continue;
            }
        }
        kept.push_back(p);
    }

    const unsigned m = (unsigned)kept.size();
    if (m >= 4) {
        for (unsigned q = 1; q + 1 < m; ++q) {
            // The last point repeats the first, so the corner before it takes kept[0] as its
            // successor. An earlier corner may already have been moved, and its new position is
            // used.
            const MathVec2 p = kept[q - 1].pos, c = kept[q].pos, s = kept[q + 2 < m ? q + 1 : 0].pos;
            const MathVec2 a = {p.x - c.x, p.y - c.y}, b = {s.x - c.x, s.y - c.y};
            const float dot = a.x * b.x + a.y * b.y;
            // Skips corners of 90 degrees or more, and also rules out a zero-length leg, which the
            // divisions below could not take.
            if (!(dot > 0)) continue;
            const float aa = a.x * a.x + a.y * a.y, bb = b.x * b.x + b.y * b.y;
            const float cosSq = dot * dot / (aa * bb);
            // Picks corners under 30 degrees, or up to 45 degrees when one leg is at most 136
            // units. The bound just below 0.5 lets an exact 45 degrees through.
            if (!(cosSq > 0.75f || (cosSq > 0.49999997f && (aa <= CHORD_DIST_SQ || bb <= CHORD_DIST_SQ))))
                continue;
            // Moves the corner to the foot of the shorter leg's far end on the longer leg, which
            // removes the spike. With legs (96, 96) and (288, 0) from the corner, dot / bb is
            // 27648 / 82944, so it moves by (96, 0).
            MathVec2 moved = aa <= bb ? MathVec2{c.x + b.x * (dot / bb), c.y + b.y * (dot / bb)}
                                      : MathVec2{c.x + a.x * (dot / aa), c.y + a.y * (dot / aa)};
            kept[q].pos = {roundf(moved.x), roundf(moved.y)};
        }
    }
    unsigned n = 0;
    // Moving and rounding can make neighbours coincide; they are merged here, since a segment of
    // zero length would trip the assert in PathLoopsToSegments.
    for (unsigned i = 0; i < m; ++i)
        if (!n || !Same(kept[i].pos, points[n - 1].pos)) points[n++] = kept[i];
    return n >= 4 ? n : 0;
}

void PathLoopsToSegments(const TArray<PathLoopPoint>& loops, TArray<PathSegment>* segments) {
    for (unsigned i = 0; i + 1 < loops.Count(); ++i) {
        const PathLoopPoint& a = loops[i];
        const PathLoopPoint& b = loops[i + 1];
        if ((a.flags & PATH_LOOP_END) || (b.flags & PATH_LOOP_END)) continue;
        PathDPoint s = {a.pos.x, a.pos.y}, e = {b.pos.x, b.pos.y};
        // Puts the end with the larger y first, or the larger x when y is equal, so the direction
        // of the loop is not kept.
        if (e.y > s.y || (e.y == s.y && e.x >= s.x)) std::swap(s, e);
        ASSERT(e.x != s.x || e.y != s.y);
        segments->Add({s, e, {e.x - s.x, e.y - s.y}, 0, -1});
    }
}

void PathShuffleSegments(TArray<PathSegment>* segments) {
    const unsigned n = segments->Count();
    CRandom random;
    // The fixed seed makes the order repeatable for the same input.
    random.Initialize(0);
    // An empty array skips the loop, so the modulo by n does not see zero.
    for (unsigned k = n; k >= 1; --k) {
        const unsigned v = random.GetUnsigned() % n;
        std::swap((*segments)[k - 1], (*segments)[v]);
    }
}

unsigned PathFloodTerrain(const PathFloodInput& input, TArray<PathSegment>* segments) {
    PathFloodGrid grid;
    if (!PathFloodGridBuild(input, &grid)) return 0;
    // Lets a failed trace take back what this call added while keeping the caller's earlier
    // segments.
    const unsigned before = segments->Count();
    TArray<PathLoopPoint> loops;
    for (unsigned i = 0; i < input.seedCount; ++i) {
        PathFloodFrom(&grid, input.seeds[i]);
        loops.Clear();
        if (!PathFloodTrace(grid, &loops)) {
            segments->Trim(before);
            return 0;
        }
        PathLoopsToSegments(loops, segments);
    }
    // Shuffles the whole array, including segments that were in it before the call.
    PathShuffleSegments(segments);
    return 1;
}
