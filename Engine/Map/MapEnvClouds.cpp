// MapEnvClouds.cpp: the cloud layers' cut-out slots and texels, their fade and their disc.
#include "Engine/Map/MapEnvClouds.h"
#include "Engine/Map/MapEnvSky.h"

#include "Engine/Map/Terrain/Trn.h"
#include "Engine/Services/Grid.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrMaterial.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Log.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Builds and draws an environment's cloud layers, each a textured disc whose alpha a terrain
// cut-out can reduce. EnvSetTerrain sizes the cut-outs and EnvCloudsSetup builds one per distinct
// cloud height, with the slots and the alpha textures sharing one index. EnvCloudsUpdate then
// picks the layers, rebuilds their models when the list of keys changes and advances the scroll;
// EnvCloudsRender sets each model's transforms and colour and appends it. New cut-outs reach the
// models only through a rebuild, so code that replaces them must also invalidate the layers.
constexpr float CLOUD_DISC_TURN = 6.2831853f;

} // namespace

// Looks for the same height among the used slots before taking a free one, so records with equal
// heights share one texture. The height alone is compared: the first record to claim a height also
// decides the fade band its cut-out is built with.
int EnvCloudsClaimSlot(EnvCloudSlots* slots, const EnvRecord& record, bool* isNew) {
    *isNew = false;
    const EnvClouds& clouds = record.clouds;
    if (!(record.flags & ENV_CLOUDS) || !clouds.cloudTexture || clouds.cloudFadeBand == 0) return -1;
    for (unsigned i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if ((slots->used >> i & 1) && slots->height[i] == clouds.cloudHeight) return (int)i;
    for (unsigned i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if (!(slots->used >> i & 1)) {
            // The used bit and the height are written together, since a height counts only while
            // its bit is set. With used = 0b011 the loop stops at i = 2 and leaves 0b111.
            slots->used |= 1u << i;
            slots->height[i] = clouds.cloudHeight;
            *isNew = true;
            return (int)i;
        }
    LogMsg(LOG_PERF, "Maps can have a maximum of %d cloud alpha textures.", (int)ENV_CLOUD_ALPHA_SLOTS);
    return -1;
}

// Terrain altitude and cloud height are both measured upward here. With height 1000 and fadeBand
// 0.1 the band is 200 and low is 800, so altitude 800 gives 1, 900 gives 0.5 and 1000 or more
// gives 0.
float EnvCloudAlpha(float altitude, float height, float fadeBand) {
    const float band = 2 * fadeBand * height, low = height - band;
    // Returning here also keeps altitude - low positive below, so a band of zero divides to
    // infinity and yields 0 instead of 0 / 0.
    if (altitude <= low) return 1;
    const float a = (altitude - low) / band;
    return a > 1 ? 0 : 1 - a;
}

void EnvCloudsAlphaTexels(unsigned width, unsigned height, float (*altitudeAt)(unsigned, unsigned, void*),
                          void* user, float cloudHeight, float fadeBand, uint32_t* texels) {
    for (unsigned j = 0; j < height; ++j)
        for (unsigned i = 0; i < width; ++i) {
            const float alpha = EnvCloudAlpha(altitudeAt(i, j, user), cloudHeight, fadeBand);
            // Alpha 0.5 gives floor(127.5) = 127, so the texel is 0x7FFFFFFF. The colour stays
            // white so that multiplying by the cut-out changes only the clouds' alpha.
            texels[j * width + i] = (uint32_t)floorf(255 * alpha) << 24 | 0x00FFFFFFu;
        }
}

// Works in two stages, because the mip levels are filtered from plain ARGB texels and only then
// compressed. Both temporary images are freed here; only the bytes copied into image remain.
void EnvCloudsBuildAlphaImage(unsigned width, unsigned height, float (*altitudeAt)(unsigned, unsigned, void*),
                              void* user, float cloudHeight, float fadeBand, TArray<uint8_t>* image) {
    const Coord2u dims = {width, height};
    void** argb = GrImageAlloc(GR_FORMAT_ARGB_8888, dims, 0, nullptr);
    EnvCloudsAlphaTexels(width, height, altitudeAt, user, cloudHeight, fadeBand, (uint32_t*)argb[0]);
    const unsigned levels = GrImageCalcLevelCount(dims);
    // Level 0 holds the texels just written. The levels from 1 up must be filled before the blit,
    // which reads the whole chain.
    GrImageBuildMips(argb, nullptr, GR_FORMAT_ARGB_8888, dims, 1, levels, 0);
    void** blocks = GrImageAlloc(GR_FORMAT_DXT5, dims, levels, nullptr);
    GrImageBlt(blocks, nullptr, GR_FORMAT_DXT5, argb, nullptr, GR_FORMAT_ARGB_8888, dims, levels, 0);
    GrImageFree(argb);
    // Emptied first because EnvCloudsSetup passes the same array for each cut-out; leftover bytes
    // would be taken for the start of the next texture.
    image->SetCount(0);
    for (unsigned level = 0; level < levels; ++level)
        image->Add((const uint8_t*)blocks[level], (unsigned)ImgCalcFormatLevelSize(GR_FORMAT_DXT5, dims, level));
    GrImageFree(blocks);
}

// Squaring the distance ratio makes the layer vanish softly as the viewer passes through it. With
// cloudHeight 1000 and positionZ -1250, d is 250 and a is 0.5; at opacity and weight 1 the alpha
// is 0.25 and the byte floor(63.75) = 63.
uint32_t EnvCloudsFadeAlpha(float positionZ, const EnvClouds& clouds, float weight) {
    const float d = fabsf(-positionZ - clouds.cloudHeight);
    const float a = std::min(d / ENV_CLOUD_FADE_DISTANCE, 1.0f);
    // The clamp keeps the byte within 0 to 255 even if opacity or weight leaves the product
    // outside 0 to 1; a larger value would spill out of the top byte when the colour is packed.
    const float alpha = std::clamp(a * a * clouds.cloudOpacity * weight, 0.0f, 1.0f);
    return (uint32_t)floorf(255 * alpha);
}

void EnvCloudsBuildDisc(EnvCloudVertex vertices[ENV_CLOUD_DISC_VERTICES],
                        uint16_t indices[ENV_CLOUD_DISC_INDICES]) {
    // The last vertex of a ring repeats the first one's angle a full turn later, which closes the
    // circle, so 24 vertices span 23 segments.
    constexpr unsigned ring = ENV_CLOUD_RING_VERTICES, last = ring - 1;
    for (unsigned k = 0; k < ENV_CLOUD_RINGS; ++k) {
        // Ring 0 has radius 0, so its vertices all lie at the centre. Ring 3 has t = 0.5, radius
        // 14036 and alpha floor(255 * 0.75) = 191; the rim has alpha 0, which hides the disc's
        // edge.
        const float t = (float)k / (float)(ENV_CLOUD_RINGS - 1), radius = ENV_CLOUD_DISC_RADIUS * t;
        const uint32_t alpha = (uint32_t)floorf(255 * (1 - t * t));
        for (unsigned i = 0; i < ring; ++i) {
            const float a = CLOUD_DISC_TURN * (float)i / (float)last;
            // Texture coordinates reach 0.5 at the rim, matching 28072 / 56144, so the disc and
            // ENV_CLOUD_TILE agree on the size of one repetition. Changing the radius or the tile
            // alone breaks that match.
            vertices[k * ring + i] = {radius * cosf(a),          radius * sinf(a),   0,
                                      alpha << 24 | 0x00FFFFFFu, 0.5f * t * cosf(a), 0.5f * t * sinf(a)};
        }
    }
    unsigned n = 0;
    for (unsigned k = 0; k + 1 < ENV_CLOUD_RINGS; ++k)
        for (unsigned i = 0; i < last; ++i) {
            // Joins ring k to ring k + 1. For k = 0 and i = 0 the corners are 0, 1, 24 and 25,
            // giving triangles 0, 24, 1 and 1, 24, 25; the first has no area because ring 0 is a
            // single point.
            const uint16_t a = (uint16_t)(k * ring + i), b = (uint16_t)(a + 1), c = (uint16_t)(a + ring),
                           d = (uint16_t)(c + 1);
            const uint16_t quad[6] = {a, c, b, b, c, d};
            for (uint16_t index : quad) indices[n++] = index;
        }
}

// ---- The layers of an environment ----

namespace {

// Clears the handle after closing it, so releasing twice does nothing and the null tests elsewhere
// stay true.
template <class H> void ReleaseCloudHandle(H* handle) {
    if (*handle) HandleClose(*handle);
    *handle = nullptr;
}

// The slot whose cut-out belongs to the section's height; -1 when there is none.
int AlphaSlot(const CEnvCloudLayers* clouds, const EnvClouds& section) {
    // A slot also needs its texture: one that is claimed but has no texture is passed over, and
    // Rebuild then uses the plain material.
    for (unsigned i = 0; i < ENV_CLOUD_ALPHA_SLOTS; ++i)
        if ((clouds->slots.used >> i & 1) && clouds->slots.height[i] == section.cloudHeight && clouds->alpha[i])
            return (int)i;
    return -1;
}

// Texture transform 3: the identity scaled by (sx, sy, 0) about (ox, oy, 0).
void ScaleAbout(float sx, float sy, float ox, float oy) {
    const MathVec3 origin = {ox, oy, 0}, back = {-ox, -oy, 0}, scale = {sx, sy, 0};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &origin);
    GrTransformScale(GR_TRANSFORM_TEXTURE, &scale);
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &back);
}

// State behind the altitude callback. It lives on EnvSetTerrain's stack and is needed only while
// EnvCloudsSetup runs.
struct TerrainHeights {
    const TrnTerrain* terrain;
    TrnRect cells;
    bool begun; // the height grid is opened when the first cut-out needs it
    GridBlockIter iter;
};

float TerrainAltitude(unsigned i, unsigned j, void* user) {
    TerrainHeights* t = (TerrainHeights*)user;
    if (!t->begun) TrnMapHeightIterBegin(&t->iter, t->terrain, t->cells);
    t->begun = true;
    // One texel stands for two cells each way, so texel (3, 5) reads cell (6, 10). This must match
    // the halving of the cell counts in EnvSetTerrain.
    GridBlockIterBegin(&t->iter, 2 * i, 2 * j);
    float height;
    memcpy(&height, t->iter.cell, sizeof(height));
    // Stored heights follow world z, which grows downward; the sign is turned because
    // EnvCloudAlpha expects altitude upward.
    return -height;
}

bool PowerOfTwo(unsigned n) {
    // A power of two shares no bit with its predecessor: 64 & 63 is 0, while 96 & 95 is 64. The
    // lower bound also rejects 0, which EnvSetTerrain uses for a side out of range.
    return n >= 4 && n <= 4096 && !(n & (n - 1));
}

// Textures and slots are cleared together. A height left marked as used would be reported as not
// new, and its texture would not be built again.
void ReleaseAlpha(CEnvCloudLayers* clouds) {
    for (HGrTexture& texture : clouds->alpha) ReleaseCloudHandle(&texture);
    clouds->slots = {};
}

void Rebuild(CEnvCloudLayers* clouds, const CEnvironment* env) {
    // The disc does not depend on the records, so it is made once and shared by the layers' models
    // until EnvCloudsDestroy.
    if (!clouds->disc) {
        static EnvCloudVertex s_vertices[ENV_CLOUD_DISC_VERTICES];
        static uint16_t s_indices[ENV_CLOUD_DISC_INDICES];
        EnvCloudsBuildDisc(s_vertices, s_indices);
        clouds->disc = GrGeosetCreate(ENV_CLOUD_DISC_VERTICES, ENV_SKY_VERTEX_FORMAT, s_vertices,
                                      ENV_CLOUD_DISC_INDICES, s_indices, 0);
    }
    // New models are collected here first. Entries without a texture or a valid material stay
    // null, and the final loop then clears the old model in that place too.
    HGrModel made[ENV_SKY_MAX_LAYERS] = {};
    for (unsigned i = 0; i < clouds->layerCount; ++i) {
        clouds->withAlpha[i] = 0;
        const EnvClouds& section = EnvCloudsOf(env, clouds->layers[i].key);
        if (!section.cloudTexture) continue;
        HGrTexture texture = GrTextureCreateFromFile(section.cloudTexture, 0);
        // The cloud texture follows transform 0 (the scroll); the cut-out transform 1 (fixed to the map) and
        // takes the clouds' alpha away where the terrain rises through them.
        const uint32_t ops[2] = {0, ENV_CLOUD_CUT_OUT_OP}, flags[2] = {GR_TEXFLAG_TRANSFORM, GR_TEXFLAG_TRANSFORM};
        const int32_t transforms[2] = {0, 1};
        HGrMaterial material = nullptr;
        const int slot = AlphaSlot(clouds, section);
        if (slot >= 0) {
            const HGrTexture textures[2] = {texture, clouds->alpha[slot]};
            material = GrMaterialCreate(2, textures, ops, flags, nullptr, transforms, ENV_CLOUD_MATERIAL_FLAGS,
                                        ENV_CLOUD_SORT_ORDER);
            // The device may refuse the two-texture material. The layer then falls back to the
            // cloud texture alone, drawn without a cut-out.
            if (GrDeviceValidateMaterial(nullptr, material)) {
                // Must agree with the material in use, since EnvCloudsRender sets texture
                // transform 1 only for layers marked here.
                clouds->withAlpha[i] = 1;
            } else {
                ReleaseCloudHandle(&material);
            }
        }
        if (!material) {
            material = GrMaterialCreate(1, &texture, ops, flags, nullptr, transforms, ENV_CLOUD_MATERIAL_FLAGS,
                                        ENV_CLOUD_SORT_ORDER);
            if (!GrDeviceValidateMaterial(nullptr, material)) ReleaseCloudHandle(&material);
        }
        if (material) {
            made[i] = GrModelCreate(1, &clouds->disc, &material, nullptr, nullptr);
            GrModelSetCategory(made[i], ENV_CLOUD_CATEGORY);
            // Gives up this function's own reference; the material is needed further only through
            // the model.
            HandleClose(material);
        }
        HandleClose(texture);
    }
    for (unsigned i = 0; i < ENV_SKY_MAX_LAYERS; ++i) {
        ReleaseCloudHandle(&clouds->models[i]);
        clouds->models[i] = made[i];
    }
}

} // namespace

