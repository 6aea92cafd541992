// GrCullTest.cpp: grid line culling: the outline lines an edge of the view pyramid gives, the rows outside
// the footprint, a camera looking straight down, and random cameras checked against the footprint's hull.
#include "Engine/Gr/Tests/GrModelFixture.h"

#include "Base/Rtl/Random.h"
#include "Engine/Gr/GrCull.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace {

// Checks the grid culling against footprints worked out separately from the camera's five pyramid
// points. Look sets the view transform with z up, and Points then fetches the points of that
// camera, so it is called again after each Look. One test feeds hand-made planes and points to the
// edge step alone; the others run GrCullGridRows on the current camera and compare its bounds and
// row spans. Hull and InsideHull give the random test its own answer to which cells lie under the
// footprint.
class GrCullTest : public GrModelFixture {
protected:
    static void Look(MathVec3 eye, MathVec3 target) {
        const MathVec3 up = {0, 0, 1};
        GrTransformSetIdentity(GR_TRANSFORM_VIEW);
        GrTransformLookAt(GR_TRANSFORM_VIEW, &eye, &target, &up);
    }
    static const MathVec3* Points() {
        const MathVec3* points = nullptr;
        GrCameraGetFrustum(GrTransformGetCamera(), nullptr, &points);
        return points;
    }
};

TEST_F(GrCullTest, EdgeLines) {
    // Planes 0 and 1 of edge 0 face up and down; the edge runs from point 0 to point 1.
    MathPlane planes[5] = {{1, 0, 1, 0}, {0, 1, -1, 0}, {}, {}, {}};
    // Both points have x = 0, so the edge projects to the line x = 0 and the expected coefficients
    // are 1, 0, 0. A point at x = -5 then gives -5, which is inside.
    MathVec3 points[5] = {{0, 0, 0}, {0, 10, 0}, {}, {}, {}};
    GrCullLine lines[GR_CULL_MAX_LINES];
    unsigned count = 0;
    GrCullAddEdgeLine(&count, lines, planes, points, 0);
    ASSERT_EQ(count, 1u);
    // Turned to face the way the planes do: x <= 0 inside.
    EXPECT_NEAR(lines[0].lx, 1, 0.005); // unit length by the fast reciprocal root
    EXPECT_EQ(lines[0].ly, 0.0f);
    EXPECT_EQ(lines[0].lw, 0.0f);
    GrCullAddEdgeLine(&count, lines, planes, points, 0); // the same line again: stored once
    EXPECT_EQ(count, 1u);

    struct Case {
        const char* name;
        MathVec3 q;
        MathPlane b;
    };
    // An edge gives no line if it runs along x, since no x limit follows from it, if it projects
    // to a single point and so has no direction, or if both its planes face the same way
    // vertically, since it then lies within the outline.
    static const Case none[] = {
        {"along x: bounds no column", {10, 0, 0}, {0, 1, -1, 0}},
        {"a point seen from above", {0, 0, 5}, {0, 1, -1, 0}},
        {"both planes face up", {0, 10, 0}, {0, 1, 1, 0}},
    };
    for (const Case& c : none) {
        SCOPED_TRACE(c.name);
        points[1] = c.q;
        planes[1] = c.b;
        // The count starts again at zero for each case, so lines left in the array by an earlier
        // one are not compared against.
        unsigned n = 0;
        GrCullAddEdgeLine(&n, lines, planes, points, 0);
        EXPECT_EQ(n, 0u);
    }
}

TEST_F(GrCullTest, StraightDownGivesFullSpans) {
    Look({5, 5, 100}, {5, 5, 0});
    const MathVec3* p = Points();
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (int i = 1; i < 5; ++i) {
        minX = std::min(minX, p[i].x), maxX = std::max(maxX, p[i].x);
        minY = std::min(minY, p[i].y), maxY = std::max(maxY, p[i].y);
    }
    const MathVec2 step = {10, 10};
    const GrCullRange rows = {-70, 70};
    // One span for each row of the half-open range -70 to 70; row r is stored at r - rows.min, so
    // row -70 is element 0.
    std::vector<GrCullSpan> spans(140);
    GrCullBounds bounds = {};
    GrCullGridRows(step, rows, spans.data(), &bounds);
    // The lower bound is floored and the upper one raised, giving a half-open cell range. With a
    // step of 10, an extent of -23 to 31 covers cells -3 up to but not including 4. A plain cast
    // would turn -2.3 into -2 and lose a column.
    EXPECT_EQ(bounds.x0, (int)floorf(minX / 10));
    EXPECT_EQ(bounds.x1, (int)ceilf(maxX / 10));
    EXPECT_EQ(bounds.y0, (int)floorf(minY / 10));
    EXPECT_EQ(bounds.y1, (int)ceilf(maxY / 10));
    // The range must reach past the footprint on both sides, or the loop below would not test any
    // empty rows there.
    ASSERT_GT(bounds.y0, rows.min);
    ASSERT_LT(bounds.y1, rows.max);
    for (int r = rows.min; r < rows.max; ++r) {
        SCOPED_TRACE(r);
        const GrCullSpan& s = spans[r - rows.min];
        const bool inside = r >= bounds.y0 && r < bounds.y1;
        // A row outside the footprint has first equal to last, so a loop over its columns does
        // nothing.
        EXPECT_EQ(s.first, inside ? bounds.x0 : 0);
        EXPECT_EQ(s.last, inside ? bounds.x1 : 0);
    }
    // Only the bounds, with an empty range.
    GrCullBounds only = {};
    // An empty row range writes no spans, so the span pointer may be null, and the bounds don't
    // depend on the range asked for.
    GrCullGridRows(step, {3, 3}, nullptr, &only);
    EXPECT_EQ(only.x0, bounds.x0);
    EXPECT_EQ(only.y1, bounds.y1);
}

