// PathBsp.cpp: the splitter's tree walk. Every cut is decided by exact comparisons: the builder's tolerances
// come later, and two clients must cut the same segments the same way. Only the walk's way down the tree
// allows a margin, which changes which nodes are met, never what is cut.
#include "Engine/Map/Path/PathBsp.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Base/Rtl/Pool.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

struct BspNode {
    PathDPoint start, end, vector;
    BspNode* children[2]; // 0 negative side, 1 positive side
    double onLine;        // side values below this count as lying on the line (half the margin when made)
};

// A node to visit and the part [lo, hi] of the queried segment that reaches it.
struct Visit {
    BspNode* node;
    double lo, hi;
};

struct Range {
    double start, end;
};

double NodeSide(const BspNode& n, const PathDPoint& p) {
    return (p.x - n.start.x) * n.vector.y - (p.y - n.start.y) * n.vector.x;
}

} // namespace

struct PathBsp {
    BspNode* root = nullptr;
    TPool<BspNode> nodes; // never moves its records
    std::vector<Range> ranges;
    std::vector<Visit> stack;
    std::vector<BspNode**> slots;
    std::vector<PathCutPoint> cuts;
    uint32_t nodeCount = 0;
    double extent = 0; // the largest |x| + |y| of any end seen so far
};

PathBsp* PathBspCreate() {
    return new PathBsp;
}

void PathBspDestroy(PathBsp* bsp) {
    delete bsp;
}

uint32_t PathBspNodeCount(const PathBsp* bsp) {
    return bsp->nodeCount;
}