// The reference points into env's own records, so use it at once and do not keep it across a
// change to them.
const EnvClouds& EnvCloudsOf(const CEnvironment* env, int32_t key) {
    if (key >= 0 && (unsigned)key < env->envArray.Count()) return env->envArray[key]->record.clouds;
    return env->global.record.clouds;
}

void EnvCloudsInvalidate(CEnvCloudLayers* clouds) {
    // A count of 0 differs from any non-empty pick, so the next EnvCloudsUpdate that finds a layer
    // sees a change and rebuilds. Until then EnvCloudsRender appends nothing.
    clouds->layerCount = 0;
}

void EnvCloudsUpdate(CEnvCloudLayers* clouds, const CEnvironment* env, float elapsedSeconds) {
    EnvSelection picked[ENV_SKY_MAX_LAYERS];
    const unsigned n = EnvSkyPickLayers(env->cloudList, picked);
    // With no cloud layer listed, the previous layers, models and scroll stay as they are.
    if (!n) return;
    // Why: compared as a list, as the sky does: keys packed 8 bits apart collide.
    bool changed = n != clouds->layerCount;
    for (unsigned i = 0; i < n && !changed; ++i) changed = picked[i].key != clouds->layers[i].key;
    // Copied even when the keys are unchanged, because the weights shift during a blend and
    // EnvCloudsRender reads them from here.
    for (unsigned i = 0; i < n; ++i) clouds->layers[i] = picked[i];
    clouds->layerCount = n;
    if (changed && GrDeviceIsCreated()) Rebuild(clouds, env);
    float speed = 0;
    // The layers share one scroll, moved at the weighted mean speed. Weights 0.75 and 0.25 with
    // speeds 4 and 8 give 5; over 0.5 s with wind x = 1, scrollU grows by 0.025.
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
        ScaleAbout(t, t, t * hx, t * hy);
        GrModelSetTextureTransform(model, 0);
        // The cut-out stays fixed to the map under the viewer.
        if (clouds->withAlpha[i]) {
            const MathRect& r = clouds->mapRect;
            // Both sides are non-zero for a map set by EnvSetTerrain, which stores the rectangle
            // only after finding at least four texels each way.
            const float w = r.x1 - r.x0, h = r.y1 - r.y0;
            ScaleAbout(ENV_CLOUD_TILE / w, -ENV_CLOUD_TILE / h, (position.x - r.x0) / w, 1 - (position.y - r.y0) / h);
            GrModelSetTextureTransform(model, 1);
        }
        const uint32_t alpha = EnvCloudsFadeAlpha(position.z, section, clouds->layers[i].weight);
        if (!alpha) break;
        const uint32_t colour = alpha << 24 | 0x00FFFFFFu;
        GrModelSetColor(model, &colour);
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        // World z grows downward, so a cloud height of 1000 puts the disc at z = -1000. Its x and
        // y stay at the origin; the viewer's position enters through the texture transforms.
        const MathVec3 height = {0, 0, -section.cloudHeight};
        GrTransformTranslate(GR_TRANSFORM_WORLD, &height);
        GrModelSetTransform(model, 0);
        models->Add(model);
    }
}

