// GmCam.h: the game camera. Today its default view, which places a camera before the game camera runs (the
// starting camera of a map load). The game thread.
#pragma once

#include "Base/Rtl/RtlMath.h"

// The default view of a point on the current map looking along yaw (radians): the target 80 units above the
// terrain at the point, the eye 400 units behind it and 0.224 radians above. A point off the map (or not a
// number) is taken at the nearest point of the map's rectangle. Requires a map with terrain.
void GmCamDefaultView(MathVec2 point, float yaw, MathVec3* eye, MathVec3* target);
