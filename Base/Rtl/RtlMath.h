// RtlMath.h: small numeric routines: rounding with checks, bit positions, table-driven fast roots, 2D and 3D
// geometry, the curve through three samples, springs.
#pragma once

#include "Base/Rtl/Types.h"

struct MathVec2 {
    float x, y;
};
struct MathVec3 {
    float x, y, z;
};
struct MathRect {
    float x0, y0, x1, y1; // valid when x1 >= x0 and y1 >= y0
};
struct MathPlane {
    float nx, ny, nz, d; // unit normal; d = -(normal . a point of the plane)
};
struct MathCircle {
    float x, y, radius;
};

// Rounding to int: MathRound rounds half away from zero. Values outside int are the caller's mistake.
int MathRound(float val);
int MathCeil(float val);
int MathFloor(float val);
float MathRoundF(float val);
float MathCeilF(float val);
float MathFloorF(float val);

// Rounding to unsigned; each asserts its lower bound. MathRoundUnsigned maps [-0.5, 0.5) to 0.
unsigned MathRoundUnsigned(float val); // asserts val >= -0.5f
unsigned MathCeilUnsigned(float val);  // asserts val > -1
unsigned MathFloorUnsigned(float val); // asserts val >= 0

// Index of the highest or lowest set bit; 0 asserts.
unsigned MathHighBitPos(uint32_t value);
unsigned MathLowBitPos(uint32_t value);

// Table-driven approximations, in place, for normal floats (the reciprocal also for negative ones).
// Relative error below 0.2% (MathFastRecip) and 0.4% (the other two).
void MathFastRecip(float* val);
void MathFastRecipSqrt(float* val);
void MathFastSqrt(float* val);

// Divide by the length; a zero vector stays zero.
void MathNormalize(MathVec2* vec);
void MathNormalize(MathVec2* dest, const MathVec2& source);
void MathNormalize(MathVec3* vec);
void MathNormalize(MathVec3* dest, const MathVec3& source);

// dest = source times the fast reciprocal square root of its squared length; a zero source is not allowed.
void MathVec3Normalize(MathVec3* dest, const MathVec3& source);
void MathVec3Sub(MathVec3* dest, const MathVec3& a, const MathVec3& b);   // a - b
void MathVec3Cross(MathVec3* dest, const MathVec3& a, const MathVec3& b); // a x b
float MathVec3LengthSq(const MathVec3& v);                                 // x^2 + y^2 + z^2
void MathVec2Lerp(MathVec2* dest, const MathVec2& a, const MathVec2& b, float t); // a + (b - a) t
void MathVec2Sub(MathVec2* out, const MathVec2& a, const MathVec2& b);            // a - b
void VecAdd2(MathVec2* out, const MathVec2& a, const MathVec2& b);                // a + b
// vector scaled to unit length by the fast reciprocal square root (0.4 % at most); a zero vector, or one
// whose squared length is not a normal float, gives (0, 0). out may be vector.
void VecNormalize2(MathVec2* out, const MathVec2& vector);
// The point at t (0..1) of the curve from current to next that previous bends: with h = 0.75 t^2 - 0.25 t^3,
// out = (1 - 2h) current + (h - t/2) previous + (h + t/2) next; current at t = 0, next at t = 1.
void MathCurvePoint(float t, const MathVec3& previous, const MathVec3& current, const MathVec3& next,
                    MathVec3* out);

// The larger (MathMax) or smaller (MathMin) of two values; the second when they are equal.
const float* MathMax(const float* a, const float* b);
const float* MathMin(const float* a, const float* b);

bool MathRectIsValid(const MathRect& rect);
void MathRectGetDims(MathVec2* dest, const MathRect& rect); // {x1 - x0, y1 - y0}; an invalid rect asserts

// The point of the segment start-end nearest to point.
void MathClosestPointOnSegment3d(MathVec3* dest, const MathVec3& point, const MathVec3& start,
                                 const MathVec3& end);

// Squared distance from point to the segment start-end; *param (when not null) gets the nearest point's
// parameter along the segment, in [0, 1] (0 for a segment of no length).
float MathDistSqToSegment2d(const MathVec2& point, const MathVec2& start, const MathVec2& end, float* param);

// Lines p + tA a and q + tB b: false when parallel, else true with the parameters of the crossing.
bool MathIntersectLines2d(const MathVec2& p, const MathVec2& a, const MathVec2& q, const MathVec2& b,
                          float* tA, float* tB);

// Segments p + s a and q + t b (s, t in [0, 1]) cross; parallel segments never do. Computed without division.
bool MathSegmentsIntersect2d(const MathVec2& p, const MathVec2& a, const MathVec2& q, const MathVec2& b);

// Line point + t dir against the circle: false when dir is zero or the line misses, else true with the
// parameters t1 <= t2 where it crosses the circle.
bool MathIntersectLineCircle2d(const MathCircle& circle, const MathVec2& point, const MathVec2& dir,
                               float* t1, float* t2);

// As above for the segment t in [0, 1]: true only when a crossing lies on it or the segment lies inside.
bool MathIntersectSegmentCircle2d(const MathCircle& circle, const MathVec2& point, const MathVec2& dir,
                                  float* t1, float* t2);

// Plane through p, q and r: normal (r - q) x (p - q) made unit length (zero for points on one line).
void MathPlaneFromPoints(MathPlane* dest, const MathVec3& p, const MathVec3& q, const MathVec3& r);

// A critically damped spring that moves value towards target in about smoothTime seconds.
struct MathSpring {
    float smoothTime;
    float value;
    float target;
    float velocity;

    void Update(float dt); // dt in seconds
};

// Two values that share one smooth time.
struct MathSpring2 {
    float smoothTime;
    float valueX, valueY;
    float targetX, targetY;
    float velocityX, velocityY;

    void Update(float dt); // dt in seconds
};

// Three values that share one smooth time.
struct MathSpring3 {
    float smoothTime;
    float value[3];
    float target[3];
    float velocity[3];

    void Update(float dt); // dt in seconds
};
