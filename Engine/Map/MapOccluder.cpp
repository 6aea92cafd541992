// MapOccluder.cpp: the occluders payload and the ball tree over the occluders' centres.
#include "Engine/Map/MapOccluder.h"

#include "Engine/Map/Services/MsChunk.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <cmath>
#include <cstring>

static constexpr unsigned OCC_HEADER_BYTES = 8;
static constexpr unsigned OCC_LIST_TAG = 0;
static constexpr unsigned OCC_END_TAG = 255;

Occluders* OccCreate() {
    return new Occluders;
}

void OccDestroy(Occluders* occluders) {
    if (!occluders) return;
    for (unsigned i = 0; i < occluders->occluders.Count(); ++i) delete occluders->occluders[i];
    delete occluders;
}

// Reads the occluder list after its tag; false when the count or a record does not fit.
static bool ReadOccluderList(const uint8_t** cursor, const uint8_t* end, Occluders* occluders) {
    const uint8_t* at = *cursor;
    if (end - at < 2) return false;
    uint16_t count;
    memcpy(&count, at, 2);
    at += 2;
    occluders->occluders.SetAlloc(occluders->occluders.Count() + count);
    for (unsigned i = 0; i < count; ++i) {
        if (end - at < 5) return false;
        const unsigned n = at[0];
        if ((unsigned)(end - at - 5) < n * sizeof(MathVec3)) return false;
        uint32_t id;
        memcpy(&id, at + 1, 4);
        const uint8_t* pointData = at + 5;
        at += 5 + n * sizeof(MathVec3);
        if (n != OCC_POINTS) {
            LogMsg(LOG_ERROR, "Occluder %08x has %u points, not %u: skipped", id, n, OCC_POINTS);
            continue;
        }
        Occluder* occluder = new Occluder{id, {}, {0, 0, 0}};
        memcpy(occluder->points.New(n), pointData, n * sizeof(MathVec3));
        for (unsigned p = 0; p < n; ++p) {
            occluder->centre.x += occluder->points[p].x;
            occluder->centre.y += occluder->points[p].y;
            occluder->centre.z += occluder->points[p].z;
        }
        occluder->centre = {occluder->centre.x / n, occluder->centre.y / n, occluder->centre.z / n};
        occluders->occluders.Add(occluder);
        occluders->rebuild = true;
    }
    *cursor = at;
    return true;
}

Occluders* OccImport(unsigned bytes, const void* data) {
    if (!data || bytes < OCC_HEADER_BYTES) return nullptr;
    uint32_t header[2];
    memcpy(header, data, OCC_HEADER_BYTES);
    if (header[0] != OCC_SIGNATURE || header[1] != OCC_VERSION) return nullptr;
    const uint8_t* at = (const uint8_t*)data + OCC_HEADER_BYTES;
    const uint8_t* end = (const uint8_t*)data + bytes;
    Occluders* occluders = OccCreate();
    if (MsChunkRead(MAP_STAGE_STRIP, &at, end, OCC_LIST_TAG, nullptr) &&
        ReadOccluderList(&at, end, occluders) && MsChunkRead(MAP_STAGE_STRIP, &at, end, OCC_END_TAG, nullptr))
        return occluders;
    OccDestroy(occluders);
    return nullptr;
}

static float DistanceSq(const MathVec3& a, const MathVec3& b) {
    const float dx = a.x - b.x, dy = a.y - b.y, dz = a.z - b.z;
    return dx * dx + dy * dy + dz * dz;
}

static void InsertOccluder(Occluders* occluders, int32_t index) {
    std::vector<OccNode>& tree = occluders->tree;
    const MathVec3& c = occluders->occluders[index]->centre;
    for (size_t node = 0;;) {
        for (unsigned side = 0; side < 2; ++side)
            if (tree[node].slot[side] < 0) {
                tree[node].slot[side] = index;
                tree[node].centre[side] = c;
                return;
            }
        const float da = DistanceSq(c, tree[node].centre[0]);
        const float db = DistanceSq(c, tree[node].centre[1]);
        const unsigned side = db > da ? 0 : 1;
        // Why: exact roots rounded up; an approximate or rounded-down one may fall short of the true
        // distance, and the query would then prune occluders that lie in range.
        const float reach = std::nextafter(std::sqrt(side == 0 ? da : db), INFINITY);
        if (tree[node].radius[side] < reach) tree[node].radius[side] = reach;
        if (tree[node].child[side] < 0) {
            tree[node].child[side] = (int32_t)tree.size();
            tree.emplace_back(); // invalidates references into the tree: index it again
        }
        node = (size_t)tree[node].child[side];
    }
}

static void RebuildTree(Occluders* occluders) {
    occluders->rebuild = false;
    occluders->tree.assign(1, OccNode{});
    for (unsigned i = 0; i < occluders->occluders.Count(); ++i) InsertOccluder(occluders, (int32_t)i);
}

void OccGetNear(Occluders* occluders, const MathVec3& point, TArray<MathVec3>* points, unsigned* count) {
    ASSERT(occluders && points && count);
    if (occluders->rebuild) RebuildTree(occluders);
    *count = 0;
    const float range = OCC_NEAR_RANGE, rangeSq = range * range;
    // Why: an explicit stack; a tree of many equal centres is one long chain.
    std::vector<OccFrame>& stack = occluders->stack;
    stack.assign(1, OccFrame{0, 0});
    while (!stack.empty()) {
        OccFrame& frame = stack.back();
        if (frame.side == 2) {
            stack.pop_back();
            continue;
        }
        const OccNode& node = occluders->tree[(size_t)frame.node];
        const unsigned side = frame.side++;
        if (node.slot[side] < 0) continue;
        const float dSq = DistanceSq(node.centre[side], point);
        if (rangeSq >= dSq) {
            const Occluder* occluder = occluders->occluders[(unsigned)node.slot[side]];
            points->Add(occluder->points.Ptr(), occluder->points.Count());
            ++*count;
        }
        if (node.child[side] < 0) continue;
        // The child's centres lie within the slot's radius of its centre: none is in range when the point is
        // farther than range + radius. Compared squared, as both sides are not negative, with a margin for
        // the rounding of the sum and its square.
        const float reach = (range + node.radius[side]) * 1.00001f;
        if (dSq <= reach * reach) stack.push_back({node.child[side], 0});
    }
}
