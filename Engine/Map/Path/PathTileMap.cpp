// PathTileMap.cpp: the ground plane's trapezoids rasterised onto 96-unit tiles.
#include "Engine/Map/Path/PathTileMap.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Log.h"
#include "Engine/Map/Path/PathData.h"
#include "Engine/Map/Path/PathWalkable.h"

#include <cmath>
#include <cstring>

namespace {

// The whole part of value, limited to [lo, hi] (value may be huge or negative).
double WholeClamped(double value, double lo, double hi) {
    // Truncating before clamping keeps the later casts to size_t within the grid even for huge or
    // negative values.
    const double whole = trunc(value);
    return whole < lo ? lo : (whole > hi ? hi : whole);
}

} // namespace

// Scans each trapezoid downwards one tile row at a time, moving its left and right x by the side
// slopes and clearing the tiles between them. It only ever writes 0, so overlapping trapezoids do
// no harm and the caller must fill the grid first.
void PathClearTileMap(const PathState* path, MathVec2 corner, unsigned cols, unsigned rows, uint8_t* tiles) {
    ASSERT(path && (tiles || !cols || !rows));
    const TArray<PathMap>& maps = path->staticData->map;
    if (!maps.Count()) {
        LogMsg(LOG_ERROR, "PathClearTileMap: the path data has no ground plane");
        return;
    }
    if (!cols || !rows) return;
    const PathMap& ground = maps[0];
    const double cell = PATH_CELL;
    for (unsigned i = 0; i < ground.trapezoidCount; ++i) {
        const PathTrapezoid& t = ground.trapezoids[i];
        const float bounds[6] = {t.xTopLeft, t.xTopRight, t.yTop, t.xBottomLeft, t.xBottomRight, t.yBottom};
        bool finite = true;
        for (float b : bounds) finite &= std::isfinite(b);
        // A zero height would divide by zero in the slopes below.
        if (!finite || t.yTop == t.yBottom) continue;
        const double height = (double)t.yTop - t.yBottom;
        const double slopeLeft = ((double)t.xBottomLeft - t.xTopLeft) / height;
        const double slopeRight = ((double)t.xBottomRight - t.xTopRight) / height;
        double row = trunc(((double)corner.y - t.yTop) / cell);
        double left = t.xTopLeft, right = t.xTopRight;
        // With corner.y 960, yTop 1200 and 96-unit tiles, row is trunc(-2.5) = -2, so both sides
        // move down two tiles and the scan starts in row 0.
        if (row < 0) { // rows above the grid are skipped at once
            left += slopeLeft * cell * -row;
            right += slopeRight * cell * -row;
            row = 0;
        }
        for (; row < rows && (double)corner.y - row * cell > t.yBottom; ++row) {
            // Samples lie whole tiles below yTop, so the last one can fall under yBottom, where
            // the sides of a narrowing trapezoid may have crossed.
            if (right >= left) {
                // Why: a span ending exactly on a tile border counts one tile more, which at the east edge
                // reached into the next row; the span stays in its row.
                const double first = trunc((left - corner.x) / cell);
                // The width is added to the unclamped first: from -100 to 200 with corner.x 0,
                // first is -1 and last is -1 + 3 = 2, clearing columns 0 to 2. A span starting
                // past the east edge gets col = cols, above last, and clears nothing.
                const double col = WholeClamped(first, 0, cols);
                const double last = WholeClamped(first + trunc((right - left) / cell), -1, (double)cols - 1);
                if (last >= col)
                    memset(tiles + (size_t)row * cols + (size_t)col, 0, (size_t)(last - col) + 1);
            }
            left += slopeLeft * cell;
            right += slopeRight * cell;
        }
    }
}

void PathGetTileMap(const PathState* path, const MathRect& mapRect, uint32_t tileDims[2],
                    TArray<uint8_t>* tileMap) {
    ASSERT(path);
    if (!tileDims) ASSERT_TEXT("tileDims");
    if (!tileMap) ASSERT_TEXT("tileMap");
    const float w = (mapRect.x1 - mapRect.x0) / PATH_CELL, h = (mapRect.y1 - mapRect.y0) / PATH_CELL;
    // The negated test also rejects NaN sizes.
    if (!(w >= 0 && h >= 0 && w * h < 1e9f)) {
        LogMsg(LOG_ERROR, "PathGetTileMap: the map rectangle has no tiles");
        tileDims[0] = tileDims[1] = 0;
        tileMap->Clear();
        return;
    }
    tileDims[0] = MathRoundUnsigned(w);
    tileDims[1] = MathRoundUnsigned(h);
    tileMap->Clear();
    tileMap->SetCount(tileDims[0] * tileDims[1]);
    // Every tile starts as uncovered, and stays so if the path data has no plane.
    if (tileMap->Count()) memset(tileMap->Ptr(), 1, tileMap->Count());
    // y grows northwards, so the north-west corner is x0 with y1.
    PathClearTileMap(path, {mapRect.x0, mapRect.y1}, tileDims[0], tileDims[1], tileMap->Ptr());
}
