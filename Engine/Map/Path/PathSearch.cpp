// PathSearch.cpp: A* over the trapezoids of the planes. A node stands for one trapezoid, entered at one
// point of its outline; its cost is the length of the polyline through the entry points, its estimate the
// straight distance from the entry point to the goal. Nodes come from the state's pool and are found by
// trapezoid id; every search leaves the scratch empty.
#include "Engine/Map/Path/PathSearch.h"
#include "Base/Rtl/Assert.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathSmooth.h"
#include "Engine/Map/Path/PathWalk.h"
#include "Engine/Map/Services/MapPoint.h"

#include <cmath>

using IPath::NOT_QUEUED;
using IPath::PathNode;

namespace {

constexpr float OTHER_WEIGHT = 0.100000024f; // 1 - 0.9 in single precision

float Clamp(float v, float lo, float hi) {
    return v < lo ? lo : v > hi ? hi : v;
}

float FastDistance(MathVec2 a, MathVec2 b) {
    float d2 = (b.x - a.x) * (b.x - a.x) + (b.y - a.y) * (b.y - a.y);
    if (d2 > 0) MathFastSqrt(&d2);
    return d2;
}

// The open list: a binary heap by priority, the greatest first; an added node moves up while its priority is
// greater than its parent's, so of equal priorities the earlier one stays on top.
class OpenList {
public:
    explicit OpenList(TArray<PathNode*>& heap) : m_heap(heap) {}

    bool Empty() const { return m_heap.Count() == 0; }
    void Add(PathNode* node) {
        node->heapIndex = m_heap.Add(node);
        Up(node->heapIndex);
    }
    PathNode* Take() {
        PathNode* top = m_heap[0];
        Remove(top);
        return top;
    }
    void Remove(PathNode* node) {
        const unsigned at = node->heapIndex, last = m_heap.Count() - 1;
        ASSERT(at <= last && m_heap[at] == node);
        node->heapIndex = NOT_QUEUED;
        if (at != last) {
            m_heap[at] = m_heap[last];
            m_heap[at]->heapIndex = at;
        }
        m_heap.Trim(last);
        if (at < last) {
            Up(at);
            Down(m_heap[at]->heapIndex);
        }
    }
    void Clear() {
        for (unsigned i = 0; i < m_heap.Count(); ++i) m_heap[i]->heapIndex = NOT_QUEUED;
        m_heap.Trim(0);
    }

private:
    void Place(PathNode* node, unsigned at) {
        m_heap[at] = node;
        node->heapIndex = at;
    }
    void Up(unsigned at) {
        PathNode* node = m_heap[at];
        while (at > 0) {
            const unsigned parent = (at - 1) / 2;
            if (!(node->priority > m_heap[parent]->priority)) break;
            Place(m_heap[parent], at);
            at = parent;
        }
        Place(node, at);
    }
    void Down(unsigned at) {
        PathNode* node = m_heap[at];
        const unsigned count = m_heap.Count();
        for (;;) {
            unsigned child = 2 * at + 1;
            if (child >= count) break;
            if (child + 1 < count && m_heap[child + 1]->priority > m_heap[child]->priority) ++child;
            if (!(m_heap[child]->priority > node->priority)) break;
            Place(m_heap[child], at);
            at = child;
        }
        Place(node, at);
    }

    TArray<PathNode*>& m_heap;
};

class Search {
public:
    Search(const PathState* path, MathVec2 goal, const PathTrapezoid* goalTrapezoid)
        : m_path(path), m_open(path->openList), m_goal(goal), m_goalTrapezoid(goalTrapezoid) {}
    ~Search() { CleanUp(); }

    PathNode* NodeOf(const PathTrapezoid* t) const { return (PathNode*)m_path->searchNodes[t->id]; }

    // Queues t entered at entry with cost g and estimated total f, unless t already holds a smaller
    // estimate. A trapezoid already expanded is taken again only for a strictly shorter way to it: its
    // entry point depends on the route that reached it, so the first route taken need not be the
    // shortest; strictly shorter also keeps the parent chain free of loops (g never falls along it).
    void Push(PathTrapezoid* t, const PathPos& entry, float g, float f, PathNode* parent) {
        PathNode* node = NodeOf(t);
        if (node && node->priority > -f) return;
        if (node && node->expanded && !(g < node->g)) return;
        if (!node) {
            node = m_path->nodePool.New();
            node->heapIndex = NOT_QUEUED;
            node->expanded = 0;
            m_path->searchNodes[t->id] = node;
            m_path->usedNodes.Add(node);
        } else if (node->heapIndex != NOT_QUEUED) {
            m_open.Remove(node);
        }
        node->closed = 0;
        node->g = g;
        node->priority = -f;
        node->parent = parent;
        node->entry = entry;
        m_open.Add(node);
    }

