// StQuery.cpp: the sight chunk's import, its checks, and the segment test that walks the kd-tree and clips
// the segment against the solids of the placements it meets.
#include "Engine/Map/Sight/St.h"

#include "Engine/Map/Services/MsChunk.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace {

constexpr float CLIP_EPSILON = 1e-8f;

inline uint32_t U32(const uint8_t* at) {
    uint32_t value;
    memcpy(&value, at, 4);
    return value;
}

struct Node {
    uint32_t child[2];
    float split;
    uint32_t count;
};
inline Node ReadNode(const uint8_t* at) {
    Node node;
    memcpy(&node, at, sizeof node);
    return node;
}

bool Fail(const char* what) {
    LogMsg(LOG_ERROR, "StImport: %s", what);
    return false;
}

// Every node reachable from the root: inside the buffer, its children after it, its placement indices below
// the count, and the tree at most ST_MAX_DEPTH deep. Shared children are checked once.
bool CheckNodes(const TArray<uint8_t>& nodes, unsigned placementCount) {
    const unsigned size = nodes.Count();
    if (!size) return true;
    const uint8_t* base = nodes.Ptr();
    std::vector<uint8_t> height(size, 0); // per byte offset: 0 unvisited, else the subtree's height
    std::vector<uint32_t> stack = {0}, order;
    height[0] = 1;
    while (!stack.empty()) {
        const uint32_t at = stack.back();
        stack.pop_back();
        order.push_back(at);
        if (size - at < ST_NODE_BYTES) return Fail("a node runs past its buffer");
        const Node node = ReadNode(base + at);
        if ((uint64_t)node.count * 4 > size - at - ST_NODE_BYTES)
            return Fail("a node's list runs past its buffer");
        for (uint32_t i = 0; i < node.count; ++i)
            if (U32(base + at + ST_NODE_BYTES + 4 * i) >= placementCount)
                return Fail("a node names a placement past the list");
        for (uint32_t child : node.child) {
            if (!child) continue;
            if (child <= at || child >= size)
                return Fail("a child offset is not after its parent in the buffer");
            if (!height[child]) {
                height[child] = 1;
                stack.push_back(child);
            }
        }
    }
    // Why: children lie after their parents, so descending offsets see every child before its parents.
    std::sort(order.begin(), order.end(), std::greater<uint32_t>());
    for (uint32_t at : order) {
        const Node node = ReadNode(base + at);
        unsigned below = 0;
        for (uint32_t child : node.child)
            if (child) below = std::max<unsigned>(below, height[child]);
        if (below + 1 > ST_MAX_DEPTH) return Fail("the tree is too deep");
        height[at] = (uint8_t)(below + 1);
    }
    return true;
}

// Every placement's model, and every solid of those models, inside the model buffer.
bool CheckModels(const TArray<StPlacement>& placements, const TArray<uint8_t>& models) {
    const uint64_t size = models.Count();
    const uint8_t* base = models.Ptr();
    std::unordered_set<uint32_t> checkedModels, checkedSolids;
    for (unsigned p = 0; p < placements.Count(); ++p) {
        const uint32_t model = placements[p].model;
        if (!checkedModels.insert(model).second) continue;
        if (size < 4 || model > size - 4) return Fail("a placement's model lies outside the model buffer");
        const uint32_t solids = U32(base + model);
        if ((uint64_t)solids * 4 > size - model - 4) return Fail("a model's solid list runs past its buffer");
        for (uint32_t s = 0; s < solids; ++s) {
            const uint32_t solid = U32(base + model + 4 + 4 * s);
            if (!checkedSolids.insert(solid).second) continue;
            if (size < 8 || solid > size - 8) return Fail("a solid lies outside the model buffer");
            const uint32_t planes = U32(base + solid + 4);
            if ((uint64_t)planes * 16 > size - solid - 8) return Fail("a solid's planes run past its buffer");
        }
    }
    return true;
}

constexpr uint32_t BOUNDS_MAX_PLANES = 64; // a solid with more planes is always clipped: corners cost p^3
constexpr float BOUNDS_MARGIN = 1.0f;      // world units around the corners
const MathRect NO_BOUNDS = {1, 1, 0, 0};

