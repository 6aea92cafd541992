// CompassProject.h: the one mapping between world points and compass points that every piece of the compass
// shares: 4,500 world units from the centre reach the disc's rim at 0.40625 of the compass square's side, and
// the disc turns so that the direction r points up. Compass points are frame units from the square's
// bottom-left corner without its y0 (the pieces' models add it). Inline helpers; any thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

#include <cmath>

constexpr float COMPASS_RANGE = 4500.0f;          // world units from the centre to the rim
constexpr float COMPASS_RADIUS = 0.40625f;        // the rim, in units of the square's side
constexpr float COMPASS_RADIUS_SQ = 0.16503906f;  // COMPASS_RADIUS squared
constexpr float COMPASS_SCALE = 9.0277776e-05f;   // COMPASS_RADIUS / COMPASS_RANGE
constexpr float COMPASS_WORLD_PER_UNIT = 11076.923f; // COMPASS_RANGE / COMPASS_RADIUS
constexpr float COMPASS_STROKE_RADIUS = 0.375f;   // strokes and ping dots stay within this circle

// The scaled offset of world from centre turned by r: u across, v up; both 0 at the centre.
inline MathVec2 CompassTurn(MathVec2 world, MathVec2 centre, MathVec2 r) {
    const float dx = (world.x - centre.x) * COMPASS_SCALE, dy = (world.y - centre.y) * COMPASS_SCALE;
    return {r.y * dx - r.x * dy, r.y * dy + r.x * dx};
}

// The compass point (without y0) of world, pulled onto the circle of radius (in units of the side) when it
// lies farther out. True when it lay within the radius.
inline bool CompassToCompass(MathVec2 world, MathVec2 centre, MathVec2 r, float radius, const MathRect& rect,
                             MathVec2* out) {
    MathVec2 uv = CompassTurn(world, centre, r);
    const float lengthSq = uv.x * uv.x + uv.y * uv.y;
    const bool inside = lengthSq <= radius * radius;
    if (!inside) {
        const float scale = radius / std::sqrt(lengthSq);
        uv = {uv.x * scale, uv.y * scale};
    }
    *out = {(uv.x + 0.5f) * (rect.x1 - rect.x0), (uv.y + 0.5f) * (rect.y1 - rect.y0)};
    return inside;
}

// The world point under compass point p (frame units, with y0) for the centre and direction r.
inline MathVec2 CompassToWorld(MathVec2 p, MathVec2 centre, MathVec2 r, const MathRect& rect) {
    const float w = rect.x1 - rect.x0, h = rect.y1 - rect.y0;
    const float u = (w > 0 ? p.x / w : 0) - 0.5f, v = (h > 0 ? (p.y - rect.y0) / h : 0) - 0.5f;
    return {centre.x + (v * r.x + u * r.y) * COMPASS_WORLD_PER_UNIT,
            centre.y + (v * r.y - u * r.x) * COMPASS_WORLD_PER_UNIT};
}
