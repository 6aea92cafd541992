// MapVis.cpp: the camera's visibility window: height ranges per cell from the terrain (with a cache of
// chunks), horizon rays cast from the camera through them, the frustum's clip and the level pyramid.
#include "Engine/Map/MapLocal.h"

#include <cfloat>
#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Works out which cells of a square window around the camera can be seen over the terrain. Heights
// grow downward: a smaller z is higher, and a cell's top is its minimum. MapVisUpdate places the
// window by the camera's chunk, refills the height grid from cached chunks when the window moves,
// and casts rays towards the window's border when the eye or threshold calls for it. On each call
// it then clips the ray bits by the frustum and folds them into coarser levels. All of this shares
// one process-wide state, which MapVisReset invalidates.
constexpr int MAP_CHUNK_SIZE = 32;   // terrain cells a chunk
constexpr int BLOCKS_PER_CHUNK = 16; // visibility cells a chunk
constexpr int CAMERA_CHUNK = 12;     // the camera's chunk in the window
constexpr int WINDOW_CHUNKS = 25;
constexpr int GRID_STRIDE = 416;
// One slot more a side than the window has chunks, so two chunks of one window never share a slot:
// chunks 4 and 30 both map to column 4 but lie 26 apart.
constexpr int CACHE_SIDE = 26;
constexpr float TILE = 96.0f;
constexpr float VIS_CELL = 192.0f;
constexpr unsigned HIDDEN_NEAR_STEPS = 10; // a second ray where the first is hidden this close

struct Range {
    float top, bottom;
};
// MapVisGetDebugSource hands the grid out as MapVisCell, so the two layouts have to match.
static_assert(sizeof(Range) == sizeof(MapVisCell) && offsetof(Range, bottom) == offsetof(MapVisCell, bottom));
static_assert(GRID_STRIDE == MAP_VIS_GRID_STRIDE);

struct CacheSlot {
    MapVisCell cells[MAP_VIS_CHUNK_CELLS];
    float top;
    bool valid;
    int cx, cy;
};

struct IntRect {
    int x0, y0, x1, y1;
};

struct VisState {
    Range grid[MAP_CY * GRID_STRIDE];
    CacheSlot cache[CACHE_SIDE * CACHE_SIDE];
    float heightOffset = MAP_VIS_DEFAULT_HEIGHT_OFFSET;
    float globalTop = INFINITY;
    // The height the rays were last cast from. INFINITY makes the next update cast again, since
    // any finite z is less.
    float eyeZ = INFINITY;
    float thresholdZ = 0;
    float stopZ = 0;
    int cameraX = -1, cameraY = -1;
    int originX = 0, originY = 0;
    float worldX = 0, worldY = 0; // the window's world corner: x0 side, y1 side
    bool originValid = false;
    IntRect intersection = {};
    // The rays' result before the frustum clip: type 0 for cells seen, type 1 for views that reach
    // below thresholdZ.
    uint32_t rays[MAP_VIS_TYPES][MAP_CY * MAP_CX_DWORDS];
    GrCullSpan spans[MAP_CY];
    TArray<uint32_t> levels[MAP_VIS_TYPES][MAP_VIS_LEVELS];
    uint16_t pairs[65536];
    bool visDataOn = true;

    VisState() {
        // Maps 16 bits to 8, bit k being set when bit 2k or 2k + 1 is: 0x0024 has bits 2 and 5, so
        // it gives 0x06.
        for (unsigned v = 0; v < 65536; ++v) {
            uint16_t bits = 0;
            for (unsigned k = 0; k < 8; ++k)
                if (v & (3u << (2 * k))) bits |= (uint16_t)(1u << k);
            pairs[v] = bits;
        }
        for (unsigned type = 0; type < MAP_VIS_TYPES; ++type)
            for (unsigned level = 0; level < MAP_VIS_LEVELS; ++level) {
                const unsigned cols = MAP_CX >> level, rows = MAP_CY >> level;
                // Each level has to halve the window exactly, or the last columns or rows would
                // have no parent cell.
                if (!((cols << level) == MAP_CX)) ASSERT_TEXT("cols << level == MAP_CX");
                if (!((rows << level) == MAP_CY)) ASSERT_TEXT("rows << level == MAP_CY");
                levels[type][level].SetCount(rows * ((cols + 31) >> 5));
                memset(levels[type][level].Ptr(), 0, levels[type][level].Bytes());
            }
    }
};

