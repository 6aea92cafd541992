// PathBuilder.cpp: incremental trapezoidal decomposition with a point-location graph, then the clean-up that
// keeps what the seeds reach. Pools never move or reuse their elements while a plane is built, because nodes,
// trapezoids and the graph point at each other (on malformed input a link can still lead to a replaced
// trapezoid, which must stay readable); everything is freed at once with the builder.
#include "Engine/Map/Path/PathBuilderLocal.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Hash.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Services/MsProgress.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

using namespace IPath::IBuild;

namespace {

// ---- geometry -------------------------------------------------------------------------------------------

// Left of or on the segment is <= 0 (the side the X node sends left), right is > 0.
double SegmentSide(const Subsegment& s, const PathDPoint& p) {
    return (p.y - s.start.y) * s.vector.x - (p.x - s.start.x) * s.vector.y;
}

double XAt(const Subsegment* s, double y, const PathDPoint& corner, double none) {
    if (!s) return none;
    if (s->vector.y == 0) return corner.x;
    if (y == s->start.y) return s->start.x;
    if (y == s->end.y) return s->end.x;
    // Why not the corner for a wall that is only nearly horizontal: another corner can lie within the few
    // hundredths it rises, and the trapezoids cut there hold the wall between corners not on it.
    return s->start.x + (y - s->start.y) * s->vector.x / s->vector.y;
}

// Strictly above in the order (y, then x).
bool Above(const PathDPoint& a, const PathDPoint& b) {
    return a.y > b.y || (a.y == b.y && a.x > b.x);
}
// The same with y values within the tolerance counting as equal.
bool AboveTol(const PathDPoint& a, const PathDPoint& b) {
    if (std::fabs(a.y - b.y) <= EPS) return a.x > b.x;
    return a.y > b.y;
}
bool SamePoint(const PathDPoint& a, const PathDPoint& b) {
    return a.x == b.x && a.y == b.y;
}

void SetBounds(Trapezoid* t) {
    t->xTopLeft = XAt(t->leftSegment, t->top.y, t->top, -INF);
    t->xTopRight = XAt(t->rightSegment, t->top.y, t->top, INF);
    t->xBottomLeft = XAt(t->leftSegment, t->bottom.y, t->bottom, -INF);
    t->xBottomRight = XAt(t->rightSegment, t->bottom.y, t->bottom, INF);
}

bool CrossesEdge(const Subsegment& s, const PathDPoint& corner, double xl, double xr) {
    if (s.vector.y == 0) return false;
    if (!Above(s.start, corner) || !Above(corner, s.end)) return false;
    const double x = XAt(&s, corner.y, corner, 0);
    return x >= xl - EPS && x <= xr + EPS;
}
bool CrossesLower(const Subsegment& s, const Trapezoid* t) {
    return CrossesEdge(s, t->bottom, t->xBottomLeft, t->xBottomRight);
}
bool CrossesUpper(const Subsegment& s, const Trapezoid* t) {
    return CrossesEdge(s, t->top, t->xTopLeft, t->xTopRight);
}
bool Contains(const Trapezoid* t, const PathDPoint& p) {
    if (!(t->top.y > p.y) || AboveTol(t->bottom, p)) return false;
    if (t->leftSegment && SegmentSide(*t->leftSegment, p) < 0) return false;
    if (t->rightSegment && SegmentSide(*t->rightSegment, p) > 0) return false;
    return true;
}

// ---- pools ----------------------------------------------------------------------------------------------

QueryNodeContainer* NewNode(CPathBuilder* b, uint8_t type) {
    QueryNodeContainer& n = *b->nodes.New();
    std::memset(&n, 0, sizeof n);
    n.type = type;
    ++b->liveNodes;
    return &n;
}

void FreeNode(CPathBuilder* b, QueryNodeContainer* n) {
    if (n->flags & NODE_FREED) return;
    n->flags |= NODE_FREED;
    --b->liveNodes;
}

Trapezoid* NewTrapezoid(CPathBuilder* b, const PathDPoint& top, const PathDPoint& bottom,
                        const Subsegment* left, const Subsegment* right) {
    Trapezoid& t = *b->trapezoids.New();
    std::memset(&t, 0, sizeof t);
    t.top = top;
    t.bottom = bottom;
    t.leftSegment = left;
    t.rightSegment = right;
    t.portalLeft = left && left->portal != -1 ? uint16_t(left->portal) : PATH_PORTAL_NONE;
    t.portalRight = right && right->portal != -1 ? uint16_t(right->portal) : PATH_PORTAL_NONE;
    SetBounds(&t);
    ++b->madeTrapezoids;
    t.prev = b->last;
    (b->last ? b->last->next : b->first) = &t;
    b->last = &t;
    t.sink = NewNode(b, SINK_NODE);
    t.sink->trapezoid = &t;
    ++b->liveTrapezoids;
    return &t;
}

void FreeTrapezoid(CPathBuilder* b, Trapezoid* t) {
    if (t->freed) return;
    t->freed = true;
    (t->prev ? t->prev->next : b->first) = t->next;
    (t->next ? t->next->prev : b->last) = t->prev;
    --b->liveTrapezoids;
}

// ---- neighbour slots ------------------------------------------------------------------------------------

void Normalise(Trapezoid** slots) {
    if (!slots[0] && slots[1]) slots[0] = slots[1], slots[1] = nullptr;
    if (slots[0] && slots[0] == slots[1]) slots[1] = nullptr;
}

// In slots, the entry from becomes to (null drops it).
void Relink(Trapezoid** slots, const Trapezoid* from, Trapezoid* to) {
    for (int i = 0; i < 2; ++i)
        if (slots[i] == from) slots[i] = to;
    Normalise(slots);
}

// The entry from becomes the pair (left, right) where there is room; a full pair keeps the left one.
void RelinkPair(Trapezoid** slots, const Trapezoid* from, Trapezoid* left, Trapezoid* right) {
    if (slots[0] == from && !slots[1]) {
        slots[0] = left, slots[1] = right;
    } else {
        Relink(slots, from, left);
    }
}

} // namespace

