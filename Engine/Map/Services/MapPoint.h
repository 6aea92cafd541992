// MapPoint.h: a position on a plane of the path data, shared by the map and the path layers it calls.
#pragma once

#include <cstdint>

// A position on a plane of the path data: 0 the ground, n > 0 a prop's walkable layer.
struct MapPoint {
    float x, y;
    uint32_t plane;
    uint32_t trapezoid;
};