VisState& Vis() {
    // Why: 1.6 MB of state is made on first use rather than at start-up, and lives for the process.
    static VisState* s_state = new VisState;
    return *s_state;
}

unsigned WordsPerRow(unsigned level) {
    return ((MAP_CX >> level) + 31) >> 5;
}

// Overwrites the slot with the ranges of chunk (cx, cy). The tops take in the height offset of
// this moment, so a later change of offset does not reach a chunk already cached.
void GridRebuildChunk(VisState& s, const MapContext* map, int cx, int cy, CacheSlot* slot) {
    slot->valid = true;
    slot->cx = cx;
    slot->cy = cy;
    // 32 cells have 33 vertices a side; the last row and column also belong to the next chunk.
    constexpr int V = MAP_CHUNK_SIZE + 1;
    float heights[V * V];
    MapGetTerrainHeights(cx * MAP_CHUNK_SIZE, cy * MAP_CHUNK_SIZE, cx * MAP_CHUNK_SIZE + V,
                         cy * MAP_CHUNK_SIZE + V, heights);
    // Terrain lower than z = 0 counts as flat at 0.
    for (float& h : heights)
        if (h > 0) h = 0;
    float chunkTop = INFINITY;
    for (int j = 0; j < BLOCKS_PER_CHUNK; ++j)
        for (int i = 0; i < BLOCKS_PER_CHUNK; ++i) {
            // A visibility cell spans 2 x 2 terrain cells and takes the extremes of their 3 x 3
            // vertices. Vertices from -120 to -40 with an offset of 10 give top -130 and bottom
            // -40.
            float top = INFINITY, bottom = -INFINITY;
            for (int vy = 2 * j; vy <= 2 * j + 2; ++vy)
                for (int vx = 2 * i; vx <= 2 * i + 2; ++vx) {
                    top = fminf(top, heights[vy * V + vx]);
                    bottom = fmaxf(bottom, heights[vy * V + vx]);
                }
            slot->cells[j * BLOCKS_PER_CHUNK + i] = {top - s.heightOffset, bottom};
            chunkTop = fminf(chunkTop, top - s.heightOffset);
        }
    slot->top = chunkTop;
    // This only moves tops higher. The bottoms, which are what raises a ray's horizon, still come
    // from the terrain alone.
    if (map->visData && s.visDataOn)
        MapVisDataLowerHeights(map->visData, (unsigned)cx, (unsigned)cy, slot->cells);
}

void GridRebuild(VisState& s, const MapContext* map) {
    s.globalTop = INFINITY;
    const IntRect& in = s.intersection;
    for (int cy = in.y0 / MAP_CHUNK_SIZE; cy < in.y1 / MAP_CHUNK_SIZE; ++cy)
        for (int cx = in.x0 / MAP_CHUNK_SIZE; cx < in.x1 / MAP_CHUNK_SIZE; ++cx) {
            CacheSlot* slot = &s.cache[(cx % CACHE_SIDE) + CACHE_SIDE * (cy % CACHE_SIDE)];
            // The slot's coordinates tell whether it holds this chunk or another with the same
            // remainders, so a moved window rebuilds only chunks the cache lacks.
            if (!slot->valid || slot->cx != cx || slot->cy != cy) GridRebuildChunk(s, map, cx, cy, slot);
            const int gx = (cx * MAP_CHUNK_SIZE - s.originX) / 2, gy = (cy * MAP_CHUNK_SIZE - s.originY) / 2;
            for (int j = 0; j < BLOCKS_PER_CHUNK; ++j)
                for (int i = 0; i < BLOCKS_PER_CHUNK; ++i) {
                    const MapVisCell& cell = slot->cells[j * BLOCKS_PER_CHUNK + i];
                    s.grid[(gy + j) * GRID_STRIDE + gx + i] = {cell.top, cell.bottom};
                }
            s.globalTop = fminf(s.globalTop, slot->top);
        }
    // Window cells outside the terrain are walls no horizon clears; the outer ring stops every ray.
    const int ix0 = (in.x0 - s.originX) / 2, iy0 = (in.y0 - s.originY) / 2;
    const int ix1 = (in.x1 - s.originX) / 2, iy1 = (in.y1 - s.originY) / 2;
    for (int y = 0; y < (int)MAP_CY; ++y)
        for (int x = 0; x < (int)MAP_CX; ++x) {
            Range& r = s.grid[y * GRID_STRIDE + x];
            // The ring is -INFINITY rather than -FLT_MAX so that TestCell can tell the window's
            // edge from the terrain's edge.
            if (x == 0 || y == 0 || x == (int)MAP_CX - 1 || y == (int)MAP_CY - 1)
                r = {-INFINITY, -INFINITY};
            else if (x < ix0 || x >= ix1 || y < iy0 || y >= iy1)
                r = {-FLT_MAX, -FLT_MAX};
        }
}

