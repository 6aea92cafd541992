// ZnPolygon.cpp: the zone set: zone polygons, the BSP tree of each zone's edges, the coverage masks of
// 192-unit cells, and the answers population asks of them (cell coverage, disc and point inside).
#include "Engine/Map/Zones/ZnLocal.h"

#include "Base/Rtl/Random.h"

#include <cmath>
#include <cstddef>
#include <cstring>

namespace {

// Answers whether cells, discs and points lie inside zone polygons. ZnZoneCreate copies the
// vertices, builds a BSP tree from the edges and, unless given a stored mask, classifies mask
// cells by pushing their edges down that tree. Coverage queries then read the mask alone, while
// disc and point queries walk the tree. Zones refer to the set's shared arrays by index, so those
// may grow. Building and testing share one rule: a missing front child means inside, a missing
// back child outside.
constexpr float SPLIT_MIN = 0.0001f, SPLIT_MAX = 0.9999f;
constexpr unsigned ARRAY_CHUNK = 16384;

struct Segment {
    MathVec2 p, d;
};

// Front is the right-hand side of the edge's direction with y upwards, so clockwise polygons have
// their inside in front. For a node at (0, 0) with direction (0, 4), point (1, 1) gives 4 and is
// in front; (0, 1) gives 0, and a point on the line counts as behind.
inline bool InFront(const ZnNode& node, float px, float py) {
    return node.dy * (px - node.x) - node.dx * (py - node.y) > 0;
}

// Both children start at -1, the mark of a leaf side.
int32_t NewNode(ZnSet* set, const Segment& segment) {
    set->nodes.Add({segment.p.x, segment.p.y, segment.d.x, segment.d.y, -1, -1});
    return (int32_t)set->nodes.Count() - 1;
}

// Splits segment where it crosses node's line (strictly inside it); false when it does not.
bool Split(const ZnNode& node, const Segment& segment, Segment* first, Segment* second) {
    float t, u;
    if (!MathIntersectLines2d(segment.p, segment.d, {node.x, node.y}, {node.dx, node.dy}, &t, &u))
        return false;
    // A crossing within 0.0001 of either end, as a fraction of the length, does not count, so a
    // segment that merely touches the line stays whole and leaves no sliver.
    if (!(t > SPLIT_MIN && t < SPLIT_MAX)) return false;
    // From (0, 0) to (10, 0) with t = 0.4, the parts run from (0, 0) to (4, 0) and from (4, 0) to
    // (10, 0).
    const MathVec2 at = {segment.p.x + segment.d.x * t, segment.p.y + segment.d.y * t};
    *first = {segment.p, {at.x - segment.p.x, at.y - segment.p.y}};
    *second = {at, {segment.p.x + segment.d.x - at.x, segment.p.y + segment.d.y - at.y}};
    return true;
}

// The midpoint decides, because an end may lie on the line itself, as the end shared by two halves
// does after Split.
bool MidInFront(const ZnNode& node, const Segment& segment) {
    return InFront(node, segment.p.x + segment.d.x * 0.5f, segment.p.y + segment.d.y * 0.5f);
}

// Sends the edge down from root, cut at the nodes it crosses, until each piece reaches a missing
// child and becomes the node there. The explicit stack keeps deep trees off the call stack.
void Insert(ZnSet* set, int32_t root, const Segment& segment) {
    std::vector<std::pair<int32_t, Segment>> stack = {{root, segment}};
    while (!stack.empty()) {
        const auto [index, seg] = stack.back();
        stack.pop_back();
        Segment parts[2];
        unsigned count = 1;
        parts[0] = seg;
        if (Split(set->nodes[index], seg, &parts[0], &parts[1])) count = 2;
        for (unsigned k = 0; k < count; ++k) {
            const bool front = MidInFront(set->nodes[index], parts[k]);
            const int32_t child = front ? set->nodes[index].front : set->nodes[index].back;
            if (child >= 0) {
                stack.push_back({child, parts[k]});
                continue;
            }
            // Adding a node can move the array, so the parent is looked up again by index for the
            // link.
            const int32_t made = NewNode(set, parts[k]);
            if (front)
                set->nodes[index].front = made;
            else
                set->nodes[index].back = made;
        }
    }
}

int32_t BuildTree(ZnSet* set, const MathVec2* v, unsigned count) {
    if (!(count > 2)) ASSERT_TEXT("zone->vertexCount > 2");
    std::vector<Segment> edges(count - 1);
    for (unsigned k = 0; k + 1 < count; ++k) edges[k] = {v[k], {v[k + 1].x - v[k].x, v[k + 1].y - v[k].y}};
    CRandom random;
    random.Initialize(0);
    // The fixed seed gives the same tree for the same vertices. The closing edge is not among
    // these: a square shuffles three edges and inserts the fourth last.
    for (unsigned i = 0; i + 1 < count; ++i) std::swap(edges[i], edges[random.GetUnsigned() % (count - 1)]);
    const int32_t root = NewNode(set, edges[0]);
    for (unsigned k = 1; k < edges.size(); ++k) Insert(set, root, edges[k]);
    Insert(set, root, {v[count - 1], {v[0].x - v[count - 1].x, v[0].y - v[count - 1].y}});
    return root;
}

// Pushes segment down the tree: *any when a piece reaches an inside leaf, *all when every piece does.
void TestSegment(const ZnSet& set, int32_t root, const Segment& segment, bool* any, bool* all) {
    *any = false;
    *all = true;
    // Each piece ending at a leaf sets any or clears all. Both true means wholly inside, both
    // false wholly outside, and any without all means the segment crosses the boundary.
    std::vector<std::pair<int32_t, Segment>> stack = {{root, segment}};
    while (!stack.empty()) {
        const auto [index, seg] = stack.back();
        stack.pop_back();
        const ZnNode& node = set.nodes[index];
        Segment parts[2];
        unsigned count = 1;
        parts[0] = seg;
        if (Split(node, seg, &parts[0], &parts[1])) count = 2;
        for (unsigned k = 0; k < count; ++k) {
            // A piece that runs along the node's line has its midpoint on it and so goes to the
            // back.
            const bool front = MidInFront(node, parts[k]);
            const int32_t child = front ? node.front : node.back;
            if (child >= 0)
                stack.push_back({child, parts[k]});
            else if (front)
                *any = true;
            else
                *all = false;
        }
    }
}

void ComputeMask(ZnSet* set, ZnZone* zone, const MathRect& mapRect) {
    const float minX = fmaxf(zone->box.x0, mapRect.x0), maxX = fminf(zone->box.x1, mapRect.x1);
    const float minY = fmaxf(zone->box.y0, mapRect.y0), maxY = fminf(zone->box.y1, mapRect.y1);
    int x0 = 0, y0 = 0, x1 = 0, y1 = 0; // a zone that misses the map has an empty mask
    if (minX <= maxX && minY <= maxY) {
        x0 = (int)floorf(minX / ZN_MASK_UNITS), y0 = (int)floorf(minY / ZN_MASK_UNITS);
        x1 = (int)ceilf(maxX / ZN_MASK_UNITS), y1 = (int)ceilf(maxY / ZN_MASK_UNITS);
    }
    // The width is rounded up to a multiple of 4, so that a row of 2-bit codes fills whole bytes:
    // -3 to 2 is 5 wide and becomes 8, ending at 5.
    x1 = x0 + ((x1 - x0 + 3) & ~3);
    zone->maskOffset = set->masks.Count();
    zone->maskRect[0] = x0, zone->maskRect[1] = y0, zone->maskRect[2] = x1, zone->maskRect[3] = y1;
    const unsigned rowBytes = (unsigned)(x1 - x0) / 4;
    const unsigned bytes = rowBytes * (unsigned)(y1 - y0);
    if (!bytes) return; // the zone misses the map
    uint8_t* mask = set->masks.New(bytes);
    memset(mask, 0, bytes);
    for (int j = y0; j < y1; ++j)
        for (int i = x0; i < x1; ++i) {
            const float x = (float)i * ZN_MASK_UNITS, y = (float)j * ZN_MASK_UNITS, s = ZN_MASK_UNITS;
            const Segment edges[4] = {
                {{x, y}, {s, 0}}, {{x, y + s}, {s, 0}}, {{x, y + s}, {0, -s}}, {{x + s, y + s}, {0, -s}}};
            unsigned code = 0;
            bool allInside = true, crosses = false;
            for (const Segment& edge : edges) {
                bool any, all;
                TestSegment(*set, zone->root, edge, &any, &all);
                // One crossing edge settles the cell as partly covered, whatever the other edges
                // give.
                if (any && !all) {
                    crosses = true;
                    break;
                }
                allInside = allInside && all;
            }
            if (crosses)
                code = 1;
            else if (allInside)
                code = 3;
            else
                // Why: an edge lying on the polygon's boundary counts as outside, so a cell inside the
                // polygon along its border would read as outside by its corner alone; its centre decides too.
                code = ZnZonePointInside(*set, zone, {x, y}) ||
                               ZnZonePointInside(*set, zone, {x + s / 2, y + s / 2})
                           ? 1
                           : 0;
            const unsigned column = (unsigned)(i - x0);
            // Column 0 takes the top two bits of its byte: code 3 in column 1 is shifted by 4 and
            // gives 0x30. The OR depends on the bytes having been zeroed.
            mask[(unsigned)(j - y0) * rowBytes + column / 4] |= (uint8_t)(code << (6 - 2 * (column & 3)));
        }
}

} // namespace

