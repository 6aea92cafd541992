// PreEnvironmentFuzz.cpp: the pregame sets' placement arithmetic over arbitrary action-point lists (0 to 20
// points, any float bits: not-a-number, infinities, zero and vertical facings): nothing may assert, at most
// ten birds are placed and never more than the points given, every place and facing is finite, every facing
// lies flat and has unit length, and the characters' spot from any point index is finite; the wind at any
// time is finite.
//
// Input: byte 0 the point count (mod 21), byte 1 the facing count (mod 21), byte 2 the placement index
// (mod 24); then floats, little-endian: three per point position, three per facing, one time.
#include "Vq/Ui/Pregame/PreEnvironment.h"

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

void PreFuzzCheck(bool holds) {
    if (!holds) abort();
}

bool PreFuzzFinite(const MathVec3& v) {
    return std::isfinite(v.x) && std::isfinite(v.y) && std::isfinite(v.z);
}

bool PreFuzzFlat(const MathVec3& facing) {
    return PreFuzzFinite(facing) && facing.z == 0 &&
           std::fabs(facing.x * facing.x + facing.y * facing.y - 1.0f) < 1e-3f;
}

// The next float of the input, 0 once it runs out.
float PreFuzzFloat(const uint8_t** data, size_t* size) {
    float value = 0;
    if (*size >= 4) {
        memcpy(&value, *data, 4);
        *data += 4;
        *size -= 4;
    }
    return value;
}

} // namespace

int PreEnvironmentFuzzOneInput(const uint8_t* data, size_t size) {
    if (size < 3) return 0;
    const unsigned points = data[0] % 21, facingCount = data[1] % 21, index = data[2] % 24;
    data += 3;
    size -= 3;
    TArray<MathVec3> positions, facings;
    for (unsigned i = 0; i < points; ++i) {
        const float x = PreFuzzFloat(&data, &size), y = PreFuzzFloat(&data, &size), z = PreFuzzFloat(&data, &size);
        positions.Add({x, y, z});
    }
    for (unsigned i = 0; i < facingCount; ++i) {
        const float x = PreFuzzFloat(&data, &size), y = PreFuzzFloat(&data, &size), z = PreFuzzFloat(&data, &size);
        facings.Add({x, y, z});
    }

    MathVec3 places[PRE_BIRD_MODELS], flat[PRE_BIRD_MODELS];
    const unsigned placed = PreFlockPlaces(positions, facings, places, flat);
    PreFuzzCheck(placed <= PRE_BIRD_MODELS && placed <= points);
    for (unsigned i = 0; i < placed; ++i) {
        PreFuzzCheck(PreFuzzFinite(places[i]));
        PreFuzzCheck(PreFuzzFlat(flat[i]));
    }

    MathVec3 position, facing;
    const bool found = PrePlacementFromPoints(positions, facings, index, &position, &facing);
    PreFuzzCheck(PreFuzzFinite(position) && PreFuzzFlat(facing));
    PreFuzzCheck(!found || index < points);

    PreFuzzCheck(PreFuzzFinite(PreWindAt(PreFuzzFloat(&data, &size))));
    return 0;
}