struct Ray {
    int x, y;
    float z, slope;
    unsigned steps;
    bool below, stopped;
    unsigned nearestHidden;
};

// Tests one cell of a ray; false when the ray stops there.
bool TestCell(VisState& s, Ray& ray, int cellX, int cellY) {
    // Why: compared unsigned, so -1 and anything past the window read the outer ring.
    const unsigned ux = (unsigned)cellX < MAP_CX ? (unsigned)cellX : MAP_CX - 1;
    const unsigned uy = (unsigned)cellY < MAP_CY ? (unsigned)cellY : MAP_CY - 1;
    const Range& cell = s.grid[uy * GRID_STRIDE + ux];
    // The horizon passes at or above the cell's top, so the cell is hidden. The ray goes on, as a
    // higher cell farther out may still show.
    if (ray.z <= cell.top) {
        if (ray.steps < ray.nearestHidden) ray.nearestHidden = ray.steps;
        return true;
    }
    // The horizon rises only to the cell's lowest point, the part sure to block. With the eye at
    // -500 and a hill whose bottom is -400 at step 2, z becomes -400 and the slope (-400 + 500) /
    // 2 = 50; at step 3 z is -350, which hides a cell with top -100.
    if (cell.bottom < ray.z) {
        ASSERT(ray.steps);
        ray.z = cell.bottom;
    }
    if (ray.z < s.stopZ) {
        // Only cells outside the terrain leave exactly -FLT_MAX. A ray still falling as it leaves
        // the terrain marks that cell in type 1 alone.
        if (ray.z == -FLT_MAX && ray.slope > 0) s.rays[1][uy * MAP_CX_DWORDS + (ux >> 5)] |= 1u << (ux & 31);
        return false;
    }
    ray.slope = (ray.z - s.eyeZ) / (float)ray.steps;
    // Stays set for the rest of the ray, so cells seen farther out count for type 1 even where the
    // ground rises above the threshold again.
    if (s.thresholdZ < ray.z) ray.below = true;
    const uint32_t bit = 1u << (ux & 31);
    s.rays[0][uy * MAP_CX_DWORDS + (ux >> 5)] |= bit;
    if (ray.below) s.rays[1][uy * MAP_CX_DWORDS + (ux >> 5)] |= bit;
    return true;
}

// Casts one ray from corner (ax, ay) towards (bx, by); answers the nearest step at which a cell was hidden.
unsigned CastRay(VisState& s, int ax, int ay, int bx, int by) {
    const int dx = bx - ax, dy = by - ay;
    const int sx = dx > 0 ? 1 : (dx < 0 ? -1 : 0), sy = dy > 0 ? 1 : (dy < 0 ? -1 : 0);
    const bool xMajor = abs(dy) <= abs(dx);
    // The ray walks grid corners, and these offsets turn a corner into the cell to test: o1 after
    // a step along the major axis, o2 after one along the minor. Going right and down with x
    // major, a step from corner 5 to 6 tests column 5.
    int o1x, o1y, o2x, o2y;
    if (dx > 0 && dy >= 0) {
        if (!xMajor)
            o1x = 0, o1y = -1, o2x = -1, o2y = 0;
        else
            o1x = -1, o1y = 0, o2x = -1, o2y = 0;
    } else if (dx <= 0 && dy > 0) {
        if (!xMajor)
            o1x = -1, o1y = -1, o2x = -1, o2y = -1;
        else
            o1x = 0, o1y = 0, o2x = -1, o2y = -1;
    } else if (dx < 0 && dy <= 0) {
        if (!xMajor)
            o1x = -1, o1y = 0, o2x = 0, o2y = -1;
        else
            o1x = 0, o1y = -1, o2x = 0, o2y = -1;
    } else {
        if (!(sy < 0)) ASSERT_TEXT("dirSign.y < 0");
        if (!(sx >= 0)) ASSERT_TEXT("dirSign.x >= 0");
        if (!xMajor)
            o1x = 0, o1y = 0, o2x = 0, o2y = 0;
        else
            o1x = -1, o1y = -1, o2x = 0, o2y = 0;
    }
    // Integer line stepping: with major 10 and minor 4 the error runs 4, 8, 12, so the third step
    // also moves along the minor axis and leaves 2.
    const int major = xMajor ? abs(dx) : abs(dy), minor = xMajor ? abs(dy) : abs(dx);
    // The infinite slope puts the horizon infinitely low at the first step, so terrain there is
    // never hidden; TestCell then derives a finite slope from it.
    Ray ray = {ax, ay, s.eyeZ, INFINITY, 0, false, false, ~0u};
    int error = 0;
    // The target gives only the direction. The ray runs on past it until stopZ or a stopping cell
    // ends it, so the loop depends on the ring that GridRebuild writes.
    for (;;) {
        if (xMajor)
            ray.x += sx;
        else
            ray.y += sy;
        ray.z += ray.slope;
        ++ray.steps;
        if (ray.z < s.stopZ) break;
        if (!TestCell(s, ray, ray.x + o1x, ray.y + o1y)) break;
        error += minor;
        if (error >= major) {
            error -= major;
            if (xMajor)
                ray.y += sy;
            else
                ray.x += sx;
            if (!TestCell(s, ray, ray.x + o2x, ray.y + o2y)) break;
        }
    }
    return ray.nearestHidden;
}

