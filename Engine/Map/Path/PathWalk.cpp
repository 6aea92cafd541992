// PathWalk.cpp: direction walks. The walker leaves each trapezoid through the edge its ray meets last
// (the corners broken by the walk direction), crosses shared horizontal edges and portals, and at a wall
// either stops or slides along it, following the wall around its ends through the neighbouring trapezoids
// and planes until the wall turns away, wedges the walker or the distance is used up.
#include "Engine/Map/Path/PathWalk.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Services/MapPoint.h"

#include <bit>
#include <cmath>

namespace {

constexpr unsigned EDGES = 4;
constexpr unsigned EDGE_NONE = 4;
constexpr unsigned CROSSING_LIMIT = 500;
constexpr unsigned REPEAT_LIMIT = 500;
constexpr unsigned CONTINUATION_LIMIT = 20;

bool s_limitLogged = false;

unsigned IsPlayback() {
    return g_pathMapHooks.isPlayback ? g_pathMapHooks.isPlayback() : 0;
}
uint32_t MissionId() {
    return g_pathMapHooks.missionId ? g_pathMapHooks.missionId() : 0;
}

struct Line {
    MathVec2 origin, direction;
};

struct Barrier {
    unsigned towardA; // slides towards a
    MathVec2 a, b, direction;
    unsigned edge;
    uint32_t map;
    PathTrapezoid* trapezoid;
};

// One shared part of a horizontal edge with a neighbour.
struct Overlap {
    float lo, hi;
};

float Dot(MathVec2 a, MathVec2 b) {
    return a.x * b.x + a.y * b.y;
}

// The first trapezoid of a portal's pair list whose side on the portal passes through p, or within slack
// units beyond its ends: its left side, from the lower end, when the portal is crossed through a right side,
// else its right side from the upper end (the side goes to *side). Null when no side does.
PathTrapezoid* PairTrapezoidThrough(const PathPortal& pair, bool throughRight, MathVec2 p, float slack,
                                    Line* side) {
    for (uint32_t i = 0; i < pair.trapezoidCount; ++i) {
        PathTrapezoid* n = pair.trapezoids[i];
        const MathVec2 from =
            throughRight ? MathVec2{n->xBottomLeft, n->yBottom} : MathVec2{n->xTopRight, n->yTop};
        const MathVec2 to =
            throughRight ? MathVec2{n->xTopLeft, n->yTop} : MathVec2{n->xBottomRight, n->yBottom};
        const MathVec2 d = {to.x - from.x, to.y - from.y};
        const float len2 = Dot(d, d);
        if (len2 == 0) continue;
        // Why in units and not a share of the side: beside a side hundreds of units long a share let a
        // walker in several units past the side's end, into the trapezoid beyond a wall that ends there.
        const float u = Dot({p.x - from.x, p.y - from.y}, d) / len2, reach = slack / std::sqrt(len2);
        if (u < -reach || u > 1 + reach) continue;
        *side = {from, d};
        return n;
    }
    return nullptr;
}

// Whether a portal runs on past the end of n's side on it at p (its lower end when atLower, else its upper
// end): a trapezoid of the pair's list beyond that end shares with n a part of their horizontal edges that
// reaches p and has length, so no wall of their plane ends at p between them.
bool PortalRunsOn(const PathPortal& pair, const PathTrapezoid& n, bool atLower, MathVec2 p) {
    PathTrapezoid* const* beyond = atLower ? n.below : n.above;
    for (unsigned k = 0; k < 2; ++k) {
        const PathTrapezoid* m = beyond[k];
        // Why: beside a side with height, a trapezoid of no height lies along a wall of the plane that ends
        // on the crossing at p; it shares its edge with n but leads on only along that wall.
        if (!m || (m->yTop == m->yBottom && n.yTop != n.yBottom)) continue;
        bool listed = false;
        for (uint32_t i = 0; i < pair.trapezoidCount && !listed; ++i) listed = pair.trapezoids[i] == m;
        if (!listed) continue;
        const float lo =
            atLower ? std::fmax(n.xBottomLeft, m->xTopLeft) : std::fmax(n.xTopLeft, m->xBottomLeft);
        const float hi =
            atLower ? std::fmin(n.xBottomRight, m->xTopRight) : std::fmin(n.xTopRight, m->xBottomRight);
        if (hi - lo > 0.01f && lo - 0.01f <= p.x && p.x <= hi + 0.01f) return true;
    }
    return false;
}

class Walker {
public:
    Walker(const PathState* path, const MapPoint& from, MathVec2 direction, unsigned maxCount,
           MapPoint* points)
        : m_path(path), m_start(from), m_dir(direction), m_begin(points), m_cursor(points),
          m_end(points + maxCount) {}

