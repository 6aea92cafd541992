// Grid.cpp: the block-grid iterator, the grid ray walker and the point set tests.
#include "Engine/Services/Grid.h"

#include <cmath>

// Finds cells in a grid stored as 32 x 32 blocks, steps a ray through a regular grid, and answers
// two questions about point sets. The two iterator entry points differ just in bytes per cell and
// share one helper. A walk starts with the Init call, then one of the two Begin variants, which
// fill in the ray and hand over to GridRayWalkerBegin; Next then moves one cell per call until it
// returns 0. Position, remaining distance, cell and edges live in the walker and must change
// together.
static void BeginIter(GridBlockIter* iter, unsigned x, unsigned y, unsigned cellBytes) {
    const GridBlocks* grid = iter->grid;
    ASSERT(grid && grid->blocks.Count());
    unsigned block = x / GRID_BLOCK_CELLS + (y / GRID_BLOCK_CELLS) * grid->blocksPerRow;
    if (block >= grid->blocks.Count()) {
        x = y = 0;
        block = 0;
    }
    iter->x = x;
    iter->y = y;
    iter->block = block;
    // The run stops at the rectangle's right side or the block's, whichever comes first: with x =
    // 40 and x1 = 100, 60 cells remain in the row but 24 in the block, so run is 24.
    const unsigned toRowEnd = iter->x1 > x ? iter->x1 - x : 0;
    const unsigned toBlockEnd = GRID_BLOCK_CELLS - x % GRID_BLOCK_CELLS;
    iter->run = toRowEnd < toBlockEnd ? toRowEnd : toBlockEnd;
    iter->cell = grid->blocks[block] + (y % GRID_BLOCK_CELLS) * GRID_BLOCK_CELLS * cellBytes +
                 (x % GRID_BLOCK_CELLS) * cellBytes;
    // An empty run leaves last equal to cell rather than one before it, so run has to be checked
    // before the cell is used.
    iter->last = iter->cell + (iter->run ? iter->run - 1 : 0) * cellBytes;
}

void GridBlockIterBegin(GridBlockIter* iter, unsigned x, unsigned y) {
    BeginIter(iter, x, y, 4);
}

void GridBlockIterBeginBytes(GridBlockIter* iter, unsigned x, unsigned y) {
    BeginIter(iter, x, y, 1);
}

void GridRayWalkerInit(GridRayWalker* walker, const MathRect& world, unsigned nx, unsigned ny) {
    *walker = {};
    walker->world = world;
    walker->nx = nx;
    walker->ny = ny;
    // nx and ny must not be 0, since both are divisors here.
    walker->cellSize = {(world.x1 - world.x0) / (float)nx, (world.y1 - world.y0) / (float)ny};
}

unsigned GridRayWalkerBeginSegment(GridRayWalker* walker, MathVec2 start, MathVec2 end) {
    const MathVec2 d = {end.x - start.x, end.y - start.y};
    const float length = sqrtf(d.x * d.x + d.y * d.y);
    // A segment of zero length gets a zero direction: Begin can still enter the cell under start,
    // and Next then returns 0.
    walker->direction = length > 0 ? MathVec2{d.x / length, d.y / length} : MathVec2{0, 0};
    walker->remaining = length;
    walker->position = start;
    walker->window = 0;
    return GridRayWalkerBegin(walker);
}

unsigned GridRayWalkerBeginWindow(GridRayWalker* walker, MathVec2 start, MathVec2 direction,
                                  const MathRect& window) {
    const MathRect& w = walker->world;
    const MathVec2& cs = walker->cellSize;
    walker->window = 1;
    // Subtracting a distance from infinity leaves infinity, so the walk ends at the window and not
    // by length.
    walker->remaining = INFINITY;
    walker->position = start;
    walker->direction = direction;
    // Converting a negative float to unsigned is undefined, so values below zero become 0 first. A
    // window wholly left of the world thus gets windowX1 = 0, which contains no cell.
    auto cellOf = [](float value) { return value > 0 ? (unsigned)value : 0u; };
    walker->windowX0 = cellOf(floorf((fmaxf(window.x0, w.x0) - w.x0) / cs.x));
    // Rows count downwards, so the window's upper y gives the first row. With y1 = 100, cells 10
    // high and a window from y 25 to 47, the rows run from floor(5.3) = 5 up to ceil(7.5) = 8,
    // exclusive.
    walker->windowY0 = cellOf(floorf((w.y1 - fminf(window.y1, w.y1)) / cs.y));
    walker->windowX1 = cellOf(ceilf((fminf(window.x1, w.x1) - w.x0) / cs.x));
    walker->windowY1 = cellOf(ceilf((w.y1 - fmaxf(window.y0, w.y0)) / cs.y));
    return GridRayWalkerBegin(walker);
}

