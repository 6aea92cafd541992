// GrCull.h: grid line culling: which cells of a regular grid on the ground plane (x, y) lie under the current
// camera's view pyramid, row by row. The game thread; a device must exist (the current camera snapshot).
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cstdint>

struct GrCullRange {
    int min, max; // rows min to max - 1
};
struct GrCullSpan {
    int first, last; // columns first up to last (exclusive)
};
struct GrCullBounds {
    int x0, y0, x1, y1; // cells of the footprint's box: x0 <= x < x1, y0 <= y < y1
};
// A footprint side: lx x + ly y + lw <= 0 inside, (lx, ly) of unit length.
struct GrCullLine {
    float lx, ly, lw;
};

constexpr unsigned GR_CULL_MAX_LINES = 5;

// For each row of rows (cells gridStep.x by gridStep.y, both above 0), the span of columns under the current
// camera into rowSpans[row - rows.min] ({0, 0} for rows outside the footprint's box), and the box into
// bounds. Either output may be null, not both; without rowSpans the range must be empty.
void GrCullGridRows(const MathVec2& gridStep, const GrCullRange& rows, GrCullSpan* rowSpans,
                    GrCullBounds* bounds);
// One edge of the view pyramid (edgeRow 0..7: the four sides from the eye, then the far rectangle) as a
// footprint side when it outlines the pyramid seen from above; appended to lines unless it is already there.
void GrCullAddEdgeLine(unsigned* lineCount, GrCullLine* lines, const MathPlane* planes,
                       const MathVec3* points, unsigned edgeRow);