    // The estimate from an entry point: the straight distance to the goal. No way from there is shorter,
    // so the first goal trapezoid taken from the open list is reached by the shortest chain found, and it
    // also counts the leg inside the goal's trapezoid, which an estimate from the trapezoid's nearer edge
    // leaves out (a tall goal trapezoid entered from its far side would look as cheap as from its near one).
    float Estimate(MathVec2 entry) const { return FastDistance(entry, m_goal); }

    // Crossing a horizontal edge at y between lo and hi from e towards the goal.
    float EdgeCrossing(MathVec2 e, float y, float lo, float hi) const {
        float t = -1;
        if (m_goal.y != e.y) {
            float inverse = m_goal.y - e.y;
            MathFastRecip(&inverse);
            t = (y - e.y) * inverse;
        }
        if (t >= 0) return Clamp(e.x + t * (m_goal.x - e.x), lo, hi);
        return 0.9f * Clamp(e.x, lo, hi) + OTHER_WEIGHT * Clamp(m_goal.x, lo, hi);
    }

    // Crossing the side segment from top a to bottom b from e towards the goal.
    MathVec2 PortalCrossing(MathVec2 e, MathVec2 a, MathVec2 b) const {
        const MathVec2 d = {b.x - a.x, b.y - a.y};
        float tLine = 0, t = 0;
        if (MathIntersectLines2d(e, {m_goal.x - e.x, m_goal.y - e.y}, a, d, &tLine, &t) && t >= 0) {
            t = std::fmin(t, 1.0f);
            return {a.x + t * d.x, a.y + t * d.y};
        }
        float inverse = d.x * d.x + d.y * d.y;
        if (inverse > 0) MathFastRecip(&inverse);
        const float s1 = Clamp(((e.x - a.x) * d.x + (e.y - a.y) * d.y) * inverse, 0, 1);
        const float s2 = Clamp(((m_goal.x - a.x) * d.x + (m_goal.y - a.y) * d.y) * inverse, 0, 1);
        const float s = 0.9f * s1 + OTHER_WEIGHT * s2;
        return {a.x + s * d.x, a.y + s * d.y};
    }

    void Consider(PathNode* node, PathTrapezoid* n, const PathPos& crossing, float maxDistance) {
        const MathVec2 c = {crossing.x, crossing.y};
        const float g = node->g + FastDistance({node->entry.x, node->entry.y}, c);
        const float f = g + Estimate(c);
        // Into the goal's trapezoid the way is complete: its last leg counts as well, so that no way longer
        // than maxDistance is taken.
        if (!((n == m_goalTrapezoid ? f : g) < maxDistance)) return;
        Push(n, crossing, g, f, node);
    }

    void Expand(PathNode* node, float maxDistance) {
        const PathTrapezoid& c = *node->entry.trapezoid;
        const uint32_t plane = node->entry.plane;
        const MathVec2 e = {node->entry.x, node->entry.y};
        for (PathTrapezoid* n : c.above) {
            if (!n) continue;
            const float lo = std::fmax(c.xTopLeft, n->xBottomLeft),
                        hi = std::fmin(c.xTopRight, n->xBottomRight);
            Consider(node, n, {EdgeCrossing(e, n->yBottom, lo, hi), n->yBottom, plane, n}, maxDistance);
        }
        for (PathTrapezoid* n : c.below) {
            if (!n) continue;
            const float lo = std::fmax(c.xBottomLeft, n->xTopLeft),
                        hi = std::fmin(c.xBottomRight, n->xTopRight);
            Consider(node, n, {EdgeCrossing(e, n->yTop, lo, hi), n->yTop, plane, n}, maxDistance);
        }
        for (const bool right : {false, true}) {
            const PathPortal* portal = PathSidePortal(m_path, plane, right ? c.portalRight : c.portalLeft);
            if (!portal || (portal->flags & 4) || PathIsBlocked(m_path, portal->targetMap)) continue;
            const PathPortal& pair = *portal->pair;
            for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
                PathTrapezoid* n = pair.trapezoids[i];
                MathVec2 top, bottom;
                if (!right) {
                    top = n->yTop > c.yTop ? MathVec2{c.xTopLeft, c.yTop} : MathVec2{n->xTopRight, n->yTop};
                    bottom = n->yBottom >= c.yBottom ? MathVec2{n->xBottomRight, n->yBottom}
                                                     : MathVec2{c.xBottomLeft, c.yBottom};
                } else {
                    top = n->yTop > c.yTop ? MathVec2{c.xTopRight, c.yTop} : MathVec2{n->xTopLeft, n->yTop};
                    bottom = n->yBottom >= c.yBottom ? MathVec2{n->xBottomLeft, n->yBottom}
                                                     : MathVec2{c.xBottomRight, c.yBottom};
                }
                if (bottom.y > top.y) continue;
                const MathVec2 p = PortalCrossing(e, top, bottom);
                Consider(node, n, {p.x, p.y, pair.map, n}, maxDistance);
            }
        }
    }

