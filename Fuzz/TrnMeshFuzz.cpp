// TrnMeshFuzz.cpp: a 2 x 2-chunk terrain of chosen finite heights under a chosen camera path through box
// errors, predecimation, triangulation with edge joins and index building; after every cycle no triangle
// side may pass through a vertex of the meshes (no cracks), and nothing may assert.
//
// Input: byte 0 an exponent for the heights, then 65 x 65 16-bit heights (missing ones are 0), then camera
// steps of 7 bytes: x, y, z as 16-bit values and a byte whose low bits make the camera's chunks near.
#include "Engine/Map/Terrain/Tests/TrnMeshDriver.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>

namespace {

int16_t Read16(const uint8_t* p) {
    return (int16_t)(p[0] | p[1] << 8);
}

} // namespace

int TrnMeshFuzzOneInput(const uint8_t* data, size_t size) {
    if (!size) return 0;
    const float scale = ldexpf(1.0f, (int)(data[0] % 120) - 10);
    ++data, --size;
    const size_t points = 65 * 65;
    auto height = [&](unsigned x, unsigned y) {
        const size_t i = (size_t)y * 65 + x;
        return 2 * i + 1 < size ? (float)Read16(data + 2 * i) * scale : 0.0f;
    };
    const size_t used = size < 2 * points ? size : 2 * points;
    TrnTestTerrain map(2, 2, height);
    for (size_t at = used; at + 7 <= size && at < used + 7 * 32; at += 7) {
        const MathVec3 camera = {(float)Read16(data + at) * 4, (float)Read16(data + at + 2) * 4,
                                 (float)Read16(data + at + 4) * 4};
        TrnTestDecimate(map, camera, (int)(data[at + 6] % 3) - 1);
        if (!TrnTestFindCrack(map).empty()) abort();
    }
    return 0;
}
