// MapWaterTechnique.cpp: what the water's techniques draw with: the generated and file textures, the
// reflection target and the programs; each technique's materials and their check on the device; the disc;
// and every frame's transforms, colours and animation.
#include "Engine/Map/MapWater.h"
#include "Engine/Map/MapWaterProgramData.h"

#include "Engine/Gr/GrImage.h"
#include "Engine/Gr/GrModel.h"
#include "Engine/Gr/GrTexture.h"
#include "Engine/Gr/Img/Img.h"

#include "Base/Rtl/Assert.h"
#include "Base/Rtl/Str.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

constexpr unsigned METRIC_CAPS = 19;
constexpr uint32_t VERTEX_FORMAT = 5; // position and normal
constexpr uint32_t OP_LOAD = GR_TEXOP_LOAD, OP_ADD = 3, OP_BLEND = 7, OP_MODULATE = 13,
                   OP_KEEP = GR_TEXOP_KEEP, OP_BUMP = GR_TEXOP_BUMP;
constexpr uint32_t TRANSFORM = GR_TEXFLAG_TRANSFORM;
// Stage inputs: colour and alpha from the texture; the alpha of the constant, the draw's colour (the surface
// colour). Why not the vertex alpha: the disc has no vertex colours, so the draw lights it and its lit
// colour's alpha is always 1, which would lay the pattern over the reflection whatever the surface alpha.
constexpr uint32_t ARG_TEXTURE_COLOR = 0x1, ARG_TEXTURE = 0x3, ARG_CONSTANT_ALPHA = 0x8;
// Layer flags: the layer's alpha multiplied by the constant's (the draw's colour).
constexpr uint32_t LAYER_ARG_MODULATE = 0x2, LAYER_ARG_CONSTANT_ALPHA = 0x10;
// The model's texture transforms: the surface layer, the reflection, the pattern's scroll, the highlight.
constexpr int32_t TT_SURFACE = 0, TT_REFLECTION = 1, TT_PATTERN = 2, TT_HIGHLIGHT = 3;
// Texture coordinates: the surface's set, or the view-space position (projected by the transform).
constexpr int32_t COORD_SURFACE = 0, COORD_VIEW_POSITION = -1;
constexpr float PATTERN_SCROLL = 0.02f, PATTERN_SCALE = 0.0005f, NOISE_SCALE = 0.001f, BUMP_SCALE = 0.04f;
constexpr float SURFACE_SCROLL = 0.01f, SURFACE_SCALE = 0.00025f;
constexpr float FRAMES_PER_SECOND = 32.0f / 3.0f;
const char* const CONSTANT_NAMES[4] = {"waterAbsorption", "waterFresnel", "waterPattern",
                                       "waterSpecularColor"};
enum : unsigned { C_ABSORPTION, C_FRESNEL, C_PATTERN, C_SPECULAR };

template <class H> void ReleaseWaterHandle(H* handle) {
    if (*handle) HandleClose(*handle);
    *handle = nullptr;
}

// A texture of every level of a chain, each filled by fill(level, width, height, bytes).
template <class F> HGrTexture MakeChain(unsigned format, unsigned width, unsigned height, F fill) {
    const Coord2u dims = {width, height};
    const unsigned levels = GrImageCalcLevelCount(dims);
    TArray<uint8_t> packed;
    for (unsigned level = 0; level < levels; ++level) {
        const unsigned bytes = (unsigned)ImgCalcFormatLevelSize(format, dims, level);
        const unsigned at = packed.Count();
        packed.SetCount(at + bytes);
        const unsigned w = std::max(width >> level, 1u), h = std::max(height >> level, 1u);
        fill(level, w, h, packed.Ptr() + at);
    }
    const GrImageDims size = {width, height};
    return GrTextureCreate(packed.Ptr(), format, &size, levels, GR_TEXTURE_FORCE_MIP_LEVELS);
}

HGrTexture MakeFresnel() {
    return MakeChain(GR_FORMAT_A_8, MAP_WATER_FRESNEL_WIDTH, MAP_WATER_FRESNEL_HEIGHT,
                     [](unsigned, unsigned w, unsigned h, uint8_t* texels) {
                         MapWaterFresnelRow(w, texels);
                         for (unsigned y = 1; y < h; ++y) memcpy(texels + y * w, texels, w);
                     });
}

