// MdlWind.cpp: the module's wind, set by the world's environment and felt by particle clouds and cloths.
#include "Engine/Model/MdlPlacement.h"
#include "Engine/Model/Model.h"

namespace {

MathVec3 s_wind = {0, 0, 0};

} // namespace

void ModelSetWind(const MathVec3* wind) {
    s_wind = *wind;
}

const MathVec3& MdlWind() {
    return s_wind;
}
