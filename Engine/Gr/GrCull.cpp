// GrCull.cpp: grid line culling: the camera's view pyramid projected onto the ground plane, its outline as at
// most five 2D lines, and the column span of each grid row those lines leave.
#include "Engine/Gr/GrCull.h"

#include "Base/Rtl/Assert.h"
#include "Engine/Gr/Gr.h"

namespace {

// Reduces the view pyramid to its outline seen from above, then cuts each row of cells against
// that outline. GrCullGridRows takes the five pyramid corners for the footprint's box, passes the
// eight edges through GrCullAddEdgeLine, which keeps those on the outline, and narrows the box's x
// range row by row with the lines kept. A line whose lx is zero is dropped on the way in, since it
// bounds rows rather than columns, and the later division by lx depends on that.
constexpr float TOLERANCE = 0.1f;

// Per edge: planes A and B, end points P and Q, A's two other corners, B's two other corners.
constexpr uint8_t EDGES[8][8] = {
    {0, 1, 0, 1, 4, 4, 2, 2}, {1, 2, 0, 2, 1, 1, 3, 3}, {2, 3, 0, 3, 2, 2, 4, 4}, {3, 0, 0, 4, 3, 3, 1, 1},
    {0, 4, 1, 4, 0, 0, 3, 2}, {1, 4, 2, 1, 0, 0, 4, 4}, {2, 4, 3, 2, 0, 0, 1, 4}, {3, 4, 4, 3, 0, 0, 2, 1},
};

float DistSq(const MathVec3& a, const MathVec3& b) {
    return MathVec3LengthSq({a.x - b.x, a.y - b.y, a.z - b.z});
}

// A vertical plane's edge outlines the footprint only when it spans the plane's projected extent: no other
// corner of the plane lies farther from either end than the ends lie from each other.
bool SpansVerticalPlane(const MathVec3& p, const MathVec3& q, const MathVec3* points, unsigned k1,
                        unsigned k2) {
    const float length = DistSq(p, q);
    for (unsigned k : {k1, k2})
        if (DistSq(p, points[k]) > length || DistSq(q, points[k]) > length) return false;
    return true;
}

} // namespace

void GrCullAddEdgeLine(unsigned* lineCount, GrCullLine* lines, const MathPlane* planes,
                       const MathVec3* points, unsigned edgeRow) {
    // Point 0 is the eye and 1 to 4 are the far corners. A side plane is a triangle with only one
    // further corner, so the table names that corner twice.
    const uint8_t* row = EDGES[edgeRow];
    const MathPlane& a = planes[row[0]];
    const MathPlane& b = planes[row[1]];
    const MathVec3& p = points[row[2]];
    const MathVec3& q = points[row[3]];
    if (p.x == q.x && p.y == q.y) return;
    // An edge is on the outline only where an upward and a downward facing plane meet; between two
    // planes facing the same way it projects inside the footprint.
    if ((a.nz < 0 && b.nz < 0) || (a.nz > 0 && b.nz > 0)) return;
    if (a.nz == 0 && !SpansVerticalPlane(p, q, points, row[4], row[5])) return;
    if (b.nz == 0 && !SpansVerticalPlane(p, q, points, row[6], row[7])) return;
    const float dy = p.y - q.y, dx = q.x - p.x;
    float inv = dy * dy + dx * dx;
    MathFastRecipSqrt(&inv);
    GrCullLine line = {dy * inv, dx * inv, 0};
    line.lw = -(line.lx * p.x + line.ly * p.y);
    if (line.lx == 0) return;
    const float nx = a.nx + b.nx, ny = a.ny + b.ny;
    const float ex = q.x - p.x, ey = q.y - p.y;
    // The summed normals of the two planes point out of the pyramid, so the line is turned to the
    // same side of the edge, which makes the inside negative.
    if ((nx * ey - ny * ex > 0) != (line.lx * ey - line.ly * ex > 0)) line = {-line.lx, -line.ly, -line.lw};
    for (unsigned i = 0; i < *lineCount; ++i)
        if (lines[i].lx == line.lx && lines[i].ly == line.ly && lines[i].lw == line.lw) return;
    if (!(*lineCount < GR_CULL_MAX_LINES)) ASSERT_TEXT("*lineCount < MAX_LINE_COUNT");
    lines[(*lineCount)++] = line;
}

