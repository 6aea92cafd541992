// ZnMap.cpp: the zone map: per level a square window of populated cells around the camera kept in a ring
// buffer, scrolled as the camera moves; the props and ground-cover clusters the visibility grid shows;
// their animation, distance fade and the fade of props that hide the camera's target.
#include "Engine/Map/Zones/ZnLocal.h"

#include "Engine/Map/Map.h"

#include "Engine/Gr/GrModel.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

// Keeps the props near the camera resident and hands the visible ones to the renderer. ZnUpdate
// compares the new eye with the stored camera and lets Scroll shift the windows; entering cells
// are filled through ZnPopulateCell, leaving cells give back their model handles and pool blocks.
// Cell words in the rings point into shared pools, and the visible lists hold indices into those
// pools, so code that changes a window must leave propsInvalid set until Refresh has rebuilt the
// lists. ZnMapInit has to come first, because it sizes the rings.
constexpr int CAMERA_CHUNK = 12;
constexpr int JUMP_CELLS = 32; // a larger move rebuilds every window
constexpr float ANIMATION_JITTER[4] = {1.0f, 1.01f, 0.99f, 1.005f};
constexpr float OBSTRUCT_SIZE = 36.0f;

// The % operator truncates towards zero, so -3 % 8 is -3; adding the divisor gives 5, a valid ring
// index.
int Mod(int value, int divisor) {
    const int r = value % divisor;
    return r < 0 ? r + divisor : r;
}

// Disjoint rectangles collapse to the zero rectangle, so two empty results compare equal. Scroll
// relies on that to do nothing while the camera stays off the map.
ZnIRect Intersect(const ZnIRect& a, const ZnIRect& b) {
    ZnIRect r = {a.x0 > b.x0 ? a.x0 : b.x0, a.y0 > b.y0 ? a.y0 : b.y0, a.x1 < b.x1 ? a.x1 : b.x1,
                 a.y1 < b.y1 ? a.y1 : b.y1};
    if (r.Empty()) r = {0, 0, 0, 0};
    return r;
}

// value mod divisor; a value in [0, 2 divisor), as a cell of the window gives, needs no division.
int Wrap(int value, int divisor) {
    // The unsigned cast sends a negative value far above the limit, so one comparison covers both
    // ends: with divisor 8, 11 gives 3 by subtraction, while -1 goes to Mod and gives 7.
    if ((unsigned)value < 2u * (unsigned)divisor) return value >= divisor ? value - divisor : value;
    return Mod(value, divisor);
}

// A cell's word sits at its distance from the window's origin plus the ring offset, wrapped on
// both axes. A cell w columns further on maps to the same word, so a caller that may hold a cell
// outside the window must test the window first.
uint32_t& Slot(ZnLevel& level, int x, int y) {
    return level.slots[(unsigned)(Wrap(x - level.originX + level.ringX, level.w) +
                                  level.w * Wrap(y - level.originY + level.ringY, level.h))];
}

// Clusters follow the ring of level 0: the slot position divided by 4 picks the cluster, so a kept
// block finds its cluster again after a scroll.
ZnCluster& ClusterOf(ZnMap& map, int x, int y) {
    ZnLevel& level = map.levels[0];
    const int sx = Wrap(x - level.originX + level.ringX, level.w),
              sy = Wrap(y - level.originY + level.ringY, level.h);
    return map.clusters[(unsigned)(sx / 4 + (level.w / 4) * (sy / 4))];
}

// Closes the cell's models, returns its block to the free list of that size and clears the word.
// The pool does not shrink, so the blocks of other cells keep their numbers.
void ReleaseCell(ZnMap& map, unsigned levelIndex, int x, int y) {
    uint32_t& word = Slot(map.levels[levelIndex], x, y);
    if (!word) return;
    const unsigned n = ZnWordCount(word);
    const uint32_t block = ZnWordBlock(word);
    // A block number counts groups of n props: block 5 in the pool for n = 3 starts at prop 15.
    ZnProp* props = map.pools[n - 1].data() + (size_t)block * n;
    for (unsigned i = 0; i < n; ++i)
        if (props[i].level && props[i].model) {
            HandleClose(props[i].model);
            props[i].model = nullptr;
        }
    map.freeBlocks[n - 1].push_back(block);
    word = 0;
}

