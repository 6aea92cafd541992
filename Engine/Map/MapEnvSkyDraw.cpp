// MapEnvSkyDraw.cpp: the sky's graphics objects: the dome models and the sun, the programs, the texture
// cache and the materials of the selected layers, and what each frame hands the device.
#include "Engine/Map/MapEnvProgramData.h"
#include "Engine/Map/MapEnvSky.h"

#include "Engine/Gr/GrFvf.h"
#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Log.h"
#include "Base/Rtl/Str.h"

#include <cmath>

namespace {

constexpr unsigned DEVICE_CAPS_METRIC = 19;
constexpr uint32_t PROGRAMMABLE_FLAGS = 0xC0, UPPER_FLAGS = 0x1C1;
constexpr uint32_t DOME_LAYER_FLAGS = 0x300, SUN_LAYER_FLAGS = 0x180;
constexpr uint32_t UPPER_SORT_ORDER = 7, SUN_SORT_ORDER = 4;
constexpr uint32_t OP_BLEND = 7;
// The geosets copy the vertices and indices, which are built on the stack or in static scratch.
constexpr uint32_t GEOSET_FLAGS = 0;

// Gives the caller a handle of its own, so SelectLayers can close a texture slot the same way
// whether it was loaded, cached or the placeholder.
HGrTexture Dup(HGrTexture texture) {
    return HandleCast<HGrTexture>(HandleDuplicate(texture));
}

// Accepts a null handle and leaves null behind, so a second call does nothing; BuildSun relies on
// this, as there may be no sun to replace.
template <class H> void ReleaseSkyHandle(H* handle) {
    if (*handle) HandleClose(*handle);
    *handle = nullptr;
}

// A texture the device reads without programs: the file's image in RGB 565 with all its levels. A file that
// cannot be read, or whose sides a texture cannot take, gives the placeholder.
HGrTexture Load565(const wchar* name, HGrTexture placeholder) {
    void** bits = nullptr;
    uint32_t* palette = nullptr;
    unsigned format = 0, levels = 0;
    Coord2u dims{};
    if (!GrImageLoadFromFile(name, &bits, &palette, &format, &dims, &levels)) return Dup(placeholder);
    // n & (n - 1) is 0 for a power of two: 256 & 255 is 0, while 300 & 299 is 296. Sides below 4
    // are refused as well.
    const bool pow2 = dims.x >= 4 && dims.y >= 4 && !(dims.x & (dims.x - 1)) && !(dims.y & (dims.y - 1));
    if (!pow2) {
        LogMsg(LOG_ERROR, u"EnvSkyCacheTexture: '%s' is %u x %u; a sky texture needs sides of powers of two",
               name, dims.x, dims.y);
        GrImageFree(bits);
        return Dup(placeholder);
    }
    const unsigned chain = GrImageCalcLevelCount(dims);
    void** converted = GrImageAlloc(GR_FORMAT_RGB_565, dims, chain, nullptr);
    // The number of levels to convert from the file: at least one, even when it reports 0, and at
    // most the full chain. GrImageBuildMips adds the rest, so with 3 levels given of a chain of 9
    // it makes the last 6.
    const unsigned given = levels ? (levels < chain ? levels : chain) : 1;
    GrImageBlt(converted, nullptr, GR_FORMAT_RGB_565, bits, palette, format, dims, given, 0);
    if (given < chain) GrImageBuildMips(converted, nullptr, GR_FORMAT_RGB_565, dims, given, chain, 0);
    GrImageFree(bits);
    // The texture takes the levels one after the other.
    TArray<uint8_t> packed;
    for (unsigned level = 0; level < chain; ++level) {
        const uint64_t bytes = ImgCalcFormatLevelSize(GR_FORMAT_RGB_565, dims, level);
        packed.Add((const uint8_t*)converted[level], (unsigned)bytes);
    }
    GrImageFree(converted);
    const GrImageDims size = {dims.x, dims.y};
    return GrTextureCreate(packed.Ptr(), GR_FORMAT_RGB_565, &size, chain, GR_TEXTURE_FORCE_MIP_LEVELS);
}

// Compares the text of the names and returns the cache's own handle, which a caller must duplicate
// to keep. Null means the name is not cached.
HGrTexture CachedTexture(const EnvSkyObjects* objects, const wchar* name) {
    for (unsigned i = 0; i < objects->cache.Count(); ++i)
        if (!StrCmp(objects->cache[i].name, name)) return objects->cache[i].texture;
    return nullptr;
}

// Both domes come from here with the same geometry; the upper one differs by the scale
// EnvSkyRender sets. The static scratch is overwritten by the next call, which does not disturb a
// finished dome because its geoset holds copies. The given material serves until SelectLayers sets
// one.
HGrModel BuildDome(float domeSize, HGrMaterial material) {
    static EnvSkyVertex s_vertices[ENV_SKY_DOME_VERTICES];
    static uint16_t s_indices[ENV_SKY_DOME_INDICES];
    EnvSkyBuildDome(domeSize, s_vertices, s_indices);
    HGrGeoset geoset = GrGeosetCreate(ENV_SKY_DOME_VERTICES, ENV_SKY_VERTEX_FORMAT, s_vertices,
                                      ENV_SKY_DOME_INDICES, s_indices, GEOSET_FLAGS);
    HGrModel model = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(geoset);
    GrModelSetCategory(model, ENV_SKY_CATEGORY);
    // The model takes the current world transform, so it is reset first; otherwise the dome would
    // inherit whatever scale or offset was set last.
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(model, 0);
    return model;
}

void BuildSun(EnvSkyObjects* objects, const EnvSky& section, float sunAngle, const MathVec3& sunDirection,
              float domeSize) {
    ReleaseSkyHandle(&objects->sun);
    // Recorded before the early return: a section without a sun then compares equal in
    // EnvSkyUpdateObjects, which would otherwise call this again each frame.
    objects->sunSize = section.sunSize;
    objects->sunTexture = section.sunTexture;
    objects->sunAngle = sunAngle;
    EnvSkyVertex vertices[4];
    if (!EnvSkyBuildSun(section, sunDirection, domeSize, vertices)) return;
    static const uint16_t s_indices[6] = {0, 1, 2, 2, 1, 3};
    HGrGeoset geoset = GrGeosetCreate(4, ENV_SKY_VERTEX_FORMAT, vertices, 6, s_indices, GEOSET_FLAGS);
    HGrTexture texture = GrTextureCreateFromFile(section.sunTexture, 0);
    const uint32_t op = OP_BLEND, flags = SUN_LAYER_FLAGS;
    HGrMaterial material = GrMaterialCreate(1, &texture, &op, &flags, nullptr, nullptr,
                                            ENV_SKY_FIXED_MATERIAL_FLAGS, SUN_SORT_ORDER);
    objects->sun = GrModelCreate(1, &geoset, &material, nullptr, nullptr);
    HandleClose(material);
    HandleClose(texture);
    HandleClose(geoset);
    GrModelSetCategory(objects->sun, ENV_SKY_CATEGORY);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    GrModelSetTransform(objects->sun, 0);
}

HGrMaterialProgram SkyProgram(unsigned which, uint32_t kind) {
    const EnvProgramData& data = g_envSkyPrograms[which];
    return GrMaterialProgramCreate(kind, data.bytes, data.data, ENV_SKY_CONSTANT_COUNT, ENV_SKY_CONSTANTS);
}

// The main dome's material without programs.
HGrMaterial FixedMaterial(unsigned layers, const HGrTexture textures[4], bool hasSecond) {
    EnvSkyFixedMaterial form;
    EnvSkyGetFixedMaterial(layers, hasSecond, &form);
    HGrTexture chosen[4];
    // form.texture holds slots, not sky layers: for two skies without second textures it picks
    // textures[0] and textures[2]. The handles are borrowed and SelectLayers closes them
    // afterwards.
    for (unsigned i = 0; i < form.layerCount; ++i) chosen[i] = textures[form.texture[i]];
    return GrMaterialCreate(form.layerCount, chosen, form.operation, form.layerFlags, form.texArray,
                            form.texTransform, ENV_SKY_FIXED_MATERIAL_FLAGS, ENV_SKY_SORT_ORDER);
}

// Builds the dome materials for the layers EnvSkyUpdate stored. It needs at least one layer, since
// n - 1 picks the program or image; EnvSkyUpdateObjects returns early on 0. Each slot filled here
// owns one handle, closed at the end whichever material path was taken.
void SelectLayers(CEnvSky* sky, const CEnvironment* env) {
    EnvSkyObjects* objects = sky->objects;
    const unsigned n = sky->layerCount;
    // textures[2 k + j]: texture j (first, second) of layer k; third[k]: layer k's upper-dome texture.
    HGrTexture textures[4] = {}, third[ENV_SKY_MAX_LAYERS] = {};
    bool hasSecond = false;
    for (unsigned k = 0; k < n; ++k) {
        const EnvSky& section = EnvSkyOf(env, sky->layers[k].key);
        for (unsigned j = 0; j < ENV_SKY_TEXTURES; ++j) {
            const wchar* name = section.skyTexture[j];
            // The cache holds first textures, so the second and third are read from their files. A
            // missing name gets the transparent placeholder, which keeps the number of textures
            // the programs are given the same.
            HGrTexture cached = j == 0 && name ? CachedTexture(objects, name) : nullptr;
            HGrTexture texture = !name    ? Dup(objects->placeholder)
                                 : cached ? Dup(cached)
                                          : GrTextureCreateFromFile(name, 0);
            if (j == 2) {
                third[k] = texture;
            } else {
                textures[2 * k + j] = texture;
            }
            if (j == 1 && name) hasSecond = true;
        }
    }
    const uint32_t caps = GrDeviceGetMetric(nullptr, DEVICE_CAPS_METRIC);
    const bool programPath = caps & ENV_SKY_CAPS_PROGRAM_PATH;
    HGrMaterial main = nullptr;
    // There are three ways to the main material: pixel and vertex programs, the stored image, or
    // the fixed form. A null handle leads to the last one, so a device without shaders and a
    // programmable material that fails validation both end there.
    if (objects->useShaders && programPath) {
        const uint32_t count = 2 * n, frameBlend = 0;
        const uint32_t flags[4] = {DOME_LAYER_FLAGS, DOME_LAYER_FLAGS, DOME_LAYER_FLAGS, DOME_LAYER_FLAGS};
        main = GrMaterialCreateProgrammable(1, &objects->pixel[n - 1], &objects->vertex[1], &count, textures,
                                            flags, nullptr, nullptr, &frameBlend, PROGRAMMABLE_FLAGS,
                                            ENV_SKY_SORT_ORDER);
        if (!GrDeviceValidateMaterial(nullptr, main)) ReleaseSkyHandle(&main);
    } else if (objects->useShaders) {
        const EnvProgramData& image = g_envSkyImages[n - 1];
        main = GrMaterialCreateFromMemory(image.bytes, image.data, 2 * n, textures, 0, nullptr,
                                          PROGRAMMABLE_FLAGS);
    }
    if (!main) main = FixedMaterial(n, textures, hasSecond);
    GrModelSetSubmodelMaterial(objects->dome, 0, main);
    HandleClose(main);

    // When no selected layer has a third texture the upper dome keeps its old material, which does
    // not show because EnvSkyRender tests the same flag.
    if (objects->upperDome && sky->upperDome) {
        HGrMaterial upper;
        if (programPath) {
            // The upper dome lies over the main one by its texture's alpha.
            const uint32_t count = n, frameBlend = OP_BLEND, flags[2] = {DOME_LAYER_FLAGS, DOME_LAYER_FLAGS};
            upper = GrMaterialCreateProgrammable(1, &objects->pixel[2 + n - 1], &objects->vertex[0], &count,
                                                 third, flags, nullptr, nullptr, &frameBlend, UPPER_FLAGS,
                                                 UPPER_SORT_ORDER);
        } else {
            const EnvProgramData& image = g_envSkyImages[2 + n - 1];
            upper = GrMaterialCreateFromMemory(image.bytes, image.data, n, third, 0, nullptr, UPPER_FLAGS);
        }
        GrModelSetSubmodelMaterial(objects->upperDome, 0, upper);
        HandleClose(upper);
    }
    for (HGrTexture t : textures)
        if (t) HandleClose(t);
    for (HGrTexture t : third)
        if (t) HandleClose(t);
}

void Create(CEnvSky* sky, const CEnvironment* env) {
    EnvSkyObjects* objects = new EnvSkyObjects();
    // Set before the cache is filled, because EnvSkyCacheTexture returns at once while
    // sky->objects is null. The placeholder and useShaders must also be ready by then: they decide
    // how a texture is loaded and what replaces one that cannot be used.
    sky->objects = objects;
    objects->cache.SetChunk(8);
    const uint32_t transparent = 0;
    objects->placeholder = GrTextureCreateColor(&transparent);
    const uint32_t caps = GrDeviceGetMetric(nullptr, DEVICE_CAPS_METRIC);
    // Both bits are needed. Without them the upper dome, the programs and the constant ids stay
    // unset, and the later calls take their fixed-function branches.
    objects->useShaders = (caps & ENV_SKY_CAPS_SHADERS) && (caps & ENV_SKY_CAPS_PROGRAMS);
    HGrMaterial colour = GrMaterialCreateColor(&transparent);
    objects->dome = BuildDome(sky->domeSize, colour);
    if (objects->useShaders) {
        objects->upperDome = BuildDome(sky->domeSize, colour);
        // Relies on the enum order: programs 0 to 3 are main one, main two, upper one and upper
        // two layers, the same order as pixel[].
        for (unsigned i = 0; i < 4; ++i)
            objects->pixel[i] = SkyProgram(ENV_SKY_PROGRAM_MAIN1_PS + i, GR_PROGRAM_PIXEL);
        objects->vertex[0] = SkyProgram(ENV_SKY_PROGRAM_UPPER_VS, GR_PROGRAM_VERTEX);
        objects->vertex[1] = SkyProgram(ENV_SKY_PROGRAM_MAIN_VS, GR_PROGRAM_VERTEX);
        objects->hazeScaleId = GrMatConstFind("skyHazeScale");
        objects->weights0Id = GrMatConstFind("skyBlendWeights0");
        objects->weights1Id = GrMatConstFind("skyBlendWeights1");
        objects->scroll1Id = GrMatConstFind("skyCloudScroll1");
        objects->scroll2Id = GrMatConstFind("skyCloudScroll2");
        objects->fogColorId = GrMatConstFind("grFogColor");
    }
    HandleClose(colour);
    BuildSun(objects, env->current.sky, env->current.light.sunAngle, env->light.sunDirection, sky->domeSize);
    EnvSkyCacheTexture(sky, env->global.record.sky.skyTexture[0]);
    // Loads the first textures of the entries that have a sky now, so a later layer change can
    // duplicate them instead of reading files.
    for (unsigned i = 0; i < env->envArray.Count(); ++i)
        if (env->envArray[i]->record.flags & ENV_SKY)
            EnvSkyCacheTexture(sky, env->envArray[i]->record.sky.skyTexture[0]);
}

} // namespace