// The corner points of a model's solids in model space: every meeting point of three planes inside all of a
// solid's planes (within 0.01). False when a solid has none or too many planes to look.
bool ModelCorners(const uint8_t* models, uint32_t model, std::vector<MathVec3>* corners) {
    const uint32_t solids = U32(models + model);
    for (uint32_t s = 0; s < solids; ++s) {
        const uint8_t* solid = models + U32(models + model + 4 + 4 * s);
        const uint32_t count = U32(solid + 4);
        if (count > BOUNDS_MAX_PLANES) return false;
        std::vector<MathPlane> planes(count);
        if (count) memcpy(planes.data(), solid + 8, 16ull * count);
        bool found = false;
        for (uint32_t i = 0; i < count; ++i)
            for (uint32_t j = i + 1; j < count; ++j)
                for (uint32_t k = j + 1; k < count; ++k) {
                    const MathPlane &a = planes[i], &b = planes[j], &c = planes[k];
                    const MathVec3 bc = {b.ny * c.nz - b.nz * c.ny, b.nz * c.nx - b.nx * c.nz,
                                         b.nx * c.ny - b.ny * c.nx};
                    const MathVec3 ca = {c.ny * a.nz - c.nz * a.ny, c.nz * a.nx - c.nx * a.nz,
                                         c.nx * a.ny - c.ny * a.nx};
                    const MathVec3 ab = {a.ny * b.nz - a.nz * b.ny, a.nz * b.nx - a.nx * b.nz,
                                         a.nx * b.ny - a.ny * b.nx};
                    const float triple = a.nx * bc.x + a.ny * bc.y + a.nz * bc.z;
                    if (!(std::fabs(triple) >= 0.01f)) continue;
                    const MathVec3 p = {(-a.d * bc.x - b.d * ca.x - c.d * ab.x) / triple,
                                        (-a.d * bc.y - b.d * ca.y - c.d * ab.y) / triple,
                                        (-a.d * bc.z - b.d * ca.z - c.d * ab.z) / triple};
                    bool inside = true;
                    for (const MathPlane& q : planes)
                        if (!(q.nx * p.x + q.ny * p.y + q.nz * p.z + q.d <= 0.01f)) {
                            inside = false;
                            break;
                        }
                    if (!inside) continue;
                    corners->push_back(p);
                    found = true;
                }
        if (!found) return false;
    }
    return solids != 0;
}

// The world x, y bounds of a placement's corners: the stored world-to-model matrix inverted.
MathRect PlacementBounds(const StPlacement& placement, const std::vector<MathVec3>& corners) {
    const float(&m)[3][4] = placement.matrix;
    const float a = m[0][0], b = m[0][1], c = m[0][2], d = m[1][0], e = m[1][1], f = m[1][2], g = m[2][0],
                h = m[2][1], i = m[2][2];
    const double det =
        (double)a * (e * i - f * h) - (double)b * (d * i - f * g) + (double)c * (d * h - e * g);
    if (!(std::fabs(det) > 1e-12)) return NO_BOUNDS;
    const double r[2][3] = {{(e * i - f * h) / det, (c * h - b * i) / det, (b * f - c * e) / det},
                            {(f * g - d * i) / det, (a * i - c * g) / det, (c * d - a * f) / det}};
    MathRect rect = {INFINITY, INFINITY, -INFINITY, -INFINITY};
    for (const MathVec3& p : corners) {
        const double l[3] = {p.x - m[0][3], p.y - m[1][3], p.z - m[2][3]};
        const float x = (float)(r[0][0] * l[0] + r[0][1] * l[1] + r[0][2] * l[2]);
        const float y = (float)(r[1][0] * l[0] + r[1][1] * l[1] + r[1][2] * l[2]);
        rect = {std::min(rect.x0, x), std::min(rect.y0, y), std::max(rect.x1, x), std::max(rect.y1, y)};
    }
    if (!std::isfinite(rect.x0) || !std::isfinite(rect.y0) || !std::isfinite(rect.x1) ||
        !std::isfinite(rect.y1))
        return NO_BOUNDS;
    const float margin = BOUNDS_MARGIN + 1e-5f * std::max({std::fabs(rect.x0), std::fabs(rect.x1),
                                                           std::fabs(rect.y0), std::fabs(rect.y1)});
    return {rect.x0 - margin, rect.y0 - margin, rect.x1 + margin, rect.y1 + margin};
}