void ZnSetInit(ZnSet* set, const MathRect& mapRect, bool partitioned) {
    set->masks.SetChunk(ARRAY_CHUNK);
    set->nodes.SetChunk(ARRAY_CHUNK);
    set->vertices.SetChunk(ARRAY_CHUNK);
    set->partitioned = partitioned;
    if (!partitioned) return;
    // The partition links zones through their own entry member and needs its offset to find it.
    set->partition.m_entryOffset = offsetof(ZnZone, entry);
    // A partition cell is a level-4 cell; a map too wide for 255 of them takes cells twice the size.
    const float across = fmaxf(mapRect.x1 - mapRect.x0, mapRect.y1 - mapRect.y0);
    set->partition.Create(mapRect, across / 1536.0f < 255.5f ? 16 : 32);
}

void ZnSetFree(Zones* zones) {
    ZnSet& set = zones->set;
    // The links live inside the zones, so the partition is cleared before the zones are deleted.
    if (set.partitioned) PartitionClear(&set.partition);
    for (ZnZone* zone : set.zones) {
        if (zone->def) {
            if (!zone->def->refCount) ASSERT_TEXT("def->refCount");
            --zone->def->refCount;
        }
        delete zone;
    }
    set.zones.clear();
    set.masks.Clear();
    set.nodes.Clear();
    set.vertices.Clear();
}