void GrCullGridRows(const MathVec2& gridStep, const GrCullRange& rows, GrCullSpan* rowSpans,
                    GrCullBounds* bounds) {
    if (!(gridStep.x > 0)) ASSERT_TEXT("gridStep.x > 0");
    if (!(gridStep.y > 0)) ASSERT_TEXT("gridStep.y > 0");
    if (!rowSpans) {
        if (rows.min != rows.max) ASSERT_TEXT("horzLineData || (horzLineRange.min == horzLineRange.max)");
        if (!bounds) ASSERT_TEXT("horzLineData || overallBounds");
    }
    const MathPlane* planes = nullptr;
    const MathVec3* points = nullptr;
    GrCameraGetFrustum(GrTransformGetCamera(), &planes, &points);
    float minX = points[0].x, maxX = points[0].x, minY = points[0].y, maxY = points[0].y;
    for (unsigned i = 1; i < 5; ++i) {
        minX = points[i].x < minX ? points[i].x : minX;
        maxX = points[i].x > maxX ? points[i].x : maxX;
        minY = points[i].y < minY ? points[i].y : minY;
        maxY = points[i].y > maxY ? points[i].y : maxY;
    }
    const float rx = 1 / gridStep.x, ry = 1 / gridStep.y;
    // Rounding outwards keeps cells that are only partly covered: x from -3 to 25 with step 10
    // gives columns -1 to 2, x1 being 3.
    const int x0 = MathFloor(minX * rx), y0 = MathFloor(minY * ry);
    const int x1 = MathCeil(maxX * rx), y1 = MathCeil(maxY * ry);
    unsigned lineCount = 0;
    GrCullLine lines[GR_CULL_MAX_LINES];
    for (unsigned edge = 0; edge < 8; ++edge) GrCullAddEdgeLine(&lineCount, lines, planes, points, edge);

    if (rowSpans) {
        int r = rows.min;
        const int belowEnd = rows.max < y0 ? rows.max : y0;
        for (; r < belowEnd; ++r) rowSpans[r - rows.min] = {0, 0};
        const int insideEnd = rows.max < y1 ? rows.max : y1;
        for (; r < insideEnd; ++r) {
            const float yLo = r * gridStep.y, yHi = yLo + gridStep.y;
            float xLo = minX, xHi = maxX;
            for (unsigned i = 0; i < lineCount; ++i) {
                const GrCullLine& curr = lines[i];
                if (!curr.lx) ASSERT_TEXT("curr->x");
                // Takes the row edge where the line leaves the widest span, so a cell touched
                // anywhere in the row counts. For x + y - 10 <= 0 and a row from 0 to 4, y = 0
                // gives x = 10 while y = 4 would give 6.
                const float y = curr.ly > 0 ? yLo : yHi;
                const float x = (-curr.ly * y - curr.lw) / curr.lx;
                // Dividing by a negative lx turns the inequality round, so such a line bounds x
                // from below.
                if (curr.lx < 0) {
                    if (x > xLo) xLo = x;
                } else if (x < xHi) {
                    xHi = x;
                }
            }
            if (!(xHi + TOLERANCE >= xLo)) ASSERT_TEXT("x1 + TOLERANCE >= x0");
            rowSpans[r - rows.min] = {MathFloor(xLo * rx), MathCeil(xHi * rx)};
        }
        for (; r < rows.max; ++r) rowSpans[r - rows.min] = {0, 0};
    }
    if (bounds) *bounds = {x0, y0, x1, y1};
}
