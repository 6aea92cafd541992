// MapEnvSky.cpp: the sky's layer choice, blend, scroll, constants and geometry.
#include "Engine/Map/MapEnvSky.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>

namespace {

constexpr float TWO_PI = 6.2831853f;
// EnvSkyUpdate scales the scroll speeds by 1 / 32 into radians, so a speed of 1 takes about 201
// seconds for one full turn.
constexpr float SCROLL_RATE = 0.03125f;
constexpr float NO_HAZE_HEIGHT_SCALE = 100000000.0f;

// One ring of the dome table: h is the height and r the radius as shares of the dome size, v the
// texture coordinate. Rings 0 to 5 keep radius 1 and form an upright wall; from ring 5 on the
// height stays 1 and the radius shrinks to 0, a flat lid.
struct Ring {
    float h, r, v;
};
const Ring s_rings[ENV_SKY_RINGS] = {{0, 1, 1},
                                     {0.03125f, 1, 0.96875f},
                                     {0.0625f, 1, 0.9375f},
                                     {0.125f, 1, 0.875f},
                                     {0.25f, 1, 0.75f},
                                     {1, 1, 0.25f},
                                     {1, 0.5f, 0.125f},
                                     {1, 0.25f, 0.0625f},
                                     {1, 0.125f, 0.03125f},
                                     {1, 0.0625f, 0.015625f},
                                     {1, 0, 0.001953f}};

// fmodf keeps the sign of its dividend: five quarter turns give 0.25, and a negative quarter turn
// gives -0.25.
float TurnFraction(float angle) {
    return fmodf(angle / TWO_PI, 1.0f);
}

} // namespace

void EnvSkyInit(CEnvSky* sky, float domeSize) {
    *sky = {};
    sky->scrollV = TWO_PI / 4;
    sky->upperDome = 1;
    sky->domeSize = domeSize;
}

void EnvSkyInvalidate(CEnvSky* sky) {
    // EnvSkyUpdate never stores fewer than one layer, so a count of 0 makes its next successful
    // run report a change.
    sky->layerCount = 0;
}

unsigned EnvSkyPickLayers(const EnvSelectionList& list, EnvSelection out[ENV_SKY_MAX_LAYERS]) {
    const unsigned count = list.Count();
    if (!count) return 0;
    // Why: only the two heaviest are drawn, so the two are picked in one pass; a tie keeps the earlier entry.
    EnvSelection best[ENV_SKY_MAX_LAYERS] = {list[0], {}};
    // With weights 0.2, 0.5 and 0.3, 0.5 takes the front and pushes 0.2 back, then 0.3 replaces
    // 0.2. The i == 1 case fills the empty second place whatever the weight, so a second entry of
    // weight 0 is still kept.
    for (unsigned i = 1; i < count; ++i) {
        const EnvSelection& s = list[i];
        if (s.weight > best[0].weight) {
            best[1] = best[0];
            best[0] = s;
        } else if (i == 1 || s.weight > best[1].weight) {
            best[1] = s;
        }
    }
    const unsigned n = count < ENV_SKY_MAX_LAYERS ? count : ENV_SKY_MAX_LAYERS;
    // One or two entries keep their weights. With more, the pair is stretched to sum to 1: 0.5 and
    // 0.3 become 0.625 and 0.375. A sum of 0 is left alone instead of being divided by.
    if (count > ENV_SKY_MAX_LAYERS) {
        const float sum = best[0].weight + best[1].weight;
        if (sum > 0) best[0].weight /= sum, best[1].weight /= sum;
    }
    for (unsigned i = 0; i < n; ++i) out[i] = best[i];
    return n;
}

const EnvSky& EnvSkyOf(const CEnvironment* env, int32_t key) {
    if (key >= 0 && (unsigned)key < env->envArray.Count()) return env->envArray[key]->record.sky;
    return env->global.record.sky;
}

