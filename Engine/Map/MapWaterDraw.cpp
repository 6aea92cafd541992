// MapWaterDraw.cpp: what the water draws with: the generated textures' texels and the disc.
#include "Engine/Map/MapWater.h"

#include "Engine/Gr/GrTexture.h"

#include <algorithm>
#include <cmath>

namespace {

// Computes the texels of the generated textures and the disc's mesh, and manages the reflection
// target and the disc's handle. The texel and mesh functions only fill buffers the caller has
// sized, so they need no device. The target follows the size and technique stored in the water:
// syncing creates, replaces or drops it, and the reflection pass draws into whatever target is
// there.
constexpr float WATER_DISC_TURN = 6.2831853f;

} // namespace

void MapWaterFresnelRow(unsigned width, uint8_t* row) {
    for (unsigned x = 0; x < width; ++x) {
        // The base runs from 1 to just under 2, so a row falls steeply: at width 256, texel 0 is
        // 255, texel 128 is 9 and the last is 1.
        const double base = 1.0 + (double)x / (double)width;
        row[x] = (uint8_t)floor(255.0 / pow(base, 8));
    }
}

void MapWaterPerturbationLevel(unsigned n, unsigned m, float e, int8_t* texels) {
    for (unsigned j = 0; j < m; ++j)
        for (unsigned k = 0; k < n; ++k) {
            // Both coordinates are centred on the middle of the level, where all four angles are 0
            // and the texel is (112 e, 0). The two channels are the cosine and sine sums of the
            // same four waves.
            const float u = (float)k / (float)n - 0.5f, h = (float)j / (float)m - 0.5f;
            const float a1 = 55 * (h + u), a2 = 80 * (0.85f * h - u), a3 = 140 * (h + u),
                        a4 = 150 * (0.85f * u - h);
            const float c = 32 * e * cosf(a1) + 32 * e * cosf(a2) + 24 * e * cosf(a3) + 24 * e * cosf(a4);
            const float s = 32 * e * sinf(a1) + 32 * e * sinf(a2) + 24 * e * sinf(a3) + 24 * e * sinf(a4);
            // At most 112 e in size, so a signed byte always holds it.
            texels[2 * (j * n + k)] = (int8_t)lroundf(c);
            texels[2 * (j * n + k) + 1] = (int8_t)lroundf(s);
        }
}

void MapWaterSpecularLevel(unsigned side, uint8_t* texels) {
    for (unsigned y = 0; y < side; ++y)
        for (unsigned x = 0; x < side; ++x) {
            // The distance of the texel's centre from the level's centre, in texture units.
            const float dx = ((float)x + 0.5f) / (float)side - 0.5f,
                        dy = ((float)y + 0.5f) / (float)side - 0.5f;
            const float r = sqrtf(dx * dx + dy * dy);
            // The eighth power fades fast: at r = 0.3 the value is 255 / 256, which already floors
            // to 0. At side 256 the four middle texels reach 245.
            const float v = 255 * powf(std::max(0.0f, 1 - r / 0.6f), 8);
            texels[y * side + x] = (uint8_t)floorf(std::clamp(v, 0.0f, 255.0f));
        }
}

