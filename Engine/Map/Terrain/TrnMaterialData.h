// TrnMaterialData.h: the terrain's chunk programs, assembled at build time (ThPackTerrain) from Shaders/,
// and the material file images that run them. The pixel programs of the first pass read the lit colour from
// "lightDiffusePlusAmbient" and the shadowed one from "lightAmbient"; the shine's pixel programs read the lit
// colour, its vertex programs the terrain's fifteen constants (TRN_VERTEX_CONSTANTS).
#pragma once

#include <cstdint>

enum ETrnProgram : unsigned {
    TRN_PROGRAM_LIT_HI = 0,      // pixel: atlas layers 0-2 and the light map
    TRN_PROGRAM_LIT_LO = 1,      // pixel: the blended texture and the light map
    TRN_PROGRAM_SHINE = 2,       // pixel: the shine normal map (stage 0) into the cube map (stage 3)
    TRN_PROGRAM_SHINE_PLAIN = 3, // pixel: the cube map along the eye reflected off level ground
    TRN_PROGRAM_SHINE_VS = 4,    // vertex: for TRN_PROGRAM_SHINE
    TRN_PROGRAM_SHINE_PLAIN_VS = 5,
    TRN_PROGRAMS = 6,
};

// Material images, by the textures they are given in order.
enum ETrnImage : unsigned {
    TRN_IMAGE_LIT_HI = 0,         // atlas x 3, light map
    TRN_IMAGE_LIT_LO = 1,         // blended texture, light map
    TRN_IMAGE_SHINE_HI = 2,       // atlas x 3, light map, shine normal map, cube map
    TRN_IMAGE_SHINE_PLAIN_HI = 3, // atlas x 3, light map, cube map
    TRN_IMAGE_SHINE_LO = 4,       // blended texture, light map, shine normal map, cube map
    TRN_IMAGE_SHINE_PLAIN_LO = 5, // blended texture, light map, cube map
    TRN_IMAGES = 6,
};

constexpr unsigned TRN_VERTEX_CONSTANTS = 15;

struct TrnProgramData {
    unsigned tokenBytes;
    const uint8_t* tokens;
};
struct TrnImageData {
    unsigned bytes;
    const uint8_t* image;
};
extern const TrnProgramData g_trnPrograms[TRN_PROGRAMS];
extern const TrnImageData g_trnImages[TRN_IMAGES];
