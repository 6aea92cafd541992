// MdlMaterial.h: turns one material of a model file into one graphics material for a material-set kind,
// the instance's blit textures and a render-mode key. Every builder returns a material the caller owns;
// what cannot be built is a new handle on the fallback material, with one log line. The game thread.
#pragma once

#include "Engine/Model/MdlEffect.h"
#include "Engine/Model/MdlTexture.h"

// What every builder of one set reads.
struct MdlMtlContext {
    const MdlGeometry* geometry;
    const wchar* modelName;
    MdlFileTextures* textures;       // the file's base textures (loaded) and mip-view textures
    const HGrTexture* blitTexs;      // MODEL_NUM_TEX_SLOTS, entries may be null
    const ModelEffectTable* effects; // the table the geometry selects; its file may be null
    uint32_t effectTransform;        // the effect texture-transform index
    uint32_t creationFlags;          // the set's
};

// Layers on their way to the graphics core.
struct MdlMtlLayers {
    unsigned count = 0;
    HGrTexture textures[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t ops[MDLEXP_MAX_MTL_SHADERS] = {};
    uint32_t flags[MDLEXP_MAX_MTL_SHADERS] = {};
    int32_t texArray[MDLEXP_MAX_MTL_SHADERS] = {};
    int32_t transforms[MDLEXP_MAX_MTL_SHADERS] = {};
};

// Result flags the builders add to a set's.
constexpr uint32_t MDL_RESULT_COLOR_SUBMODELS = 0x1000;
constexpr uint32_t MDL_RESULT_TEX_TRANSFORM = 0x800;

// Capability bits of device metric 19 the builders test.
constexpr unsigned MDL_METRIC_CAPS = 19;
constexpr uint32_t MDL_CAP_PROGRAMS = 0x8000;
constexpr uint32_t MDL_CAP_GLOW = 0x200;

HGrMaterial ModelMtlBuildLayered(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl, uint32_t key,
                                 uint32_t* resultFlags);
HGrMaterial ModelMtlBuildAlpha(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl, uint32_t* resultFlags);
HGrMaterial ModelMtlBuildKind2(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl);
HGrMaterial ModelMtlBuildMipView(const MdlMtlContext& ctx, const MdlLayeredMtl& mtl);
// Binary material index of the geometry; *entry receives the effect entry that replaced it, or null.
HGrMaterial ModelMtlBuildBinary(const MdlMtlContext& ctx, unsigned index, uint32_t key,
                                const AmetBinaryEntry** entry);
HGrMaterial ModelMtlBuildBinaryMipView(const MdlMtlContext& ctx, unsigned index);

// GrMaterialCreate with the texture mode's adjustment (mode 1: layer flags with 0x20 and 0x2 get 0x4 for
// 0x2, and the material creation flag 0x2000). Optional arrays may be null.
HGrMaterial ModelMtlCreateFixed(unsigned count, const HGrTexture* textures, const uint32_t* ops,
                                const uint32_t* flags, const int32_t* texArray, const int32_t* transforms,
                                uint32_t creationFlags, uint32_t sortOrder);
// Programmable looks: the glow program, else passes; null when the device takes neither.
HGrMaterial ModelMtlCreateShaded(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder,
                                 const AmetEffect* effect, bool alpha);
HGrMaterial ModelMtlCreatePasses(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder,
                                 const AmetEffect* effect, bool alpha);
HGrMaterial ModelMtlCreateStages(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder);
HGrMaterial ModelMtlCreateSinglePass(const MdlMtlLayers& layers, uint32_t creationFlags, uint32_t sortOrder);
// A material file named by a model (resolved against basePath's folder; none without a base path).
HGrMaterial ModelMtlCreateFromFile(const wchar* basePath, const wchar* fileName, unsigned textureCount,
                                   const HGrTexture* textures, unsigned transformCount,
                                   const uint32_t* transforms, uint32_t creationFlags);
// 15 when sortOrder is 11 or firstOp is 1, 2, 7 or 8; otherwise 11.
uint32_t ModelMtlPickSort(uint32_t sortOrder, uint32_t firstOp);