// A negative maskOffset asks for the mask to be computed, and maskRect is not read. Otherwise both
// describe a mask in set->masks and are taken as given; ZnZoneMaskFits can test them. The set owns
// the zone until ZnSetFree deletes it.
ZnZone* ZnZoneCreate(Zones* zones, ZnDef* def, unsigned vertexCount, const MathVec2* vertices, uint32_t seed,
                     float height, int64_t maskOffset, const int32_t maskRect[4], const MathRect& mapRect) {
    if (!vertexCount) ASSERT_TEXT("vertexCount");
    ZnSet* set = &zones->set;
    ZnZone* zone = new ZnZone{};
    zone->queryStamp = 0;
    zone->seed = seed;
    zone->height = height;
    zone->vertexCount = vertexCount;
    zone->firstVertex = set->vertices.Count();
    set->vertices.Add(vertices, vertexCount);
    zone->box = {vertices[0].x, vertices[0].y, vertices[0].x, vertices[0].y};
    for (unsigned k = 1; k < vertexCount; ++k) {
        zone->box.x0 = fminf(zone->box.x0, vertices[k].x);
        zone->box.y0 = fminf(zone->box.y0, vertices[k].y);
        zone->box.x1 = fmaxf(zone->box.x1, vertices[k].x);
        zone->box.y1 = fmaxf(zone->box.y1, vertices[k].y);
    }
    // The tree must exist before the mask, because ComputeMask classifies cells by walking it.
    zone->root = BuildTree(set, vertices, vertexCount);
    if (maskOffset < 0) {
        ComputeMask(set, zone, mapRect);
    } else {
        zone->maskOffset = (uint32_t)maskOffset;
        for (unsigned k = 0; k < 4; ++k) zone->maskRect[k] = maskRect[k];
    }
    zone->def = def;
    if (def) ++def->refCount;
    set->zones.push_back(zone);
    return zone;
}