HGrTexture MakePerturbation() {
    return MakeChain(GR_FORMAT_VU_88, MAP_WATER_MAP_SIDE, MAP_WATER_MAP_SIDE,
                     [](unsigned level, unsigned w, unsigned h, uint8_t* texels) {
                         MapWaterPerturbationLevel(w, h, powf(0.75f, (float)level), (int8_t*)texels);
                     });
}

HGrTexture MakeSpecular() {
    return MakeChain(
        GR_FORMAT_L_8, MAP_WATER_MAP_SIDE, MAP_WATER_MAP_SIDE,
        [](unsigned, unsigned w, unsigned, uint8_t* texels) { MapWaterSpecularLevel(w, texels); });
}

HGrMaterialProgram WaterProgram(unsigned which, uint32_t kind) {
    const EnvProgramData& data = g_mapWaterPrograms[which];
    return GrMaterialProgramCreate(kind, data.bytes, data.data, MAP_WATER_CONSTANT_COUNT,
                                   MAP_WATER_CONSTANTS);
}

// One stage of a multi-pass material.
struct Stages {
    uint32_t argFlags[6], colorOp[6], alphaOp[6], texFlags[6];
    HGrTexture textures[6];
    int32_t texArray[6], texTransform[6];
    unsigned n = 0;
    void Add(HGrTexture texture, uint32_t args, uint32_t color, uint32_t alpha, uint32_t flags, int32_t array,
             int32_t transform) {
        argFlags[n] = args;
        colorOp[n] = color;
        alphaOp[n] = alpha;
        texFlags[n] = flags;
        textures[n] = texture;
        texArray[n] = array;
        texTransform[n] = transform;
        ++n;
    }
    HGrMaterial Create(unsigned passes, const uint32_t* bufferOp, const uint32_t* stageCount) const {
        return GrMaterialCreateMultiPass(passes, bufferOp, stageCount, n, argFlags, textures, colorOp,
                                         alphaOp, texFlags, texArray, texTransform, 0, MAP_WATER_SORT_ORDER);
    }
};

// The reflection tinted by the absorption colour, laid over what lies below by the absorption alpha; then
// the pattern (technique 1: animated by noise frame i; technique 2: rippled) by the surface alpha.
HGrMaterial PassesMaterial(const MapWater* water, unsigned technique, unsigned i) {
    Stages s;
    const uint32_t bufferOp[2] = {OP_BLEND, OP_BLEND};
    if (technique == 1) {
        s.Add(water->reflection, ARG_TEXTURE_COLOR, OP_LOAD, OP_KEEP, TRANSFORM, COORD_VIEW_POSITION,
              TT_REFLECTION);
        s.Add(water->colorTexture, ARG_TEXTURE, OP_MODULATE, OP_LOAD, 0, COORD_SURFACE, -1);
        s.Add(water->pattern, ARG_TEXTURE_COLOR | ARG_CONSTANT_ALPHA, OP_LOAD, OP_LOAD, TRANSFORM,
              COORD_SURFACE, TT_SURFACE);
        s.Add(water->noise[i], ARG_TEXTURE, OP_MODULATE, OP_KEEP, TRANSFORM, COORD_SURFACE, TT_PATTERN);
        const uint32_t stageCount[2] = {2, 2};
        return s.Create(2, bufferOp, stageCount);
    }
    // The perturbation bends the next stage's coordinates by the bump matrix stored at its transform.
    s.Add(water->perturbation, ARG_TEXTURE_COLOR, OP_BUMP, OP_KEEP, TRANSFORM, COORD_SURFACE, TT_PATTERN);
    s.Add(water->reflection, ARG_TEXTURE_COLOR, OP_LOAD, OP_KEEP, TRANSFORM, COORD_VIEW_POSITION,
          TT_REFLECTION);
    s.Add(water->colorTexture, ARG_TEXTURE, OP_MODULATE, OP_LOAD, 0, COORD_SURFACE, -1);
    s.Add(water->perturbation, ARG_TEXTURE_COLOR, OP_BUMP, OP_KEEP, TRANSFORM, COORD_SURFACE, TT_PATTERN);
    s.Add(water->pattern, ARG_TEXTURE_COLOR | ARG_CONSTANT_ALPHA, OP_LOAD, OP_LOAD, TRANSFORM, COORD_SURFACE,
          TT_SURFACE);
    const uint32_t stageCount[2] = {3, 2};
    return s.Create(2, bufferOp, stageCount);
}

