// AvUtil.h: small services the agent views share: action points, angle wrapping, the ray test against an
// upright cylinder, and log lines. The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"
#include "Base/Rtl/Types.h"
#include "Engine/Model/ModelApi.h"

#include <cstdint>

// 1 and the first position of the model's action point id, or 0 and (0, 0, 0).
unsigned AvGetActionPoint(HModel model, uint32_t pointId, MathVec3* position);
// 1 and the first count positions when the model has at least count points with id; else 0 and positions
// untouched.
unsigned AvGetActionPoints(HModel model, uint32_t pointId, unsigned count, MathVec3* positions);
// Frees the action-point scratch (the agent view's shut-down).
void AvUtilShutdown();

// One step: above pi minus 2 pi, below -pi plus 2 pi.
void AvWrapAngle(float* angle);

// An upright cylinder; z grows downward, so top < bottom.
struct AvCylinder {
    float x, y, radius, top, bottom;
};
// 1 and *distance shortened to the nearer crossing when the ray meets the cylinder's side within it.
unsigned AvRayCylinderTest(const AvCylinder& cylinder, const MathVec3& origin, const MathVec3& direction,
                           float* distance);

// Formats into 256 characters and logs at severity.
void AvLogF(unsigned severity, const char* format, ...);
// Formats into 256 characters, builds coded text 1864 with coded and the formatted text as its parameters
// and logs each decoded line at severity.
void AvLogCoded(unsigned severity, const wchar* coded, const char* format, ...);