bool ZnZoneMaskFits(const ZnSet& set, const ZnZone* zone) {
    // Widened to 64 bits because the stored corners may be any int: even the widest rectangle
    // gives fewer than 2^62 bytes, so the sum below cannot overflow.
    const int64_t x0 = zone->maskRect[0], y0 = zone->maskRect[1], x1 = zone->maskRect[2],
                  y1 = zone->maskRect[3];
    if (x1 < x0 || y1 < y0 || (x1 - x0) % 4) return false;
    return (int64_t)zone->maskOffset + (x1 - x0) / 4 * (y1 - y0) <= (int64_t)set.masks.Count();
}

void ZnSetTrim(ZnSet* set) {
    // Gives back the spare room of the arrays. Zones hold offsets and node indices, not pointers,
    // so they stay valid if the data moves.
    set->masks.SetAlloc(set->masks.Count());
    set->nodes.SetAlloc(set->nodes.Count());
    set->vertices.SetAlloc(set->vertices.Count());
}

unsigned ZnMaskCode(const ZnSet& set, const ZnZone* zone, int i, int j) {
    const int* r = zone->maskRect;
    if (i < r[0] || i >= r[2] || j < r[1] || j >= r[3]) return 0;
    // With the rectangle starting at -4, i = 1 is column 5: byte 1 of the row, shifted down by 4.
    const unsigned column = (unsigned)(i - r[0]);
    const unsigned rowBytes = (unsigned)(r[2] - r[0]) / 4;
    const uint8_t byte = set.masks[zone->maskOffset + (unsigned)(j - r[1]) * rowBytes + column / 4];
    return (byte >> (6 - 2 * (column & 3))) & 3;
}