void ComputeBounds(Sight* sight) {
    std::unordered_map<uint32_t, std::vector<MathVec3>> cornersOf;
    std::unordered_set<uint32_t> unbounded;
    sight->bounds.SetCount(sight->placements.Count());
    for (unsigned p = 0; p < sight->placements.Count(); ++p) {
        const StPlacement& placement = sight->placements[p];
        sight->bounds[p] = NO_BOUNDS;
        if (unbounded.count(placement.model)) continue;
        auto found = cornersOf.find(placement.model);
        if (found == cornersOf.end()) {
            std::vector<MathVec3> corners;
            if (!ModelCorners(sight->models.Ptr(), placement.model, &corners)) {
                unbounded.insert(placement.model);
                continue;
            }
            found = cornersOf.emplace(placement.model, std::move(corners)).first;
        }
        sight->bounds[p] = PlacementBounds(placement, found->second);
    }
}

bool ReadRecord(const uint8_t** at, const uint8_t* end, unsigned tag, const uint8_t** data, uint32_t* size) {
    if (!MsChunkRead(MAP_STAGE_BLOAT, at, end, tag, size)) return false;
    *data = *at;
    *at += *size;
    return true;
}

// Segment a-b against a convex solid of planes {n, d}; the solid widened by radius when it is above 0.
bool ClipSolid(const uint8_t* planes, uint32_t count, const MathVec3& a, const MathVec3& b, float radius,
               float* t) {
    float tIn = -1, tOut = 1;
    bool entering = false, endOutside = false, startInside = true;
    const MathVec3 delta = {b.x - a.x, b.y - a.y, b.z - a.z};
    for (uint32_t p = 0; p < count; ++p, planes += 16) {
        float plane[4];
        memcpy(plane, planes, 16);
        const float d = plane[3] - (radius > 0 ? radius : 0);
        const float s = plane[0] * a.x + plane[1] * a.y + plane[2] * a.z + d;
        const float e = plane[0] * b.x + plane[1] * b.y + plane[2] * b.z + d;
        if (s > 0 && e > 0) return false;
        if (s > 0) startInside = false;
        if (radius > 0) {
            // Why: only the planes the segment moves into limit where a widened solid is entered.
            if (plane[0] * delta.x + plane[1] * delta.y + plane[2] * delta.z >= 0) continue;
            if (s > 0) entering = true;
            if (!(s < 0 && e < 0)) tIn = std::max(tIn, (s - CLIP_EPSILON) / (s - e));
            if (e > 0) endOutside = true;
            continue;
        }
        if (s > 0) entering = true;
        if (!(s < 0 && e < 0)) {
            if (s > e)
                tIn = std::max(tIn, (s - CLIP_EPSILON) / (s - e));
            else if (s < e)
                tOut = std::min(tOut, (s + CLIP_EPSILON) / (s - e));
        }
        if (e > 0) endOutside = true;
    }
    if (radius > 0 && startInside) {
        *t = 0;
        return true;
    }
    if (!entering || (tIn >= tOut && endOutside) || tIn <= -1) return false;
    *t = std::max(tIn, 0.0f);
    return true;
}

// World units a footprint keeps from any point of its solids (the bounds' margin) that the walk may trust
// when it leaves out a part of the segment beyond a hit.
constexpr float SKIP_MARGIN = 1.0f;

struct Query {
    Sight* sight;
    MathVec3 from, to;
    unsigned mask;
    float radius;
    float fraction;
    // The line through from and to in x, y: f(p) = dx p.y - dy p.x + c is 0 on it. A rectangle is crossed
    // when f takes both signs over its corners; f is largest at corner (maxX1 ? x1 : x0, maxY1 ? y1 : y0).
    float dx, dy, c;
    bool maxX1, maxY1;
    // The box of the part of the segment from its start to the current hit (the whole segment without one).
    float lo[2], hi[2];

    void Init() {
        dx = to.x - from.x, dy = to.y - from.y;
        c = dy * from.x - dx * from.y;
        maxX1 = dy < 0;
        maxY1 = dx > 0;
        Shrink(to);
    }
    // The box from the start to end.
    void Shrink(const MathVec3& end) {
        lo[0] = std::min(from.x, end.x), hi[0] = std::max(from.x, end.x);
        lo[1] = std::min(from.y, end.y), hi[1] = std::max(from.y, end.y);
    }
    // Whether the segment up to the current hit meets rect in x, y (an unknown rect always counts). Bounds
    // lie a margin outside every corner of their solids, so rounding here never turns away a hit.
    bool Crosses(const MathRect& rect) const {
        if (rect.x0 > rect.x1) return true;
        if (rect.x1 < lo[0] || rect.x0 > hi[0] || rect.y1 < lo[1] || rect.y0 > hi[1]) return false;
        const float fMax = dx * (maxY1 ? rect.y1 : rect.y0) - dy * (maxX1 ? rect.x1 : rect.x0) + c;
        const float fMin = dx * (maxY1 ? rect.y0 : rect.y1) - dy * (maxX1 ? rect.x0 : rect.x1) + c;
        return fMax >= 0 && fMin <= 0;
    }
    void Hit(float t) {
        if (!(t < fraction)) return;
        fraction = t;
        // Why: a later candidate can only lower the fraction, so its bounds must meet the segment before t.
        if (radius <= 0) Shrink({from.x + t * dx, from.y + t * dy, 0});
    }
};