void EnvCloudsDestroy(CEnvCloudLayers* clouds) {
    for (HGrModel& model : clouds->models) ReleaseCloudHandle(&model);
    ReleaseCloudHandle(&clouds->disc);
    ReleaseAlpha(clouds);
}

void EnvCloudsSetup(CEnvCloudLayers* clouds, const CEnvironment* env, unsigned width, unsigned height,
                    float (*altitudeAt)(unsigned, unsigned, void*), void* user) {
    // Old cut-outs go first, so that each height is claimed afresh and built from the new terrain.
    ReleaseAlpha(clouds);
    TArray<uint8_t> image;
    // Index -1 stands for the global record, which thus claims a slot before the entries. The cast
    // to int matters: compared as unsigned, -1 would be the largest value and the loop would not
    // start.
    for (int e = -1; e < (int)env->envArray.Count(); ++e) {
        const EnvRecord& record = e < 0 ? env->global.record : env->envArray[e]->record;
        bool isNew;
        const int slot = EnvCloudsClaimSlot(&clouds->slots, record, &isNew);
        if (slot < 0 || !isNew) continue;
        EnvCloudsBuildAlphaImage(width, height, altitudeAt, user, record.clouds.cloudHeight,
                                 record.clouds.cloudFadeBand, &image);
        const GrImageDims dims = {width, height};
        clouds->alpha[slot] = GrTextureCreate(image.Ptr(), GR_FORMAT_DXT5, &dims,
                                              GrImageCalcLevelCount({width, height}), GR_TEXTURE_FORCE_MIP_LEVELS);
    }
    // Comes after the textures exist, so the rebuild it triggers finds them through AlphaSlot.
    EnvCloudsInvalidate(clouds);
}