void PathBuilderAddVertex(CPathBuilder* b, const PathDPoint& p) {
    const VertexKey key = PathVertexKey(p);
    if (b->vertexIndex.emplace(key, uint32_t(b->vertices.size())).second)
        b->vertices.push_back({key.x, key.y});
}

// ---- cutting and splitting --------------------------------------------------------------------------------

void PathBuilderCut(CPathBuilder* b, Trapezoid* t, const PathDPoint& v, Trapezoid** upper,
                    Trapezoid** lower) {
    Trapezoid* u = NewTrapezoid(b, t->top, v, t->leftSegment, t->rightSegment);
    Trapezoid* d = NewTrapezoid(b, v, t->bottom, t->leftSegment, t->rightSegment);
    u->above[0] = t->above[0], u->above[1] = t->above[1];
    u->below[0] = d;
    d->above[0] = u;
    d->below[0] = t->below[0], d->below[1] = t->below[1];
    for (Trapezoid* n : t->above)
        if (n) Relink(n->below, t, u);
    for (Trapezoid* n : t->below)
        if (n) Relink(n->above, t, d);
    QueryNodeContainer* node = t->sink;
    node->type = Y_NODE;
    node->point = v;
    node->child[0] = u->sink;
    node->child[1] = d->sink;
    FreeTrapezoid(b, t);
    *upper = u;
    *lower = d;
}