    unsigned Run(const MapPoint& from, float distance, unsigned stopAtBarrier);
    unsigned Count() const { return unsigned(m_cursor - m_begin); }

private:
    enum Result { FAILED, ENDED, BLOCKED };

    Result Walk();
    unsigned ChooseExit(float* t);
    bool ExitPoint(unsigned edge, float* t, MathVec2* exit) const;
    Result Cross(unsigned edge);
    Overlap Shared(unsigned edge, const PathTrapezoid& neighbour) const;
    void SetBarrier(unsigned edge, MathVec2 a, MathVec2 b);
    // What the search for the wall that continues the barrier found: a wall piece, an open crossing (the
    // wall ends on a portal whose other side has no wall there), or nothing within its limit.
    enum Continued { NO_CONTINUATION, WALL_PIECE, OPEN_CROSSING };

    bool Slide();
    Continued Continuation(Barrier* out);
    void LoadEdges();
    void Write(uint32_t plane, PathTrapezoid* trapezoid);
    void WriteEnd();
    void LogLine(const char* suffix, int limit) const;
    void LimitLine(int limit);

    const PathState* m_path;
    MapPoint m_start;
    MathVec2 m_dir;
    MapPoint* m_begin;
    MapPoint* m_cursor;
    MapPoint* m_end;
    Barrier m_barrier = {};
    float m_remaining = 0;
    Line m_edges[EDGES] = {};
    unsigned m_lastEdge = EDGE_NONE;
    uint32_t m_plane = 0;
    MathVec2 m_pos = {};
    PathTrapezoid* m_trapezoid = nullptr;
};

// The end of the walk, unless it lies 1,024 units or more beyond the map.
void Walker::WriteEnd() {
    MathRect r = {-INFINITY, -INFINITY, INFINITY, INFINITY};
    if (g_pathMapHooks.rect) g_pathMapHooks.rect(&r);
    if (m_pos.x >= r.x0 - 1024 && m_pos.x < r.x1 + 1024 && m_pos.y >= r.y0 - 1024 && m_pos.y < r.y1 + 1024)
        Write(m_plane, m_trapezoid);
}

void Walker::LogLine(const char* suffix, int limit) const {
    if (IsPlayback()) return;
    LogMsg(LOG_PERF,
           suffix ? "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)  value < %d"
                  : "PathDir: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x)",
           MissionId(), std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y), m_start.plane,
           std::bit_cast<uint32_t>(m_dir.x), std::bit_cast<uint32_t>(m_dir.y), limit);
}

void Walker::LimitLine(int limit) {
    if (s_limitLogged || IsPlayback()) return;
    s_limitLogged = true;
    LogLine("limit", limit);
}

void Walker::LoadEdges() {
    const PathTrapezoid& t = *m_trapezoid;
    m_edges[0] = {{t.xTopLeft, t.yTop}, {t.xTopRight - t.xTopLeft, 0}};
    m_edges[1] = {{t.xTopRight, t.yTop}, {t.xBottomRight - t.xTopRight, t.yBottom - t.yTop}};
    m_edges[2] = {{t.xBottomRight, t.yBottom}, {t.xBottomLeft - t.xBottomRight, 0}};
    m_edges[3] = {{t.xBottomLeft, t.yBottom}, {t.xTopLeft - t.xBottomLeft, t.yTop - t.yBottom}};
}

void Walker::Write(uint32_t plane, PathTrapezoid* trapezoid) {
    if (m_cursor == m_end) return;
    const MapPoint point = PathToMapPoint({m_pos.x, m_pos.y, plane, trapezoid});
    if (m_cursor != m_begin) {
        MapPoint& last = m_cursor[-1];
        if (last.x == point.x && last.y == point.y) {
            if (last.plane != point.plane) last = point;
            return;
        }
    }
    *m_cursor++ = point;
}