void EnvSetTerrain(CEnvironment* env, const TrnTerrain* terrain, const MathRect& mapRect) {
    CEnvCloudLayers* clouds = &env->clouds;
    // Done before the early returns, so a null terrain or a map of unsuitable size does not keep
    // the previous map's cut-outs.
    ReleaseAlpha(clouds);
    EnvCloudsInvalidate(clouds);
    if (!terrain || !GrDeviceIsCreated()) return;
    // The terrain's cells are 96 units; a cut-out texel covers two of them each way.
    const double cellsX = round(((double)mapRect.x1 - mapRect.x0) / ENV_CLOUD_CELL_SIZE);
    const double cellsY = round(((double)mapRect.y1 - mapRect.y0) / ENV_CLOUD_CELL_SIZE);
    // The range is tested before the cast because converting a double that does not fit is
    // undefined; a NaN fails the test as well and gives 0. A side of 12288 units is 128 cells and
    // 64 texels, which passes; 9216 units is 96 cells and 48 texels, which does not.
    const unsigned width = cellsX >= 0 && cellsX <= 65536 ? (unsigned)cellsX / 2 : 0;
    const unsigned height = cellsY >= 0 && cellsY <= 65536 ? (unsigned)cellsY / 2 : 0;
    // Why: the sides come from the map file and the texture asserts on sides that are not powers of two.
    if (!PowerOfTwo(width) || !PowerOfTwo(height)) {
        LogMsg(LOG_ERROR, "EnvSetTerrain: a map of %g x %g cells gets no cloud cut-outs (%u x %u texels)", cellsX,
               cellsY, width, height);
        return;
    }
    clouds->mapRect = mapRect;
    TerrainHeights heights = {terrain, {0, 0, 2 * width, 2 * height}, false, {}};
    EnvCloudsSetup(clouds, env, width, height, TerrainAltitude, &heights);
}