namespace {

bool Shrunk(double xl, double xr) {
    return std::fabs(xr - xl) <= EPS;
}

// Shares the old neighbours on one side (above when up) between the two pieces of a split trapezoid.
void ShareEnds(Trapezoid* orig, Trapezoid* left, Trapezoid* right, bool up) {
    Trapezoid* const old[2] = {up ? orig->above[0] : orig->below[0], up ? orig->above[1] : orig->below[1]};
    Trapezoid** ls = up ? left->above : left->below;
    Trapezoid** rs = up ? right->above : right->below;
    const bool lShrunk =
        up ? Shrunk(left->xTopLeft, left->xTopRight) : Shrunk(left->xBottomLeft, left->xBottomRight);
    const bool rShrunk =
        up ? Shrunk(right->xTopLeft, right->xTopRight) : Shrunk(right->xBottomLeft, right->xBottomRight);
    auto back = [up](Trapezoid* n) { return up ? n->below : n->above; };
    if (lShrunk && rShrunk) {
        for (Trapezoid* n : old)
            if (n) Relink(back(n), orig, nullptr);
    } else if (lShrunk || rShrunk) {
        Trapezoid* keeper = lShrunk ? right : left;
        Trapezoid** ks = lShrunk ? rs : ls;
        ks[0] = old[0], ks[1] = old[1];
        for (Trapezoid* n : old)
            if (n) Relink(back(n), orig, keeper);
    } else if (old[1]) {
        ls[0] = old[0];
        rs[0] = old[1];
        Relink(back(old[0]), orig, left);
        Relink(back(old[1]), orig, right);
    } else if (old[0]) {
        ls[0] = old[0];
        rs[0] = old[0];
        RelinkPair(back(old[0]), orig, left, right);
    }
}

// Absorbs the upper piece into cur: its top bounds and above neighbours move to cur.
void Absorb(CPathBuilder* b, Trapezoid* cur, Trapezoid* upper) {
    cur->top = upper->top;
    cur->xTopLeft = upper->xTopLeft;
    cur->xTopRight = upper->xTopRight;
    cur->above[0] = upper->above[0], cur->above[1] = upper->above[1];
    for (Trapezoid* n : cur->above)
        if (n) Relink(n->below, upper, cur);
    FreeNode(b, upper->sink);
    FreeTrapezoid(b, upper);
}

// Splits the collected trapezoids (lowest first) along s.
void SplitRun(CPathBuilder* b, const Subsegment* s, const std::vector<Trapezoid*>& run) {
    const size_t m = run.size();
    std::vector<Trapezoid*>& left = b->scratchLeft;
    std::vector<Trapezoid*>& right = b->scratchRight;
    left.resize(m);
    right.resize(m);
    for (size_t i = 0; i < m; ++i) {
        Trapezoid* t = run[i];
        left[i] = NewTrapezoid(b, t->top, t->bottom, t->leftSegment, s);
        right[i] = NewTrapezoid(b, t->top, t->bottom, s, t->rightSegment);
    }
    ShareEnds(run[0], left[0], right[0], false);
    ShareEnds(run[m - 1], left[m - 1], right[m - 1], true);
    for (size_t i = 0; i + 1 < m; ++i) {
        Trapezoid *t = run[i], *u = run[i + 1];
        if (t->above[0] == u) {
            left[i]->above[0] = left[i + 1];
            right[i]->above[0] = right[i + 1];
            right[i]->above[1] = t->above[1];
            if (t->above[1]) Relink(t->above[1]->below, t, right[i]);
        } else {
            left[i]->above[0] = t->above[0];
            left[i]->above[1] = left[i + 1];
            right[i]->above[0] = right[i + 1];
            if (t->above[0]) Relink(t->above[0]->below, t, left[i]);
        }
        Normalise(left[i]->above);
        Normalise(right[i]->above);
        if (u->below[0] == t) {
            left[i + 1]->below[0] = left[i];
            right[i + 1]->below[0] = right[i];
            right[i + 1]->below[1] = u->below[1];
            if (u->below[1]) Relink(u->below[1]->above, u, right[i + 1]);
        } else {
            left[i + 1]->below[0] = u->below[0];
            left[i + 1]->below[1] = left[i];
            right[i + 1]->below[0] = right[i];
            if (u->below[0]) Relink(u->below[0]->above, u, left[i + 1]);
        }
        Normalise(left[i + 1]->below);
        Normalise(right[i + 1]->below);
    }
    // Going upward, a piece with the same sides as the one below it is merged into that one.
    Trapezoid *curLeft = left[0], *curRight = right[0];
    for (size_t i = 0; i < m; ++i) {
        if (i > 0) {
            if (left[i]->leftSegment == curLeft->leftSegment &&
                left[i]->rightSegment == curLeft->rightSegment)
                Absorb(b, curLeft, left[i]);
            else
                curLeft = left[i];
            if (right[i]->leftSegment == curRight->leftSegment &&
                right[i]->rightSegment == curRight->rightSegment)
                Absorb(b, curRight, right[i]);
            else
                curRight = right[i];
        }
        QueryNodeContainer* node = run[i]->sink;
        node->type = X_NODE;
        node->segment = s;
        node->child[0] = curLeft->sink;
        node->child[1] = curRight->sink;
        FreeTrapezoid(b, run[i]);
    }
}

// ---- inserting ------------------------------------------------------------------------------------------

// The neighbour (of above or below) that s enters, preferring crossed edges in the given order.
Trapezoid* Enter(Trapezoid* const* slots, const Subsegment& s, bool upFirst, const PathDPoint& inside) {
    for (int pass = 0; pass < 3; ++pass)
        for (int i = 0; i < 2; ++i) {
            Trapezoid* n = slots[i];
            if (!n) continue;
            const bool hit = pass == 2 ? Contains(n, inside)
                                       : ((pass == 0) != upFirst ? CrossesLower(s, n) : CrossesUpper(s, n));
            if (hit) return n;
        }
    return nullptr;
}

Trapezoid* FindTop(CPathBuilder* b, const Subsegment& s) {
    Trapezoid* t = PathBuilderLocate(b, {s.start.x + 0.1 * s.vector.x, s.start.y + 0.1 * s.vector.y});
    for (uint32_t steps = 0; t && steps <= b->liveTrapezoids; ++steps) {
        Trapezoid* n = Enter(t->above, s, false, s.start);
        if (!n || !Above(s.start, n->bottom)) break;
        t = n;
    }
    return t;
}

Trapezoid* FindBottom(CPathBuilder* b, const Subsegment& s) {
    Trapezoid* t = PathBuilderLocate(b, {s.end.x - 0.1 * s.vector.x, s.end.y - 0.1 * s.vector.y});
    for (uint32_t steps = 0; t && steps <= b->liveTrapezoids; ++steps) {
        Trapezoid* n = Enter(t->below, s, true, s.start);
        if (!n || !Above(n->top, s.end)) break;
        t = n;
    }
    return t;
}

void InsertSubsegment(CPathBuilder* b, const Subsegment* s) {
    Trapezoid* top = FindTop(b, *s);
    if (!top) return;
    Trapezoid *upper, *lower;
    if (!SamePoint(s->start, top->top)) PathBuilderCut(b, top, s->start, &upper, &lower);
    Trapezoid* bottom = FindBottom(b, *s);
    if (!bottom) return;
    if (!SamePoint(s->end, bottom->bottom)) {
        PathBuilderCut(b, bottom, s->end, &upper, &lower);
        bottom = upper;
    }
    std::vector<Trapezoid*>& run = b->scratchRun;
    run.clear();
    for (Trapezoid* t = bottom;;) {
        run.push_back(t);
        if (!Above(s->start, t->top)) break;
        // Why no assertion: fuzzed or nearly coincident input can leave the walk without a way up; the plane
        // then fails instead of the client.
        if (!t->above[0] || run.size() > b->liveTrapezoids) {
            LogMsg(LOG_ERROR, "Path plane %u: segment (%f, %f)-(%f, %f) leaves the trapezoid map",
                   b->mapIndex, s->start.x, s->start.y, s->end.x, s->end.y);
            b->failed = true;
            return;
        }
        t = CrossesLower(*s, t->above[0]) || !t->above[1] ? t->above[0] : t->above[1];
    }
    SplitRun(b, s, run);
}

void InsertSegment(CPathBuilder* b, PathBsp* bsp, const PathSegment& seg) {
    PathSegment kept;
    PathBspSplit(bsp, seg, &kept, &b->cuts);
    std::vector<PathDPoint>& points = b->scratchPoints;
    points.clear();
    for (unsigned i = 0; i < b->cuts.Count(); ++i) {
        const double t = b->cuts[i].t;
        // Why the ends as given: start + 1 * vector can miss the end by a unit in the last place, and a
        // segment that shares that corner exactly would then cut a trapezoid of no height beside it.
        const PathDPoint p = t == 0   ? seg.start
                             : t == 1 ? seg.end
                                      : PathDPoint{seg.start.x + t * seg.vector.x, seg.start.y + t * seg.vector.y};
        if (b->cuts[i].newVertex) PathBuilderAddVertex(b, p);
        points.push_back(p);
    }
    for (size_t i = 0; i + 1 < points.size(); ++i) {
        // Why: a part that lies on an earlier segment is in the map already; inserted again, its walk up
        // the run finds no trapezoid beside it.
        if (b->cuts[unsigned(i)].covered) continue;
        const PathDPoint &p = points[i], &q = points[i + 1];
        Subsegment* s = b->subsegments.New();
        *s = {p, q, {q.x - p.x, q.y - p.y}, seg.portal};
        InsertSubsegment(b, s);
    }
}

// ---- clean-up --------------------------------------------------------------------------------------------

// What removing a zero-height trapezoid t does to the link between its neighbours above and below.
enum Removal {
    KEEP,  // t stays: the link would span a wall that lies along t's line
    MERGE, // the neighbours become linked directly; their shared stretch is t's passage
    CLOSE, // nothing passes through t: the neighbours stay apart
};

// A zero-height trapezoid lies on one horizontal line. Beside an exactly horizontal wall its edges differ:
// the edge facing the wall stops at the wall's end, so a walker passes only where both edges and the two
// neighbours' facing edges overlap. Linking the neighbours directly is only true when that passage is all
// of their overlap; otherwise the trapezoid is what keeps the wall between them.
Removal RemovalOf(const Trapezoid* t) {
    const Trapezoid* up = t->above[0];
    const Trapezoid* down = t->below[0];
    if (!up || !down) return MERGE;
    const double lo = std::fmax(up->xBottomLeft, down->xTopLeft);
    const double hi = std::fmin(up->xBottomRight, down->xTopRight);
    const double passLo = std::fmax(lo, std::fmax(t->xTopLeft, t->xBottomLeft));
    const double passHi = std::fmin(hi, std::fmin(t->xTopRight, t->xBottomRight));
    if (passHi < passLo - EPS) return CLOSE;
    return lo >= passLo - EPS && hi <= passHi + EPS ? MERGE : KEEP;
}

bool Degenerate(const Trapezoid* t) {
    if (t->freed) return true;
    auto portal = [](const Subsegment* s) { return s && s->portal != -1; };
    return t->bottom.y == t->top.y && !t->above[1] && !t->below[1] && !portal(t->leftSegment) &&
           !portal(t->rightSegment) && RemovalOf(t) != KEEP;
}

QueryNodeContainer* FirstLiveAlong(Trapezoid* t, bool down, uint32_t limit) {
    for (uint32_t steps = 0; t && steps <= limit; ++steps) {
        if (!Degenerate(t)) return t->sink;
        t = down ? t->below[0] : t->above[0];
    }
    return nullptr;
}

// Removes t and relinks its neighbours, which go to relinked.
void Detach(CPathBuilder* b, Trapezoid* t, std::vector<Trapezoid*>* relinked) {
    if (t->freed) return;
    const bool merge = RemovalOf(t) == MERGE;
    if (Trapezoid* up = t->above[0]) {
        Relink(up->below, t, merge ? t->below[0] : nullptr);
        relinked->push_back(up);
    }
    if (Trapezoid* down = t->below[0]) {
        Relink(down->above, t, merge ? t->above[0] : nullptr);
        relinked->push_back(down);
    }
    FreeNode(b, t->sink);
    FreeTrapezoid(b, t);
}

// Why: the graph of a large plane is far bigger than the caches, and the walks over it wait for memory at
// every node; a node's children are fetched when it is put on the stack, to be there when it is taken off.
void PrefetchChildren(const QueryNodeContainer* n) {
    __builtin_prefetch(n->child[0]);
    __builtin_prefetch(n->child[1]);
}

// One pass over the graph that removes the zero-height trapezoids its sinks lead to. True when another
// pass could change something: a trapezoid was removed, and one whose links the pass changed is degenerate
// now (or removed). Why that is enough: the pass meets every sink below the graph's other nodes, which it
// never moves, and removes what is degenerate at once, through every parent it meets later; a sink is
// left degenerate, or still reached by a parent met earlier, only when its trapezoid's links changed
// after the pass met it, because nothing else that tells a degenerate trapezoid changes during the pass.
bool RemoveDegenerate(CPathBuilder* b) {
    bool removed = false;
    const uint32_t limit = b->madeTrapezoids + 1;
    std::vector<Trapezoid*> relinked;
    std::vector<QueryNodeContainer*> stack;
    const uint32_t stamp = ++b->visitStamp;
    if (b->root && b->root->type != SINK_NODE) stack.push_back(b->root);
    while (!stack.empty()) {
        QueryNodeContainer* n = stack.back();
        stack.pop_back();
        if (n->visit == stamp) continue;
        n->visit = stamp;
        for (const QueryNodeContainer* c : n->child)
            if (c && c->type == SINK_NODE) __builtin_prefetch(c->trapezoid);
        for (int i = 0; i < 2; ++i) {
            QueryNodeContainer* c = n->child[i];
            if (!c) continue;
            if (c->type != SINK_NODE) {
                PrefetchChildren(c);
                stack.push_back(c);
                continue;
            }
            Trapezoid* t = c->trapezoid;
            if (!Degenerate(t)) continue;
            if (n->type == X_NODE)
                n->child[i] = nullptr;
            else
                n->child[i] = i == 0 ? FirstLiveAlong(t->below[0], true, limit)
                                     : FirstLiveAlong(t->above[0], false, limit);
            if (!t->freed) removed = true;
            Detach(b, t, &relinked);
        }
    }
    return removed && std::any_of(relinked.begin(), relinked.end(), Degenerate);
}

void MarkReached(CPathBuilder* b) {
    std::vector<Trapezoid*> stack;
    ++b->markStamp;
    for (const PathSeedPoint& seed : b->seeds) {
        Trapezoid* t = PathBuilderLocate(b, {seed.x, seed.y});
        if (t && t->mark != b->markStamp) t->mark = b->markStamp, stack.push_back(t);
        while (!stack.empty()) {
            Trapezoid* c = stack.back();
            stack.pop_back();
            c->sink->flags |= NODE_REACHED;
            for (Trapezoid* n : {c->above[0], c->above[1], c->below[0], c->below[1]})
                if (n && n->mark != b->markStamp) n->mark = b->markStamp, stack.push_back(n);
        }
    }
}

// Marks dead nodes below the root, each node examined once, and collects them. A node whose children are
// finished drops its links to dead ones. Why in the same walk: the graph of a large plane is far bigger than
// the caches, and every walk over it waits for memory at each node.
void MarkDead(CPathBuilder* b, std::vector<QueryNodeContainer*>* deadNodes) {
    if (!b->root) return;
    const uint32_t done = ++b->visitStamp;
    std::vector<QueryNodeContainer*> stack = {b->root};
    auto dead = [](const QueryNodeContainer* n) { return !n || (n->flags & NODE_DEAD); };
    while (!stack.empty()) {
        QueryNodeContainer* n = stack.back();
        if (n->visit == done) {
            stack.pop_back();
            continue;
        }
        if (n->type == SINK_NODE) {
            if (!(n->flags & NODE_REACHED)) n->flags |= NODE_DEAD, deadNodes->push_back(n);
            n->visit = done;
            stack.pop_back();
            continue;
        }
        bool ready = true;
        for (QueryNodeContainer* c : n->child) {
            if (!c || c->visit == done) continue;
            if (c->type != SINK_NODE) PrefetchChildren(c);
            stack.push_back(c);
            ready = false;
        }
        if (!ready) continue;
        if (dead(n->child[0]) && dead(n->child[1])) n->flags |= NODE_DEAD, deadNodes->push_back(n);
        for (QueryNodeContainer*& c : n->child)
            if (c && (c->flags & NODE_DEAD)) c = nullptr;
        n->visit = done;
        stack.pop_back();
    }
}

// Frees the dead nodes and their trapezoids.
void Prune(CPathBuilder* b, const std::vector<QueryNodeContainer*>& deadNodes) {
    if (!b->root) return;
    for (QueryNodeContainer* n : deadNodes) {
        if (n->type == SINK_NODE) FreeTrapezoid(b, n->trapezoid);
        FreeNode(b, n);
    }
    if (b->root->flags & NODE_DEAD) b->root = nullptr;
}

} // namespace

