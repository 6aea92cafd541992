// PathObstacle.cpp: the obstacle grid, built in two passes over the placements (count, then fill) so that a
// cell's circles stay in placement order and nothing is stored when the counts do not fit.
#include "Engine/Map/Path/PathObstacle.h"

#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathFormat.h"
#include "Engine/Services/Grid.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <span>
#include <vector>

namespace {

constexpr float kInvCell = 1.0f / PATH_OBSTACLE_CELL;
// A circle is listed in cells up to this far past its rim, so that PathObstacleFind, which looks
// only in the cells the mover's centre crosses, still meets it for mover radii up to 100. With x
// columns starting at 0, a circle at x = 1000 with radius 50 reaches 1150 and is listed in column
// 1 too, where a centre travelling at x = 1100 can touch it.
constexpr float kMargin = 100.0f;

struct CellRange {
    unsigned col0, col1, row0, row1; // half-open
};

// The cells that a placement's box (circle plus margin, clipped to rect) covers; false when it adds nothing.
bool PlacementCells(const MathRect& rect, const PathObstacleGrid& grid, const PathZonePlacement& p,
                    CellRange* range) {
    if (p.radius == 0) return false;
    // Non-finite values must go before the cell arithmetic, since they have no cell index to
    // convert to.
    if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.radius)) return false;
    if (p.radius < 0) {
        LogMsg(LOG_ERROR, "Obstacle at (%f, %f) has a negative radius %f; skipped", p.x, p.y, p.radius);
        return false;
    }
    const float reach = p.radius + kMargin;
    const float x0 = fmaxf(p.x - reach, rect.x0), x1 = fminf(p.x + reach, rect.x1);
    const float y0 = fmaxf(p.y - reach, rect.y0), y1 = fminf(p.y + reach, rect.y1);
    // Why: a box wholly off the map clips to an inverted rectangle; it touches no cell.
    if (!(x0 < x1 && y0 < y1)) return false;
    // Rows count downwards from rect.y1, so the box's upper edge gives the first row. With rect.y1
    // = 4096 and a box from y = 1900 to 2150, the quotients 1.90 and 2.14 give rows 1 and 2 (row0
    // = 1, row1 = 3).
    range->row0 = MathFloorUnsigned((rect.y1 - y1) * kInvCell);
    range->row1 = std::min(MathCeilUnsigned((rect.y1 - y0) * kInvCell), grid.cellsY);
    range->col0 = MathFloorUnsigned((x0 - rect.x0) * kInvCell);
    range->col1 = std::min(MathCeilUnsigned((x1 - rect.x0) * kInvCell), grid.cellsX);
    return true;
}

} // namespace

unsigned PathObstacleGridBuild(const MathRect& rect, unsigned count, const PathZonePlacement* placements,
                               PathObstacleGrid* grid) {
    ASSERT(!count || placements);
    const float width = (rect.x1 - rect.x0) * kInvCell, height = (rect.y1 - rect.y0) * kInvCell;
    // Written as a positive test so that a NaN in the rectangle fails it too. The limit also keeps
    // the product of the two dimensions within 32 bits: 65535 * 65535 is 4,294,836,225.
    if (!(width >= 0 && height >= 0 && width <= 65535 && height <= 65535)) {
        LogMsg(LOG_ERROR, "Obstacle grid: map rectangle (%f, %f, %f, %f) has no grid of 16-bit dimensions",
               rect.x0, rect.y0, rect.x1, rect.y1);
        return 0;
    }
    // Everything is built in a local and moved out at the end, which is what leaves the caller's
    // grid untouched on failure. Its dimensions must be set before PlacementCells clips against
    // them.
    PathObstacleGrid built;
    built.cellsX = MathCeilUnsigned(width);
    built.cellsY = MathCeilUnsigned(height);
    built.cells.SetCount(built.cellsX * built.cellsY);
    for (PathObstacleCell& cell : std::span(built.cells.Ptr(), built.cells.Count())) cell = {0, 0};

    // The ranges are kept from the counting pass so that the fill visits exactly the same cells
    // and each cell's share of the list comes out full.
    std::vector<CellRange> ranges(count);
    std::vector<bool> used(count);
    uint64_t total = 0;
    for (unsigned i = 0; i < count; ++i) {
        used[i] = PlacementCells(rect, built, placements[i], &ranges[i]);
        if (!used[i]) continue;
        const CellRange& r = ranges[i];
        for (unsigned row = r.row0; row < r.row1; ++row) {
            for (unsigned col = r.col0; col < r.col1; ++col) {
                PathObstacleCell& cell = built.cells[row * built.cellsX + col];
                if (++cell.count > PATH_OBSTACLE_CELL_MAX) {
                    LogMsg(LOG_ERROR, "Obstacle grid: more than %u circles in cell (%u, %u)",
                           PATH_OBSTACLE_CELL_MAX, col, row);
                    return 0;
                }
                // This counts entries, not circles: one circle covering four cells adds four.
                // Stopping here also bounds the work for huge circles.
                if (++total > PATH_OBSTACLE_TOTAL_MAX) {
                    LogMsg(LOG_ERROR, "Obstacle grid: more than %u circle entries", PATH_OBSTACLE_TOTAL_MAX);
                    return 0;
                }
            }
        }
    }

    // Running sums turn the counts into start offsets: counts 2, 0, 3 give first 0, 2, 2 and 5
    // entries in total. Each count then restarts at 0 to serve as the fill position and ends at
    // its old value.
    unsigned next = 0;
    for (PathObstacleCell& cell : std::span(built.cells.Ptr(), built.cells.Count())) {
        cell.first = next;
        next += cell.count;
        cell.count = 0;
    }
    built.circles.SetCount(next);
    for (unsigned i = 0; i < count; ++i) {
        if (!used[i]) continue;
        const CellRange& r = ranges[i];
        for (unsigned row = r.row0; row < r.row1; ++row) {
            for (unsigned col = r.col0; col < r.col1; ++col) {
                PathObstacleCell& cell = built.cells[row * built.cellsX + col];
                built.circles[cell.first + cell.count++] = {placements[i].x, placements[i].y,
                                                            placements[i].radius};
            }
        }
    }
    *grid = std::move(built);
    return 1;
}