// The edge through which the ray leaves the trapezoid: of the edges it meets, the one it meets last.
unsigned Walker::ChooseExit(float* tOut) {
    unsigned candidates[3] = {m_dir.y > 0 ? 0u : 2u, 3, 1};
    const unsigned skip = m_lastEdge == EDGE_NONE ? EDGE_NONE : (m_lastEdge + 2) % EDGES;
    float best = -INFINITY;
    unsigned set[3], setCount = 0;
    float ts[EDGES] = {}, us[EDGES] = {};
    bool meets[EDGES] = {};
    const bool flat = m_trapezoid->yTop == m_trapezoid->yBottom;
    for (unsigned e : candidates) {
        if (e == skip) continue;
        float t = 0, u = 0;
        meets[e] = MathIntersectLines2d(m_pos, m_dir, m_edges[e].origin, m_edges[e].direction, &t, &u);
        ts[e] = t;
        us[e] = u;
        // Why at most 0.01 unit beyond an end on a zero-height trapezoid (on a horizontal crossing or along a
        // horizontal wall): a share of its long edge let the ray meet that edge up to a unit or more short of
        // its end, and the exit point moved onto the end: along a crossing past where it leads to the other
        // plane, the walk going on beside the other plane's floor, or round the end of a wall it meets.
        const float reach =
            flat ? std::fmin(0.001f, 0.01f / std::sqrt(Dot(m_edges[e].direction, m_edges[e].direction)))
                 : 0.001f;
        if (!meets[e] || u < -reach || u > 1 + reach || t < best - 0.01f) continue;
        if (t > best + 0.01f) {
            best = t;
            set[0] = e;
            setCount = 1;
        } else {
            set[setCount++] = e;
        }
    }
    unsigned chosen = EDGE_NONE;
    if (!setCount) {
        float least = INFINITY;
        for (unsigned e : candidates) {
            if (e == skip || !meets[e]) continue;
            const float u = us[e];
            const float deviation = u < -0.001f ? -u : u > 1.001f ? u - 1 : 0;
            if (deviation < least) {
                least = deviation;
                chosen = e;
            }
        }
    } else if (setCount == 1) {
        chosen = set[0];
    } else {
        // A corner: the edge leading away from the nearest corner most along the walk.
        const PathTrapezoid& t = *m_trapezoid;
        const bool top = std::fabs(m_pos.y - t.yTop) < std::fabs(m_pos.y - t.yBottom);
        const float left = top ? t.xTopLeft : t.xBottomLeft, right = top ? t.xTopRight : t.xBottomRight;
        const MathVec2 corner = {std::fabs(m_pos.x - left) < std::fabs(m_pos.x - right) ? left : right,
                                 top ? t.yTop : t.yBottom};
        chosen = set[0];
        float bestScore = -INFINITY;
        for (unsigned e = 0; e < EDGES; ++e) {
            bool inSet = false;
            for (unsigned i = 0; i < setCount; ++i) inSet = inSet || set[i] == e;
            if (!inSet || e == skip || (t.yBottom == t.yTop && (e == 1 || e == 3))) continue;
            MathVec2 d = m_edges[e].direction;
            MathNormalize(&d);
            const MathVec2 o = m_edges[e].origin;
            if (!(std::fabs(o.x - corner.x) <= 0.01f && std::fabs(o.y - corner.y) <= 0.01f)) d = {-d.x, -d.y};
            const float score = Dot(m_dir, d);
            if (score > bestScore) {
                bestScore = score;
                chosen = e;
            }
        }
    }
    if (chosen != EDGE_NONE) *tOut = ts[chosen];
    return chosen;
}