void EnvSkyCacheTexture(CEnvSky* sky, const wchar* name) {
    EnvSkyObjects* objects = sky->objects;
    if (!objects || !name || CachedTexture(objects, name)) return;
    // Without shaders the texture is converted by Load565. A file it refuses is cached with the
    // placeholder, so it is not tried and logged again on the next request.
    HGrTexture texture =
        objects->useShaders ? GrTextureCreateFromFile(name, 0) : Load565(name, objects->placeholder);
    objects->cache.Add({name, texture});
    // The node keeps the name alive as long as the texture.
    EnvNameAcquire(name);
}

void EnvSkyUpdateObjects(CEnvSky* sky, const CEnvironment* env, bool layersChanged) {
    if (!sky->objects) {
        if (!GrDeviceIsCreated()) return;
        Create(sky, env);
        // New domes still have the plain colour material, so SelectLayers has to run even if the
        // keys did not change in this frame.
        layersChanged = true;
    }
    EnvSkyObjects* objects = sky->objects;
    const EnvSky& section = env->current.sky;
    // The texture is compared by its name pointer, not its text. The sun direction is not
    // compared, so a change of the angle is what moves the sun.
    if (section.sunSize != objects->sunSize || section.sunTexture != objects->sunTexture ||
        env->current.light.sunAngle != objects->sunAngle)
        BuildSun(objects, section, env->current.light.sunAngle, env->light.sunDirection, sky->domeSize);
    if (!sky->layerCount) return;
    if (layersChanged) SelectLayers(sky, env);
    // Runs on each update with two layers, since the weights move while the keys stay the same.
    // With programs the weights go to constants; otherwise the dome's grey level carries the
    // blend.
    if (sky->layerCount == ENV_SKY_MAX_LAYERS) {
        float weights0[4], weights1[4];
        uint32_t domeColor;
        EnvSkyBlend(sky, weights0, weights1, &domeColor);
        if (objects->useShaders) {
            GrDeviceSetConstant(nullptr, objects->weights0Id, weights0);
            GrDeviceSetConstant(nullptr, objects->weights1Id, weights1);
        } else {
            GrModelSetColor(objects->dome, &domeColor);
        }
    }
}