// Releases the cells of rect that lie outside keep (keep may be empty).
void ReleaseOutside(ZnMap& map, unsigned level, const ZnIRect& rect, const ZnIRect& keep) {
    // Why: a step keeps most of the window; its rows skip the kept span instead of testing every cell.
    for (int y = rect.y0; y < rect.y1; ++y) {
        // A row that keep does not reach gets skip0 = skip1 = rect.x1, so the first loop clears it
        // whole. With rect from 0 to 10 and keep from 3 to 12, skip0 is 3 and skip1 is 10, and
        // cells 0 to 2 go.
        const bool kept = !keep.Empty() && y >= keep.y0 && y < keep.y1;
        // The kept span [skip0, skip1) of the row, within the rectangle.
        const int skip0 = kept ? std::min(std::max(keep.x0, rect.x0), rect.x1) : rect.x1;
        const int skip1 = kept ? std::min(std::max(keep.x1, skip0), rect.x1) : rect.x1;
        for (int x = rect.x0; x < skip0; ++x) ReleaseCell(map, level, x, y);
        for (int x = skip1; x < rect.x1; ++x) ReleaseCell(map, level, x, y);
    }
    if (level != 0) return;
    // Blocks are aligned to multiples of 4, so the scan may start before the rectangle's corner. A
    // block that is only partly kept loses its cluster too; RebuildClusters makes it again from
    // the new window.
    for (int y = rect.y0 & ~3; y < rect.y1; y += 4)
        for (int x = rect.x0 & ~3; x < rect.x1; x += 4)
            if (!keep.Contains(x, y) || !keep.Contains(x + 3, y + 3)) {
                ZnCluster& cluster = ClusterOf(map, x, y);
                if (cluster.model) ZnGcReleaseCluster(&cluster);
            }
}

// Rebuilds the clusters of the 4 x 4 blocks of rect that hold a cell outside skip (skip may be empty).
void RebuildClusters(Zones* zones, const ZnIRect& rect, const ZnIRect& skip) {
    ZnMap& map = zones->map;
    // Without a ground cover there are no clusters to build, as on a map whose cover list is
    // empty.
    if (!map.groundCover) return;
    const ZnLevel& level = map.levels[0];
    const ZnGcBounds bounds = {level.bounds.x0, level.bounds.y0, level.bounds.x1, level.bounds.y1};
    std::vector<ZnGcSprite> sprites;
    for (int by = rect.y0 & ~3; by < rect.y1; by += 4)
        for (int bx = rect.x0 & ~3; bx < rect.x1; bx += 4) {
            if (skip.Contains(bx, by) && skip.Contains(bx + 3, by + 3)) continue;
            sprites.clear();
            for (int y = by; y < by + 4; ++y)
                for (int x = bx; x < bx + 4; ++x) {
                    unsigned count, flags;
                    // Cells of the block outside the window come back with a count of 0, so a
                    // block cut by the window's edge is built from the cells it has.
                    const ZnProp* props = ZnCellProps(map, 0, x, y, &count, &flags);
                    // Why: a prop holds its ground-cover list number (1 the first entry), the ground
                    // cover's table is indexed from 0.
                    for (unsigned i = 0; i < count; ++i)
                        sprites.push_back({{props[i].x, props[i].y, props[i].z},
                                           props[i].forward,
                                           props[i].up,
                                           props[i].coverIndex - 1});
                }
            ZnCluster& cluster = ClusterOf(map, bx, by);
            // The ring slot is reused, so a model still in it is released before the next one is
            // built there.
            if (cluster.model) ZnGcReleaseCluster(&cluster);
            ZnGcRebuildCluster(map.groundCover, &cluster, bx, by, sprites.data(), (unsigned)sprites.size(),
                               bounds);
        }
}

// Populates the cells of rect that lie outside skip (skip may be empty).
void PopulateOutside(Zones* zones, unsigned level, const ZnIRect& rect, const ZnIRect& skip) {
    // Dropped before the first cell, so that no cached zone answer from an earlier run is carried
    // into this one.
    zones->set.zoneCacheValid = false;
    for (int y = rect.y0; y < rect.y1; ++y)
        for (int x = rect.x0; x < rect.x1; ++x)
            if (!skip.Contains(x, y)) ZnPopulateCell(zones, level, x, y);
    // The clusters come last because they read the props stored by the loop above.
    if (level == 0) RebuildClusters(zones, rect, skip);
}