// true when the exit point was moved onto an end of the edge.
bool Walker::ExitPoint(unsigned edge, float* t, MathVec2* exit) const {
    const PathTrapezoid& tz = *m_trapezoid;
    bool clamped = false;
    if (edge == 0 || edge == 2) {
        const float lo = edge == 0 ? tz.xTopLeft : tz.xBottomLeft,
                    hi = edge == 0 ? tz.xTopRight : tz.xBottomRight;
        float x = m_pos.x + *t * m_dir.x;
        if (x < lo || x > hi) {
            x = x < lo ? lo : hi;
            clamped = true;
        }
        *exit = {x, edge == 0 ? tz.yTop : tz.yBottom};
    } else {
        *exit = {m_pos.x + *t * m_dir.x, m_pos.y + *t * m_dir.y};
        const MathVec2 upper = edge == 1 ? MathVec2{tz.xTopRight, tz.yTop} : MathVec2{tz.xTopLeft, tz.yTop};
        const MathVec2 lower =
            edge == 1 ? MathVec2{tz.xBottomRight, tz.yBottom} : MathVec2{tz.xBottomLeft, tz.yBottom};
        if (exit->y > tz.yTop) {
            *exit = upper;
            clamped = true;
        } else if (exit->y < tz.yBottom) {
            *exit = lower;
            clamped = true;
        }
    }
    if (clamped)
        *t = std::sqrt((exit->x - m_pos.x) * (exit->x - m_pos.x) + (exit->y - m_pos.y) * (exit->y - m_pos.y));
    else
        *t = std::fmax(*t, 0.0f);
    return clamped;
}

Overlap Walker::Shared(unsigned edge, const PathTrapezoid& n) const {
    const PathTrapezoid& t = *m_trapezoid;
    const float y = edge == 0 ? t.yTop : t.yBottom, ny = edge == 0 ? n.yBottom : n.yTop;
    if (std::fabs(y - ny) >= 0.01f) LogLine(nullptr, 0);
    if (edge == 0) return {std::fmax(t.xTopLeft, n.xBottomLeft), std::fmin(t.xTopRight, n.xBottomRight)};
    return {std::fmax(t.xBottomLeft, n.xTopLeft), std::fmin(t.xBottomRight, n.xTopRight)};
}

void Walker::SetBarrier(unsigned edge, MathVec2 a, MathVec2 b) {
    const MathVec2 d = {b.x - a.x, b.y - a.y};
    m_barrier = {Dot(d, m_dir) <= 0 ? 1u : 0u, a, b, d, edge, m_plane, m_trapezoid};
}

Walker::Result Walker::Cross(unsigned edge) {
    const PathTrapezoid& t = *m_trapezoid;
    const float x = m_pos.x;
    if (edge == 0 || edge == 2) {
        PathTrapezoid* const* n = edge == 0 ? t.above : t.below;
        const float y = edge == 0 ? t.yTop : t.yBottom;
        const float left = edge == 0 ? t.xTopLeft : t.xBottomLeft,
                    right = edge == 0 ? t.xTopRight : t.xBottomRight;
        // A piece of this edge from x0 to x1 (x0 <= x1) as a barrier in the edge line's direction.
        auto piece = [&](float x0, float x1) {
            if (edge == 0)
                SetBarrier(edge, {x0, y}, {x1, y});
            else
                SetBarrier(edge, {x1, y}, {x0, y});
            return BLOCKED;
        };
        PathTrapezoid* next = nullptr;
        if (!n[0]) return piece(left, right);
        const Overlap o0 = Shared(edge, *n[0]);
        if (!n[1]) {
            if (o0.lo <= x && x <= o0.hi)
                next = n[0];
            else
                return x < o0.lo ? piece(left, o0.lo) : piece(o0.hi, right);
        } else {
            const Overlap o1 = Shared(edge, *n[1]);
            if (x < o0.lo) return piece(left, o0.lo);
            if (x > o1.hi) return piece(o1.hi, right);
            if (x == o0.hi && x == o1.lo)
                next = m_dir.x <= 0 ? n[0] : n[1];
            else if (x <= o0.hi)
                next = n[0];
            else if (x >= o1.lo)
                next = n[1];
            else
                return piece(o0.hi, o1.lo);
        }
        m_trapezoid = next;
        return ENDED;
    }
    const bool rightSide = edge == 1;
    const PathPortal* portal = PathSidePortal(m_path, m_plane, rightSide ? t.portalRight : t.portalLeft);
    if (portal && !PathIsBlocked(m_path, portal->targetMap)) {
        const PathPortal& pair = *portal->pair;
        Line side;
        if (PathTrapezoid* n = PairTrapezoidThrough(pair, rightSide, m_pos, 0.01f, &side)) {
            m_trapezoid = n;
            m_plane = pair.map;
            Write(m_plane, m_trapezoid);
            return ENDED;
        }
    }
    if (rightSide)
        SetBarrier(edge, {t.xTopRight, t.yTop}, {t.xBottomRight, t.yBottom});
    else
        SetBarrier(edge, {t.xBottomLeft, t.yBottom}, {t.xTopLeft, t.yTop});
    return BLOCKED;
}