    // Reverses the parent chain ending at node so that it leads from the start.
    static void Reverse(PathNode* node) {
        PathNode* previous = nullptr;
        while (node) {
            PathNode* next = node->parent;
            node->parent = previous;
            previous = node;
            node = next;
        }
    }

    OpenList& Open() { return m_open; }

private:
    void CleanUp() {
        m_open.Clear();
        TArray<PathNode*>& used = m_path->usedNodes;
        for (unsigned i = 0; i < used.Count(); ++i) {
            PathNode* node = used[i];
            m_path->searchNodes[node->entry.trapezoid->id] = nullptr;
            m_path->nodePool.Delete(node);
        }
        used.Trim(0);
    }

    const PathState* m_path;
    OpenList m_open;
    MathVec2 m_goal;
    const PathTrapezoid* m_goalTrapezoid;
};

} // namespace

void PathFindPath(const PathState* path, const MapPoint& from, const MapPoint& to, float maxDistance,
                  unsigned maxCount, unsigned* count, MapPoint* points) {
    ASSERT(path);
    if (!count) ASSERT_TEXT("pathCount");
    if (!points) ASSERT_TEXT("pathArray");
    if (!maxCount) ASSERT_TEXT("maxCount");
    *count = 0;
    if (!std::isfinite(from.x) || !std::isfinite(from.y)) return;
    PathTrapezoid* start = PathFindBufferTrapezoid(path, from.plane, {from.x, from.y});
    if (!start) return;
    PathPos goal;
    PathTrapezoid* goalTrapezoid = PathLocate(path, {to.x, to.y, to.plane, nullptr}, &goal);
    if (start == goalTrapezoid) {
        points[0] = PathToMapPoint(goal);
        *count = 1;
        return;
    }
    const PathPos startPos = {from.x, from.y, from.plane, start};
    Search search(path, {goal.x, goal.y}, goalTrapezoid);
    search.Push(start, startPos, 0, 0, nullptr);
    float best = INFINITY;
    PathTrapezoid* bestTrapezoid = nullptr;
    uint32_t bestPlane = 0;
    while (!search.Open().Empty()) {
        PathNode* node = search.Open().Take();
        node->closed = 1;
        node->expanded = 1;
        PathTrapezoid* t = node->entry.trapezoid;
        if (t == goalTrapezoid) {
            Search::Reverse(node);
            PathSmooth(path, startPos, goal, maxCount, count, points);
            return;
        }
        const float d2 = PathTrapezoidDistance({goal.x, goal.y}, *t);
        if (d2 < best) {
            best = d2;
            bestTrapezoid = t;
            bestPlane = node->entry.plane;
        }
        search.Expand(node, maxDistance);
    }
    if (bestTrapezoid && PathTrapezoidContains({goal.x, goal.y}, *bestTrapezoid)) {
        Search::Reverse(search.NodeOf(bestTrapezoid));
        PathSmooth(path, startPos, {goal.x, goal.y, bestPlane, bestTrapezoid}, maxCount, count, points);
        return;
    }
    MathVec2 direction = {to.x - from.x, to.y - from.y};
    float inverse = direction.x * direction.x + direction.y * direction.y;
    if (inverse > 0) MathFastRecipSqrt(&inverse);
    direction = {direction.x * inverse, direction.y * inverse};
    PathWalkDirection(path, from, direction, maxDistance, 1, maxCount, count, points);
}

void PathFind(const PathState* path, const MapPoint& from, const MapPoint& to, float maxLength,
              unsigned maxCount, unsigned* count, MapPoint* points) {
    PathFindPath(path, from, to, maxLength, maxCount, count, points);
}