void EnvSkyRender(CEnvSky* sky, const EnvSky& current, const EnvHaze& haze, TArray<HGrModel>* models) {
    EnvSkyObjects* objects = sky->objects;
    if (!objects) return;
    EnvSkyConstants constants;
    EnvSkyGetConstants(sky, current, &constants);
    if (objects->useShaders) {
        GrDeviceSetConstant(nullptr, objects->hazeScaleId, constants.hazeScale);
        GrDeviceSetConstant(nullptr, objects->scroll1Id, constants.cloudScroll1);
        if (objects->upperDome) GrDeviceSetConstant(nullptr, objects->scroll2Id, constants.cloudScroll2);
        // The programs haze the sky towards the distance haze's colour.
        const float fog[4] = {haze.hazeColor.r / 255.0f, haze.hazeColor.g / 255.0f, haze.hazeColor.b / 255.0f,
                              1};
        GrDeviceSetConstant(nullptr, objects->fogColorId, fog);
    } else {
        // Without programs the main dome's scroll is a translation in u, stored on the model as
        // its texture transform 0, the index the fixed form's second textures refer to.
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
        const MathVec3 offset = {constants.cloudScroll1[0], 0, 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
        GrModelSetTextureTransform(objects->dome, 0);
    }
    // The list gets the sky's own handles without duplicates, so they must stay open until the
    // list has been drawn.
    models->Add(objects->dome);
    if (objects->upperDome && sky->upperDome) {
        GrTransformSetIdentity(GR_TRANSFORM_WORLD);
        GrTransformScaleUniform(GR_TRANSFORM_WORLD, constants.upperScale);
        GrModelSetTransform(objects->upperDome, 0);
        models->Add(objects->upperDome);
    }
    if (objects->sun) models->Add(objects->sun);
}

void EnvSkyDestroyObjects(CEnvSky* sky) {
    EnvSkyObjects* objects = sky->objects;
    if (!objects) return;
    ReleaseSkyHandle(&objects->dome);
    ReleaseSkyHandle(&objects->upperDome);
    ReleaseSkyHandle(&objects->sun);
    for (HGrMaterialProgram& p : objects->pixel) ReleaseSkyHandle(&p);
    for (HGrMaterialProgram& p : objects->vertex) ReleaseSkyHandle(&p);
    for (unsigned i = 0; i < objects->cache.Count(); ++i) {
        HandleClose(objects->cache[i].texture);
        EnvNameRelease(objects->cache[i].name);
    }
    ReleaseSkyHandle(&objects->placeholder);
    delete objects;
    // With null here a later EnvSkyUpdateObjects builds the objects afresh, provided a device
    // exists.
    sky->objects = nullptr;
}