// ENDED: the distance is used up (the end written when it lies near the map); BLOCKED: a wall was met (the
// position written, the barrier set).
Walker::Result Walker::Walk() {
    m_lastEdge = EDGE_NONE;
    for (unsigned crossings = 0;; ++crossings) {
        if (crossings > CROSSING_LIMIT) {
            LimitLine(CROSSING_LIMIT);
            return FAILED;
        }
        float t = 0;
        const unsigned edge = ChooseExit(&t);
        m_lastEdge = edge;
        if (edge == EDGE_NONE) return FAILED;
        MathVec2 exit;
        const bool clamped = ExitPoint(edge, &t, &exit);
        if (t <= m_remaining) {
            m_pos = exit;
            m_remaining -= t;
            // Why: the exit was moved onto the edge's end (the ray meets the edge's line just beyond it), so
            // the walk bends here; the point keeps the written legs from cutting past the wall's end.
            if (clamped && m_remaining > 0 && t > 0.01f) Write(m_plane, m_trapezoid);
        } else if (clamped) {
            // Towards the edge's end, not along the ray, which may leave the trapezoid through a wall.
            const float f = m_remaining / t;
            m_pos = {m_pos.x + f * (exit.x - m_pos.x), m_pos.y + f * (exit.y - m_pos.y)};
            m_remaining = 0;
        } else {
            m_pos = {m_pos.x + m_remaining * m_dir.x, m_pos.y + m_remaining * m_dir.y};
            m_remaining = 0;
        }
        if (m_remaining == 0) {
            WriteEnd();
            return ENDED;
        }
        if (Cross(edge) == BLOCKED) {
            Write(m_plane, m_trapezoid);
            return BLOCKED;
        }
        LoadEdges();
    }
}