// The ray's distance to where it crosses edge, when the crossing lies on the edge and within the distance
// left; -1 otherwise.
static float Crossing(const GridRayWalker* walker, const GridRayEdge& edge) {
    float along, onEdge;
    if (!MathIntersectLines2d(walker->position, walker->direction, edge.start, edge.delta, &along, &onEdge))
        return -1;
    // The direction has unit length, so along is a distance and can be compared with remaining.
    if (onEdge < 0 || onEdge > 1 || along < 0 || along > walker->remaining) return -1;
    return along;
}

static void Advance(GridRayWalker* walker, float distance) {
    walker->position.x += walker->direction.x * distance;
    walker->position.y += walker->direction.y * distance;
    walker->remaining -= distance;
}

static void SetEdges(GridRayWalker* walker) {
    const MathRect r = GridRayWalkerGetCellRect(walker);
    const MathVec2& cs = walker->cellSize;
    walker->edges[0] = {{r.x0, r.y1}, {cs.x, 0}};
    walker->edges[1] = {{r.x1, r.y0}, {-cs.x, 0}};
    walker->edges[2] = {{r.x0, r.y0}, {0, cs.y}};
    walker->edges[3] = {{r.x1, r.y1}, {0, -cs.y}};
}

static bool InWindow(const GridRayWalker* walker) {
    return walker->cellX >= walker->windowX0 && walker->cellX < walker->windowX1 &&
           walker->cellY >= walker->windowY0 && walker->cellY < walker->windowY1;
}

unsigned GridRayWalkerBegin(GridRayWalker* walker) {
    const MathRect& w = walker->world;
    MathVec2& p = walker->position;
    // The right and top sides count as outside here; a start lying on them goes through the side
    // crossings below.
    if (!(p.x >= w.x0 && p.x < w.x1 && p.y >= w.y0 && p.y < w.y1)) {
        if (walker->direction.x == 0 && walker->direction.y == 0) return 0;
        const GridRayEdge sides[4] = {{{w.x0, w.y1}, {w.x1 - w.x0, 0}},
                                      {{w.x1, w.y0}, {w.x0 - w.x1, 0}},
                                      {{w.x0, w.y0}, {0, w.y1 - w.y0}},
                                      {{w.x1, w.y1}, {0, w.y0 - w.y1}}};
        // The nearest of the crossed sides is where the ray comes in; a farther one is where it
        // leaves.
        float nearest = -1;
        for (const GridRayEdge& side : sides) {
            const float distance = Crossing(walker, side);
            if (distance >= 0 && (nearest < 0 || distance < nearest)) nearest = distance;
        }
        if (nearest < 0) return 0;
        Advance(walker, nearest);
    }
    // Rounding in Advance can leave the position a little off the side it was moved to, so it is
    // pulled back into the world.
    p.x = fminf(fmaxf(p.x, w.x0), w.x1);
    p.y = fminf(fmaxf(p.y, w.y0), w.y1);
    const float cx = floorf((p.x - w.x0) / walker->cellSize.x);
    const float cy = floorf((w.y1 - p.y) / walker->cellSize.y);
    // A position exactly on the right side gives cx = nx, which is held to the last column; rows
    // do the same at the bottom.
    walker->cellX = cx > 0 ? ((unsigned)cx < walker->nx ? (unsigned)cx : walker->nx - 1) : 0;
    walker->cellY = cy > 0 ? ((unsigned)cy < walker->ny ? (unsigned)cy : walker->ny - 1) : 0;
    // The first cell entered must already lie in the window; the ray is not followed further to
    // look for it.
    if (walker->window && !InWindow(walker)) return 0;
    SetEdges(walker);
    return 1;
}