// Techniques 3 and 4 run the programs: the first pass over the perturbation, reflection, Fresnel and pattern
// textures, technique 4's second adds the highlight over the perturbation, specular and Fresnel textures.
// Devices without programmable materials take the stored image of the first pass.
HGrMaterial ProgramMaterial(const MapWater* water, unsigned technique) {
    const HGrTexture textures[7] = {water->perturbation, water->reflection, water->fresnel, water->pattern,
                                    water->perturbation, water->specular,   water->fresnel};
    if (!(GrDeviceGetMetric(nullptr, METRIC_CAPS) & MAP_WATER_CAPS_PROGRAM_PATH)) {
        const uint32_t transforms[3] = {TT_PATTERN, TT_REFLECTION, TT_SURFACE};
        return GrMaterialCreateFromMemory(g_mapWaterImage.bytes, g_mapWaterImage.data, 4, textures, 3,
                                          transforms, 0);
    }
    const uint32_t texFlags[7] = {TRANSFORM, TRANSFORM, 0, TRANSFORM, TRANSFORM, TRANSFORM, 0};
    const int32_t texArray[7] = {COORD_SURFACE, COORD_VIEW_POSITION, COORD_SURFACE, COORD_SURFACE,
                                 COORD_SURFACE, COORD_VIEW_POSITION, COORD_SURFACE};
    const int32_t texTransform[7] = {TT_PATTERN, TT_REFLECTION, -1, TT_SURFACE, TT_PATTERN, TT_HIGHLIGHT, -1};
    const uint32_t textureCount[2] = {4, 3}, frameBlend[2] = {OP_BLEND, OP_ADD};
    const unsigned passes = technique == 4 ? 2 : 1;
    return GrMaterialCreateProgrammable(passes, water->pixel, water->vertex, textureCount, textures, texFlags,
                                        texArray, texTransform, frameBlend, 0, MAP_WATER_SORT_ORDER);
}

void BuildModel(MapWater* water, float extent) {
    static MapWaterVertex s_vertices[MAP_WATER_DISC_VERTICES];
    static uint16_t s_indices[MAP_WATER_DISC_INDICES];
    MapWaterBuildDisc(extent, s_vertices, s_indices);
    HGrGeoset geoset = GrGeosetCreate(MAP_WATER_DISC_VERTICES, VERTEX_FORMAT, s_vertices,
                                      MAP_WATER_DISC_INDICES, s_indices, 0);
    water->model = GrModelCreate(1, &geoset, &water->material[0], nullptr, nullptr);
    GrModelSetCategory(water->model, MAP_WATER_CATEGORY);
    HandleClose(geoset);
    water->frame = 0;
}

// Builds what the chosen technique lacks; false when it cannot draw yet (no device).
bool EnsureObjects(MapWater* water, float extent) {
    if (water->model) return true;
    if (!GrDeviceIsCreated() || water->technique >= MAP_WATER_TECHNIQUES) return false;
    MapWaterBuildTextures(water);
    MapWaterKeepTextures(water, water->technique);
    const unsigned frames = water->technique == 1 ? MAP_WATER_ANIM_FRAMES : 1;
    for (unsigned i = 0; i < frames; ++i)
        if (!water->material[i]) water->material[i] = MapWaterCreateMaterial(water, water->technique, i);
    BuildModel(water, extent);
    return true;
}

// Texture transform 3 mapping the view's projected rectangle onto the texture, moved by offset and scaled.
void MapProjection(float ox, float oy, float k) {
    float s[2];
    GrTransformGetProjectionScale(s);
    const MathRect from = {-s[0], -s[1], s[0], s[1]}, to = {0, 0, 1, 1};
    const MathVec2 scale = {k, k}, offset = {ox, oy};
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    GrTransformMapRect(GR_TRANSFORM_TEXTURE, &from, &to, &scale, &offset, 1);
}

