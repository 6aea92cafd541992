// MapWaterProgramData.h: the sea's programs and material image, assembled at build time (ThPackMapEnv) from
// Engine/Map/Shaders beside the sky's. Every program reads its constants by name, in the order of
// MAP_WATER_CONSTANTS.
#pragma once

#include "Engine/Map/MapEnvProgramData.h"

enum EMapWaterProgram : unsigned {
    MAP_WATER_PROGRAM_PS = 0,          // first pass: reflection, Fresnel, absorption and pattern
    MAP_WATER_PROGRAM_VS = 1,          // its coordinates
    MAP_WATER_PROGRAM_SPECULAR_PS = 2, // the highlight pass (technique 4)
    MAP_WATER_PROGRAM_SPECULAR_VS = 3,
    MAP_WATER_PROGRAMS = 4,
};

// The constants the sea's programs read, by register (the matrices take three or four).
constexpr unsigned MAP_WATER_CONSTANT_COUNT = 12;
extern const char* const MAP_WATER_CONSTANTS[MAP_WATER_CONSTANT_COUNT];

extern const EnvProgramData g_mapWaterPrograms[MAP_WATER_PROGRAMS]; // tokens
// For devices without programmable materials: the first pass as an "AMAT" image over the perturbation,
// reflection, Fresnel and pattern textures, taking the model's transforms 2, 1 and 0.
extern const EnvProgramData g_mapWaterImage;
