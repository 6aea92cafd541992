// PathSmooth.cpp: the funnel over the gates of a search's chain. The apex is the last corner fixed; the
// left and right legs narrow with every gate until they cross, and the endpoint that closed the funnel
// becomes the next corner. Portal crossings met on the way are written before the corner that follows them.
#include "Engine/Map/Path/PathSmooth.h"
#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/Path.h"
#include "Engine/Map/Path/PathSearch.h"
#include "Engine/Map/Services/MapPoint.h"

#include <bit>
#include <cmath>

using IPath::PathNode;

namespace {

constexpr unsigned STEP_LIMIT = 2999;

unsigned PlaybackActive() {
    return g_pathMapHooks.isPlayback ? g_pathMapHooks.isPlayback() : 0;
}

bool IsZero(MathVec2 v) {
    return v.x == 0 && v.y == 0;
}

// The cross product of a and b: positive when b turns left of a, 0 when either is zero.
// Why: exact for the legs as stored (a product of two floats is exact in a double, so the sign of the
// difference is right). Calling nearly parallel legs parallel (a cross product under 0.01, or under 1 with
// an angle under 0.01) let a leg pass a wall's corner on the wrong side by up to 0.1 unit where legs are
// about 10 units long; an extra corner on a nearly straight way costs nothing.
double Cross(MathVec2 a, MathVec2 b) {
    if (IsZero(a) || IsZero(b)) return 0;
    return double(a.x) * b.y - double(b.x) * a.y;
}

struct Endpoint {
    PathPos pos;
    unsigned crossingMark; // plane crossings recorded when it was set
    MathVec2 leg;          // pos - apex; zero while unset
};

class Funnel {
public:
    Funnel(const PathState* path, const PathPos& start, const PathPos& target, unsigned maxCount,
           MapPoint* points)
        : m_path(path), m_start(start), m_target(target), m_begin(points), m_cursor(points),
          m_end(points + maxCount), m_crossings(path->planeCrossings) {}

    void Run();
    unsigned Count() const { return unsigned(m_cursor - m_begin); }

private:
    PathNode* NodeOf(const PathTrapezoid* t) const { return (PathNode*)m_path->searchNodes[t->id]; }
    bool Gate(const PathTrapezoid& c, PathTrapezoid* d, MathVec2* left, MathVec2* right);
    bool PortalGate(const PathTrapezoid& c, PathTrapezoid* d, bool rightSide, MathVec2* left,
                    MathVec2* right);
    void Corner(Endpoint& corner, Endpoint& other, bool moveToCorner);
    void Emit(const PathPos& p);
    void Write(const PathPos& p);