unsigned PathObstacleContains(const PathObstacleGrid& grid, const MathRect& rect, MathVec2 point) {
    // The strict comparisons also turn away a NaN coordinate before it is used as an index.
    if (!(rect.x0 < point.x && point.x < rect.x1 && rect.y0 < point.y && point.y < rect.y1)) return 0;
    const float col = floorf((point.x - rect.x0) * kInvCell), row = floorf((rect.y1 - point.y) * kInvCell);
    // Compared as floats before the conversion, so that a quotient rounded up to the grid's edge,
    // or a grid without cells, never indexes the array.
    if (!(col < (float)grid.cellsX && row < (float)grid.cellsY)) return 0;
    // One cell is enough, because the build lists a circle in every cell its box touches. The
    // margin only widens the listing; the test below uses the true radius.
    const PathObstacleCell& cell = grid.cells[(unsigned)row * grid.cellsX + (unsigned)col];
    for (unsigned i = 0; i < cell.count; ++i) {
        const PathObstacleCircle& c = grid.circles[cell.first + i];
        const float dx = c.x - point.x, dy = c.y - point.y;
        if (c.radius * c.radius > dx * dx + dy * dy) return 1;
    }
    return 0;
}

float PathObstacleFind(const PathObstacleGrid& grid, const MathRect& rect, MathVec2 start, MathVec2 direction,
                       float radius, const MathRect& limit, MathVec2* center, float* obstacleRadius) {
    ASSERT(center && obstacleRadius);
    const float none = INFINITY;
    *center = {none, none};
    *obstacleRadius = 0;
    // A zero direction would make the divisor a below zero.
    if ((direction.x == 0 && direction.y == 0) || !grid.cellsX || !grid.cellsY) return none;

    // Why: the walker's cells must be the grid's 1,024-unit cells; spread over the map rectangle they would
    // be narrower wherever the map is not a whole number of cells, and the walk would visit the wrong ones.
    const MathRect cover = {rect.x0, rect.y1 - PATH_OBSTACLE_CELL * (float)grid.cellsY,
                            rect.x0 + PATH_OBSTACLE_CELL * (float)grid.cellsX, rect.y1};
    GridRayWalker walker;
    GridRayWalkerInit(&walker, cover, grid.cellsX, grid.cellsY);
    if (!GridRayWalkerBeginWindow(&walker, start, direction, limit)) return none;
    // The contact solves |e + t * direction| = reach, a quadratic in t with a as its leading term.
    // The direction needs no normalizing; t scales with its length.
    const float a = direction.x * direction.x + direction.y * direction.y;
    do {
        const PathObstacleCell& cell = grid.cells[walker.cellY * grid.cellsX + walker.cellX];
        float best = none;
        for (unsigned i = 0; i < cell.count; ++i) {
            const PathObstacleCircle& c = grid.circles[cell.first + i];
            const MathVec2 e = {start.x - c.x, start.y - c.y};
            const float b = e.x * direction.x + e.y * direction.y;
            // Heading away or sideways is no contact. This comes before the overlap test so that a
            // mover already inside an obstacle's reach can leave it.
            if (b >= 0) continue;
            const float reach = c.radius + radius;
            const float gap = e.x * e.x + e.y * e.y - reach * reach;
            // An overlap at the start cannot be beaten by another contact, so the search ends with
            // the first one listed.
            if (gap < 0) {
                *center = {c.x, c.y};
                *obstacleRadius = c.radius;
                return 0;
            }
            // Example: start (0, 0), direction (2, 0), mover radius 10, circle at (100, 0) with
            // radius 20. Then b = -200, gap = 9100, q = 40000 - 36400 = 3600 and t = (200 - 60) /
            // 4 = 35, which is 70 units of travel. A q of 0 is a mere graze and is passed over.
            const float q = b * b - a * gap;
            if (q <= 0) continue;
            const float t = (-b - sqrtf(q)) / a;
            // On equal t the circle listed earlier stays, which is placement order.
            if (t < 0 || !(t < best)) continue;
            best = t;
            *center = {c.x, c.y};
            *obstacleRadius = c.radius;
        }
        if (best < none) return best;
    } while (GridRayWalkerNext(&walker));
    return none;
}

