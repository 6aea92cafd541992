// RtlVec.h: the 3D vector helpers the game view and the map's lights and fireworks share.
#pragma once

#include "Base/Rtl/RtlMath.h"

void VecLerp(MathVec3* dest, const MathVec3& a, const MathVec3& b, float t); // a + t (b - a)
// vector rotated about the unit axis by angle radians (right-handed); dest may be vector.
void VecRotateAxisAngle(MathVec3* dest, const MathVec3& vector, const MathVec3& axis, float angle);