// Places the window of level exactly at rect (emptied first), populated.
void PlaceWindow(Zones* zones, unsigned levelIndex, const ZnIRect& rect) {
    ZnMap& map = zones->map;
    ZnLevel& level = map.levels[levelIndex];
    // The release must precede the change of origin and ring, since Slot finds the old cells
    // through them.
    ReleaseOutside(map, levelIndex, level.window, {0, 0, 0, 0});
    if (!(rect.x1 - rect.x0 <= level.w && rect.y1 - rect.y0 <= level.h)) ASSERT_TEXT("window fits its ring");
    level.originX = rect.x0, level.originY = rect.y0;
    level.ringX = level.ringY = 0;
    // Set before populating, because ZnCellStore asserts that its cell lies inside the window.
    level.window = rect;
    PopulateOutside(zones, levelIndex, rect, {0, 0, 0, 0});
}

// Moves one level's window to radius r around (cx, cy), clipped to the map. Cells common to both
// positions keep their words and props. A window that was empty, or that no longer overlaps the
// new one, is placed afresh.
void Scroll(Zones* zones, unsigned levelIndex, int cx, int cy) {
    ZnMap& map = zones->map;
    ZnLevel& level = map.levels[levelIndex];
    const int r = map.radius[levelIndex];
    const ZnIRect next = Intersect({cx - r, cy - r, cx + r, cy + r}, level.bounds);
    if (next == level.window) return;
    const ZnIRect overlap = Intersect(level.window, next);
    if (level.window.Empty() || overlap.Empty()) return PlaceWindow(zones, levelIndex, next);
    // Leaving cells go first, under the old origin: entering cells take over their slots.
    ReleaseOutside(map, levelIndex, level.window, overlap);
    const int dx = next.x0 - level.window.x0, dy = next.y0 - level.window.y0;
    // Origin and ring offset advance together, so x - originX + ringX is unchanged modulo w and
    // kept cells stay in their slots. With w 8, origin 10 and ring 0, cell 12 has slot 2; after a
    // shift by 1 it is 12 - 11 + 1, again 2.
    level.originX += dx, level.originY += dy;
    level.ringX = Mod(level.ringX + dx, level.w);
    level.ringY = Mod(level.ringY + dy, level.h);
    level.window = next;
    PopulateOutside(zones, levelIndex, next, overlap);
}

// Height is left out, so a prop's range depends on its position in plan alone.
float PlanarDistSq(const ZnMap& map, float x, float y) {
    const float dx = x - map.camera.x, dy = y - map.camera.y;
    return dx * dx + dy * dy;
}

// Lists the window's cells that the visibility grid shows, for both views.
void CollectVisible(ZnMap& map) {
    for (unsigned pass = 0; pass < 2; ++pass) {
        map.visibleProps[pass].Trim(0);
        map.visibleClusters[pass].Trim(0);
    }
    for (unsigned levelIndex = 0; levelIndex < ZONE_LEVEL_COUNT; ++levelIndex) {
        ZnLevel& level = map.levels[levelIndex];
        if (level.window.Empty()) continue;
        // Level L's cells are those of visibility level L - 1; level 0 is read in 4 x 4 blocks at level 0.
        const unsigned visLevel = levelIndex ? levelIndex - 1 : 1;
        // A visibility bit spans 2 << visLevel level-0 cells and a chunk holds 32 of them. Level 0
        // reads visLevel 1, with 8 blocks of 4 cells to a chunk; level 1 reads visLevel 0, with 16
        // of its own cells.
        const int cellsPerChunk = 32 >> (visLevel + 1);
        const int side = (int)(MAP_CX >> visLevel), words = (side + 31) >> 5;
        const int blockShift = levelIndex ? 0 : 2;
        // The grid begins CAMERA_CHUNK chunks left of the camera's chunk. With bounds.x0 at 0 and
        // the camera in chunk 20, level 0 gets left = 8 * 8 = 64, so the block at cell 256 reads
        // column 0.
        const int left = (level.bounds.x0 >> blockShift) + (map.cameraChunkX - CAMERA_CHUNK) * cellsPerChunk;
        // Chunks and grid rows count down from the map's upper edge while cell y counts up, hence
        // the subtraction here and in row below.
        const int top = (level.bounds.y1 >> blockShift) - (map.cameraChunkY - CAMERA_CHUNK) * cellsPerChunk;
        const uint32_t* bits[2];
        for (unsigned type = 0; type < 2; ++type) bits[type] = MapVisGetLevel(type, visLevel, nullptr);
        const int step = 1 << blockShift;
        for (int y = level.window.y0 & ~(step - 1); y < level.window.y1; y += step)
            for (int x = level.window.x0 & ~(step - 1); x < level.window.x1; x += step) {
                const int column = (x >> blockShift) - left, row = top - 1 - (y >> blockShift);
                // Window cells beyond the visibility grid count as hidden; without this test the
                // bit lookup would leave its row or the array.
                if (column < 0 || column >= side || row < 0 || row >= side) continue;
                unsigned shown = 0;
                for (unsigned type = 0; type < 2; ++type)
                    if (bits[type][row * words + (column >> 5)] & (1u << (column & 31))) shown |= 1u << type;
                if (!shown) continue;
                if (levelIndex == 0) {
                    if (!level.window.Contains(x, y)) continue;
                    ZnCluster& cluster = ClusterOf(map, x, y);
                    if (!cluster.model) continue;
                    const uint32_t index = (uint32_t)(&cluster - map.clusters.data());
                    for (unsigned pass = 0; pass < 2; ++pass)
                        if (shown & (1u << pass)) map.visibleClusters[pass].Add(index);
                    continue;
                }
                const uint32_t word = Slot(level, x, y);
                if (!word) continue;
                const unsigned n = ZnWordCount(word);
                // Props are listed by pool and index rather than by address, because ZnCellStore
                // may grow a pool and move its contents.
                for (unsigned i = 0; i < n; ++i)
                    for (unsigned pass = 0; pass < 2; ++pass)
                        if (shown & (1u << pass))
                            map.visibleProps[pass].Add({(uint8_t)(n - 1), ZnWordBlock(word) * n + i});
            }
    }
}

