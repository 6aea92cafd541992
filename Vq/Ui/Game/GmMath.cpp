// GmMath.cpp: the game view's small vector helpers.
#include "Vq/Ui/Game/GmMath.h"

#include <cmath>

void MathCurvePoint(float t, const MathVec3& previous, const MathVec3& current, const MathVec3& next,
                    MathVec3* out) {
    const float h = 0.75f * t * t - 0.25f * t * t * t;
    const float wc = 1 - 2 * h, wp = h - t / 2, wn = h + t / 2;
    *out = {wc * current.x + wp * previous.x + wn * next.x, wc * current.y + wp * previous.y + wn * next.y,
            wc * current.z + wp * previous.z + wn * next.z};
}

void MathVec2Sub(MathVec2* out, const MathVec2& a, const MathVec2& b) {
    *out = {a.x - b.x, a.y - b.y};
}

void VecAdd2(MathVec2* out, const MathVec2& a, const MathVec2& b) {
    *out = {a.x + b.x, a.y + b.y};
}

void VecNormalize2(MathVec2* out, const MathVec2& vector) {
    float scale = vector.x * vector.x + vector.y * vector.y;
    // Why: the fast root is only defined for normal floats; a vector without a direction stays zero.
    if (!std::isnormal(scale)) {
        *out = {0, 0};
        return;
    }
    MathFastRecipSqrt(&scale);
    *out = {vector.x * scale, vector.y * scale};
}