void PathObstacleWrite(const PathObstacleGrid& grid, TArray<uint8_t>* out) {
    // Why: the build refuses grids that do not fit these widths.
    ASSERT(grid.cellsX <= 0xFFFF && grid.cellsY <= 0xFFFF && grid.circles.Count() <= PATH_OBSTACLE_TOTAL_MAX);
    const uint16_t head[3] = {(uint16_t)grid.cellsX, (uint16_t)grid.cellsY, (uint16_t)grid.circles.Count()};
    out->Add((const uint8_t*)head, sizeof(head));
    for (const PathObstacleCell& cell : std::span(grid.cells.Ptr(), grid.cells.Count())) {
        ASSERT(cell.count <= PATH_OBSTACLE_CELL_MAX);
        // The offset is stored low byte first: count 3 with first 564 becomes 3, 52, 2. An empty
        // last cell may have first equal to the circle count, which still fits 16 bits.
        const uint8_t record[3] = {(uint8_t)cell.count, (uint8_t)cell.first, (uint8_t)(cell.first >> 8)};
        out->Add(record, sizeof(record));
    }
    for (const PathObstacleCircle& c : std::span(grid.circles.Ptr(), grid.circles.Count())) {
        const float values[3] = {c.x, c.y, c.radius};
        out->Add((const uint8_t*)values, sizeof(values));
    }
}

unsigned PathObstacleRead(unsigned bytes, const uint8_t* data, PathObstacleGrid* grid) {
    if (bytes < 6) {
        LogMsg(LOG_ERROR, "Path data: obstacles chunk of %u bytes has no grid header", bytes);
        return 0;
    }
    uint16_t head[3];
    memcpy(head, data, sizeof(head));
    // 64-bit arithmetic, since the largest header counts would overflow 32 bits once multiplied by
    // the record size and could then pass the size check.
    const uint64_t cells = (uint64_t)head[0] * head[1];
    const uint64_t need =
        6 + cells * PATH_OBSTACLE_CELL_BYTES + (uint64_t)head[2] * PATH_OBSTACLE_CIRCLE_BYTES;
    // Checked before anything is allocated from the header's counts. Surplus bytes are accepted,
    // and the returned size tells the caller where the content ends.
    if (need > bytes) {
        LogMsg(LOG_ERROR, "Path data: obstacles chunk needs %llu bytes, has %u", (unsigned long long)need,
               bytes);
        return 0;
    }
    PathObstacleGrid read;
    read.cellsX = head[0];
    read.cellsY = head[1];
    read.cells.SetCount((unsigned)cells);
    const uint8_t* at = data + 6;
    for (unsigned i = 0; i < cells; ++i, at += PATH_OBSTACLE_CELL_BYTES) {
        const PathObstacleCell cell = {at[0], (uint32_t)(at[1] | at[2] << 8)};
        // PathObstacleContains and PathObstacleFind index circles without a check of their own and
        // rely on this one. With 10 circles, first 8 and count 3 is refused, while first 10 and
        // count 0 is a valid empty cell.
        if (cell.first + cell.count > head[2]) {
            LogMsg(LOG_ERROR, "Path data: obstacle cell %u lists circles %u to %u of %u", i, cell.first,
                   cell.first + cell.count, head[2]);
            return 0;
        }
        read.cells[i] = cell;
    }
    read.circles.SetCount(head[2]);
    if (head[2]) memcpy(read.circles.Ptr(), at, (size_t)head[2] * PATH_OBSTACLE_CIRCLE_BYTES);
    *grid = std::move(read);
    return (unsigned)need;
}