// Derives what ZnRender needs from camera and target: the length and direction of the obstruction
// ray, the camera's chunk and the visible lists. The chunk must be known before CollectVisible
// runs.
void Refresh(ZnMap& map) {
    const MathVec3 d = {map.target.x - map.camera.x, map.target.y - map.camera.y,
                        map.target.z - map.camera.z};
    map.distance = sqrtf(d.x * d.x + d.y * d.y + d.z * d.z);
    float recip = map.distance;
    // The length is replaced by its reciprocal in place. When camera and target coincide, recip
    // stays 0 and the direction becomes the zero vector.
    if (recip > 0) MathFastRecip(&recip);
    map.direction = {d.x * recip, d.y * recip, d.z * recip};
    // The eye may be off the map, as the starting camera of ZnMapInit is; clamping then gives a
    // chunk at the nearest edge.
    const float x = fminf(fmaxf(map.camera.x, map.rect.x0), map.rect.x1);
    const float y = fminf(fmaxf(map.camera.y, map.rect.y0), map.rect.y1);
    map.cameraChunkX = MathFloor((x - map.rect.x0) / ZN_CELL_UNITS) >> 5;
    map.cameraChunkY = MathFloor((map.rect.y1 - y) / ZN_CELL_UNITS) >> 5;
    CollectVisible(map);
    map.propsInvalid = false;
}

const ZnModelInfo* InfoOf(const ZnProp& prop) {
    return prop.def->models[prop.layer->first + prop.modelIndex];
}

// A finite model distance can push the start of the fade outwards but not pull it in: layer 400
// with model 600 gives 600, with model 100 it gives 400. An infinite or NaN entry leaves the
// layer's distance.
float FadeStart(const ZnProp& prop) {
    const float modelDistance = prop.def->modelDistances[prop.layer->first + prop.modelIndex];
    return std::isfinite(modelDistance) ? fmaxf(prop.layer->distance, modelDistance) : prop.layer->distance;
}

// Tells whether the prop stands between camera and target. Cheap tests come first: size, then a
// circle of that radius against the camera-target segment in plan, and only then the ray against
// the models. Those are the entries from first on, which ModelAnimate has just added for this
// prop; if it added none, nothing obstructs.
bool Obstructs(const ZnMap& map, const ZnProp& prop, const TArray<HGrModel>& drawList, unsigned first) {
    if (first == drawList.Count() || map.inactive) return false;
    const ZnModelInfo* info = InfoOf(prop);
    if (!info || info->noOcclusion || !(info->size > OBSTRUCT_SIZE)) return false;
    float t1, t2;
    if (!MathIntersectSegmentCircle2d({prop.x, prop.y, info->size}, {map.camera.x, map.camera.y},
                                      {map.target.x - map.camera.x, map.target.y - map.camera.y}, &t1, &t2))
        return false;
    for (unsigned i = first; i < drawList.Count(); ++i) {
        // The length goes in by pointer, so each model gets a fresh copy and one test cannot alter
        // the next.
        float distance = map.distance;
        if (GrModelIntersectRay(drawList[i], &map.camera, &map.direction, 0, &distance, 0)) return true;
    }
    return false;
}

} // namespace

