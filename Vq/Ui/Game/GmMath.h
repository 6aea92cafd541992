// GmMath.h: the game view's small vector helpers: the curve through three samples and the 2D sums,
// differences and directions. A library of its own (VqUiGameMath, on the runtime alone), so that the agent
// view below the game view draws its streaks with the same curve. Any thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

// The point at t (0..1) of the curve from current to next that previous bends: with h = 0.75 t^2 - 0.25 t^3,
// out = (1 - 2h) current + (h - t/2) previous + (h + t/2) next; current at t = 0, next at t = 1.
void MathCurvePoint(float t, const MathVec3& previous, const MathVec3& current, const MathVec3& next,
                    MathVec3* out);
void MathVec2Sub(MathVec2* out, const MathVec2& a, const MathVec2& b); // a - b
void VecAdd2(MathVec2* out, const MathVec2& a, const MathVec2& b);     // a + b
// vector scaled to unit length by the fast reciprocal square root (0.4 % at most); a zero vector, or one
// whose squared length is not a normal float, gives (0, 0). out may be vector.
void VecNormalize2(MathVec2* out, const MathVec2& vector);