// The wall piece that continues the barrier at the end the walker slides towards, or the crossing that
// opens there (out then names the plane and trapezoid beyond it).
Walker::Continued Walker::Continuation(Barrier* out) {
    const bool towardA = m_barrier.towardA;
    PathTrapezoid* t = m_barrier.trapezoid;
    uint32_t plane = m_barrier.map;
    unsigned edge;
    switch (m_barrier.edge) {
    case 0:
        edge = towardA ? 3 : 1;
        break;
    case 2:
        edge = towardA ? 1 : 3;
        break;
    case 1:
        if (towardA)
            edge = !t->above[0] && t->xTopLeft == t->xTopRight ? 3 : 0;
        else
            edge = !t->below[0] && t->xBottomLeft == t->xBottomRight ? 3 : 2;
        break;
    case 3:
        if (towardA)
            edge = !t->below[0] && t->xBottomLeft == t->xBottomRight ? 1 : 2;
        else
            edge = !t->above[0] && t->xTopLeft == t->xTopRight ? 1 : 0;
        break;
    default:
        ASSERT_TEXT("No valid case for switch variable 'nextBarrier->edge'");
        return NO_CONTINUATION;
    }
    // The next edge after passing through edge e (or along a side away from its ends).
    static constexpr unsigned NEXT_TOWARD_B[EDGES] = {3, 0, 1, 2};
    static constexpr unsigned NEXT_TOWARD_A[EDGES] = {1, 2, 3, 0};
    auto next = [&](unsigned e) { return towardA ? NEXT_TOWARD_A[e] : NEXT_TOWARD_B[e]; };
    auto found = [&](unsigned e, MathVec2 a, MathVec2 b) {
        *out = {m_barrier.towardA, a, b, {b.x - a.x, b.y - a.y}, e, plane, t};
        return WALL_PIECE;
    };
    const float x = m_pos.x;
    for (unsigned examination = 0; examination <= CONTINUATION_LIMIT; ++examination) {
        switch (edge) {
        case 0:
        case 2: {
            const bool top = edge == 0;
            PathTrapezoid* const* n = top ? t->above : t->below;
            const float y = top ? t->yTop : t->yBottom;
            const float left = top ? t->xTopLeft : t->xBottomLeft,
                        right = top ? t->xTopRight : t->xBottomRight;
            // On the top edge pieces run left to right, on the bottom edge right to left, and the ties of
            // the two sliding directions are exchanged.
            const bool tieLeft = top ? towardA : !towardA;
            auto piece = [&](float x0, float x1) {
                return top ? found(edge, {x0, y}, {x1, y}) : found(edge, {x1, y}, {x0, y});
            };
            auto overlap = [&](const PathTrapezoid& nb) {
                return top ? Overlap{std::fmax(t->xTopLeft, nb.xBottomLeft),
                                     std::fmin(t->xTopRight, nb.xBottomRight)}
                           : Overlap{std::fmax(t->xBottomLeft, nb.xTopLeft),
                                     std::fmin(t->xBottomRight, nb.xTopRight)};
            };
            if (!n[0]) return piece(left, right);
            const Overlap o0 = overlap(*n[0]);
            const Overlap oLast = n[1] ? overlap(*n[1]) : o0;
            if (x < o0.lo || (x == o0.lo && tieLeft && left < o0.lo)) return piece(left, o0.lo);
            if (x > oLast.hi || (x == oLast.hi && !tieLeft && oLast.hi < right))
                return piece(oLast.hi, right);
            PathTrapezoid* into = nullptr;
            if (!n[1])
                into = n[0];
            else if (x < o0.hi || (x == o0.hi && tieLeft))
                into = n[0];
            else if (x > oLast.lo || (x == oLast.lo && !tieLeft))
                into = n[1];
            else
                return piece(o0.hi, oLast.lo);
            t = into;
            edge = next(edge);
            break;
        }
        case 1:
        case 3: {
            const bool rightSide = edge == 1;
            const MathVec2 upper =
                rightSide ? MathVec2{t->xTopRight, t->yTop} : MathVec2{t->xTopLeft, t->yTop};
            const MathVec2 lower =
                rightSide ? MathVec2{t->xBottomRight, t->yBottom} : MathVec2{t->xBottomLeft, t->yBottom};
            auto near = [&](MathVec2 p) {
                return std::fabs(m_pos.x - p.x) <= 0.01f && std::fabs(m_pos.y - p.y) <= 0.01f;
            };
            // This side as the wall piece, directed as the barrier's walls run.
            auto thisSide = [&] { return rightSide ? found(edge, upper, lower) : found(edge, lower, upper); };
            if (!near(upper) && !near(lower)) {
                edge = next(edge);
                break;
            }
            const PathPortal* portal =
                PathSidePortal(m_path, plane, rightSide ? t->portalRight : t->portalLeft);
            PathTrapezoid* taken = nullptr;
            if (portal && !PathIsBlocked(m_path, portal->targetMap)) {
                if (!(portal->pair->map <= m_path->staticData->map.Count()))
                    ASSERT_TEXT("barrier->map <= m_path.staticData->map.Count()");
                // Towards the side's lower end: towards A on the left side, towards B on the right side.
                const bool down = rightSide ? !towardA : towardA;
                const PathPortal& pair = *portal->pair;
                // Why: the examinations look for a wall of the other plane that meets the position, and
                // there is none where the other plane's side of the crossing runs on through it: the position
                // lies inside a side there, or where two sides meet whose trapezoids share their edge beyond
                // it. On a horizontal crossing, whose zero-height trapezoids have all their edges on one
                // line, that is where every wall of this plane ends on it; the examinations circled the
                // position to their limit. The wall ends in an opening, and the walker goes on through it.
                Line side;
                if (PathTrapezoid* across = PairTrapezoidThrough(pair, rightSide, m_pos, 0, &side)) {
                    const MathVec2 sideEnd = {side.origin.x + side.direction.x,
                                              side.origin.y + side.direction.y};
                    const bool atOrigin = near(side.origin), atEnd = near(sideEnd);
                    // The pair's sides run from the lower end when crossed through a right side.
                    if ((!atOrigin && !atEnd) || PortalRunsOn(pair, *across, atOrigin == rightSide, m_pos)) {
                        const unsigned acrossSide = rightSide ? 3 : 1;
                        *out = {m_barrier.towardA, m_pos, m_pos, {0, 0}, acrossSide, pair.map, across};
                        return OPEN_CROSSING;
                    }
                }
                // Why: a side of no length is a single point of the crossing, where the other plane's side
                // only ends (it does not run on through it, above); no walk passes through such a side. The
                // examinations in the other plane, started at a corner of its trapezoid, circled it to their
                // limit. As a wall piece without direction the search goes on from it in this plane.
                if (upper.x == lower.x && upper.y == lower.y) return thisSide();
                PathTrapezoid* lastEqual = nullptr;
                for (uint32_t i = 0; i < pair.trapezoidCount && !taken; ++i) {
                    PathTrapezoid* n = pair.trapezoids[i];
                    if (n->yBottom < m_pos.y || (n->yBottom == m_pos.y && down)) taken = n;
                    if (n->yBottom == m_pos.y) lastEqual = n;
                }
                if (!taken) taken = lastEqual;
                // Why: on a horizontal crossing every trapezoid of the list has its bottom on the position's
                // line, so the comparison by y takes the first or the last of them wherever the position
                // lies; the one across from this side is the one whose side covers this side's stretch of
                // the line next to the position. On a crossing with height the same holds where a wall of
                // each plane meets it at the position (a wall running on across it): by y the search took
                // the trapezoid on the other plane's wall's far side, whose edges never meet the position,
                // and circled it to the limit. Where no side of the other plane covers that stretch (its run
                // of the crossing ends at the position, at a pocket walled off beyond it), there is no floor
                // across this side next to the position, and the side is the wall piece.
                if (taken) {
                    const MathVec2 other = near(upper) ? lower : upper;
                    // 0.02 along this side from the position, at most half way to its other end.
                    const MathVec2 d = {other.x - m_pos.x, other.y - m_pos.y};
                    const float f = std::fmin(0.02f / std::sqrt(Dot(d, d)), 0.5f);
                    const MathVec2 q = {m_pos.x + f * d.x, m_pos.y + f * d.y};
                    Line beside;
                    if (q.x != m_pos.x || q.y != m_pos.y) {
                        PathTrapezoid* n = PairTrapezoidThrough(pair, rightSide, q, 0, &beside);
                        if (!n) return thisSide();
                        taken = n;
                    }
                }
                if (taken) plane = pair.map;
            }
            if (taken) {
                t = taken;
                break;
            }
            return thisSide();
        }
        default:
            ASSERT_TEXT("No valid case for switch variable '*edge'");
            return NO_CONTINUATION;
        }
    }
    LimitLine(CONTINUATION_LIMIT);
    return NO_CONTINUATION;
}