bool ZnFadeStep(ZnProp* prop, float elapsed, bool obstructing) {
    const float before = prop->opacity;
    if (!obstructing) {
        if (prop->timer >= 0.5f) {
            prop->opacity = fminf(prop->opacity + 4 * elapsed, 1.0f);
            // Full opacity lifts the timer to 1.5, so a restored prop must obstruct three times as
            // long before it fades again as one still recovering, whose timer is at 0.5.
            if (prop->opacity >= 1.0f) prop->timer = 1.5f;
        } else {
            prop->timer = fminf(prop->timer + elapsed, 0.5f);
        }
    } else if (prop->timer <= 0) {
        // The distance fade can leave an opacity below 0.2; it is not raised to that floor here.
        if (prop->opacity > 0.2f) prop->opacity = fmaxf(prop->opacity - 2 * elapsed, 0.2f);
    } else {
        prop->timer = fmaxf(prop->timer - elapsed, 0.0f);
    }
    return prop->opacity != before;
}

float ZnOpacityAt(const ZnMap& map, const ZnProp& prop) {
    if (!prop.level) ASSERT_TEXT("prop->mipLevel > 0");
    const float s = FadeStart(prop), e = map.fadeEnd[prop.level];
    const float dist = sqrtf(PlanarDistSq(map, prop.x, prop.y));
    // The end is tested first because the start may lie beyond it. The division is then reached
    // only with s < dist < e, so e - s is positive: s 400, e 500 and dist 450 give 0.5.
    if (dist >= e) return 0;
    if (dist <= s) return 1;
    return fminf(fmaxf((e - dist) / (e - s), 0.0f), 1.0f);
}

// Leaves the map empty. One that is not real gets no rings, clusters or bounds, and ZnUpdate,
// ZnRender and ZnMapFree return early for it.
void ZnMapInit(ZnMap* map, const MathRect& rect, uint32_t mapFlags, bool real) {
    map->rect = rect;
    map->mapFlags = mapFlags;
    map->real = real;
    map->detail = ZnGetDetailLevel();
    const int detail = (int)map->detail;
    for (unsigned l = 0; l < ZONE_LEVEL_COUNT; ++l) {
        const int cell = 96 << l;
        // Above detail 1, level 0 uses 3840 per detail step instead of its table entry: detail 2
        // gives 7680 / 96 = 80 cells before padding.
        const int range = (l == 0 && detail > 1) ? 3840 * detail : (int)ZN_RANGE[l] * detail;
        map->radius[l] = range / cell + ZN_PAD[l];
        // The camera may stand anywhere in its cell, so the window's far edge can be as near as
        // radius - 1 cells; the fade ends at that distance.
        map->fadeEnd[l] = (float)((map->radius[l] - 1) * cell);
        ZnLevel& level = map->levels[l];
        level.window = {0, 0, 0, 0};
        level.bounds = {0, 0, 0, 0};
        if (real)
            level.bounds = {MathRound(rect.x0 / (float)cell), MathRound(rect.y0 / (float)cell),
                            MathRound(rect.x1 / (float)cell), MathRound(rect.y1 / (float)cell)};
        // The ring is as wide as the largest window Scroll asks for, so no two cells of a window
        // share a slot.
        level.w = level.h = 2 * map->radius[l];
        level.originX = level.originY = level.ringX = level.ringY = 0;
        if (real) level.slots.SetCount((unsigned)(level.w * level.h));
        if (real) memset(level.slots.Ptr(), 0, level.slots.Bytes());
    }
    // Starting one map size beyond the corner makes the first eye on the map count as a move. For
    // a rect from 0 to 1000 the camera starts at (-1000, 2000).
    map->camera = {rect.x0 - (rect.x1 - rect.x0), rect.y1 + (rect.y1 - rect.y0), 0};
    map->target = map->camera;
    map->direction = {0, 0, 0};
    map->distance = 0;
    map->propsInvalid = true;
    map->inactive = false;
    map->groundCover = nullptr;
    map->cameraChunkX = map->cameraChunkY = 0;
    if (real) map->clusters.assign((size_t)(map->levels[0].w / 4) * (map->levels[0].h / 4), ZnCluster{});
    for (unsigned pass = 0; pass < 2; ++pass) {
        map->visibleProps[pass].SetChunk(64);
        map->visibleClusters[pass].SetChunk(64);
    }
}