CPathBuilder* PathBuilderCreate() {
    return new CPathBuilder;
}

void PathBuilderDestroy(CPathBuilder* builder) {
    delete builder;
}

void PathBuilderInsertAll(CPathBuilder* b, uint32_t segmentCount, const PathSegment* segments,
                          MsProgress* progress) {
    Trapezoid* root = NewTrapezoid(b, {INF, INF}, {-INF, -INF}, nullptr, nullptr);
    b->root = root->sink;
    PathBsp* bsp = PathBspCreate();
    for (uint32_t k = 0; k < segmentCount; ++k) {
        InsertSegment(b, bsp, segments[k]);
        if (progress) progress->Set(float(k + 1) / float(segmentCount));
    }
    PathBspDestroy(bsp);
}

int PathBuilderBuild(CPathBuilder* b, uint16_t mapIndex, uint32_t segmentCount, const PathSegment* segments,
                     uint32_t portalEntryCount, const PathPortalEntry* portalEntries, uint32_t seedCount,
                     const PathSeedPoint* seeds, MsProgress* progress, PathPortalPairTable* pairs) {
    b->mapIndex = mapIndex;
    b->pairs = pairs;
    if (progress) progress->Push(0.8f);
    PathBuilderInsertAll(b, segmentCount, segments, progress);
    if (progress) progress->Pop();
    if (progress) progress->Push(0.1f);
    for (uint32_t i = 0; i < seedCount; ++i)
        if (seeds[i].map == mapIndex) b->seeds.push_back(seeds[i]);
    while (RemoveDegenerate(b)) {
    }
    MarkReached(b);
    std::vector<QueryNodeContainer*> deadNodes;
    MarkDead(b, &deadNodes);
    Prune(b, deadNodes);
    if (progress) progress->Pop();
    if (!b->root) {
        LogMsg(LOG_ERROR, "Path plane %u: no trapezoid is reached from its %u seed points", mapIndex,
               uint32_t(b->seeds.size()));
        b->failed = true;
    }
    if (progress) progress->Push(0.1f);
    PathBuilderAddPortals(b, portalEntryCount, portalEntries);
    if (progress) progress->Pop();
    return b->failed ? 0 : 1;
}

