// MapEnvClouds.cpp: the cloud layers' cut-out slots and texels, their fade and their disc.
#include "Engine/Map/MapEnvClouds.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831853f;

} // namespace

int EnvCloudsClaimSlot(EnvCloudSlots* slots, const EnvRecord& record, bool* isNew) {
    *isNew = false;
    const EnvClouds& clouds = record.clouds;
    if (!(record.flags & ENV_CLOUDS) || !clouds.cloudTexture || clouds.cloudFadeBand == 0) return -1;
    for (unsigned i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if ((slots->used >> i & 1) && slots->height[i] == clouds.cloudHeight) return (int)i;
    for (unsigned i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if (!(slots->used >> i & 1)) {
            slots->used |= 1u << i;
            slots->height[i] = clouds.cloudHeight;
            *isNew = true;
            return (int)i;
        }
    LogMsg(LOG_PERF, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_ALPHA_SLOTS);
    return -1;
}

float EnvCloudAlpha(float altitude, float height, float fadeBand) {
    const float band = 2 * fadeBand * height, low = height - band;
    if (altitude <= low) return 1;
    const float a = (altitude - low) / band;
    return a > 1 ? 0 : 1 - a;
}

void EnvCloudsAlphaTexels(unsigned width, unsigned height, float (*altitudeAt)(unsigned, unsigned, void*),
                          void* user, float cloudHeight, float fadeBand, uint32_t* texels) {
    for (unsigned j = 0; j < height; ++j)
        for (unsigned i = 0; i < width; ++i) {
            const float alpha = EnvCloudAlpha(altitudeAt(i, j, user), cloudHeight, fadeBand);
            texels[j * width + i] = (uint32_t)floorf(255 * alpha) << 24 | 0x00FFFFFFu;
        }
}

uint32_t EnvCloudsFadeAlpha(float positionZ, const EnvClouds& clouds, float weight) {
    const float d = fabsf(-positionZ - clouds.cloudHeight);
    const float a = std::min(d / ENV_CLOUD_FADE_DISTANCE, 1.0f);
    const float alpha = std::clamp(a * a * clouds.cloudOpacity * weight, 0.0f, 1.0f);
    return (uint32_t)floorf(255 * alpha);
}

void EnvCloudsBuildDisc(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES], uint16_t indices[ENV_CLOUD_DISC_INDICES]) {
    constexpr unsigned ring = ENV_CLOUD_RING_VERTICES, last = ring - 1;
    for (unsigned k = 0; k < ENV_CLOUD_RINGS; ++k) {
        const float t = (float)k / (float)(ENV_CLOUD_RINGS - 1), radius = ENV_CLOUD_DISC_RADIUS * t;
        const uint32_t alpha = (uint32_t)floorf(255 * (1 - t * t));
        for (unsigned i = 0; i < ring; ++i) {
            const float a = TWO_PI * (float)i / (float)last;
            vertices[k * ring + i] = {radius * cosf(a),        radius * sinf(a),       0, alpha << 24 | 0x00FFFFFFu,
                                      0.5f * t * cosf(a), 0.5f * t * sinf(a)};
        }
    }
    unsigned n = 0;
    for (unsigned k = 0; k + 1 < ENV_CLOUD_RINGS; ++k)
        for (unsigned i = 0; i < last; ++i) {
            const uint16_t a = (uint16_t)(k * ring + i), b = (uint16_t)(a + 1), c = (uint16_t)(a + ring),
                           d = (uint16_t)(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            for (uint16_t index : quad) indices[n++] = index;
        }
}