void ZnMapFree(Zones* zones) {
    ZnMap& map = zones->map;
    if (!map.real) return;
    for (unsigned l = 0; l < ZONE_LEVEL_COUNT; ++l) {
        ReleaseOutside(map, l, map.levels[l].window, {0, 0, 0, 0});
        // The emptied window keeps a second call from walking cells that are already released.
        map.levels[l].window = {0, 0, 0, 0};
    }
    for (ZnCluster& cluster : map.clusters)
        if (cluster.model) ZnGcReleaseCluster(&cluster);
    ZnGcDestroy(map.groundCover);
    map.groundCover = nullptr;
}

// Builds the ground cover, then places the windows again over their own rectangles, so that cells
// populated earlier are filled anew and level 0 gets its clusters. Before the first ZnUpdate the
// windows are empty and this populates nothing.
void ZnMapAfterLoad(Zones* zones) {
    ZnMap& map = zones->map;
    // The level-0 models of the definitions in use, each name once, and the ground-cover list with the
    // entries those models name.
    std::vector<ZnGcModel> models;
    // The table must keep the order and length of coverList, because sprites index it by
    // coverIndex - 1. Entries that no definition names stay in it with used at 0.
    for (const ZnCoverEntry& entry : zones->coverList)
        models.push_back({entry.name.c_str(), entry.width, entry.height, 0});
    for (const ZnDef* def : zones->defArray) {
        if (!def || !def->refCount) continue;
        for (const ZnLayer& layer : def->layers) {
            if (layer.level) continue;
            for (unsigned i = 0; i < layer.modelCount; ++i) {
                auto found = zones->coverByName.find(ZnFoldName(def->names[layer.first + i].c_str()));
                if (found != zones->coverByName.end()) models[found->second - 1].used = 1;
            }
        }
    }
    if (!models.empty()) map.groundCover = ZnGcCreate(models.data(), (unsigned)models.size(), map.mapFlags);
    for (int l = ZONE_LEVEL_COUNT - 1; l >= 0; --l) PlaceWindow(zones, (unsigned)l, map.levels[l].window);
    map.propsInvalid = true;
}

// The pointer leads into the pool and holds until ZnCellStore grows that pool. An empty cell gives
// null with count and flags 0.
const ZnProp* ZnCellProps(const ZnMap& map, unsigned levelIndex, int x, int y, unsigned* count,
                          unsigned* flags) {
    *count = *flags = 0;
    ZnLevel& level = const_cast<ZnLevel&>(map.levels[levelIndex]);
    // A cell outside the window would wrap onto another cell's word, so it is answered as empty
    // here.
    if (!level.window.Contains(x, y)) return nullptr;
    const uint32_t word = Slot(level, x, y);
    if (!word) return nullptr;
    *count = ZnWordCount(word);
    if (!(*count <= SLOTS_PER_CHUNK)) ASSERT_TEXT("*propCount <= SLOTS_PER_CHUNK");
    *flags = ZnWordFlags(word);
    return map.pools[*count - 1].data() + (size_t)ZnWordBlock(word) * *count;
}

// Copies the props into a block of the pool for their count and writes the cell's word. The cell
// should be empty beforehand, as an old word is overwritten without freeing its block. The source
// must not lie in that pool, which can move when it grows.
void ZnCellStore(ZnMap* map, unsigned levelIndex, int x, int y, const ZnProp* props, unsigned count,
                 unsigned flags) {
    if (!count) ASSERT_TEXT("propCount");
    if (!(count <= SLOTS_PER_CHUNK)) ASSERT_TEXT("propCount <= SLOTS_PER_CHUNK");
    ZnLevel& level = map->levels[levelIndex];
    if (!level.window.Contains(x, y)) ASSERT_TEXT("cell inside its window");
    std::vector<ZnProp>& pool = map->pools[count - 1];
    std::vector<uint32_t>& freeBlocks = map->freeBlocks[count - 1];
    uint32_t block;
    if (!freeBlocks.empty()) {
        block = freeBlocks.back();
        freeBlocks.pop_back();
    } else {
        block = (uint32_t)(pool.size() / count);
        if (!(block < 0x1000000)) ASSERT_TEXT("block index fits its cell word");
        pool.resize(pool.size() + count);
    }
    for (unsigned i = 0; i < count; ++i) pool[(size_t)block * count + i] = props[i];
    // The count takes the top 3 bits, the flags the next 5 and the block the low 24: count 2,
    // flags 1, block 5 give 0x41000005. A count of at least 1 keeps the word from being 0, the
    // mark of an empty cell.
    Slot(level, x, y) = (uint32_t)count << 29 | (uint32_t)flags << 24 | block;
}

