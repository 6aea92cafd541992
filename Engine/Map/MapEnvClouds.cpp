// MapEnvClouds.cpp: the cloud layers' cut-out slots and texels, their fade and their disc.
#include "Engine/Map/MapEnvClouds.h"
#include "Engine/Map/MapEnvSky.h"

#include "Engine/Gr/GrModel.h"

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

void EnvCloudsBuildDisc(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES],
                        uint16_t indices[ENV_CLOUD_DISC_INDICES]) {
    constexpr unsigned ring = ENV_CLOUD_RING_VERTICES, last = ring - 1;
    for (unsigned k = 0; k < ENV_CLOUD_RINGS; ++k) {
        const float t = (float)k / (float)(ENV_CLOUD_RINGS - 1), radius = ENV_CLOUD_DISC_RADIUS * t;
        const uint32_t alpha = (uint32_t)floorf(255 * (1 - t * t));
        for (unsigned i = 0; i < ring; ++i) {
            const float a = TWO_PI * (float)i / (float)last;
            vertices[k * ring + i] = {radius * cosf(a),          radius * sinf(a),   0,
                                      alpha << 24 | 0x00FFFFFFu, 0.5f * t * cosf(a), 0.5f * t * sinf(a)};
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

// ---- The layers of an environment ----

namespace {

template <class H> void Release(H* handle) {
    if (*handle) HandleClose(*handle);
    *handle = nullptr;
}

void Rebuild(CEnvCloudLayers* clouds, const CEnvironment* env) {
    if (!clouds->disc) {
        static EnvCloudVertex s_vertices[ENV_CLOUD_DISC_VERTICES];
        static uint16_t s_indices[ENV_CLOUD_DISC_INDICES];
        EnvCloudsBuildDisc(s_vertices, s_indices);
        clouds->disc = GrGeosetCreate(ENV_CLOUD_DISC_VERTICES, ENV_SKY_VERTEX_FORMAT, s_vertices,
                                      ENV_CLOUD_DISC_INDICES, s_indices, 0);
    }
    HGrModel made[ENV_SKY_MAX_LAYERS] = {};
    for (unsigned i = 0; i < clouds->layerCount; ++i) {
        const EnvClouds& section = EnvCloudsOf(env, clouds->layers[i].key);
        if (!section.cloudTexture) continue;
        HGrTexture texture = GrTextureCreateFromFile(section.cloudTexture, 0);
        const uint32_t op = 0;
        HGrMaterial material = GrMaterialCreate(1, &texture, &op, nullptr, nullptr, nullptr,
                                                ENV_CLOUD_MATERIAL_FLAGS, ENV_CLOUD_SORT_ORDER);
        if (GrDeviceValidateMaterial(nullptr, material)) {
            made[i] = GrModelCreate(1, &clouds->disc, &material, nullptr, nullptr);
            GrModelSetCategory(made[i], ENV_CLOUD_CATEGORY);
        }
        HandleClose(material);
        HandleClose(texture);
    }
    for (unsigned i = 0; i < ENV_SKY_MAX_LAYERS; ++i) {
        Release(&clouds->models[i]);
        clouds->models[i] = made[i];
    }
}

} // namespace

const EnvClouds& EnvCloudsOf(const CEnvironment* env, int32_t key) {
    if (key >= 0 && (unsigned)key < env->envArray.Count()) return env->envArray[key]->record.clouds;
    return env->global.record.clouds;
}

void EnvCloudsInvalidate(CEnvCloudLayers* clouds) {
    clouds->layerCount = 0;
}

void EnvCloudsUpdate(CEnvCloudLayers* clouds, const CEnvironment* env, float elapsedSeconds) {
    EnvSelection picked[ENV_SKY_MAX_LAYERS];
    const unsigned n = EnvSkyPickLayers(env->cloudList, picked);
    if (!n) return;
    // Why: compared as a list, as the sky does: keys packed 8 bits apart collide.
    bool changed = n != clouds->layerCount;
    for (unsigned i = 0; i < n && !changed; ++i) changed = picked[i].key != clouds->layers[i].key;
    for (unsigned i = 0; i < n; ++i) clouds->layers[i] = picked[i];
    clouds->layerCount = n;
    if (changed && GrDeviceIsCreated()) Rebuild(clouds, env);
    float speed = 0;
    for (unsigned i = 0; i < n; ++i)
        speed += picked[i].weight * EnvCloudsOf(env, picked[i].key).cloudScrollSpeed;
    clouds->scrollU += speed * elapsedSeconds * env->windDirection.x * 0.01f;
    clouds->scrollV += speed * elapsedSeconds * env->windDirection.y * 0.01f;
}

void EnvCloudsRender(CEnvCloudLayers* clouds, const CEnvironment* env, const MathVec3& position,
                     TArray<HGrModel>* models) {
    for (unsigned i = 0; i < clouds->layerCount; ++i) {
        const EnvClouds& section = EnvCloudsOf(env, clouds->layers[i].key);
        if (!section.cloudTexture || !clouds->models[i]) continue;
        const HGrModel model = clouds->models[i];
        const float t = section.cloudTiling;
        const float hx = position.x / ENV_CLOUD_TILE + clouds->scrollU,
                    hy = position.y / ENV_CLOUD_TILE + clouds->scrollV;
        // Scaled by (t, t, 0) about (t hx, t hy, 0): the texture follows the viewer and the scroll.
        const MathVec3 origin = {t * hx, t * hy, 0}, back = {-origin.x, -origin.y, 0}, scale = {t, t, 0};
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &origin);
        GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &back);
        GrModelSetTextureTransform(model, 0);
        const uint32_t alpha = EnvCloudsFadeAlpha(position.z, section, clouds->layers[i].weight);
        if (!alpha) break;
        const uint32_t colour = alpha << 24 | 0x00FFFFFFu;
        GrModelSetColor(model, &colour);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        const MathVec3 height = {0, 0, -section.cloudHeight};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &height);
        GrModelSetTransform(model, 0);
        models->Add(model);
    }
}

void EnvCloudsDestroy(CEnvCloudLayers* clouds) {
    for (HGrModel& model : clouds->models) Release(&model);
    Release(&clouds->disc);
}
