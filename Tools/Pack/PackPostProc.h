// PackPostProc.h: what each material of the full-screen passes is made of: its programs' shader text
// files in Engine/Services/PostProc/Shaders, the constant registers they read by name, the samples and the
// blend. ThPackPostProc builds the material images from it; a benchmark builds the same programs for a peer.
#pragma once

#include "Engine/Services/PostProc/PostProcMaterials.h"

#include <cstdint>
#include <vector>

struct PackPostProcConstant {
    const char* name;
    uint32_t reg;
};

struct PackPostProcProgram {
    const char* file;
    std::vector<PackPostProcConstant> constants;
};

struct PackPostProcMaterial {
    EPostProcMaterial id;
    const char* symbol;
    unsigned textureCount;
    uint16_t version; // of both programs: major << 8 | minor
    bool blend;       // by source alpha and one minus source alpha
    bool point;       // unfiltered samples (the depth texture)
    PackPostProcProgram vertex, pixel;
};

// Why: the vertex programs that place the half-texel sampling position read the dims inverse of the pass
// under the name that pass sets; a name the pass does not set would hold the previous pass's value.
inline const PackPostProcMaterial g_packPostProcMaterials[] = {
    {POSTPROC_MATERIAL_COPY,
     "Copy",
     1,
     0x200,
     false,
     false,
     {"QuadVs.asm", {{"ScreenDimsInv", 0}}},
     {"CopyPs.asm", {}}},
    {POSTPROC_MATERIAL_BLUR_H,
     "BlurH",
     1,
     0x200,
     false,
     false,
     {"QuadVs.asm", {{"BlurParams", 0}}},
     {"BlurHPs.asm", {{"BlurParams", 0}}}},
    {POSTPROC_MATERIAL_BLUR_V,
     "BlurV",
     1,
     0x200,
     false,
     false,
     {"QuadVs.asm", {{"BlurParams", 0}}},
     {"BlurVPs.asm", {{"BlurParams", 0}}}},
    {POSTPROC_MATERIAL_DOWNSAMPLE4,
     "Downsample4",
     1,
     0x200,
     false,
     false,
     {"QuadPlainVs.asm", {}},
     {"Downsample4Ps.asm", {{"ScreenDimsInv", 0}}}},
    {POSTPROC_MATERIAL_BLOOM,
     "Bloom",
     2,
     0x200,
     false,
     false,
     {"QuadBloomVs.asm", {{"ScreenDimsInv", 0}, {"BloomDimsInv", 1}}},
     {"BloomPs.asm", {{"BloomAmount", 0}}}},
    {POSTPROC_MATERIAL_BLOOM_SCREEN,
     "BloomScreen",
     2,
     0x200,
     false,
     false,
     {"QuadBloomVs.asm", {{"ScreenDimsInv", 0}, {"BloomDimsInv", 1}}},
     {"BloomScreenPs.asm", {{"BloomAmount", 0}}}},
    {POSTPROC_MATERIAL_BLOOM_SATURATE,
     "BloomSaturate",
     2,
     0x200,
     false,
     false,
     {"QuadBloomVs.asm", {{"ScreenDimsInv", 0}, {"BloomDimsInv", 1}}},
     {"BloomSaturatePs.asm", {{"BloomAmount", 0}, {"PostProcSaturation", 1}}}},
    {POSTPROC_MATERIAL_BLOOM_TINT,
     "BloomTint",
     2,
     0x200,
     false,
     false,
     {"QuadBloomVs.asm", {{"ScreenDimsInv", 0}, {"BloomDimsInv", 1}}},
     {"BloomTintPs.asm",
      {{"BloomAmount", 0},
       {"PostProcSaturation", 1},
       {"PostProcTintColor", 2},
       {"PostProcTintColorComp", 3}}}},
    {POSTPROC_MATERIAL_DISTORT,
     "Distort",
     2,
     0x200,
     false,
     false,
     {"DistortVs.asm", {{"DistortAFT", 0}, {"ScreenDimsInv", 1}}},
     {"BloomTintPs.asm",
      {{"BloomAmount", 0},
       {"PostProcSaturation", 1},
       {"PostProcTintColor", 2},
       {"PostProcTintColorComp", 3}}}},
    {POSTPROC_MATERIAL_MOTION_BLUR,
     "MotionBlur",
     1,
     0x200,
     true,
     false,
     {"QuadVs.asm", {{"ScreenDimsInv", 0}}},
     {"MotionBlurPs.asm", {{"MotionBlur", 0}}}},
    {POSTPROC_MATERIAL_FXAA,
     "Fxaa",
     1,
     0x300,
     false,
     false,
     {"Quad30Vs.asm", {{"ScreenDimsInv", 0}}},
     {"FxaaPs.asm", {{"ScreenDimsInv", 0}}}},
    {POSTPROC_MATERIAL_HD_DOWNSAMPLE_FIRST,
     "HdDownsampleFirst",
     1,
     0x200,
     false,
     false,
     {"HdDownVs.asm", {{"ScreenViewport", 0}, {"ScreenDimsInv", 1}}},
     {"HdDownsampleFirstPs.asm", {{"ScreenDimsInv", 1}}}},
    {POSTPROC_MATERIAL_HD_DOWNSAMPLE,
     "HdDownsample",
     1,
     0x200,
     false,
     false,
     {"HdDownVs.asm", {{"ScreenViewport", 0}, {"ScreenDimsInv", 1}}},
     {"HdDownsamplePs.asm", {{"ScreenDimsInv", 1}}}},
    {POSTPROC_MATERIAL_HD_UPSAMPLE,
     "HdUpsample",
     1,
     0x200,
     false,
     false,
     {"HdUpVs.asm", {{"ScreenViewport", 0}, {"ScreenDimsInv", 1}}},
     {"HdUpsamplePs.asm", {{"ScreenDimsInv", 1}}}},
    {POSTPROC_MATERIAL_SSAO,
     "Ssao",
     1,
     0x300,
     false,
     true,
     {"Quad30Vs.asm", {{"ScreenDimsInv", 0}}},
     {"SsaoPs.asm",
      {{"ScreenDimsInv", 0},
       {"SsaoParams", 1},
       {"ProjInv0", 2},
       {"ProjInv1", 3},
       {"ProjInv2", 4},
       {"ProjInv3", 5},
       {"ProjScale", 6}}}},
    {POSTPROC_MATERIAL_APPLY_AO,
     "ApplyAo",
     1,
     0x200,
     true,
     false,
     {"QuadVs.asm", {{"ScreenDimsInv", 0}}},
     {"ApplyAoPs.asm", {{"TransferAmount", 0}}}},
};
static_assert(sizeof(g_packPostProcMaterials) / sizeof(g_packPostProcMaterials[0]) == POSTPROC_MATERIALS);
