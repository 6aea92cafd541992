// PostProcMaterials.h: the material file images the full-screen passes draw with, made from shader text at
// build time and held in the program's read-only data. Each is an "AMAT" image of one "high" technique of
// one pass (a vertex and a pixel program).
#pragma once

#include <cstdint>

enum EPostProcMaterial : uint8_t {
    POSTPROC_MATERIAL_COPY,
    POSTPROC_MATERIAL_BLUR_H,
    POSTPROC_MATERIAL_BLUR_V,
    POSTPROC_MATERIAL_DOWNSAMPLE4,
    POSTPROC_MATERIAL_BLOOM,
    POSTPROC_MATERIAL_BLOOM_SCREEN,
    POSTPROC_MATERIAL_BLOOM_SATURATE,
    POSTPROC_MATERIAL_BLOOM_TINT,
    POSTPROC_MATERIAL_DISTORT,
    POSTPROC_MATERIAL_MOTION_BLUR,
    POSTPROC_MATERIAL_FXAA,
    POSTPROC_MATERIAL_HD_DOWNSAMPLE_FIRST, // the first level: weighted by its own luma
    POSTPROC_MATERIAL_HD_DOWNSAMPLE,
    POSTPROC_MATERIAL_HD_UPSAMPLE,
    POSTPROC_MATERIAL_SSAO,
    POSTPROC_MATERIAL_APPLY_AO,
    POSTPROC_MATERIALS,
};

struct PostProcMaterialImage {
    unsigned bytes;
    const uint8_t* data;
    unsigned textureCount; // the textures the material samples, in order
};

// The image of a material (below POSTPROC_MATERIALS, asserted); it lives as long as the program.
const PostProcMaterialImage& PostProcGetMaterialImage(unsigned material);