// The sun's mirror image in the water, projected: its screen position into (px, py); false when it lies in
// the eye's plane.
bool SunOnScreen(const MapWater* water, const MathVec3& position, const MathVec3& sunDirection, float extent,
                 float* px, float* py) {
    float p[4] = {position.x - extent * sunDirection.x, position.y - extent * sunDirection.y,
                  position.z - extent * sunDirection.z, 1};
    p[2] = 2 * water->height - p[2];
    GrTransformPoints(GR_TRANSFORM_VIEW, 0, 1, p);
    p[3] = 1;
    GrTransformProjectPoints4(1, p);
    if (!(fabsf(p[3]) > 1e-6f)) return false;
    *px = p[0] / p[3];
    *py = p[1] / p[3];
    return std::isfinite(*px) && std::isfinite(*py);
}

void SetColors(MapWater* water, uint32_t lightColor, const MapWaterParams& params) {
    const uint32_t a = std::clamp(params.absorptionColor >> 24, 1u, 254u);
    if (water->technique == 1 || water->technique == 2) {
        const uint32_t colour = a << 24 | (params.absorptionColor & 0x00FFFFFF);
        if (colour != water->colorTextureColor && water->colorTexture) {
            HGrTexture fresh = GrTextureCreateColorEx(&colour, GR_TEXTURE_ENABLE_MODIFICATION);
            GrTextureCopy(water->colorTexture, nullptr, fresh, 0);
            HandleClose(fresh);
            water->colorTextureColor = colour;
        }
        return;
    }
    if (water->technique < 3) return;
    if (!water->constantsFound) {
        for (unsigned i = 0; i < 4; ++i) water->constantIds[i] = GrMatConstFind(CONSTANT_NAMES[i]);
        water->constantsFound = 1;
    }
    auto channel = [](uint32_t argb, unsigned shift) { return (float)(argb >> shift & 0xFF) / 255.0f; };
    const uint32_t absorption = params.absorptionColor, surface = params.surfaceColor;
    const float absorb[4] = {channel(absorption, 16), channel(absorption, 8), channel(absorption, 0),
                             (float)a / 255.0f};
    const float pattern[4] = {channel(surface, 16), channel(surface, 8), channel(surface, 0),
                              channel(surface, 24)};
    const float fresnel[4] = {params.fresnel, params.fresnel, params.fresnel, params.fresnel};
    GrDeviceSetConstant(nullptr, water->constantIds[C_ABSORPTION], absorb);
    GrDeviceSetConstant(nullptr, water->constantIds[C_PATTERN], pattern);
    GrDeviceSetConstant(nullptr, water->constantIds[C_FRESNEL], fresnel);
    if (water->technique == 4) {
        const float s = params.specular;
        const float specular[4] = {s * channel(lightColor, 16), s * channel(lightColor, 8),
                                   s * channel(lightColor, 0), 1};
        GrDeviceSetConstant(nullptr, water->constantIds[C_SPECULAR], specular);
    }
}

} // namespace

uint32_t MapWaterTechniqueUses(unsigned technique) {
    switch (technique) {
    case 0:
        return 0;
    case 1:
        return MAP_WATER_USES_TARGET | MAP_WATER_USES_COLOR | MAP_WATER_USES_NOISE;
    case 2:
        return MAP_WATER_USES_TARGET | MAP_WATER_USES_COLOR | MAP_WATER_USES_PERTURBATION;
    case 3:
        return MAP_WATER_USES_TARGET | MAP_WATER_USES_PERTURBATION | MAP_WATER_USES_FRESNEL |
               MAP_WATER_USES_PROGRAMS;
    case 4:
        return MAP_WATER_USES_TARGET | MAP_WATER_USES_PERTURBATION | MAP_WATER_USES_FRESNEL |
               MAP_WATER_USES_SPECULAR | MAP_WATER_USES_PROGRAMS;
    }
    return 0; // nothing chosen: nothing in use
}