// Slides along the barrier and the walls that continue it. true with the walker ready to walk on in its own
// direction, or with the distance used up; false when no continuation was found or a limit was hit.
bool Walker::Slide() {
    for (unsigned steps = 0;; ++steps) {
        if (steps > REPEAT_LIMIT) {
            LimitLine(REPEAT_LIMIT);
            return false;
        }
        // Slide step: along the barrier towards its chosen end.
        const MathVec2 end = m_barrier.towardA ? m_barrier.a : m_barrier.b;
        if (m_barrier.edge == 0 || m_barrier.edge == 2) {
            const float gap = std::fabs(end.x - m_pos.x);
            if (gap <= m_remaining) {
                m_pos.x = end.x;
                m_remaining -= gap;
            } else {
                m_pos.x += end.x < m_pos.x ? -m_remaining : m_remaining;
                m_remaining = 0;
            }
        } else {
            const MathVec2 d = {end.x - m_pos.x, end.y - m_pos.y};
            const float gap = std::sqrt(Dot(d, d));
            if (gap <= m_remaining) {
                m_pos = end;
                m_remaining -= gap;
            } else {
                m_pos = {m_pos.x + d.x / gap * m_remaining, m_pos.y + d.y / gap * m_remaining};
                m_remaining = 0;
            }
        }
        if (m_remaining <= 0) {
            // Why: the walk's end lies on the wall; without it the caller would stop at the last corner.
            m_remaining = 0;
            WriteEnd();
            return true;
        }
        // Why kept: a zero-height trapezoid beside a horizontal wall has sides of no length, which the search
        // passes as barriers without direction; the corner test needs the direction of the wall slid along.
        const MathVec2 prev = m_barrier.direction;
        Barrier c;
        for (unsigned pieces = 0;; ++pieces) {
            const Continued found = Continuation(&c);
            if (found == NO_CONTINUATION) return false;
            if (found == OPEN_CROSSING) {
                // The wall ends on an open crossing: the walker goes on beyond it in its own direction.
                m_plane = c.map;
                m_trapezoid = c.trapezoid;
                Write(m_plane, m_trapezoid);
                LoadEdges();
                return true;
            }
            if (c.direction.x != 0 || c.direction.y != 0) break;
            if (!c.trapezoid) {
                Write(m_plane, m_trapezoid);
                m_remaining = 0;
                return true;
            }
            if (pieces >= REPEAT_LIMIT) {
                LimitLine(REPEAT_LIMIT);
                return false;
            }
            m_barrier = c;
        }
        const MathVec2 w = c.direction;
        const float w2 = Dot(w, w);
        auto takeOver = [&] {
            m_plane = c.map;
            m_trapezoid = c.trapezoid;
            Write(m_plane, m_trapezoid);
        };
        if (w2 >= 0.0001f) {
            const float length = std::sqrt(w2);
            const MathVec2 unit = {w.x / length, w.y / length};
            if (m_dir.y * unit.x - m_dir.x * unit.y < 0) {
                // The wall turns away: walk on.
                takeOver();
                LoadEdges();
                return true;
            }
            float s = Dot(m_dir, unit);
            if (c.towardA) s = -s;
            if (s < 0) {
                // Wedged in a corner.
                takeOver();
                m_remaining = 0;
                return true;
            }
            if (c.map != m_plane) {
                takeOver();
                LoadEdges();
                return true;
            }
        }
        if (w.y * prev.x != prev.y * w.x) takeOver();
        // Why: the walker goes on along this piece, so a point written later (the end) names its plane and
        // trapezoid.
        m_plane = c.map;
        m_trapezoid = c.trapezoid;
        m_barrier = c;
    }
}