void CastRays(VisState& s) {
    memset(s.rays, 0, sizeof(s.rays));
    // A ray higher than both the eye and globalTop is given up: globalTop -300 and eye -200 give
    // -301, while an eye at -1000 gives -1000.
    s.stopZ = fminf(s.globalTop - 1, s.eyeZ);
    const int cx = s.cameraX, cy = s.cameraY;
    const int last = (int)MAP_CX - 1;
    int px = last, py = cy;
    bool needSecond = false;
    for (unsigned n = 0; n < 4 * (unsigned)last; ++n) {
        // a and b pick opposite corners of the camera and border cells, so the two possible rays
        // cross. For a target right and down, a is 1 and b is 0: the first runs from (cx + 1, cy)
        // to (px, py + 1), the second from (cx, cy + 1) to (px + 1, py).
        const int a = (cx < px || (px == cx && py < cy)) ? 1 : 0;
        const int b = (py < cy || (py == cy && px < cx)) ? 1 : 0;
        const unsigned hidden = CastRay(s, cx + 1 - b, cy + 1 - a, px + b, py + a);
        if (hidden < HIDDEN_NEAR_STEPS || needSecond) CastRay(s, cx + b, cy + a, px + 1 - b, py + 1 - a);
        // Carries over to the next border cell only, which then gets its second ray even if its
        // own first ray met nothing hidden nearby.
        needSecond = hidden < HIDDEN_NEAR_STEPS;
        // Once round the border: up the right side, left along the bottom, down the left, right along the
        // top.
        if (px == last && py < last)
            ++py;
        else if (py == last && px > 0)
            --px;
        else if (px == 0 && py > 0)
            --py;
        else
            ++px;
    }
}

// The bits of word w that lie in columns [xs, xe).
uint32_t SpanMask(int xs, int xe, unsigned w) {
    // Columns 40 to 70 give word 1 bits 8 to 31 and word 2 bits 0 to 5; word 0 has lo 40 above hi
    // 32 and gives 0.
    const int lo = xs - 32 * (int)w > 0 ? xs - 32 * (int)w : 0;
    const int hi = xe - 32 * (int)w < 32 ? xe - 32 * (int)w : 32;
    if (hi <= lo) return 0;
    // hi can be 32, a shift that needs the 64-bit constant.
    return (uint32_t)(((1ull << hi) - 1) & ~((1ull << lo) - 1));
}