Trapezoid* PathBuilderLocate(const CPathBuilder* b, const PathDPoint& p) {
    const QueryNodeContainer* n = b->root;
    while (n) {
        if (n->type == SINK_NODE) return n->trapezoid;
        // Why: the graph of a large plane is far bigger than the caches, and each step waits for memory;
        // both children are fetched while the segment of an X node is read and compared.
        __builtin_prefetch(n->child[0]);
        __builtin_prefetch(n->child[1]);
        if (n->type == X_NODE) {
            n = n->child[SegmentSide(*n->segment, p) <= 0 ? 0 : 1];
        } else {
            ASSERT(n->type == Y_NODE);
            const bool above = p.y > n->point.y || (p.y == n->point.y && p.x >= n->point.x);
            n = n->child[above ? 0 : 1];
        }
    }
    return nullptr;
}

Trapezoid* PathBuilderFirstTrapezoid(const CPathBuilder* b) {
    return b->first;
}
QueryNodeContainer* PathBuilderRoot(const CPathBuilder* b) {
    return b->root;
}
uint32_t PathBuilderVertexCount(const CPathBuilder* b) {
    return uint32_t(b->vertices.size());
}
const PathDPoint* PathBuilderVertices(const CPathBuilder* b) {
    return b->vertices.data();
}
int32_t PathBuilderFindVertex(const CPathBuilder* b, const PathDPoint& p) {
    const auto it = b->vertexIndex.find(PathVertexKey(p));
    return it == b->vertexIndex.end() ? -1 : int32_t(it->second);
}
