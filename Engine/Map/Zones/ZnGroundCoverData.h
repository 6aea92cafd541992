// ZnGroundCoverData.h: the ground-cover programs, assembled at build time (ThPackZones) from Shaders/, and
// the material file images that run them. The pixel program lights the atlas colour by the terrain's light
// map between "lightAmbient" and "lightDiffusePlusAmbient" (the terrain's light colours); the vertex
// programs place the sprites, take the light map's coordinates through the model's texture transform 0 and,
// for a swaying cluster, move the sprites by "znConst1"-"znConst3", "znAfs" and the cluster's ground height
// "znBase".
#pragma once

#include <cstdint>

enum EZnGcProgram : unsigned {
    ZN_GC_PROGRAM_PIXEL = 0,    // textures {light map, atlas}
    ZN_GC_PROGRAM_STILL_VS = 1, // a still cluster
    ZN_GC_PROGRAM_SWAY_VS = 2,  // a swaying cluster: texture set 2 holds each sprite's ground position
    ZN_GC_PROGRAMS = 3,
};

// Material images, all taking the textures {light map, atlas} and the model's texture transform 0.
enum EZnGcImage : unsigned {
    ZN_GC_IMAGE_STILL = 0,
    ZN_GC_IMAGE_STILL_FLAGGED = 1, // for a map whose flags word has bit 5
    ZN_GC_IMAGE_SWAY = 2,
    ZN_GC_IMAGE_SWAY_FLAGGED = 3,
    ZN_GC_IMAGES = 4,
};

constexpr unsigned ZN_GC_PIXEL_CONSTANT_COUNT = 4;
constexpr unsigned ZN_GC_VERTEX_CONSTANT_COUNT = 9;
extern const char* const ZN_GC_PIXEL_CONSTANTS[ZN_GC_PIXEL_CONSTANT_COUNT];
extern const char* const ZN_GC_VERTEX_CONSTANTS[ZN_GC_VERTEX_CONSTANT_COUNT];

struct ZnGcData {
    unsigned bytes;
    const uint8_t* data;
};
extern const ZnGcData g_znGcPrograms[ZN_GC_PROGRAMS]; // tokens
extern const ZnGcData g_znGcImages[ZN_GC_IMAGES];     // "AMAT" images