    const PathState* m_path;
    PathPos m_start, m_target;
    MapPoint* m_begin;
    MapPoint* m_cursor;
    MapPoint* m_end;
    TArray<PathPlaneCrossing>& m_crossings;
    PathPos m_apex = {};
    Endpoint m_left = {}, m_right = {};
    uint32_t m_plane = 0;
    MathVec2 m_last = {INFINITY, INFINITY};
    uint32_t m_lastPlane = ~0u;
    PathNode* m_node = nullptr;
};

void Funnel::Write(const PathPos& p) {
    m_last = {p.x, p.y};
    m_lastPlane = p.plane;
    if (m_cursor == m_end) return;
    const MapPoint point = PathToMapPoint(p);
    if (m_cursor != m_begin && m_cursor[-1].x == p.x && m_cursor[-1].y == p.y)
        m_cursor[-1] = point;
    else
        *m_cursor++ = point;
}

bool Differs(MathVec2 last, uint32_t lastPlane, const PathPos& p) {
    return p.x != last.x || p.y != last.y || p.plane != lastPlane;
}

// Writes the portal crossings on the way from the apex to p, then p.
void Funnel::Emit(const PathPos& p) {
    const MathVec2 a = {m_apex.x, m_apex.y};
    for (unsigned i = 0; i < m_crossings.Count() && m_cursor != m_end; ++i) {
        const PathPlaneCrossing& c = m_crossings[i];
        MathVec2 at = c.origin;
        float t = 0, u = 0;
        if (!IsZero(c.direction) &&
            MathIntersectLines2d(a, {p.x - a.x, p.y - a.y}, c.origin, c.direction, &t, &u)) {
            if (u > 1.01f)
                at = {c.origin.x + c.direction.x, c.origin.y + c.direction.y};
            else if (u > -0.01f)
                at = {c.origin.x + u * c.direction.x, c.origin.y + u * c.direction.y};
        }
        const PathPos crossing = {at.x, at.y, c.plane, c.trapezoid};
        if (Differs(m_last, m_lastPlane, crossing)) Write(crossing);
    }
    m_crossings.Trim(0);
    if (Differs(m_last, m_lastPlane, p)) Write(p);
}

// The gate between c and its successor d on the chain, from the walker's left to its right.
bool Funnel::Gate(const PathTrapezoid& c, PathTrapezoid* d, MathVec2* left, MathVec2* right) {
    if (c.above[0] == d || c.above[1] == d) {
        *left = {std::fmax(c.xTopLeft, d->xBottomLeft), c.yTop};
        *right = {std::fmin(c.xTopRight, d->xBottomRight), c.yTop};
        return true;
    }
    if (c.below[0] == d || c.below[1] == d) {
        *left = {std::fmin(c.xBottomRight, d->xTopRight), c.yBottom};
        *right = {std::fmax(c.xBottomLeft, d->xTopLeft), c.yBottom};
        return true;
    }
    return PortalGate(c, d, true, left, right) || PortalGate(c, d, false, left, right);
}

bool Funnel::PortalGate(const PathTrapezoid& c, PathTrapezoid* d, bool rightSide, MathVec2* left,
                        MathVec2* right) {
    if (!(m_plane < m_path->staticData->map.Count())) ASSERT_TEXT("m_map < m_path.staticData->map.Count()");
    const PathPortal* portal = PathSidePortal(m_path, m_plane, rightSide ? c.portalRight : c.portalLeft);
    if (!portal) return false;
    const PathPortal& pair = *portal->pair;
    bool listed = false;
    for (uint32_t i = 0; i < pair.trapezoidCount && !listed; ++i) listed = pair.trapezoids[i] == d;
    if (!listed) return false;
    MathVec2 top, bottom;
    if (rightSide) {
        top = d->yTop > c.yTop ? MathVec2{c.xTopRight, c.yTop} : MathVec2{d->xTopLeft, d->yTop};
        bottom = d->yBottom < c.yBottom ? MathVec2{c.xBottomRight, c.yBottom}
                                        : MathVec2{d->xBottomLeft, d->yBottom};
    } else {
        top = d->yTop > c.yTop ? MathVec2{c.xTopLeft, c.yTop} : MathVec2{d->xTopRight, d->yTop};
        bottom = d->yBottom < c.yBottom ? MathVec2{c.xBottomLeft, c.yBottom}
                                        : MathVec2{d->xBottomRight, d->yBottom};
    }
    m_crossings.Add({top, {bottom.x - top.x, bottom.y - top.y}, portal->targetMap, d});
    m_plane = portal->targetMap;
    *left = rightSide ? top : bottom;
    *right = rightSide ? bottom : top;
    return true;
}

// Fixes corner as the new apex; the other endpoint becomes the same point when moveToCorner, and the scan
// goes on from the corner's trapezoid.
void Funnel::Corner(Endpoint& corner, Endpoint& other, bool moveToCorner) {
    const Endpoint fixed = corner;
    if (moveToCorner) {
        other = fixed;
        m_node = NodeOf(fixed.pos.trapezoid);
    }
    if (m_crossings.Count() > fixed.crossingMark) m_crossings.Trim(fixed.crossingMark);
    Emit(fixed.pos);
    m_apex = fixed.pos;
    m_left.leg = m_right.leg = {0, 0};
    m_plane = fixed.pos.plane;
}

void Funnel::Run() {
    m_apex = m_start;
    m_left = m_right = {m_start, 0, {0, 0}};
    m_plane = m_start.plane;
    m_crossings.Trim(0);
    m_node = NodeOf(m_start.trapezoid);
    PathNode* targetNode = NodeOf(m_target.trapezoid);
    for (unsigned step = 0;; ++step) {
        if (step > STEP_LIMIT) {
            if (!PlaybackActive())
                LogMsg(LOG_PERF, "PathFind: map=%d (0x%x,0x%x,%d) (0x%08x,0x%08x,%d)",
                       g_pathMapHooks.missionId ? g_pathMapHooks.missionId() : 0,
                       std::bit_cast<uint32_t>(m_start.x), std::bit_cast<uint32_t>(m_start.y), m_start.plane,
                       std::bit_cast<uint32_t>(m_target.x), std::bit_cast<uint32_t>(m_target.y),
                       m_target.plane);
            // Why: what is written so far is a usable beginning of the path; going on could loop.
            break;
        }
        if (m_node && m_node->parent && m_node != targetNode) {
            PathNode* next = m_node->parent;
            MathVec2 pl, pr;
            if (!Gate(*m_node->entry.trapezoid, next->entry.trapezoid, &pl, &pr)) {
                if (!PlaybackActive()) LogMsg(LOG_PERF, "Next pathing trapezoid not found");
                break;
            }
            const MathVec2 vl = {pl.x - m_apex.x, pl.y - m_apex.y}, vr = {pr.x - m_apex.x, pr.y - m_apex.y};
            const unsigned mark = m_crossings.Count();
            PathTrapezoid* d = next->entry.trapezoid;
            const Endpoint newLeft =
                Cross(vl, m_left.leg) >= 0 ? Endpoint{{pl.x, pl.y, m_plane, d}, mark, vl} : m_left;
            const Endpoint newRight =
                Cross(vr, m_right.leg) <= 0 ? Endpoint{{pr.x, pr.y, m_plane, d}, mark, vr} : m_right;
            if (!IsZero(m_left.leg) && Cross(newLeft.leg, newRight.leg) > 0) {
                // The funnel closed: the endpoint that did not move, or the nearer one, is a corner.
                if (m_left.pos.x == newLeft.pos.x && m_left.pos.y == newLeft.pos.y)
                    Corner(m_left, m_right, true);
                else if (m_right.pos.x == newRight.pos.x && m_right.pos.y == newRight.pos.y)
                    Corner(m_right, m_left, true);
                else {
                    const float dl = newLeft.leg.x * newLeft.leg.x + newLeft.leg.y * newLeft.leg.y;
                    const float dr = newRight.leg.x * newRight.leg.x + newRight.leg.y * newRight.leg.y;
                    Endpoint& corner = dl < dr ? m_left : m_right;
                    Endpoint& other = dl < dr ? m_right : m_left;
                    // Why: when portals were crossed after the corner, the scan goes back to the corner's
                    // trapezoid (their crossings are cut and found again); staying would leave the scan on
                    // another plane than the corner's and lose the crossings.
                    Corner(corner, other, m_crossings.Count() > corner.crossingMark);
                }
                continue;
            }
            m_left = newLeft;
            m_right = newRight;
            m_node = next;
            continue;
        }
        const MathVec2 v = {m_target.x - m_apex.x, m_target.y - m_apex.y};
        if (Cross(v, m_left.leg) < 0) {
            Corner(m_left, m_right, true);
            continue;
        }
        if (Cross(v, m_right.leg) > 0) {
            Corner(m_right, m_left, true);
            continue;
        }
        Emit(m_target);
        break;
    }
    m_crossings.Trim(0);
}

} // namespace

void PathSmooth(const PathState* path, const PathPos& start, const PathPos& target, unsigned maxCount,
                unsigned* count, MapPoint* points) {
    Funnel funnel(path, start, target, maxCount, points);
    funnel.Run();
    *count = funnel.Count();
}