// Shifting the four edges by one cell keeps them in step with cellX and cellY without rebuilding
// the rectangle.
static void MoveEdges(GridRayWalker* walker, float dx, float dy) {
    for (GridRayEdge& edge : walker->edges) {
        edge.start.x += dx;
        edge.start.y += dy;
    }
}

// A ray through a corner crosses two edges at once. The vertical step is taken first, and the next
// call can take the horizontal one at distance 0. On a return of 0 the cell may already have moved
// outside, so it must not be used.
unsigned GridRayWalkerNext(GridRayWalker* walker) {
    const MathVec2& d = walker->direction;
    const MathVec2& cs = walker->cellSize;
    bool crossed = false;
    if (d.y != 0) {
        const float distance = Crossing(walker, walker->edges[d.y > 0 ? 0 : 1]);
        if (distance >= 0) {
            Advance(walker, distance);
            walker->cellY += d.y > 0 ? -1 : 1;
            MoveEdges(walker, 0, d.y > 0 ? cs.y : -cs.y);
            crossed = true;
        }
    }
    if (!crossed && d.x != 0) {
        const float distance = Crossing(walker, walker->edges[d.x > 0 ? 3 : 2]);
        if (distance >= 0) {
            Advance(walker, distance);
            walker->cellX += d.x > 0 ? 1 : -1;
            MoveEdges(walker, d.x > 0 ? cs.x : -cs.x, 0);
            crossed = true;
        }
    }
    if (!crossed) return 0;
    if (walker->window) return InWindow(walker);
    // Why: compared unsigned, so stepping off the first row or column (-1) is outside too.
    return walker->cellX < walker->nx && walker->cellY < walker->ny;
}

MathRect GridRayWalkerGetCellRect(const GridRayWalker* walker) {
    const MathRect& w = walker->world;
    const float x0 = w.x0 + walker->cellSize.x * (float)walker->cellX;
    // Row 0 touches the top of the world: with y1 = 100 and cells 10 high, row 2 spans 70 to 80.
    const float y1 = w.y1 - walker->cellSize.y * (float)walker->cellY;
    return {x0, y1 - walker->cellSize.y, x0 + walker->cellSize.x, y1};
}

unsigned PointInPolygon(MathVec2 point, const MathVec2* points, unsigned count) {
    int winding = 0;
    for (unsigned i = 0; i < count; ++i) {
        const MathVec2& a = points[i];
        const MathVec2& b = points[i + 1 < count ? i + 1 : 0];
        const float cross = (b.x - a.x) * (point.y - a.y) - (point.x - a.x) * (b.y - a.y);
        // The sign of the cross product truncated toward zero: below one unit counts as on the edge.
        const int side = cross >= 1.0f ? 1 : (cross <= -1.0f ? -1 : 0);
        // Each edge includes its lower end and excludes its upper one, so a vertex shared by two
        // edges is not counted twice, and horizontal edges count nothing.
        if (a.y <= point.y && point.y < b.y && side > 0) ++winding;
        if (b.y <= point.y && point.y < a.y && side < 0) --winding;
    }
    return winding != 0;
}

void PointSetExtent(const MathVec2* points, unsigned count, MathVec2* centre, float* maxDistSq) {
    ASSERT(count);
    MathVec2 sum = {0, 0};
    for (unsigned i = 0; i < count; ++i) {
        sum.x += points[i].x;
        sum.y += points[i].y;
    }
    *centre = {sum.x / (float)count, sum.y / (float)count};
    // The distances need the finished mean, hence a second pass over the points.
    float best = 0;
    for (unsigned i = 0; i < count; ++i) {
        const float dx = points[i].x - centre->x, dy = points[i].y - centre->y;
        best = fmaxf(best, dx * dx + dy * dy);
    }
    *maxDistSq = best;
}
