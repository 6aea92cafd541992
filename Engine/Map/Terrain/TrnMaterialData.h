// TrnMaterialData.h: the terrain's chunk programs, assembled at build time (ThPackTerrain) from Shaders/:
// each program's tokens and a material file image that runs it. Both read the lit colour from
// "lightDiffusePlusAmbient" and the shadowed one from "lightAmbient".
#pragma once

#include <cstdint>

enum ETrnProgram : unsigned {
    TRN_PROGRAM_LIT_HI = 0, // atlas layers 0-2 and the light map
    TRN_PROGRAM_LIT_LO = 1, // the blended texture and the light map
    TRN_PROGRAMS = 2,
};

struct TrnProgramData {
    unsigned tokenBytes;
    const uint8_t* tokens;
    unsigned imageBytes;
    const uint8_t* image;
};
extern const TrnProgramData g_trnPrograms[TRN_PROGRAMS];