void ZnUpdate(Zones* zones, const MathVec3& eye, const MathVec3& target) {
    if (!zones) ASSERT_TEXT("zones");
    ZnMap& map = zones->map;
    if (!map.real) return;
    if (eye.x == map.camera.x && eye.y == map.camera.y) {
        if (target.x != map.target.x || target.y != map.target.y || target.z != map.target.z) {
            map.target = target;
            map.propsInvalid = true;
        }
    } else {
        const int oldX = MathFloor(map.camera.x / ZN_CELL_UNITS),
                  oldY = MathFloor(map.camera.y / ZN_CELL_UNITS);
        const int cx = MathFloor(eye.x / ZN_CELL_UNITS), cy = MathFloor(eye.y / ZN_CELL_UNITS);
        map.camera = eye;
        map.target = target;
        map.propsInvalid = true;
        // A move within one cell leaves the windows alone; the lists are still refreshed, since
        // propsInvalid is already set.
        if (oldX != cx || oldY != cy) {
            // A jump merely forces the call on every level; Scroll itself chooses between shifting
            // and placing by whether the windows overlap.
            const bool jump = abs(cx - oldX) > JUMP_CELLS || abs(cy - oldY) > JUMP_CELLS;
            // Level l moves when the eye crosses a border of 2^l cells: going from cell 7 to 8
            // scrolls levels 1, 2 and 3, going from 8 to 9 none above level 0.
            for (int l = ZONE_LEVEL_COUNT - 1; l >= 1; --l)
                if (jump || (oldX >> l) != (cx >> l) || (oldY >> l) != (cy >> l))
                    Scroll(zones, l, cx >> l, cy >> l);
            // Why: level 0 follows 4-cell blocks (the ground-cover clusters), found by floor in both cases
            // so that negative cells stay aligned to their blocks.
            if (jump || (oldX >> 2) != (cx >> 2) || (oldY >> 2) != (cy >> 2))
                Scroll(zones, 0, cx & ~3, cy & ~3);
        }
    }
    if (map.propsInvalid) Refresh(map);
}

// Pass 0 animates, fades and lists the visible props within range. Pass 1 animates and lists them
// without a range test and leaves their opacity alone.
void ZnRender(Zones* zones, unsigned pass, float elapsed, float swayRate, int32_t frameId,
              TArray<HGrModel>* drawList) {
    if (!zones) ASSERT_TEXT("zones");
    if (!drawList) ASSERT_TEXT("models");
    ZnMap& map = zones->map;
    if (!map.real || pass > 1) return;
    // Why: a change (a load, an export) may come without an update before the next render.
    if (map.propsInvalid) Refresh(map);
    const TArray<ZnPropRef>& list = map.visibleProps[pass];
    unsigned animated = 0;
    for (unsigned i = 0; i < list.Count(); ++i) {
        ZnProp& prop = map.pools[list[i].pool][list[i].index];
        if (!prop.level) ASSERT_TEXT("prop->mipLevel > 0");
        if (!prop.model) continue;
        const float e = map.fadeEnd[prop.level];
        if (pass == 0 && !(PlanarDistSq(map, prop.x, prop.y) < e * e)) continue;
        // A prop met by both passes of a frame advances once, as the second pass finds its frame
        // number and steps by 0. Otherwise the factor changes with frame and list position:
        // frameId 8 and the first prop give (8 + 1 + 0) & 3 = 1, a factor of 1.01.
        const float step =
            prop.frame == frameId ? 0 : elapsed * ANIMATION_JITTER[((uint32_t)frameId + 1 + animated) & 3];
        ++animated;
        const unsigned first = drawList->Count();
        ModelAnimate(prop.model, step, drawList, pass ? 2 : 0);
        prop.frame = frameId;
        if (pass) continue;
        const float before = prop.opacity;
        const float s = FadeStart(prop);
        const float dist = sqrtf(PlanarDistSq(map, prop.x, prop.y));
        // Beyond the fade start, distance alone sets the opacity and the timer stands still.
        // Nearer, level 1 is fully opaque, while higher levels continue the obstruction fade from
        // whatever opacity the distance left.
        if (dist > s)
            prop.opacity = fminf(fmaxf((e - dist) / (e - s), 0.0f), 1.0f);
        else if (prop.level == 1)
            prop.opacity = 1;
        else
            ZnFadeStep(&prop, elapsed, Obstructs(map, prop, *drawList, first));
        if (!(prop.opacity <= 1.0f)) ASSERT_TEXT("prop->opacity <= 1.0f");
        if (!(prop.opacity >= 0.0f)) ASSERT_TEXT("prop->opacity >= 0.0f");
        // The model is told only of changes; an opacity of 0.2 becomes alpha 51.
        if (prop.opacity != before) ModelSetAlpha(prop.model, MathRoundUnsigned(prop.opacity * 255));
    }
    const TArray<uint32_t>& clusters = map.visibleClusters[pass];
    for (unsigned i = 0; i < clusters.Count(); ++i) {
        ZnCluster& cluster = map.clusters[clusters[i]];
        // Updated before its alpha is read, so a cluster left at alpha 0 by this camera position
        // is not drawn.
        ZnGcUpdateCluster(map.groundCover, &cluster, map.camera.x, map.camera.y, map.detail);
        if (cluster.model && cluster.alpha) drawList->Add(cluster.model);
    }
    if (map.groundCover) ZnGcAdvanceSway(map.groundCover, elapsed, swayRate);
}