unsigned ZnZoneCoverage(const ZnSet& set, const ZnZone* zone, unsigned level, int cx, int cy) {
    int i0, j0, n;
    if (level == 0) {
        // Why: floor halving, as the mask is laid out with floor (negative odd cells included).
        i0 = cx >> 1, j0 = cy >> 1, n = 1;
    } else {
        // A level-4 cell spans 8 mask cells a side, so cell -1 starts at mask cell -8.
        n = 1 << (level - 1);
        i0 = cx * n, j0 = cy * n;
    }
    const int* r = zone->maskRect;
    const int ci0 = i0 > r[0] ? i0 : r[0], cj0 = j0 > r[1] ? j0 : r[1];
    const int ci1 = i0 + n < r[2] ? i0 + n : r[2], cj1 = j0 + n < r[3] ? j0 + n : r[3];
    if (ci0 >= ci1 || cj0 >= cj1) return 0;
    // Mask cells beyond the rectangle count as uncovered, so a cell that sticks out of it is
    // partly covered at best.
    const bool clipped = ci0 != i0 || cj0 != j0 || ci1 != i0 + n || cj1 != j0 + n;
    // Why: a level-4 cell spans 64 mask codes; they are tested four to a byte. Bit 0 of a code's two bits in
    // `low`, bit 1 in `high`: code 1 is low alone, code 3 both. Codes outside [ci0, ci1) are masked off.
    const unsigned rowBytes = (unsigned)(r[2] - r[0]) / 4;
    const unsigned c0 = (unsigned)(ci0 - r[0]), c1 = (unsigned)(ci1 - r[0]);
    const uint8_t* row = set.masks.Ptr() + zone->maskOffset + (size_t)(cj0 - r[1]) * rowBytes;
    unsigned inside = 0;
    for (int j = cj0; j < cj1; ++j, row += rowBytes)
        for (unsigned b = c0 / 4; b <= (c1 - 1) / 4; ++b) {
            // Columns 1 and 2 alone give first 1 and end 3; keep is then 0x15 & 0x154 = 0x14, the
            // low bits of exactly those two columns.
            const unsigned first = b * 4 > c0 ? 0 : c0 - b * 4;
            const unsigned end = b * 4 + 4 < c1 ? 4 : c1 - b * 4;
            // Column k of the byte sits at bits 6 - 2k; keep the low bit of columns [first, end).
            const unsigned keep = (0x55u >> (2 * first)) & (0x55u << (2 * (4 - end)));
            const unsigned low = row[b] & keep, high = (row[b] >> 1) & keep;
            if (low & ~high) return 1;
            inside |= low & high;
        }
    if (!inside) return 0;
    return clipped ? 1 : 3;
}

// Follows each side of the tree the disc can reach and gives 1 only if no path ends outside. A
// disc that touches a line needs both children, since a missing one there already gives 0.
unsigned ZnZoneDiscInside(const ZnSet& set, const ZnZone* zone, MathVec2 point, float radius) {
    if (zone->root < 0) return 0;
    // Why: every candidate prop asks this; the paths still open usually number a handful, so they stay off
    // the heap until a deep tree needs more.
    constexpr unsigned LOCAL_PATHS = 64;
    int32_t local[LOCAL_PATHS];
    std::vector<int32_t> wide;
    unsigned open = 0;
    const auto push = [&](int32_t index) {
        // Path k lies in local[k], or in wide[k - 64] once local is full; the pop below relies on
        // the same split.
        if (open < LOCAL_PATHS) {
            local[open] = index;
        } else {
            wide.push_back(index);
        }
        ++open;
    };
    push(zone->root);
    while (open) {
        --open;
        int32_t index;
        if (open < LOCAL_PATHS) {
            index = local[open];
        } else {
            index = wide.back();
            wide.pop_back();
        }
        while (index >= 0) {
            const ZnNode& node = set.nodes[index];
            float lengthSq = node.dx * node.dx + node.dy * node.dy;
            MathFastRecip(&lengthSq);
            // t is not limited to the edge, so the distance is to the whole line, beyond the
            // edge's ends too.
            const float t = ((point.x - node.x) * node.dx + (point.y - node.y) * node.dy) * lengthSq;
            const float ox = point.x - (node.x + node.dx * t), oy = point.y - (node.y + node.dy * t);
            if (ox * ox + oy * oy < radius * radius) {
                if (node.front < 0 || node.back < 0) return 0;
                push(node.front);
                push(node.back);
                break;
            }
            if (InFront(node, point.x, point.y)) {
                index = node.front; // past an inside leaf this path ends inside
            } else {
                if (node.back < 0) return 0;
                index = node.back;
            }
        }
    }
    return 1;
}

// Follows one path to a leaf, whose side is the answer. A point on the boundary goes to the back
// and reads as outside there.
unsigned ZnZonePointInside(const ZnSet& set, const ZnZone* zone, MathVec2 point) {
    int32_t index = zone->root;
    if (index < 0) return 0;
    for (;;) {
        const ZnNode& node = set.nodes[index];
        if (InFront(node, point.x, point.y)) {
            if (node.front < 0) return 1;
            index = node.front;
        } else {
            if (node.back < 0) return 0;
            index = node.back;
        }
    }
}