void MapWaterBuildDisc(float extent, MapWaterVertex vertices[MAP_WATER_DISC_VERTICES],
                       uint16_t indices[MAP_WATER_DISC_INDICES]) {
    constexpr unsigned ring = MAP_WATER_DISC_RING_VERTICES, last = ring - 1;
    vertices[0] = {0, 0, 0, 0, 0, -1};
    for (unsigned e = 0; e < MAP_WATER_DISC_RINGS; ++e) {
        // Squaring t packs the rings towards the viewer. With an extent of 28072, ring 1 has a
        // radius of about 125 and ring 15 the full extent, while ring 0 lies on the centre itself.
        const float t = (float)e / (float)(MAP_WATER_DISC_RINGS - 1), radius = t * t * extent;
        for (unsigned i = 0; i < ring; ++i) {
            // Dividing by 23 puts the last of the 24 vertices back on the first, so each ring
            // closes without wrapping indices.
            const float a = WATER_DISC_TURN * (float)i / (float)last;
            vertices[1 + e * ring + i] = {radius * cosf(a), radius * sinf(a), 0, 0, 0, -1};
        }
    }
    // Why: seen from above, x east and y north read as on a map; triangles clockwise there face the viewer
    // and survive the back-face culling.
    unsigned n = 0;
    for (unsigned i = 0; i < last; ++i) {
        indices[n++] = 0;
        indices[n++] = (uint16_t)(2 + i);
        indices[n++] = (uint16_t)(1 + i);
    }
    for (unsigned e = 0; e + 1 < MAP_WATER_DISC_RINGS; ++e)
        for (unsigned i = 0; i < last; ++i) {
            // a and b are neighbours on the inner ring, c and d the vertices outside them. The
            // first quad is 1, 2, 25 and 2, 26, 25. The highest index is 384, well within 16 bits.
            const uint16_t a = (uint16_t)(1 + e * ring + i), b = (uint16_t)(a + 1), c = (uint16_t)(a + ring),
                           d = (uint16_t)(c + 1);
            const uint16_t quad[6] = {a, b, c, b, d, c};
            for (uint16_t index : quad) indices[n++] = index;
        }
}

void MapWaterAddModel(MapWater* water, TArray<HGrModel>* models) {
    // A disc built earlier is kept while the water is invisible, so both tests are needed.
    if (water->visible && water->model) models->Add(water->model);
}

void MapWaterReleaseModel(MapWater* water) {
    if (water->model) HandleClose(water->model);
    // Clearing the handle makes a second release harmless and marks the disc as not built.
    water->model = nullptr;
}

bool MapWaterSyncTarget(MapWater* water) {
    // While no technique is chosen the target is built for the candidates that reflect.
    const bool wanted = water->technique != 0 && water->targetWidth && water->targetHeight;
    if (!wanted) {
        if (water->reflection) HandleClose(water->reflection);
        water->reflection = nullptr;
        water->reflectionWidth = water->reflectionHeight = 0;
        return false;
    }
    if (water->reflection && water->reflectionWidth == water->targetWidth &&
        water->reflectionHeight == water->targetHeight)
        return false;
    // Without a device an existing target stays as it is, and the size mismatch brings a later
    // call back here.
    if (!GrDeviceIsCreated()) return false;
    if (water->reflection) HandleClose(water->reflection);
    const GrImageDims dims = {water->targetWidth, water->targetHeight};
    water->reflection = GrTextureCreateRenderTarget(&dims, 0);
    // The size is recorded with the target, since the next call compares it with the wanted size
    // to decide whether to rebuild.
    water->reflectionWidth = water->targetWidth;
    water->reflectionHeight = water->targetHeight;
    GrDeviceTouchTextures(nullptr, 1, &water->reflection);
    return true;
}

void MapWaterRenderReflection(MapWater* water, unsigned count, const HGrModel* models) {
    if (!water->reflection) return;
    GrDeviceSetRenderTarget(nullptr, water->reflection, 1, nullptr);
    // Keeps points whose z is at most height + 1. As up is negative z, that is everything above
    // the water plus one unit below it; a height of 5 keeps z up to 6.
    const float plane[4] = {0, 0, -1, water->height + 1};
    GrDeviceSetClipPlanes(nullptr, 1, plane);
    const uint32_t black = 0;
    GrDeviceClear(nullptr, 2, &black);
    GrDeviceDrawModels(nullptr, count, models, 0);
    // The target and the clip plane are both undone here, or later draws would still go into the
    // reflection and be cut at the water.
    GrDeviceSetRenderTarget(nullptr, nullptr, 1, nullptr);
    GrDeviceSetClipPlanes(nullptr, 0, nullptr);
}