bool EnvSkyUpdate(CEnvSky* sky, const CEnvironment* env, float elapsedSeconds, bool* layersChanged) {
    *layersChanged = false;
    EnvSelection picked[ENV_SKY_MAX_LAYERS];
    const unsigned n = EnvSkyPickLayers(env->skyList, picked);
    if (!n) {
        LogMsg(LOG_ERROR, "EnvSkyUpdate: the sky list is empty; the sky is kept as it was");
        return false;
    }
    // Why: the keys are compared as a list, not packed into one integer: packed 8 bits apart, key -1 and
    // keys above 255 collide and a changed selection would keep stale layers.
    bool changed = n != sky->layerCount;
    // Position counts: when two fading layers swap rank their keys trade places, and this reports
    // a change, since the materials bind textures in layer order. A change of weights alone does
    // not count.
    for (unsigned i = 0; i < n && !changed; ++i) changed = picked[i].key != sky->layers[i].key;
    for (unsigned i = 0; i < n; ++i) sky->layers[i] = picked[i];
    sky->layerCount = n;
    if (changed) {
        sky->upperDome = 0;
        for (unsigned i = 0; i < n; ++i)
            if (EnvSkyOf(env, picked[i].key).skyTexture[2]) sky->upperDome = 1;
    }
    *layersChanged = changed;
    sky->layersChanged = changed;
    // Despite the names, these are the scroll angles of the main and the upper dome, and both end
    // up as u offsets. Summing speed x time lets a blended speed change without making the offset
    // jump.
    sky->scrollU += elapsedSeconds * env->current.sky.skyScrollU * SCROLL_RATE;
    sky->scrollV += elapsedSeconds * env->current.sky.skyScrollV * SCROLL_RATE;
    return true;
}

void EnvSkyBlend(const CEnvSky* sky, float weights0[4], float weights1[4], uint32_t* domeColor) {
    const float w0 = sky->layers[0].weight, w1 = sky->layerCount > 1 ? sky->layers[1].weight : 0;
    for (unsigned i = 0; i < 3; ++i) weights0[i] = weights1[i] = 0;
    weights0[3] = w0;
    weights1[3] = w1;
    // Clamped while still a float, because converting a negative value to unsigned is undefined. A
    // first weight of 0.75 gives 191, a level of 64 and the colour 0x40404040.
    const float scaled = std::clamp(floorf(255 * w0), 0.0f, 255.0f);
    const uint32_t level = 255 - (uint32_t)scaled;
    *domeColor = level * 0x01010101u;
}

void EnvSkyGetConstants(const CEnvSky* sky, const EnvSky& current, EnvSkyConstants* out) {
    *out = {};
    const float height = current.skyHazeHeight;
    out->hazeScale[0] = height != 0 ? 1 / (height * height) : NO_HAZE_HEIGHT_SCALE;
    out->hazeScale[1] = -current.skyHazeOffset;
    // Why: the haze height and offset are shares of the dome's size (the record stores them in 1/256ths),
    // so the programs measure a vertex's height in the same unit.
    out->hazeScale[2] = sky->domeSize != 0 ? 1 / sky->domeSize : 0;
    out->cloudScroll1[0] = TurnFraction(sky->scrollU);
    out->cloudScroll2[0] = TurnFraction(sky->scrollV);
    // The cap of 0.95 holds the scale at 0.975 or less, so the upper dome does not reach the main
    // one; a layer scale of 0.6 gives 0.8.
    out->upperScale = 0.5f + 0.5f * std::min(current.skyLayerScale, 0.95f);
}

void EnvSkyGetFixedMaterial(unsigned skyLayers, bool hasSecond, EnvSkyFixedMaterial* out) {
    static const int32_t s_zeros[4] = {};
    // Why: with two skies the first textures stay put (-1: no transform) while the second ones follow the
    // scroll, which the dome carries as its texture transform 0.
    static const int32_t s_twoLayerTransforms[4] = {-1, 0, -1, 0};
    // Indexed by 2 for two skies plus 1 for second textures. Without second textures the rows
    // leave out their slots: two skies then use slots 0 and 2. The arrays pointed to are static,
    // so the caller has nothing to free.
    static const EnvSkyFixedMaterial s_forms[4] = {
        {1, {0}, {0}, {0x300}, nullptr, nullptr},
        {2, {0, 1}, {0, 7}, {0x300, 0xB00}, s_zeros, nullptr},
        {2, {0, 2}, {0, 7}, {0x300, 0x312}, s_zeros, nullptr},
        {4, {0, 1, 2, 3}, {0, 7, 7, 7}, {0x300, 0xB00, 0x312, 0xB12}, s_zeros, s_twoLayerTransforms},
    };
    *out = s_forms[(skyLayers > 1 ? 2 : 0) + (hasSecond ? 1 : 0)];
}