unsigned Walker::Run(const MapPoint& from, float distance, unsigned stopAtBarrier) {
    PathPos located;
    if (!PathLocate(m_path, {from.x, from.y, from.plane, nullptr}, &located)) return 1;
    m_pos = {located.x, located.y};
    m_trapezoid = located.trapezoid;
    m_plane = from.plane;
    m_remaining = distance;
    LoadEdges();
    Result result = Walk();
    if (result == FAILED) return 0;
    if (stopAtBarrier) return 1;
    PathTrapezoid* walkEnd = m_trapezoid;
    for (unsigned repeats = 0;; ++repeats) {
        if (m_remaining == 0) return 1;
        if (repeats > 0 && m_trapezoid == walkEnd) return 1;
        if (repeats >= REPEAT_LIMIT) {
            LimitLine(REPEAT_LIMIT);
            return 0;
        }
        walkEnd = m_trapezoid;
        if (!Slide()) return 0;
        if (m_remaining == 0) return 1;
        if (Walk() == FAILED) return 0;
    }
}

} // namespace

unsigned PathWalkDirection(const PathState* path, const MapPoint& from, MathVec2 direction, float distance,
                           unsigned stopAtBarrier, unsigned maxCount, unsigned* count, MapPoint* points) {
    ASSERT(path);
    if (!count) ASSERT_TEXT("pathCount");
    if (!points) ASSERT_TEXT("pathArray");
    *count = 0;
    // The walk never runs exactly along an axis.
    if (std::fabs(direction.y) < 0.001f)
        direction = {direction.x <= 0 ? -0.999999f : 0.999999f, 0.001f};
    else if (std::fabs(direction.x) < 0.001f)
        direction = {0.001f, direction.y <= 0 ? -0.999999f : 0.999999f};
    // Why: a direction or distance that is not a finite number would walk nowhere sensible.
    if (!std::isfinite(direction.x) || !std::isfinite(direction.y) || !(distance >= 0) ||
        !std::isfinite(distance))
        return 1;
    Walker walker(path, from, direction, maxCount, points);
    if (!walker.Run(from, distance, stopAtBarrier)) return 0;
    *count = walker.Count();
    return 1;
}

void PathWalkResetLimitLog() {
    s_limitLogged = false;
}

void PathWalk(const PathState* path, const MapPoint& from, MathVec2 direction, float length, uint32_t flags,
              unsigned maxCount, unsigned* count, MapPoint* points) {
    PathWalkDirection(path, from, direction, length, flags != 0, maxCount, count, points);
}