// Exports the whole map by sweeping the ordinary windows over it. The live windows are put aside,
// tiles the size of the finest ring are populated with exportTarget set, and the live windows are
// populated again at the end.
void ZnGetPlacements(Zones* zones, unsigned minMipLevel, unsigned nonZeroOnly,
                     TArray<ZnPlacement>* placementArray) {
    if (!zones) ASSERT_TEXT("zones");
    if (!(minMipLevel < ZONE_LEVEL_COUNT)) ASSERT_TEXT("minMipLevel < ZONE_LEVEL_COUNT");
    if (!placementArray) ASSERT_TEXT("placementArray");
    ZnMap& map = zones->map;
    if (!map.real) return;
    ZnSet& set = zones->set;
    set.exportTarget = placementArray;
    set.exportNonZeroOnly = nonZeroOnly;
    ZnIRect remembered[ZONE_LEVEL_COUNT];
    for (int l = ZONE_LEVEL_COUNT - 1; l >= (int)minMipLevel; --l) {
        remembered[l] = map.levels[l].window;
        ReleaseOutside(map, (unsigned)l, map.levels[l].window, {0, 0, 0, 0});
        map.levels[l].window = {0, 0, 0, 0};
    }
    const ZnLevel& finest = map.levels[minMipLevel];
    for (int by = finest.bounds.y0; by < finest.bounds.y1; by += finest.h)
        for (int bx = finest.bounds.x0; bx < finest.bounds.x1; bx += finest.w) {
            ZnIRect windows[ZONE_LEVEL_COUNT];
            windows[minMipLevel] = Intersect({bx, by, bx + finest.w, by + finest.h}, finest.bounds);
            // A coarser window halves the finer one, with one more cell on the low side and
            // rounding up on the high side: 8 to 16 becomes 3 to 8. The tile before it, 0 to 8,
            // becomes -1 to 4, so coarse cell 3 is populated for both.
            for (unsigned l = minMipLevel + 1; l < ZONE_LEVEL_COUNT; ++l) {
                const ZnIRect& f = windows[l - 1];
                windows[l] = Intersect({(f.x0 >> 1) - 1, (f.y0 >> 1) - 1, (f.x1 + 1) >> 1, (f.y1 + 1) >> 1},
                                       map.levels[l].bounds);
            }
            for (int l = ZONE_LEVEL_COUNT - 1; l >= (int)minMipLevel; --l)
                PlaceWindow(zones, (unsigned)l, windows[l]);
            for (int l = (int)minMipLevel; l < (int)ZONE_LEVEL_COUNT; ++l) {
                ReleaseOutside(map, (unsigned)l, map.levels[l].window, {0, 0, 0, 0});
                map.levels[l].window = {0, 0, 0, 0};
            }
        }
    // Cleared before the live windows return, so that restoring them runs as ordinary population
    // and not as export.
    set.exportTarget = nullptr;
    set.exportedCells.clear();
    for (int l = ZONE_LEVEL_COUNT - 1; l >= (int)minMipLevel; --l)
        PlaceWindow(zones, (unsigned)l, remembered[l]);
    // Pool blocks were handed out anew, so the indices in the visible lists are stale until
    // Refresh.
    map.propsInvalid = true;
}