void MapWaterBuildTextures(MapWater* water) {
    if (!GrDeviceIsCreated()) return;
    if (!water->colorTexture) {
        water->colorTextureColor = 0xC0C0C0C0u;
        water->colorTexture =
            GrTextureCreateColorEx(&water->colorTextureColor, GR_TEXTURE_ENABLE_MODIFICATION);
    }
    if (!water->fresnel) water->fresnel = MakeFresnel();
    const wchar* name = water->animNames.Count() ? water->animNames.Ptr() : nullptr;
    for (HGrTexture& noise : water->noise) {
        if (!noise) {
            const uint32_t grey = 0xFF808080u;
            noise = name ? GrTextureCreateFromFile(name, 0) : GrTextureCreateColor(&grey);
        }
        if (name) name += StrLen(name) + 1;
    }
    if (!water->pattern) {
        const uint32_t black = 0xFF000000u;
        water->pattern = water->patternName.Count() ? GrTextureCreateFromFile(water->patternName.Ptr(), 0)
                                                    : GrTextureCreateColor(&black);
    }
    if (!water->perturbation)
        water->perturbation = water->perturbationName.Count()
                                  ? GrTextureCreateFromFile(water->perturbationName.Ptr(), 0)
                                  : MakePerturbation();
    MapWaterSyncTarget(water);
    if (!water->specular) water->specular = MakeSpecular();
    if (!water->pixel[0]) {
        water->pixel[0] = WaterProgram(MAP_WATER_PROGRAM_PS, GR_PROGRAM_PIXEL);
        water->vertex[0] = WaterProgram(MAP_WATER_PROGRAM_VS, GR_PROGRAM_VERTEX);
        water->pixel[1] = WaterProgram(MAP_WATER_PROGRAM_SPECULAR_PS, GR_PROGRAM_PIXEL);
        water->vertex[1] = WaterProgram(MAP_WATER_PROGRAM_SPECULAR_VS, GR_PROGRAM_VERTEX);
    }
}

void MapWaterKeepTextures(MapWater* water, unsigned technique) {
    const uint32_t uses = MapWaterTechniqueUses(technique);
    if (!(uses & MAP_WATER_USES_COLOR)) ReleaseWaterHandle(&water->colorTexture);
    if (!(uses & MAP_WATER_USES_NOISE))
        for (HGrTexture& noise : water->noise) ReleaseWaterHandle(&noise);
    if (!(uses & MAP_WATER_USES_PERTURBATION)) ReleaseWaterHandle(&water->perturbation);
    if (!(uses & MAP_WATER_USES_FRESNEL)) ReleaseWaterHandle(&water->fresnel);
    if (!(uses & MAP_WATER_USES_SPECULAR)) ReleaseWaterHandle(&water->specular);
    if (!(uses & MAP_WATER_USES_PROGRAMS)) {
        for (HGrMaterialProgram& p : water->pixel) ReleaseWaterHandle(&p);
        for (HGrMaterialProgram& p : water->vertex) ReleaseWaterHandle(&p);
    }
    if (!(uses & MAP_WATER_USES_TARGET)) {
        ReleaseWaterHandle(&water->reflection);
        water->reflectionWidth = water->reflectionHeight = 0;
    }
    if (technique == MAP_WATER_NO_TECHNIQUE) ReleaseWaterHandle(&water->pattern);
}

void MapWaterReleaseMaterials(MapWater* water) {
    MapWaterReleaseModel(water);
    for (HGrMaterial& material : water->material) ReleaseWaterHandle(&material);
}

HGrMaterial MapWaterCreateMaterial(const MapWater* water, unsigned technique, unsigned i) {
    switch (technique) {
    case 0: {
        // The surface layer alone, laid over what lies below as the other techniques lay their pattern: a
        // blend by its alpha times the surface colour's (the submodel colour, which the draw hands the stages
        // as their constant). A translucent material, as its sort order says.
        const uint32_t op = OP_BLEND, flags = TRANSFORM | LAYER_ARG_MODULATE | LAYER_ARG_CONSTANT_ALPHA;
        return GrMaterialCreate(1, &water->pattern, &op, &flags, nullptr, nullptr, 0, MAP_WATER_SORT_ORDER);
    }
    case 1:
    case 2:
        return PassesMaterial(water, technique, i);
    case 3:
    case 4:
        return ProgramMaterial(water, technique);
    }
    ASSERT_TEXT("No valid case for switch variable 'm_technique'");
    return nullptr;
}

unsigned MapWaterValidateTechnique(MapWater* water, unsigned technique) {
    if (!GrDeviceIsCreated()) return 1;
    MapWaterReleaseMaterials(water);
    water->material[0] = MapWaterCreateMaterial(water, technique, 0);
    if (GrDeviceValidateMaterial(nullptr, water->material[0])) return 1;
    ReleaseWaterHandle(&water->material[0]);
    return 0;
}