inline MathVec3 Transform(const float m[3][4], const MathVec3& p) {
    return {m[0][0] * p.x + m[0][1] * p.y + m[0][2] * p.z + m[0][3],
            m[1][0] * p.x + m[1][1] * p.y + m[1][2] * p.z + m[1][3],
            m[2][0] * p.x + m[2][1] * p.y + m[2][2] * p.z + m[2][3]};
}

void TestPlacements(Query* q, const uint8_t* list, uint32_t count) {
    Sight* sight = q->sight;
    const uint8_t* models = sight->models.Ptr();
    // Why: the indices were checked at import; the arrays' checked access would cost the walk its speed.
    uint32_t* stamps = sight->stamps.Ptr();
    const uint32_t* states = sight->states.Ptr();
    const StPlacement* placements = sight->placements.Ptr();
    const MathRect* bounds = sight->bounds.Ptr();
    const uint32_t counter = sight->queryCounter;
    for (uint32_t i = 0; i < count; ++i) {
        const uint32_t index = U32(list + 4 * i);
        // Why: the bounds answer the same in every node, so they come before the stamp, which is a miss
        // in the cache more often than not.
        if (q->radius <= 0 && !q->Crosses(bounds[index])) continue;
        if (stamps[index] == counter) continue;
        stamps[index] = counter;
        const StPlacement& placement = placements[index];
        const uint32_t state = states[index];
        const MathVec3 a = Transform(placement.matrix, q->from);
        const MathVec3 b = Transform(placement.matrix, q->to);
        const uint8_t* model = models + placement.model;
        const uint32_t solids = U32(model);
        for (uint32_t s = 0; s < solids; ++s) {
            const uint8_t* solid = models + U32(model + 4 + 4 * s);
            const uint32_t flags = U32(solid);
            if (!(flags & q->mask & ST_SOLID_CLASSES)) continue;
            if ((flags & ST_SOLID_STATE1) && state != 1) continue;
            if ((flags & ST_SOLID_STATE2) && state != 2) continue;
            float t = 1;
            if (ClipSolid(solid + 8, U32(solid + 4), a, b, q->radius, &t)) q->Hit(t);
        }
    }
}

// One node with the part a-b of the query's segment on axis (0 x, 1 y); margin is the radius at the root
// and 0 below a straddling node.
void Walk(Query* q, uint32_t at, const MathVec3& a, const MathVec3& b, unsigned axis, float margin) {
    const uint8_t* base = q->sight->nodes.Ptr();
    for (;;) {
        const Node node = ReadNode(base + at);
        TestPlacements(q, base + at + ST_NODE_BYTES, node.count);
        const float u = (axis ? a.y : a.x) - node.split;
        const float v = (axis ? b.y : b.x) - node.split;
        int side = -1;
        if (margin > 0) {
            if (u > margin && v > margin)
                side = 1;
            else if (u <= -margin && v <= -margin)
                side = 0;
        } else if (u > 0 && v > 0) {
            side = 1;
        } else if (u <= 0 && v <= 0) {
            side = 0;
        }
        if (side >= 0) {
            if (!node.child[side]) return;
            at = node.child[side];
            axis ^= 1;
            continue;
        }
        if (u == v) {
            // Why: a segment level with the split inside the margin has no crossing point; both sides get it.
            for (uint32_t child : node.child)
                if (child) Walk(q, child, a, b, axis ^ 1, 0);
            return;
        }
        const float t = u / (u - v);
        const MathVec3 k = {a.x + t * (b.x - a.x), a.y + t * (b.y - a.y), a.z + t * (b.z - a.z)};
        const unsigned first = u < v ? 0 : 1;
        if (node.child[first]) Walk(q, node.child[first], a, k, axis ^ 1, 0);
        if (!node.child[first ^ 1]) return;
        if (q->radius <= 0 && q->fraction < 1) {
            // Why: a hit lies inside its solid's footprint, and a footprint that reaches the near side is
            // kept there too (or above); when the hit lies that far on the near side, any solid the far side
            // alone holds is met later along the segment.
            const float hit = axis ? q->from.y + q->fraction * q->dy : q->from.x + q->fraction * q->dx;
            if (first == 0 ? hit < node.split - SKIP_MARGIN : hit > node.split + SKIP_MARGIN) return;
        }
        Walk(q, node.child[first ^ 1], k, b, axis ^ 1, 0);
        return;
    }
}

} // namespace