namespace {

// Merges [a, b] into the sorted, disjoint ranges.
void AddRange(std::vector<Range>* ranges, double a, double b) {
    auto it = ranges->begin();
    while (it != ranges->end() && it->end < a) ++it;
    if (it == ranges->end() || it->start > b) {
        ranges->insert(it, {a, b});
        return;
    }
    it->start = std::min(it->start, a);
    it->end = std::max(it->end, b);
    auto next = it + 1;
    while (next != ranges->end() && next->start <= b) {
        it->end = std::max(it->end, next->end);
        next = ranges->erase(next);
    }
}

bool IsEnd(const PathDPoint& p, const BspNode& n) {
    return (p.x == n.start.x && p.y == n.start.y) || (p.x == n.end.x && p.y == n.end.y);
}

// The segment against one node: its cut points and covered ranges.
struct Box {
    double x0, x1, y0, y1;
};

Box BoxOf(const PathDPoint& a, const PathDPoint& b) {
    return {std::min(a.x, b.x), std::max(a.x, b.x), std::min(a.y, b.y), std::max(a.y, b.y)};
}

void Contacts(PathBsp* bsp, const PathSegment& s, const Box& box, const BspNode& n) {
    // Why: most nodes a walk meets lie apart from the segment, and boxes that do not touch rule out every
    // contact below without a division.
    const Box nb = BoxOf(n.start, n.end);
    if (nb.x1 < box.x0 || nb.x0 > box.x1 || nb.y1 < box.y0 || nb.y0 > box.y1) return;
    const double d = s.vector.x * n.vector.y - s.vector.y * n.vector.x;
    if (d == 0) {
        if ((n.end.y - s.start.y) * s.vector.x == s.vector.y * (n.end.x - s.start.x)) {
            if (IsEnd(s.start, n)) bsp->cuts[0].newVertex = 0;
            if (IsEnd(s.end, n)) bsp->cuts[1].newVertex = 0;
            const bool byY = fabs(s.vector.x) <= fabs(s.vector.y);
            auto param = [&](const PathDPoint& p) {
                return byY ? (p.y - s.start.y) / s.vector.y : (p.x - s.start.x) / s.vector.x;
            };
            double t1 = param(n.start), t2 = param(n.end);
            if (t2 < t1) std::swap(t1, t2);
            if (t1 > 0 && t1 < 1) bsp->cuts.push_back({t1, 0});
            if (t2 > 0) {
                if (t2 < 1) bsp->cuts.push_back({t2, 0});
                if (t1 < 1) AddRange(&bsp->ranges, t1, t2);
            }
        }
        return;
    }
    // Why first: two segments on different lines that share an end meet only there, and the parameters
    // below are rounded, so a shared corner off the axes would otherwise come out as a crossing a hair
    // inside both segments, next to the exact end.
    const bool startShared = IsEnd(s.start, n), endShared = IsEnd(s.end, n);
    if (startShared || endShared) {
        if (startShared) bsp->cuts[0].newVertex = 0;
        if (endShared) bsp->cuts[1].newVertex = 0;
        return;
    }
    const double wx = s.start.x - n.start.x, wy = s.start.y - n.start.y;
    const double t = (n.vector.x * wy - n.vector.y * wx) / d;
    const double u = (s.vector.x * wy - s.vector.y * wx) / d;
    const bool atEnd = u == 0 || u == 1;
    if (t == 0 && atEnd) {
        bsp->cuts[0].newVertex = 0;
    } else if (t == 1 && atEnd) {
        bsp->cuts[1].newVertex = 0;
    } else if (t > 0 && t < 1) {
        if (atEnd)
            bsp->cuts.push_back({t, 0});
        else if (u > 0 && u < 1)
            bsp->cuts.push_back({t, 1});
    }
}

// Walks on from node v.node with the part of the segment on each side of the node's line. Why clipped: a
// segment handed whole to both sides of every line it straddles reaches leaves far from itself, and each
// copy stored there is straddled in turn by later segments; on walls that are almost but not exactly in
// line (a maze with shifted corners) the copies multiply without bound. A part only reaches the regions
// it lies in, which are the only places where it can meet an earlier segment.
//
// The side values are rounded, so each side also gets the part within a margin of the line: a part too
// long costs a copy, a part too short would miss a contact. The margin grows with the largest coordinate
// seen so far, never shrinks, and is far above any rounding of a side value, so a point near the line
// lands on the same side for the segment stored earlier and for the one queried later.
void Descend(PathBsp* bsp, const PathSegment& s, const Visit& v) {
    const BspNode& n = *v.node;
    const double a = NodeSide(n, s.start), b = NodeSide(n, s.end);
    const double margin = 2e-9 * (fabs(n.vector.x) + fabs(n.vector.y)) * bsp->extent;
    // The side value along the segment is a + t * (b - a).
    double part[2][2] = {{v.lo, v.hi}, {v.lo, v.hi}};
    if (fabs(a) < n.onLine && fabs(b) < n.onLine) {
        // Along the node's line: the negative side only. Stored on both sides, a run of segments on one line
        // (a straight border cut at every corner) would double at each piece. A segment stored below the
        // node that meets this one is within half the node's first margin of the line there, inside its own
        // margin, so it reached the negative side at that point too.
        part[1][0] = INFINITY;
    } else if (a == b) {
        if (a >= margin) part[0][0] = INFINITY;
        if (a <= -margin) part[1][0] = INFINITY;
    } else {
        // Negative side: a + t (b - a) < margin; positive side: a + t (b - a) > -margin.
        const double tNeg = (margin - a) / (b - a), tPos = (-margin - a) / (b - a);
        if (b > a) {
            part[0][1] = std::min(v.hi, tNeg);
            part[1][0] = std::max(v.lo, tPos);
        } else {
            part[0][0] = std::max(v.lo, tNeg);
            part[1][1] = std::min(v.hi, tPos);
        }
    }
    for (unsigned side = 0; side < 2; ++side) {
        if (!(part[side][0] <= part[side][1])) continue;
        if (n.children[side]) {
            // Why: a large plane's tree is far bigger than the caches; the node is fetched while the walk
            // finishes this one.
            __builtin_prefetch(n.children[side]);
            bsp->stack.push_back({n.children[side], part[side][0], part[side][1]});
        } else {
            bsp->slots.push_back(&v.node->children[side]);
        }
    }
}

BspNode* NewBspNode(PathBsp* bsp, const PathSegment& s) {
    BspNode* n = bsp->nodes.New();
    ++bsp->nodeCount;
    const double onLine = 1e-9 * (fabs(s.vector.x) + fabs(s.vector.y)) * bsp->extent;
    *n = {s.start, s.end, s.vector, {nullptr, nullptr}, onLine};
    return n;
}

} // namespace