void MapWaterUpdateModel(MapWater* water, float elapsedSeconds, const MathVec3& position,
                         const MathVec3& sunDirection, uint32_t lightColor, const MapWaterParams& params) {
    if (!EnsureObjects(water, params.extent)) return;
    const HGrModel model = water->model;
    const unsigned technique = water->technique;
    GrModelSetColor(model, &params.surfaceColor);
    GrTransformSetIdentity(GR_TRANSFORM_WORLD);
    const MathVec3 height = {0, 0, water->height};
    GrTransformTranslate(GR_TRANSFORM_WORLD, &height);
    GrModelSetTransform(model, 0);

    // The surface layer.
    const float step = elapsedSeconds * SURFACE_SCROLL * params.surfaceScrollSpeed;
    water->surfaceOffset[0] += params.directionX * step;
    water->surfaceOffset[1] += params.directionY * step;
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    const MathVec3 offset = {water->surfaceOffset[0], water->surfaceOffset[1], 0};
    GrTransformTranslate(GR_TRANSFORM_TEXTURE, &offset);
    GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, params.surfaceScale * SURFACE_SCALE);
    GrTransformInvert(GR_TRANSFORM_TEXTURE);
    GrModelSetTextureTransform(model, TT_SURFACE);
    if (technique == 0) return;

    // The reflection: the screen the target was drawn from, laid over the texture.
    MapProjection(0, 0, 1);
    GrModelSetTextureTransform(model, TT_REFLECTION);

    // The highlight: the spot centred where the sun's mirror image lies on the screen. Why: a spot size of 0
    // (or a sun in the eye's plane) would make the transform infinite; it then shows nothing (the corner of
    // the spot texture is dark).
    if (technique == 4) {
        float px = 0, py = 0;
        const bool onScreen =
            params.specularSize > 0 && SunOnScreen(water, position, sunDirection, params.extent, &px, &py);
        const float k = onScreen ? 1 / (2 * params.specularSize) : 0;
        if (onScreen && std::isfinite(k)) {
            MapProjection(-0.5f * k * px, -0.5f * k * py, k);
        } else {
            GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
            const MathVec3 none = {0, 0, 0};
            GrTransformScale(GR_TRANSFORM_TEXTURE, &none);
        }
        GrModelSetTextureTransform(model, TT_HIGHLIGHT);
    }

    // The pattern's scroll and scale; the perturbation's bump matrix.
    GrTransformSetIdentity(GR_TRANSFORM_TEXTURE);
    if (technique >= 2) {
        const float scroll = elapsedSeconds * PATTERN_SCROLL * params.patternScrollSpeed;
        water->patternOffset[0] -= params.directionX * scroll;
        water->patternOffset[1] -= params.directionY * scroll;
        const MathVec3 patternOffset = {water->patternOffset[0], water->patternOffset[1], 0};
        GrTransformTranslate(GR_TRANSFORM_TEXTURE, &patternOffset);
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, params.patternScale * PATTERN_SCALE);
        GrTransformInvert(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(model, TT_PATTERN);
        GrTransformSetIdentity(GR_TRANSFORM_TEXTURE2);
        const float b = params.patternScale2 * BUMP_SCALE;
        const MathVec3 bump = {b, b, b};
        GrTransformScale(GR_TRANSFORM_TEXTURE2, &bump);
        if (technique == 2) {
            GrModelSetTexCoordTransform(model, 2);
        } else {
            GrModelSetTexCoordTransform(model, 1);
            GrModelSetTexCoordTransform(model, 0);
            if (technique == 4) GrModelSetTexCoordTransform(model, 3);
        }
    } else {
        GrTransformScaleUniform(GR_TRANSFORM_TEXTURE, params.patternScale * NOISE_SCALE);
        GrTransformInvert(GR_TRANSFORM_TEXTURE);
        GrModelSetTextureTransform(model, TT_PATTERN);
    }

    SetColors(water, lightColor, params);

    // Technique 1 animates its noise frames, 32 in three seconds.
    if (technique == 1 && params.patternScale != 0) {
        water->frameClock = fmodf(water->frameClock + elapsedSeconds * FRAMES_PER_SECOND, 32.0f);
        if (!(water->frameClock >= 0)) water->frameClock = 0; // a step that was not a number
        const unsigned frame = (unsigned)floorf(water->frameClock) & 31;
        if (frame != water->frame) {
            if (!water->material[frame]) ASSERT_TEXT("m_material[layer]");
            GrModelSetSubmodelMaterial(model, 0, water->material[frame]);
            water->frame = frame;
        }
    }
}