void EnvSkyBuildDome(float domeSize, EnvSkyVertex vertices[ENV_SKY_DOME_VERTICES],
                     uint16_t indices[ENV_SKY_DOME_INDICES]) {
    constexpr unsigned last = ENV_SKY_RING_VERTICES - 1;
    for (unsigned k = 0; k < ENV_SKY_RINGS; ++k) {
        const Ring& ring = s_rings[k];
        // The vertex grey grows with the square of the distance from v = 1: ring 0 gets the
        // minimum of 1, ring 4 (v 0.75) gets 15 and the last ring 254.
        const float fade = (1 - ring.v) * (1 - ring.v);
        const uint32_t level = std::max(1u, (uint32_t)(255 * fade));
        for (unsigned i = 0; i < ENV_SKY_RING_VERTICES; ++i) {
            const float a = TWO_PI * (float)i / (float)last;
            EnvSkyVertex& v = vertices[k * ENV_SKY_RING_VERTICES + i];
            v.x = domeSize * ring.r * cosf(a);
            v.y = domeSize * ring.r * sinf(a);
            v.z = -domeSize * ring.h;
            v.color = 0xFF000000u | level << 16 | level << 8 | level;
            v.u = 1 - (float)i / (float)last;
            v.v = ring.v;
        }
    }
    unsigned n = 0;
    for (unsigned k = 0; k + 1 < ENV_SKY_RINGS; ++k)
        for (unsigned i = 0; i < last; ++i) {
            // For k = 0 and i = 0 the corners are 0, 1, 24 and 25. The last ring has radius 0, so
            // the second triangle of the quads that end there has no area. The highest index is
            // 263, which fits 16 bits.
            const uint16_t a = (uint16_t)(k * ENV_SKY_RING_VERTICES + i), b = (uint16_t)(a + 1),
                           c = (uint16_t)(a + ENV_SKY_RING_VERTICES), d = (uint16_t)(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            for (uint16_t index : quad) indices[n++] = index;
        }
}

bool EnvSkyBuildSun(const EnvSky& section, const MathVec3& sunDirection, float domeSize,
                    EnvSkyVertex vertices[4]) {
    if (!section.sunTexture || section.sunSize == 0) return false;
    const MathVec3 centre = {-sunDirection.x * domeSize, -sunDirection.y * domeSize,
                             -sunDirection.z * domeSize};
    // Two axes across the line of sight; the helper axis avoids the sight line itself.
    MathVec3 toViewer = {-centre.x, -centre.y, -centre.z};
    MathNormalize(&toViewer);
    // A helper parallel to the sight line would give a zero cross product. For a sun straight
    // overhead toViewer is (0, 0, 1), so the y axis is used and side becomes (1, 0, 0).
    const MathVec3 helper = fabsf(toViewer.z) < 0.9f ? MathVec3{0, 0, 1} : MathVec3{0, 1, 0};
    MathVec3 side = {helper.y * toViewer.z - helper.z * toViewer.y,
                     helper.z * toViewer.x - helper.x * toViewer.z,
                     helper.x * toViewer.y - helper.y * toViewer.x};
    MathNormalize(&side);
    // Needs no normalising, as toViewer and side are unit vectors at right angles.
    const MathVec3 up = {toViewer.y * side.z - toViewer.z * side.y, toViewer.z * side.x - toViewer.x * side.z,
                         toViewer.x * side.y - toViewer.y * side.x};
    const float half = section.sunSize * ENV_SKY_SUN_SCALE;
    const float corners[4][2] = {{-1, -1}, {1, -1}, {-1, 1}, {1, 1}};
    for (unsigned i = 0; i < 4; ++i) {
        const float s = corners[i][0] * half, t = corners[i][1] * half;
        EnvSkyVertex& v = vertices[i];
        v.x = centre.x + s * side.x + t * up.x;
        v.y = centre.y + s * side.y + t * up.y;
        v.z = centre.z + s * side.z + t * up.z;
        v.color = 0xFFFFFFFFu;
        v.u = corners[i][0] > 0 ? 1.0f : 0.0f;
        v.v = corners[i][1] > 0 ? 1.0f : 0.0f;
    }
    return true;
}
