// PathLocate.cpp: point location on a plane's graph: the exact descent, the tolerant descent that accepts a
// trapezoid within 50 units, and the snap of a point found that way onto the trapezoid's outline.
#include "Engine/Map/Path/PathLocate.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathObstacle.h"
#include "Engine/Map/Services/MapPoint.h"

#include <cmath>

// Answers where a point lies on a plane and whether it may be there. PathLocate first runs the
// exact descent, then the tolerant one, and snaps the point if just the second finds a trapezoid.
// Both descents walk the plane's node graph with the PathState's nodeStack, and the tolerant one
// also uses nodeCache, so a lookup writes to this scratch data even through a const pointer and
// two lookups on one state must not overlap. The remaining functions look up side portals, blocked
// planes and obstacles.
PathMapHooks g_pathMapHooks = {};

namespace {

constexpr unsigned DESCENT_LIMIT = 49999;
constexpr float BUFFER = 50.0f;

// For an edge running down from a to b, the result is positive right of it, negative left and 0 on
// its line. With a (0,10), b (0,0) and p (5,5) it is 50. The size grows with the edge's length, so
// the callers use just the sign.
float EdgeCross(MathVec2 a, MathVec2 b, MathVec2 p) {
    return (p.y - a.y) * (b.x - a.x) - (b.y - a.y) * (p.x - a.x);
}

// Returns the squared distance. For p (5,3) and the segment (0,0) to (10,0), t is about 0.5, the
// nearest point is (5,0) and the result about 9.
float SegmentDistance(MathVec2 p, MathVec2 a, MathVec2 b) {
    const MathVec2 d = {b.x - a.x, b.y - a.y};
    float len2 = d.x * d.x + d.y * d.y;
    MathVec2 q = a;
    // A segment of zero length keeps a as its nearest point, since its length has no reciprocal.
    if (len2 != 0) {
        MathFastRecip(&len2);
        float t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) * len2;
        t = t < 0 ? 0 : t > 1 ? 1 : t;
        q = {a.x + t * d.x, a.y + t * d.y};
    }
    return (p.x - q.x) * (p.x - q.x) + (p.y - q.y) * (p.y - q.y);
}

const PathMap* PlaneOf(const PathState* path, unsigned plane) {
    const PathStaticData* data = path->staticData;
    return plane < data->map.Count() ? &data->map[plane] : nullptr;
}

void Consider(MathVec2 p, MathVec2 candidate, float* best, MathVec2* bestPoint) {
    const float d2 = (p.x - candidate.x) * (p.x - candidate.x) + (p.y - candidate.y) * (p.y - candidate.y);
    // The strict comparison lets the earlier candidate win a tie, so the order of the calls in
    // Snap matters.
    if (d2 < *best) {
        *best = d2;
        *bestPoint = candidate;
    }
}

void HorizontalEdge(MathVec2 p, MathVec2 left, MathVec2 right, float* best, MathVec2* bestPoint) {
    ASSERT(left.y == right.y);
    ASSERT(right.x >= left.x);
    MathVec2 candidate = left;
    // Just x is interpolated, so the candidate keeps the edge's exact y. An edge of no width uses
    // its left end and avoids dividing by zero.
    if (right.x != left.x) {
        const float t = (p.x - left.x) / (right.x - left.x);
        candidate.x = t <= 0 ? left.x : t >= 1 ? right.x : left.x + t * (right.x - left.x);
    }
    Consider(p, candidate, best, bestPoint);
}

// A side from its upper end a to its lower end b.
void SlantedSide(MathVec2 p, MathVec2 a, MathVec2 b, float* best, MathVec2* bestPoint) {
    MathVec2 candidate = a;
    if (a.x != b.x || a.y != b.y) {
        const MathVec2 d = {b.x - a.x, b.y - a.y};
        const float t = ((p.x - a.x) * d.x + (p.y - a.y) * d.y) / (d.x * d.x + d.y * d.y);
        candidate = t <= 0 ? a : t >= 1 ? b : MathVec2{a.x + t * d.x, a.y + t * d.y};
        // Rounding in the interpolation can push y slightly past an end, so it is clamped to the
        // side's height. This needs a to be the upper end.
        candidate.y = candidate.y < b.y ? b.y : candidate.y > a.y ? a.y : candidate.y;
    }
    Consider(p, candidate, best, bestPoint);
}

// The nearest point of t's outline to p, the slanted sides' ends kept 0.01 inside the horizontal edges.
MathVec2 Snap(MathVec2 p, const PathTrapezoid& t) {
    MathVec2 tl = {t.xTopLeft, t.yTop}, tr = {t.xTopRight, t.yTop};
    MathVec2 bl = {t.xBottomLeft, t.yBottom}, br = {t.xBottomRight, t.yBottom};
    float best = INFINITY;
    MathVec2 bestPoint = p;
    // The horizontal edges are measured with the true corners, before these are moved inward for
    // the slanted sides.
    HorizontalEdge(p, tl, tr, &best, &bestPoint);
    HorizontalEdge(p, bl, br, &best, &bestPoint);
    // Below a width of 0.02 the moved corners could cross, so they stay put. An edge from 0 to 10
    // becomes 0.01 to 9.99.
    if (t.xTopRight - t.xTopLeft >= 0.02f) {
        tl.x += 0.01f;
        tr.x -= 0.01f;
    }
    if (t.xBottomRight - t.xBottomLeft >= 0.02f) {
        bl.x += 0.01f;
        br.x -= 0.01f;
    }
    SlantedSide(p, tr, br, &best, &bestPoint);
    SlantedSide(p, tl, bl, &best, &bestPoint);
    return bestPoint;
}

} // namespace