void BuildLevels(VisState& s, int worldColumn) {
    for (unsigned type = 0; type < MAP_VIS_TYPES; ++type) {
        uint32_t* dest = s.levels[type][0].Ptr();
        for (unsigned r = 0; r < MAP_CY; ++r, dest += MAP_CX_DWORDS) {
            // The spans run with rising world y while window rows run down from the top edge,
            // hence the reversed index.
            const GrCullSpan& span = s.spans[MAP_CY - 1 - r];
            const int xs = span.first - worldColumn > 0 ? span.first - worldColumn : 0;
            const int xe = span.last > worldColumn + (int)MAP_CX ? GRID_STRIDE : span.last - worldColumn;
            const uint32_t* source = s.rays[type] + r * MAP_CX_DWORDS;
            for (unsigned w = 0; w < MAP_CX_DWORDS; ++w) dest[w] = source[w] & SpanMask(xs, xe, w);
        }
        ASSERT(dest == s.levels[type][0].Term());
        for (unsigned level = 1; level < MAP_VIS_LEVELS; ++level) {
            const unsigned inWords = WordsPerRow(level - 1), outWords = WordsPerRow(level);
            const uint32_t* in = s.levels[type][level - 1].Ptr();
            uint32_t* out = s.levels[type][level].Ptr();
            for (unsigned r = 0; r < (MAP_CY >> level); ++r) {
                const uint32_t* rowA = in + 2 * r * inWords;
                const uint32_t* rowB = rowA + inWords;
                // Each input word shrinks to 16 bits, so the output row is filled in halves; this
                // relies on little-endian order to put even units in the low half.
                uint16_t* units = (uint16_t*)(out + r * outWords);
                for (unsigned w = 0; w < inWords; ++w) {
                    const uint32_t a = rowA[w], b = rowB[w];
                    // A coarse cell is set when any of its four finer cells is, so a clear bit
                    // proves the whole area unseen.
                    units[w] = (uint16_t)((s.pairs[a >> 16] | s.pairs[b >> 16]) << 8 | s.pairs[a & 0xFFFF] |
                                          s.pairs[b & 0xFFFF]);
                }
                // An odd input count leaves half a word unwritten: 13 words fill 13 of the 14
                // halves in 7 words.
                if (inWords & 1) units[inWords] = 0;
            }
        }
    }
}

} // namespace

// A replacement has to fill one span for each row of the range, in world cell columns, because
// BuildLevels reads all MAP_CY of them.
void (*g_mapVisFrustum)(const MathVec2& gridStep, const GrCullRange& rows, GrCullSpan* rowSpans,
                        GrCullBounds* bounds) = GrCullGridRows;

// Makes the next update rebuild chunks, grid and rays. It also restores the default height offset,
// so a custom offset has to be set after it.
void MapVisReset() {
    VisState& s = Vis();
    for (CacheSlot& slot : s.cache) slot.valid = false;
    s.eyeZ = INFINITY;
    s.globalTop = INFINITY;
    s.heightOffset = MAP_VIS_DEFAULT_HEIGHT_OFFSET;
    s.originValid = false;
    s.cameraX = s.cameraY = -1;
}

// Cached chunks already have the vis data worked into their tops, so switching it needs the reset.
void MapToggleVisData() {
    Vis().visDataOn = !Vis().visDataOn;
    MapVisReset();
}

void MapVisSetHeightOffset(float offset) {
    Vis().heightOffset = offset;
}

float MapVisGetHeightOffset() {
    return Vis().heightOffset;
}

// Lasts until the next MapVisUpdate, which writes every level again.
void MapVisSetAllVisible() {
    VisState& s = Vis();
    for (auto& type : s.levels)
        for (TArray<uint32_t>& level : type) memset(level.Ptr(), 0xFF, level.Bytes());
}

// The pointers lead into the live arrays: the addresses stay, as the arrays are sized once, but
// the next update changes the bits.
const uint32_t* MapVisGetLevel(unsigned visType, unsigned level, const uint32_t** end) {
    ASSERT(visType < MAP_VIS_TYPES && level < MAP_VIS_LEVELS);
    TArray<uint32_t>& bits = Vis().levels[visType][level];
    if (end) *end = bits.Term();
    return bits.Ptr();
}

void MapVisGetDebugSource(MapVisDebugSource* source) {
    const VisState& s = Vis();
    const IntRect& in = s.intersection;
    source->valid = s.originValid;
    source->x0 = in.x0;
    source->y0 = in.y0;
    source->x1 = in.x1;
    source->y1 = in.y1;
    source->originX = s.originX;
    source->originY = s.originY;
    source->worldX = s.worldX;
    source->worldY = s.worldY;
    source->thresholdZ = s.thresholdZ;
    source->cameraX = s.cameraX;
    source->cameraY = s.cameraY;
    // The unclipped ray bits, so cells outside the frustum can be set here too.
    source->rays = s.rays[0];
    source->ranges = reinterpret_cast<const MapVisCell*>(s.grid);
}