// The convex hull of points in the plane, counter-clockwise.
std::vector<MathVec2> Hull(std::vector<MathVec2> pts) {
    // The two passes below need the points ordered by x, with ties broken by y.
    std::sort(pts.begin(), pts.end(),
              [](const MathVec2& a, const MathVec2& b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    // Positive when o, a, b turn left. The passes drop the middle point at zero too, which removes
    // repeated points and points along an edge.
    auto cross = [](const MathVec2& o, const MathVec2& a, const MathVec2& b) {
        return (a.x - o.x) * (b.y - o.y) - (a.y - o.y) * (b.x - o.x);
    };
    std::vector<MathVec2> hull(2 * pts.size());
    size_t k = 0;
    for (size_t i = 0; i < pts.size(); ++i) {
        while (k >= 2 && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The second pass walks back over the sorted points to close the upper side. The limit t keeps
    // it from popping the finished lower side. The input must hold at least one point, as size() -
    // 1 is unsigned.
    for (size_t i = pts.size() - 1, t = k + 1; i-- > 0;) {
        while (k >= t && cross(hull[k - 2], hull[k - 1], pts[i]) <= 0) --k;
        hull[k++] = pts[i];
    }
    // The walk back ends on the starting point, so the last entry is a repeat.
    hull.resize(k - 1);
    return hull;
}

// Inside the counter-clockwise hull by at least margin.
bool InsideHull(const std::vector<MathVec2>& hull, float x, float y, float margin) {
    for (size_t i = 0; i < hull.size(); ++i) {
        const MathVec2& a = hull[i];
        const MathVec2& b = hull[(i + 1) % hull.size()];
        const float ex = b.x - a.x, ey = b.y - a.y;
        // Signed distance from the edge's line, positive to its left, which is inside. For the
        // edge (0, 0) to (10, 0), the point (5, 2) gives 20 / 10 = 2.
        const float side = (ex * (y - a.y) - ey * (x - a.x)) / sqrtf(ex * ex + ey * ey);
        if (side < margin) return false;
    }
    return true;
}

TEST_F(GrCullTest, RandomCamerasCoverEveryCellUnderTheFootprint) {
    CRandom random;
    // A fixed seed repeats the same cameras on each run, so a reported camera number can be found
    // again.
    random.Initialize(7);
    const MathVec2 step = {7.5f, 12};
    unsigned checked = 0;
    for (int camera = 0; camera < 200; ++camera) {
        const MathVec3 eye = {random.GetFloat() * 200 - 100, random.GetFloat() * 200 - 100,
                              5 + random.GetFloat() * 150};
        const float yaw = random.GetFloat() * 6.2831853f;
        const float pitch = 0.1f + random.GetFloat() * 1.4f; // below the horizon, short of straight down
        const MathVec3 target = {eye.x + cosf(yaw) * cosf(pitch), eye.y + sinf(yaw) * cosf(pitch),
                                 eye.z - sinf(pitch)};
        Look(eye, target);
        const MathVec3* p = Points();
        std::vector<MathVec2> projected;
        for (int i = 0; i < 5; ++i) projected.push_back({p[i].x, p[i].y});
        const std::vector<MathVec2> hull = Hull(projected);
        GrCullBounds bounds = {};
        // The first call asks for bounds alone, as the span array can't be sized before the rows
        // are known.
        GrCullGridRows(step, {0, 0}, nullptr, &bounds);
        const GrCullRange rows = {bounds.y0 - 2, bounds.y1 + 2};
        std::vector<GrCullSpan> spans(rows.max - rows.min);
        GrCullGridRows(step, rows, spans.data(), nullptr);
        for (int r = rows.min; r < rows.max; ++r) {
            const GrCullSpan& s = spans[r - rows.min];
            // Going two cells past the bounds also catches bounds that are too tight. The check is
            // one-sided: a span wider than the footprint passes.
            for (int c = bounds.x0 - 2; c < bounds.x1 + 2; ++c) {
                // Centres clearly inside (the fast roots leave the lines a little off).
                if (!InsideHull(hull, (c + 0.5f) * step.x, (r + 0.5f) * step.y, 0.05f)) continue;
                ++checked;
                ASSERT_TRUE(c >= s.first && c < s.last) << "camera " << camera << " row " << r << " column "
                                                        << c << " span " << s.first << ".." << s.last;
            }
        }
    }
    // Cells outside the hull are skipped, so without this the test could pass having compared
    // almost nothing.
    EXPECT_GT(checked, 10000u);
}

} // namespace