MapPoint PathToMapPoint(const PathPos& pos) {
    // Trapezoid ids start at 0, so they are shifted by one to leave 0 free for no trapezoid.
    return {pos.x, pos.y, pos.plane, pos.trapezoid ? pos.trapezoid->id + 1 : 0};
}

unsigned PathTrapezoidContains(MathVec2 p, const PathTrapezoid& t) {
    // Points on the top or bottom edge count as outside, while points on a slanted side, where the
    // cross product is 0, count as inside.
    if (!(t.yBottom < p.y && p.y < t.yTop)) return 0;
    if (EdgeCross({t.xTopLeft, t.yTop}, {t.xBottomLeft, t.yBottom}, p) < 0) return 0;
    if (EdgeCross({t.xTopRight, t.yTop}, {t.xBottomRight, t.yBottom}, p) > 0) return 0;
    return 1;
}

// Squared like SegmentDistance, and 0 for a point inside. Callers have to compare it with a
// squared limit.
float PathTrapezoidDistance(MathVec2 p, const PathTrapezoid& t) {
    if (PathTrapezoidContains(p, t)) return 0;
    const MathVec2 tl = {t.xTopLeft, t.yTop}, tr = {t.xTopRight, t.yTop};
    const MathVec2 br = {t.xBottomRight, t.yBottom}, bl = {t.xBottomLeft, t.yBottom};
    float d = SegmentDistance(p, tl, tr);
    d = std::fmin(d, SegmentDistance(p, tr, br));
    d = std::fmin(d, SegmentDistance(p, br, bl));
    return std::fmin(d, SegmentDistance(p, bl, tl));
}

PathTrapezoid* PathFindTrapezoid(const PathState* path, unsigned plane, MathVec2 p) {
    const PathMap* map = PlaneOf(path, plane);
    if (!map) return nullptr;
    TArray<PathQueryNode*>& stack = path->nodeStack;
    stack.Trim(0);
    stack.Add(map->root);
    for (unsigned iteration = 1; stack.Count(); ++iteration) {
        // A link leading back to an earlier node would otherwise keep this loop running, as the
        // exact descent doesn't record visited nodes.
        if (iteration > DESCENT_LIMIT) {
            LogMsg(LOG_PERF, "Path: FindTrapezoid loop count exceeded");
            stack.Trim(0);
            return nullptr;
        }
        PathQueryNode* node = *stack.Top();
        stack.Trim(stack.Count() - 1);
        // A null child means no trapezoid that way; the loop goes on with a branch left over from
        // a tie, if there is one.
        if (!node) continue;
        if (node->type == SINK_NODE) {
            stack.Trim(0);
            return static_cast<PathSinkNode*>(node)->trapezoid;
        }
        if (node->type == Y_NODE) {
            const PathYNode* y = static_cast<PathYNode*>(node);
            // Points are ordered by y and then by x. For a vertex at (4,2), the point (5,2) goes
            // above and (3,2) goes below.
            if (p.y > y->point.y || (p.y == y->point.y && p.x > y->point.x)) {
                stack.Add(y->aboveChild);
            } else if (p.y < y->point.y || p.x < y->point.x) {
                stack.Add(y->belowChild);
            } else {
                // On the vertex: both, the upper side first.
                stack.Add(y->belowChild);
                stack.Add(y->aboveChild);
            }
            continue;
        }
        if (node->type != X_NODE) ASSERT_TEXT("curr->type == X_NODE");
        const PathXNode* x = static_cast<PathXNode*>(node);
        const float k = x->direction.x * (p.y - x->origin.y) - x->direction.y * (p.x - x->origin.x);
        if (k > 0) {
            stack.Add(x->rightChild);
        } else if (k < 0) {
            stack.Add(x->leftChild);
        } else {
            // On the edge's line both sides are possible. The right child is pushed last and so
            // visited first, with the left kept in case the right ends in null.
            stack.Add(x->leftChild);
            stack.Add(x->rightChild);
        }
    }
    return nullptr;
}