void PathBspSplit(PathBsp* bsp, const PathSegment& segment, PathSegment* kept, TArray<PathCutPoint>* cuts) {
    ASSERT(bsp && kept && cuts);
    *kept = segment;
    cuts->Clear();
    const PathDPoint& p0 = segment.start;
    const PathDPoint& p1 = segment.end;
    if (!std::isfinite(p0.x) || !std::isfinite(p0.y) || !std::isfinite(p1.x) || !std::isfinite(p1.y)) {
        // Why not stored: no side of any line holds it, and it would be copied below every node it met.
        LogMsg(LOG_ERROR, "PathBspSplit: segment (%f, %f)-(%f, %f) is not finite", p0.x, p0.y, p1.x, p1.y);
        const PathCutPoint ends[2] = {{0, 1}, {1, 1}};
        cuts->Add(ends, 2);
        return;
    }
    bsp->extent = std::max({bsp->extent, fabs(p0.x) + fabs(p0.y), fabs(p1.x) + fabs(p1.y)});
    if (!bsp->root) {
        bsp->root = NewBspNode(bsp, segment);
        const PathCutPoint ends[2] = {{0, 1}, {1, 1}};
        cuts->Add(ends, 2);
        return;
    }
    bsp->ranges.clear();
    bsp->slots.clear();
    bsp->cuts.assign({{0, 1}, {1, 1}});
    ASSERT(bsp->stack.empty());
    const Box box = BoxOf(segment.start, segment.end);
    bsp->stack.push_back({bsp->root, 0, 1});
    while (!bsp->stack.empty()) {
        const Visit v = bsp->stack.back();
        bsp->stack.pop_back();
        Contacts(bsp, segment, box, *v.node);
        Descend(bsp, segment, v);
    }
    for (const Range& r : bsp->ranges)
        if (r.start <= 0 && r.end >= 1) return;

    // Why by hand for a few: a segment meets a handful of others, and the library's stable sort takes a
    // buffer from the heap on every call. Both keep cuts of equal t in the order found.
    auto before = [](const PathCutPoint& a, const PathCutPoint& b) { return a.t < b.t; };
    if (bsp->cuts.size() <= 32) {
        for (size_t i = 1; i < bsp->cuts.size(); ++i)
            for (size_t j = i; j > 0 && before(bsp->cuts[j], bsp->cuts[j - 1]); --j)
                std::swap(bsp->cuts[j], bsp->cuts[j - 1]);
    } else {
        std::stable_sort(bsp->cuts.begin(), bsp->cuts.end(), before);
    }
    for (const PathCutPoint& c : bsp->cuts) {
        const bool covered = std::any_of(bsp->ranges.begin(), bsp->ranges.end(),
                                         [&](const Range& r) { return r.start < c.t && c.t < r.end; });
        if (covered) continue;
        PathCutPoint* last = cuts->Top();
        if (last && last->t == c.t)
            last->newVertex &= c.newVertex;
        else
            cuts->Add(c);
    }
    // Why: the ends survive unless covered, and a covered end leaves the border of its range as a cut.
    ASSERT(cuts->Count());
    // Every border of a range inside the segment is a cut, so each part between two cuts lies wholly inside
    // a range or wholly outside all of them; its middle tells which.
    for (unsigned i = 0; i + 1 < cuts->Count(); ++i) {
        const double mid = ((*cuts)[i].t + (*cuts)[i + 1].t) / 2;
        (*cuts)[i].covered = std::any_of(bsp->ranges.begin(), bsp->ranges.end(),
                                         [&](const Range& r) { return r.start < mid && mid < r.end; });
    }
    const double t0 = (*cuts)[0].t, t1 = cuts->Top()->t;
    const PathDPoint& p = segment.start;
    const PathDPoint& v = segment.vector;
    // Why the ends as given: start + 1 * vector can miss the end by a unit in the last place, and a later
    // segment that shares the end exactly must find it in the tree as it is.
    kept->start = t0 == 0 ? segment.start : PathDPoint{p.x + t0 * v.x, p.y + t0 * v.y};
    kept->end = t1 == 1 ? segment.end : PathDPoint{p.x + t1 * v.x, p.y + t1 * v.y};
    kept->vector = {kept->end.x - kept->start.x, kept->end.y - kept->start.y};
    for (BspNode** slot : bsp->slots) *slot = NewBspNode(bsp, *kept);
}