Sight* StCreate(const uint32_t guid[4], const MathRect& rect) {
    Sight* sight = new Sight;
    memcpy(sight->guid, guid, sizeof sight->guid);
    sight->rect = rect;
    return sight;
}

void StDestroy(Sight* sight) {
    delete sight;
}

Sight* StImport(const uint32_t guid[4], const MathRect& rect, unsigned bytes, const void* data) {
    if (!data && bytes) ASSERT_TEXT("bloatData || !bloatDataLength");
    const uint8_t* at = (const uint8_t*)data;
    const uint8_t* end = at + bytes;
    if (bytes < 8 || U32(at) != ST_SIGNATURE || U32(at + 4) != ST_VERSION) {
        LogMsg(LOG_ERROR, "StImport: not a sight payload of version %u", ST_VERSION);
        return nullptr;
    }
    at += 8;
    const uint8_t *nodes = nullptr, *placements = nullptr, *models = nullptr;
    uint32_t nodeBytes = 0, placementBytes = 0, modelBytes = 0, endBytes = 0;
    const uint8_t* ignored = nullptr;
    if (!ReadRecord(&at, end, ST_TAG_NODES, &nodes, &nodeBytes) ||
        !ReadRecord(&at, end, ST_TAG_PLACEMENTS, &placements, &placementBytes) ||
        !ReadRecord(&at, end, ST_TAG_MODELS, &models, &modelBytes) ||
        !ReadRecord(&at, end, ST_TAG_END, &ignored, &endBytes)) {
        LogMsg(LOG_ERROR, "StImport: a record is missing or runs past the payload");
        return nullptr;
    }
    if (placementBytes % ST_PLACEMENT_BYTES) {
        LogMsg(LOG_ERROR, "StImport: %u placement bytes are not whole records", placementBytes);
        return nullptr;
    }
    Sight* sight = StCreate(guid, rect);
    sight->nodes.Assign(nodes, nodeBytes);
    const unsigned count = placementBytes / ST_PLACEMENT_BYTES;
    if (count) memcpy((void*)sight->placements.New(count), placements, placementBytes);
    sight->models.Assign(models, modelBytes);
    if (!CheckNodes(sight->nodes, count) || !CheckModels(sight->placements, sight->models)) {
        StDestroy(sight);
        return nullptr;
    }
    for (unsigned i = 0; i < count; ++i)
        if (sight->placements[i].key != ST_NO_KEY) sight->keys.emplace(sight->placements[i].key, i);
    ComputeBounds(sight);
    sight->stamps.SetCount(count);
    sight->states.SetCount(count);
    for (unsigned i = 0; i < count; ++i) sight->stamps[i] = sight->states[i] = 0;
    return sight;
}

unsigned StTestSegment(Sight* sight, const MathVec3& from, const MathVec3& to, unsigned mask, float* fraction,
                       float radius) {
    if (!sight) ASSERT_TEXT("sight");
    *fraction = 1;
    if (!sight->nodes.Count()) return 0;
    if (++sight->queryCounter == 0) {
        // Why: after a wrap the zeroed stamps would read as "tested in this query".
        for (unsigned i = 0; i < sight->stamps.Count(); ++i) sight->stamps[i] = 0;
        sight->queryCounter = 1;
    }
    Query q = {sight, from, to, mask ? mask : ST_DEFAULT_MASK, radius, 1.0f};
    q.Init();
    Walk(&q, 0, from, to, 0, radius > 0 ? radius : 0);
    *fraction = q.fraction;
    return q.fraction < 1;
}

void StSetState(Sight* sight, uint32_t key, uint32_t state) {
    if (!sight) ASSERT_TEXT("sight");
    const auto found = sight->keys.find(key);
    if (found != sight->keys.end()) sight->states[found->second] = state;
}