void MapVisUpdate(float x, float y, float z, float thresholdZ, int* changed, int* belowVisible) {
    VisState& s = Vis();
    const MapContext* map = MapGetContext();
    ASSERT(map);
    const MathRect& rect = map->params.rect;
    x = fminf(fmaxf(x, rect.x0), rect.x1);
    y = fminf(fmaxf(y, rect.y0), rect.y1);
    // Rows count down from the rectangle's y1 edge, columns up from x0.
    const int row = (int)floorf((rect.y1 - y) / TILE), col = (int)floorf((x - rect.x0) / TILE);
    // Keeps the camera in chunk 12 of the window: column 500 is in chunk 15, so the window starts
    // at column 96 and the camera's cell is (500 - 96) / 2 = 202.
    const int ox = ((col >> 5) - CAMERA_CHUNK) * MAP_CHUNK_SIZE,
              oy = ((row >> 5) - CAMERA_CHUNK) * MAP_CHUNK_SIZE;
    const float wx = rect.x0 + (float)((col >> 5) - CAMERA_CHUNK) * CHUNK_DIMS;
    const float wy = rect.y1 - (float)((row >> 5) - CAMERA_CHUNK) * CHUNK_DIMS;
    // Why: the terrain holds whole chunks; a rectangle that is not made of them reads only the whole ones.
    const int cols = (int)lroundf((rect.x1 - rect.x0) / TILE) / MAP_CHUNK_SIZE * MAP_CHUNK_SIZE;
    const int rows = (int)lroundf((rect.y1 - rect.y0) / TILE) / MAP_CHUNK_SIZE * MAP_CHUNK_SIZE;
    const int span = WINDOW_CHUNKS * MAP_CHUNK_SIZE;
    s.intersection = {ox > 0 ? ox : 0, oy > 0 ? oy : 0, cols < ox + span ? cols : ox + span,
                      rows < oy + span ? rows : oy + span};
    // Without whole chunks in reach the far edge could fall before the near one; this makes the
    // area empty instead.
    if (s.intersection.x1 < s.intersection.x0) s.intersection.x1 = s.intersection.x0;
    if (s.intersection.y1 < s.intersection.y0) s.intersection.y1 = s.intersection.y0;
    *changed = 0;
    if (!s.originValid || ox != s.originX || oy != s.originY || s.globalTop == INFINITY) {
        s.originValid = true;
        s.originX = ox;
        s.originY = oy;
        *changed = 1;
        GridRebuild(s, map);
        // The old rays belong to the former grid, so this forces the cast below.
        s.eyeZ = INFINITY;
    }
    int cx = (col - ox) >> 1, cy = (row - oy) >> 1;
    cx = cx < 1 ? 1 : (cx > 398 ? 398 : cx);
    cy = cy < 1 ? 1 : (cy > 398 ? 398 : cy);
    ASSERT(cx >= CAMERA_CHUNK * BLOCKS_PER_CHUNK && cx < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK);
    ASSERT(cy >= CAMERA_CHUNK * BLOCKS_PER_CHUNK && cy < (CAMERA_CHUNK + 1) * BLOCKS_PER_CHUNK);
    // The stored eye is 50 above the camera, so small climbs need no new cast: rays cast at z -500
    // hold until z is below -550. Sinking within a cell keeps the higher eye.
    if (cx != s.cameraX || cy != s.cameraY || z < s.eyeZ || thresholdZ != s.thresholdZ) {
        s.thresholdZ = thresholdZ;
        s.eyeZ = z - 50;
        s.cameraX = cx;
        s.cameraY = cy;
        *changed = 1;
        CastRays(s);
    }
    s.worldX = wx;
    s.worldY = wy;
    const int top = (int)lroundf(wy / VIS_CELL);
    // Runs on every call, since the frustum can turn while the rays stay valid; such a turn is not
    // reported in changed.
    g_mapVisFrustum({VIS_CELL, VIS_CELL}, {top - (int)MAP_CY, top}, s.spans, nullptr);
    BuildLevels(s, (int)lroundf(wx / VIS_CELL));
    // The coarsest level gathers all finer bits, so this short scan tells whether any type 1 cell
    // is left after the clip.
    const TArray<uint32_t>& coarsest = s.levels[1][MAP_VIS_LEVELS - 1];
    *belowVisible = 0;
    for (unsigned i = 0; i < coarsest.Count(); ++i)
        if (coarsest[i]) *belowVisible = 1;
}
