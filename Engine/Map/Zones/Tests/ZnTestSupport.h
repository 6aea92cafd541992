// ZnTestSupport.h: the flat ground and the layer of two models that the zone map's tests and benchmark
// populate over.
#pragma once

#include "Engine/Map/Tests/MapWriter.h"
#include "Engine/Map/Zones/ZnLocal.h"

#include <cstring>

// Level ground at height 0 everywhere, no texture flags, never fully lit.
inline const ZnTerrainCalls ZN_TEST_FLAT_TERRAIN = {
    [](TrnTerrain*, float, float, float* z, MathVec3* normal) -> unsigned {
        *z = 0;
        *normal = {0, 0, -1};
        return 1;
    },
    [](TrnTerrain*, const TrnRect& r, float* heights) {
        memset(heights, 0, sizeof(float) * (r.x1 - r.x0) * (r.y1 - r.y0));
    },
    [](TrnTerrain*, const TrnRect& r, uint32_t* flags) {
        memset(flags, 0, sizeof(uint32_t) * (r.x1 - r.x0) * (r.y1 - r.y0));
    },
    [](TrnTerrain*, float, float) -> unsigned { return 0; },
};

// A layer of two models (the second tilting), scale 0.2.
inline MapDescZoneLayer ZnTestLayer(float spacing, float density, uint8_t pattern) {
    MapDescZoneLayer layer;
    layer.spacing = spacing;
    layer.density = density;
    layer.pattern = pattern;
    layer.scale = 0.2f;
    layer.models = {{0.5f, 0}, {1.0f, ZN_MODEL_TILT}};
    return layer;
}