PathTrapezoid* PathFindBufferTrapezoid(const PathState* path, unsigned plane, MathVec2 p) {
    const PathMap* map = PlaneOf(path, plane);
    if (!map) return nullptr;
    CIdCache& seen = path->nodeCache;
    // The cache must be empty on entry, so the loop is left by break and not by return, to reach
    // the clearing at the end.
    ASSERT(seen.Count() == 0);
    TArray<PathQueryNode*>& stack = path->nodeStack;
    stack.Trim(0);
    stack.Add(map->root);
    float best = INFINITY;
    PathTrapezoid* result = nullptr;
    for (unsigned iteration = 1; stack.Count(); ++iteration) {
        if (iteration > DESCENT_LIMIT) {
            LogMsg(LOG_PERF, "Path: FindBufferTrapezoid loop count exceeded");
            result = nullptr;
            break;
        }
        PathQueryNode* node = *stack.Top();
        stack.Trim(stack.Count() - 1);
        // Taking both children can reach a shared node by several paths; skipping known ids saves
        // repeated work and stops cycles.
        if (!node || seen.Contains(node->id)) continue;
        seen.AddMany(1, &node->id);
        if (node->type == Y_NODE) {
            const PathYNode* y = static_cast<PathYNode*>(node);
            const float d = p.y - y->point.y;
            // More than 50 above the vertex follows the upper child alone, more than 50 below the
            // lower alone, and anything between follows both.
            if (d > BUFFER) {
                stack.Add(y->aboveChild);
            } else {
                stack.Add(y->belowChild);
                if (d >= -BUFFER) stack.Add(y->aboveChild);
            }
        } else if (node->type == X_NODE) {
            const PathXNode* x = static_cast<PathXNode*>(node);
            float inverse = x->direction.x * x->direction.x + x->direction.y * x->direction.y;
            // Turns the squared length into 1/length, so 25 for direction (3,4) becomes about 0.2
            // and s is a signed distance in map units. A zero direction leaves 0, which makes s 0
            // and follows both children.
            if (inverse > 0) MathFastRecipSqrt(&inverse);
            const float s =
                (x->direction.x * (p.y - x->origin.y) - x->direction.y * (p.x - x->origin.x)) * inverse;
            if (s > BUFFER) {
                stack.Add(x->rightChild);
            } else {
                stack.Add(x->leftChild);
                if (s >= -BUFFER) stack.Add(x->rightChild);
            }
        } else {
            if (node->type != SINK_NODE) ASSERT_TEXT("curr->type == SINK_NODE");
            PathTrapezoid* t = static_cast<PathSinkNode*>(node)->trapezoid;
            const float d2 = PathTrapezoidDistance(p, *t);
            if (d2 == 0) {
                result = t;
                break;
            }
            // Keeps the nearest trapezoid so far. Both sides are squared, so the limit is 2500,
            // and a distance of exactly 50 is refused.
            if (d2 < best && d2 < BUFFER * BUFFER) {
                best = d2;
                result = t;
            }
        }
    }
    stack.Trim(0);
    seen.Clear();
    return result;
}

PathTrapezoid* PathLocate(const PathState* path, const PathPos& point, PathPos* located) {
    const MathVec2 p = {point.x, point.y};
    *located = {point.x, point.y, point.plane, nullptr};
    // Why: a NaN fails every comparison and would send the descents down both sides of every node.
    if (!std::isfinite(p.x) || !std::isfinite(p.y)) return nullptr;
    // An exact hit leaves the coordinates as given; those from the tolerant descent are replaced
    // by the snapped point. On failure located still holds the input position with a null
    // trapezoid.
    if (PathTrapezoid* t = PathFindTrapezoid(path, point.plane, p)) {
        located->trapezoid = t;
        return t;
    }
    PathTrapezoid* t = PathFindBufferTrapezoid(path, point.plane, p);
    if (!t) return nullptr;
    const MathVec2 snapped = Snap(p, *t);
    *located = {snapped.x, snapped.y, point.plane, t};
    return t;
}

const PathPortal* PathSidePortal(const PathState* path, unsigned plane, uint16_t index) {
    const PathMap* map = PlaneOf(path, plane);
    if (!map || index == PATH_PORTAL_NONE || index >= map->portalCount) return nullptr;
    const PathPortal& portal = map->portals[index];
    // Why: the import pairs portals by plane and link id, so a malformed payload can pair one with a portal
    // of another plane than the one it leads to; the walker would then stand on one plane and name another.
    return portal.pair && portal.pair->map == portal.targetMap ? &portal : nullptr;
}

// Bit 0 of the plane's flags means blocked. A plane index out of range reports as not blocked.
unsigned PathIsBlocked(const PathState* path, unsigned plane) {
    return plane < path->mapFlags.Count() && (path->mapFlags[plane] & 1);
}

unsigned PathLocatePoint(const PathState* path, const MapPoint& point, MapPoint* located) {
    ASSERT(path);
    PathPos found;
    const PathTrapezoid* t = PathLocate(path, {point.x, point.y, point.plane, nullptr}, &found);
    // Written on failure too, with trapezoid number 0. The caller may pass null if the yes or no
    // answer is enough.
    if (located) *located = PathToMapPoint(found);
    return t != nullptr;
}

unsigned PathIsObstructed(const PathState* path, const MathRect& mapRect, MathVec2 point) {
    ASSERT(path);
    return PathObstacleContains(path->staticData->obstacles, mapRect, point);
}
